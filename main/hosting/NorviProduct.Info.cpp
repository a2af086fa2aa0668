// The cached description and results of a product and its sub-modules, read
// from the bundle through the module contract's text getters.
#include "main/hosting/NorviProduct.h"
#include "main/hosting/ModuleIconPairing.h"

#include "foundation/json/JsonValue.h"
#include "framework/include/ModuleTypes.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cmath>
#include <vector>

namespace
{
// The text-getter rule: ask for the size with no buffer, then fetch. An answer
// of 0 or less (a bad index, a missing type bit) leaves the old text.
template <typename Getter> void ReadText(KvString& text, Getter get)
{
    // Asks for the size, then fetches into a zero-filled buffer one character larger than the
    // getter is told. For a size of 5 the buffer holds 6, and the last stays null, so the text is
    // terminated whether or not the getter writes a terminator itself.
    const int size = get(nullptr, 0);
    if (size <= 0)
        return;
    std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
    // A fetch that fails after the size was given also keeps the old text, so a half-written
    // buffer is not taken over.
    if (get(buffer.data(), size) <= 0)
        return;
    text = buffer.data();
}

// A four-number array sets the rectangle; anything else leaves it alone.
void ReadRect(const JsonValue& value, RECT& rect)
{
    if (value.GetType() != JsonType::Array || value.Size() != 4)
        return;
    // The last two numbers are the right and bottom edges, not a width and height: [0, 64, 32, 96]
    // is a 32 by 32 rectangle.
    rect.left = value.GetAt(0).AsInt();
    rect.top = value.GetAt(1).AsInt();
    rect.right = value.GetAt(2).AsInt();
    rect.bottom = value.GetAt(3).AsInt();
}
} // namespace

void CNorviProduct::InitModInfo()
{
    if (m_bundle == nullptr)
        return;
    // Held for the whole re-read, so a thread that takes this lock does not meet half-replaced
    // records. RefreshRecord, reached through ReadRecords, takes the same lock again on this
    // thread, so it has to be one its owner can re-enter.
    CSingleLock lock(m_infoLock);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"InitModInfo %s", m_info.identifier.GetString());

    INorviProductModule* bundle = m_bundle;
    // The product's own texts come first because ReadRecords falls back on its button titles for
    // sub-modules that have none.
    ReadText(m_info.identifier, [bundle](wchar_t* b, int l) { return bundle->GetIdentifier(b, l); });
    ReadText(m_info.description, [bundle](wchar_t* b, int l) { return bundle->GetDescription(b, l); });
    ReadText(m_info.descriptionHeader, [bundle](wchar_t* b, int l) { return bundle->GetDescriptionHeader(b, l); });
    ReadText(m_info.checkBtnTitle, [bundle](wchar_t* b, int l) { return bundle->GetCheckBtnTitle(b, l); });
    ReadText(m_info.checkAgainBtnTitle, [bundle](wchar_t* b, int l) { return bundle->GetCheckAgainBtnTitle(b, l); });
    ReadText(m_info.resolveBtnTitle, [bundle](wchar_t* b, int l) { return bundle->GetResolveBtnTitle(b, l); });
    ReadText(m_info.shortDescription, [bundle](wchar_t* b, int l) { return bundle->GetShortDescription(b, l); });
    ReadText(m_info.title, [bundle](wchar_t* b, int l) { return bundle->GetTitle(b, l); });

    // Inside the bundle's own end of loading the sub-modules are not counted
    // as loaded yet: the records wait for the second run.
    if (m_subModulesLoaded)
        ReadRecords();
    // Has to follow ReadRecords, since the icons are paired with the identifiers in m_records.
    // While the records are still empty this sets just the product's own rectangles.
    ReadImages();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"InitModInfo %s done", m_info.identifier.GetString());
}

void CNorviProduct::ReadRecords()
{
    INorviProductModule* bundle = m_bundle;
    // The records are rebuilt from nothing: pointers handed out by GetSubModuleInfo become
    // invalid, and flags such as resolved and shownOnce start again at their defaults.
    m_records.clear();
    const int count = bundle->GetModulesCount();
    for (int index = 0; index < count; ++index)
    {
        NorviSubModuleRecord record;
        NorviModuleInfo& info = record.info;
        // The names cross here: info.kind takes the bundle's flags, while the bundle's kind is
        // used just to decide whether the entry is listed.
        info.kind = bundle->GetSubModuleFlags(index);
        info.listed = bundle->GetSubModuleKind(index) >= 1;
        info.hasOwnPage = bundle->HasGUIByIndex(index);
        const int type = bundle->GetModuleTypeByIndex(index);
        ReadText(info.identifier, [=](wchar_t* b, int l) { return bundle->GetIdentifierByIndex(index, b, l); });
        CrashHandlerTraceW(TraceLevel::kVerbose, L"InitModInfo %s", info.identifier.GetString());
        ReadText(info.title, [=](wchar_t* b, int l) { return bundle->GetTitleByIndex(index, b, l); });
        ReadText(info.description, [=](wchar_t* b, int l) { return bundle->GetDescriptionByIndex(index, b, l); });
        ReadText(info.descriptionHeader,
                 [=](wchar_t* b, int l) { return bundle->GetDescriptionHeaderByIndex(index, b, l); });
        if (type & ModuleType::kCheck)
        {
            ReadText(info.checkBtnTitle,
                     [=](wchar_t* b, int l) { return bundle->GetCheckBtnTitleByIndex(index, b, l); });
            ReadText(info.checkAgainBtnTitle,
                     [=](wchar_t* b, int l) { return bundle->GetCheckAgainBtnTitleByIndex(index, b, l); });
            // A sub-module without a title of its own shows the product's, which InitModInfo has
            // already read.
            if (info.checkBtnTitle.IsEmpty())
                info.checkBtnTitle = m_info.checkBtnTitle;
            if (info.checkAgainBtnTitle.IsEmpty())
                info.checkAgainBtnTitle = m_info.checkAgainBtnTitle;
        }
        if (type & ModuleType::kResolve)
        {
            ReadText(info.resolveBtnTitle,
                     [=](wchar_t* b, int l) { return bundle->GetResolveBtnTitleByIndex(index, b, l); });
            if (info.resolveBtnTitle.IsEmpty())
                info.resolveBtnTitle = m_info.resolveBtnTitle;
            info.rebootAfterResolve = bundle->NeedToRebootAfterResolveByIndex(index);
        }
        // A switch entry has no title fields of its own: the resolve title carries the switch-off
        // text and the check title the switch-on text. This comes after the check and resolve
        // blocks so that it overrides them; if the bundle gives no switch title, the one set there
        // remains.
        if (info.kind == kSwitchEntryKind && (type & ModuleType::kSwitch))
        {
            ReadText(info.resolveBtnTitle,
                     [=](wchar_t* b, int l) { return bundle->GetSwitchOffBtnTitleByIndex(index, b, l); });
            ReadText(info.checkBtnTitle,
                     [=](wchar_t* b, int l) { return bundle->GetSwitchOnBtnTitleByIndex(index, b, l); });
        }
        // The record must be in the vector before RefreshRecord, which writes to m_records[index]
        // and returns early if that entry does not exist. From here on info refers to the local
        // copy, so later changes have to go through m_records.back().
        m_records.push_back(record);
        RefreshRecord(index);
        // A result level above 0 at loading time means there is a result already, so the
        // sub-module starts as checked.
        if (m_records.back().result.resultLevel > 0.0)
            m_records.back().info.checked = true;
        CrashHandlerTraceW(TraceLevel::kVerbose, L"InitModInfo %s done", info.identifier.GetString());
    }
}

void CNorviProduct::ReadImages()
{
    KvString text;
    ReadText(text, [this](wchar_t* b, int l) { return m_bundle->GetImagesAsJSON(b, l); });
    if (text.IsEmpty())
        return;
    JsonValue images;
    // Text that does not parse, or is not an object, leaves all the rectangles as they were.
    if (!images.Parse(text) || images.GetType() != JsonType::Object)
        return;
    ReadRect(images.GetMember(L"LogoRect"), m_info.logoRect);
    ReadRect(images.GetMember(L"IconRect"), m_info.iconRect);
    ReadRect(images.GetMember(L"MenuIconRect"), m_info.menuIconRect);
    const JsonValue& moduleLogos = images.GetMember(L"ModuleLogoRect");
    if (moduleLogos.GetType() != JsonType::Array)
        return;
    // Without a ModuleNames array this stays empty, and PairModuleIcons then falls back to pairing
    // by position.
    std::vector<KvString> names;
    const JsonValue& listed = images.GetMember(L"ModuleNames");
    if (listed.GetType() == JsonType::Array)
        for (size_t index = 0; index < listed.Size(); ++index)
            names.emplace_back(listed.GetAt(index).AsString());
    std::vector<KvString> identifiers;
    // Empty identifiers are passed on too, so that entry i of the answer belongs to m_records[i].
    for (const NorviSubModuleRecord& record : m_records)
        identifiers.push_back(record.info.identifier);
    const std::vector<int> pick = PairModuleIcons(names, moduleLogos.Size(), identifiers);
    // A pick of 0 or more is always below the number of rectangles, as PairModuleIcons matches
    // names only when there are as many names as rectangles. With pick {0, 2} the second record
    // takes the third rectangle.
    for (size_t index = 0; index < pick.size(); ++index)
        if (pick[index] >= 0)
            ReadRect(moduleLogos.GetAt(static_cast<size_t>(pick[index])), m_records[index].info.iconRect);
        else
            CrashHandlerTraceW(TraceLevel::kVerbose, L"No icon listed for %s",
                               m_records[index].info.identifier.GetString());
}

void CNorviProduct::Refresh(int index)
{
    if (index < 0)
        RefreshProduct();
    else
        RefreshRecord(index);
}

void CNorviProduct::RefreshProduct()
{
    if (m_bundle == nullptr)
        return;
    INorviProductModule* bundle = m_bundle;
    // The bundle brings its overall result up to date first, and before the results lock is taken,
    // so threads reading results do not wait for it.
    bundle->UpdateResult();
    CSingleLock lock(m_resultsLock);
    m_result.resultLevel = bundle->GetResultLevel(kModuleItself);
    ReadText(m_result.resultText, [=](wchar_t* b, int l) { return bundle->GetResultText(b, l, kModuleItself); });
    ReadText(m_result.resultDescription,
             [=](wchar_t* b, int l) { return bundle->GetResultDescription(b, l, kModuleItself); });
    ReadText(m_result.resultDetails, [=](wchar_t* b, int l) { return bundle->GetResultDetails(b, l, kModuleItself); });
}

void CNorviProduct::RefreshRecord(int index)
{
    // The index is tested twice: here against the bundle's count, and under the lock against
    // m_records, which can be shorter while the records have not been read.
    if (m_bundle == nullptr || index < 0 || index >= m_bundle->GetModulesCount())
        return;
    INorviProductModule* bundle = m_bundle;
    // Info lock first, then results lock, as in GetResultTextByIndex. Taking them the other way
    // round anywhere could leave two threads waiting for each other.
    CSingleLock info(m_infoLock);
    CSingleLock results(m_resultsLock);
    if (index >= static_cast<int>(m_records.size()))
        return;
    NorviResult& result = m_records[static_cast<size_t>(index)].result;
    const int type = bundle->GetModuleTypeByIndex(index);
    // Read before the test for kResults, so a switch that reports no results still gets its text.
    if (type & ModuleType::kSwitch)
        ReadText(result.switchText, [=](wchar_t* b, int l) { return bundle->GetSwitchTextByIndex(index, b, l); });
    if ((type & ModuleType::kResults) == 0)
        return;
    result.resultLevel = bundle->GetResultLevelByIndex(index, kModuleItself);
    ReadText(result.resultText,
             [=](wchar_t* b, int l) { return bundle->GetResultTextByIndex(index, b, l, kModuleItself); });
    // Without a text from the bundle the level stands in, rounded up: 12.2 shows as "13".
    if (result.resultText.IsEmpty())
        result.resultText.Format(L"%d", static_cast<int>(std::ceil(result.resultLevel)));
    ReadText(result.resultDescription,
             [=](wchar_t* b, int l) { return bundle->GetResultDescriptionByIndex(index, b, l, kModuleItself); });
    ReadText(result.resultDetails,
             [=](wchar_t* b, int l) { return bundle->GetResultDetailsByIndex(index, b, l, kModuleItself); });
}
