// The bundle's own result, summed from its sub-modules, and its two JSON texts.
#include "bundles/common/NorviProductModule.h"

#include "foundation/json/JsonValue.h"
#include "foundation/paths/LocalizedTexts.h"
#include "framework/include/ModuleTypes.h"

#include <algorithm>
#include <cwchar>

namespace
{
constexpr double kFullLevel = 100.0;

IUndoResolveModule* Chain(IModule* module)
{
    return static_cast<IUndoResolveModule*>(module);
}

std::wstring Localized(const wchar_t* key)
{
    return LoadLocalizedString(key, true).GetString();
}

JsonValue RectToJson(const ProductRect& rect)
{
    JsonValue array(JsonType::Array);
    array.Append(rect.left);
    array.Append(rect.top);
    array.Append(rect.right);
    array.Append(rect.bottom);
    return array;
}

// The size query answers the length + 1; a copy is cut to the buffer, always
// terminated, and answers the full length.
int CopyJson(const KvString& json, wchar_t* buffer, int length)
{
    if (buffer == nullptr || length == 0)
        return json.GetLength() + 1;
    if (length < 0)
        return json.GetLength();
    const int n = std::min(length - 1, json.GetLength());
    wmemcpy(buffer, json.GetString(), static_cast<size_t>(n));
    buffer[n] = L'\0';
    return json.GetLength();
}
} // namespace

// A sub-module with problems: it has a result, counts in the level (no display
// flag 0x04), reports a level above 0, and has been checked (or resolved, or
// its resolve aborted).
bool CNorviProductModule::HasProblems(int index)
{
    IModule* module = LoadedModule(index);
    if (module == nullptr || !(module->GetModuleType() & ModuleType::kResults) ||
        (m_loaded[index]->displayFlags & SubModuleDisplay::kNoLevel))
        return false;
    const int state = module->GetState();
    return Chain(module)->GetResultLevel(kModuleItself) > 0.0 &&
           (state == ModuleState::kChecked || state == ModuleState::kResolveAborted || state == ModuleState::kResolved);
}

// Each sub-module with problems adds 100 / (loaded sub-modules), whatever its own level.
double CNorviProductModule::ProblemLevel(int* problemCount)
{
    const int loaded = GetLoadedCount();
    double level = 0.0;
    int count = 0;
    for (int i = 0; i < loaded; ++i)
    {
        if (HasProblems(i))
        {
            ++count;
            level += kFullLevel / loaded;
        }
    }
    if (problemCount != nullptr)
        *problemCount = count;
    return level;
}

void CNorviProductModule::UpdateResult()
{
    LoadModules();
    CSingleLock lock(m_lock);
    int count = 0;
    const double level = ProblemLevel(&count);
    if (count > 0)
    {
        m_resultText = std::to_wstring(count);
        m_resultDetails = Localized(L"IDS_STATE_BAD_DETAILS");
        m_resultDescription = Localized(L"IDS_STATE_BAD");
    }
    else
    {
        m_resultText.clear();
        m_resultDetails = Localized(L"IDS_STATE_GOOD_DETAILS");
        m_resultDescription = Localized(L"IDS_STATE_GOOD");
    }
    m_resultLevel = std::min(level, kFullLevel);
}

// Nothing fills a bundle's sub-results: always an empty array.
int CNorviProductModule::GetSubResultsAsJSON(wchar_t* buffer, int length, int)
{
    KvString json;
    JsonValue(JsonType::Array).Write(json);
    return CopyJson(json, buffer, length);
}

int CNorviProductModule::GetImagesAsJSON(wchar_t* buffer, int length)
{
    JsonValue images(JsonType::Object);
    images.GetOrAddMember(L"GrafixFilePath") = m_images.grafixFilePath.c_str();
    images.GetOrAddMember(L"IconRect") = RectToJson(m_images.icon);
    images.GetOrAddMember(L"LogoRect") = RectToJson(m_images.logo);
    images.GetOrAddMember(L"MenuIconRect") = RectToJson(m_images.menuIcon);
    JsonValue& moduleIcons = images.GetOrAddMember(L"ModuleLogoRect");
    moduleIcons.MakeEmptyArray();
    for (const ProductRect& rect : m_images.moduleIcons)
        moduleIcons.Append(RectToJson(rect));
    // The names let a host pair each rectangle with its sub-module when some did not load.
    JsonValue& names = images.GetOrAddMember(L"ModuleNames");
    names.MakeEmptyArray();
    for (const std::wstring& name : m_images.moduleNames)
        names.Append(JsonValue(name.c_str()));
    KvString json;
    images.Write(json, JsonFlags::kSortedMembers);
    return CopyJson(json, buffer, length);
}
