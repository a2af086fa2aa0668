/*
 * Turns the settings XML into groups of clusters that own their setting objects, and looks up
 * display texts in a second XML. ReadSettingDefinitions walks the tree by position and hands each
 * grandchild of the root to ReadCluster, which picks children by name and gets the settings from
 * CreateSetting. That tree lives only for the one call. SettingTexts keeps its tree instead and
 * searches it at each lookup, so Load has to succeed before a text can come back.
 */
#include "modules/netboost/engine/SettingDefinitions.h"

#include "modules/netboost/engine/CmdSetting.h"
#include "modules/netboost/engine/FirefoxSetting.h"
#include "modules/netboost/engine/JsonSetting.h"
#include "modules/netboost/engine/RegExSetting.h"
#include "modules/netboost/engine/RegSetting.h"

#include "foundation/paths/KvPath.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>

namespace netboost
{
namespace
{
bool NamedAs(const SimpleXMLElement* element, const wchar_t* name)
{
    return _wcsicmp(element->GetName().GetString(), name) == 0;
}

// A missing child and an empty one both give an empty string, so callers cannot tell them apart.
KvString ChildValue(SimpleXMLElement* element, const wchar_t* name)
{
    SimpleXMLElement* child = element->FindChild(name);
    return child != nullptr ? KvString(child->GetValue().GetString()) : KvString();
}

// The "regkey" and "path" children of an "installcheck" or "icon" element.
void ReadLocations(SimpleXMLElement* element, std::vector<ProgramLocation>& locations)
{
    for (size_t i = 0; i < element->GetChildCount(); ++i)
    {
        SimpleXMLElement* child = element->GetChild(i);
        ProgramLocation location;
        if (NamedAs(child, L"regkey"))
        {
            location.inRegistry = true;
            const KvString root = ChildValue(child, L"rootkey");
            wchar_t* end = nullptr;
            const long number = std::wcstol(root.GetString(), &end, 10);
            // Only a whole number from 0 to 3 is accepted: "2" gives 2, while "2x" stops before
            // the terminator and "7" is out of range, so both give -1. Empty text needs its own
            // test, since wcstol leaves end at the terminator there too.
            location.rootKey = !root.IsEmpty() && *end == 0 && number >= 0 && number <= 3 ? number : -1;
            location.keyPath = ChildValue(child, L"keypath");
            location.valueName = ChildValue(child, L"key");
        }
        else if (NamedAs(child, L"path"))
            location.path = child->GetValue().GetString();
        else
            continue;
        locations.push_back(location);
    }
}

ClusterDefinition ReadCluster(SimpleXMLElement* element, int windowsBit)
{
    ClusterDefinition cluster;
    cluster.id = element->GetAttribute(L"id").GetString();
    for (size_t i = 0; i < element->GetChildCount(); ++i)
    {
        SimpleXMLElement* child = element->GetChild(i);
        if (NamedAs(child, L"setting"))
        {
            std::unique_ptr<CInternetSetting> setting = CreateSetting(child);
            if (!setting)
                continue;
            // The element belongs to the XML tree in ReadSettingDefinitions, which is destroyed
            // when that returns, while the setting lives on in the cluster.
            setting->ReleaseElement();
            // With windowsBit 4, a mask of 6 passes (6 & 4 is 4) and so does 1, but 3 does not and
            // the setting is dropped.
            if (AppliesOnWindows(setting->GetWinVer(), windowsBit))
                cluster.settings.push_back(std::move(setting));
        }
        else if (NamedAs(child, L"installcheck"))
            ReadLocations(child, cluster.installChecks);
        else if (NamedAs(child, L"icon"))
            ReadLocations(child, cluster.icons);
        else if (NamedAs(child, L"runcheck"))
        {
            for (size_t p = 0; p < child->GetChildCount(); ++p)
                if (NamedAs(child->GetChild(p), L"processname"))
                    cluster.processName = child->GetChild(p)->GetValue().GetString();
        }
    }
    return cluster;
}
} // namespace

// The type is compared without regard to case. The caller owns the result and has to test it for
// null.
std::unique_ptr<CInternetSetting> CreateSetting(SimpleXMLElement* element)
{
    const CString type = element->GetAttribute(L"type");
    if (_wcsicmp(type.GetString(), L"reg") == 0)
        return std::make_unique<CRegSetting>(element);
    if (_wcsicmp(type.GetString(), L"run") == 0)
        return std::make_unique<CCmdSetting>(element);
    if (_wcsicmp(type.GetString(), L"file_regex") == 0)
        return std::make_unique<CRegExSetting>(element);
    if (_wcsicmp(type.GetString(), L"file_json") == 0)
        return std::make_unique<CJsonSetting>(element);
    if (_wcsicmp(type.GetString(), L"firefox") == 0)
        return std::make_unique<CFirefoxSetting>(element);
    return nullptr;
}

SettingDefinitions ReadSettingDefinitions(const KvString& path, int windowsBit)
{
    SettingDefinitions definitions;
    SimpleXMLElement root;
    // A root without children still counts as readable when it holds no text either; text alone is
    // treated like a failed load.
    if (!root.LoadFromFile(CString(path.GetString())) || (root.GetChildCount() == 0 && !root.GetValue().IsEmpty()))
    {
        CrashHandlerTraceW(
            TraceLevel::kError,
            L"InternetTuning # CInternetOptimizer::CInternetOptimizer ##ERROR## FAILED TO BUILD XML: %ls",
            path.GetString());
        return definitions;
    }
    // From here on an empty group list means a file that defines nothing, not one that failed.
    definitions.readable = true;
    for (size_t g = 0; g < root.GetChildCount(); ++g)
    {
        SimpleXMLElement* groupElement = root.GetChild(g);
        GroupDefinition group;
        group.id = groupElement->GetAttribute(L"id").GetString();
        for (size_t c = 0; c < groupElement->GetChildCount(); ++c)
            group.clusters.push_back(ReadCluster(groupElement->GetChild(c), windowsBit));
        definitions.groups.push_back(std::move(group));
    }
    return definitions;
}

KvString SettingTexts::FindFile(const KvString& moduleFolder)
{
    KvString folder = moduleFolder;
    KvOSAL::AddTrailingBackslash(folder);
    KvOSAL::KvPath path(folder + kTextsFileName);
    if (LocalizeFilePath(path) || GetFileAttributesW(path.GetPath()) != INVALID_FILE_ATTRIBUTES)
        return path.GetPathString();
    return {};
}

bool SettingTexts::Load(const KvString& path)
{
    auto root = std::make_shared<SimpleXMLElement>();
    if (path.IsEmpty() || !root->LoadFromFile(CString(path.GetString())))
        return false;
    // Replaced only after a successful load, so a failed Load leaves the earlier texts in use.
    m_root = std::move(root);
    return true;
}

KvString SettingTexts::ChildText(const KvString& id, const wchar_t* child) const
{
    // The id itself is the element name looked for under the root. Without a loaded tree, or when
    // the id or its child is absent, the result is an empty string.
    SimpleXMLElement* entry = m_root ? m_root->FindChild(CString(id.GetString())) : nullptr;
    return entry != nullptr ? ChildValue(entry, child) : KvString();
}

KvString SettingTexts::Name(const KvString& id) const
{
    return ChildText(id, L"Name");
}

KvString SettingTexts::Description(const KvString& id) const
{
    return ChildText(id, L"Description");
}
} // namespace netboost
