// The .result file of CCheckDetails: an element tree with the save time, the
// column labels and the entries in stored order.
#include "CheckDetails.h"
#include "ResultXml.h"

#include "HostFiles.h"
#include "InstallConfig.h"
#include "KvPath.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

namespace
{

constexpr wchar_t ResultFolder[] = L"checkdetails";
constexpr wchar_t ResultExtension[] = L".result";

// <UserContentPath>\checkdetails, below the program folder when the setting
// has no drive; created (one level) when missing.
KvOSAL::KvPath ResultFolderPath()
{
    // The setting is read on each call, so Save and Load follow a changed UserContentPath without
    // any cached state.
    const KvString setting = ReadInstallCfgString(KvString(L"install"), KvString(L"UserContentPath"));
    KvOSAL::KvPath folder(setting);
    if (!folder.AppendComponent(KvString(ResultFolder)))
    {
        // If the component cannot be appended, the bare folder name takes over. It has no drive,
        // so the next step places it below the program folder.
        folder = KvOSAL::KvPath(KvString(ResultFolder));
    }
    if (folder.HasNoDrive())
    {
        KvOSAL::KvPath below(KvOSAL::KvFolderId::ProgramFolder);
        if (below.AppendPath(folder))
        {
            folder = below;
        }
    }
    if (!FileExists(CString(folder.GetPath())))
    {
        CreateDirectoryW(folder.GetPath(), nullptr);
    }
    return folder;
}

std::wstring ResultFilePath(const KvOSAL::KvPath& folder, const std::wstring& identifier)
{
    std::wstring path(folder.GetPath());
    if (!path.empty() && path.back() != L'\\')
    {
        path += L'\\';
    }
    return path + identifier + ResultExtension;
}

// Writes the children shared by entries and sub-entries. ReadItemOf looks up the same three names,
// so the two must change together.
void WriteItem(ResultXmlElement& element, const CheckDetailItem& item)
{
    element.AddChild(L"name").SetValue(item.name);
    element.AddChild(L"add").SetValue(item.additional);
    element.AddChild(L"act").SetValue(item.active ? L"1" : L"0");
}

// The defaults stand for children missing from the file: empty texts, and active set.
struct ReadItem
{
    std::wstring name;
    std::wstring additional;
    bool active = true;
};

ReadItem ReadItemOf(const ResultXmlElement& element)
{
    ReadItem item;
    if (const ResultXmlElement* name = element.Child(L"name"))
    {
        item.name = name->Value();
    }
    if (const ResultXmlElement* add = element.Child(L"add"))
    {
        item.additional = add->Value();
    }
    if (const ResultXmlElement* act = element.Child(L"act"))
    {
        // Only the exact text 1 means active; any other content, even an empty element, reads as
        // inactive.
        item.active = act->Value() == L"1";
    }
    return item;
}

} // namespace

// Builds the whole tree in memory before writing it. Only one level of sub-entries is stored.
void CCheckDetails::SaveToFile(const std::wstring& path, int64_t time) const
{
    ResultXmlElement root;
    root.SetAttribute(L"time", std::to_wstring(time));
    ResultXmlElement& labels = root.AddChild(L"labels", true);
    labels.SetValue(L"0");
    labels.SetAttribute(L"name", m_labelName);
    labels.SetAttribute(L"count", m_labelCount);
    labels.SetAttribute(L"add", m_labelAdditional);
    labels.SetAttribute(L"cb", m_labelCheckBox);
    ResultXmlElement& details = root.AddChild(L"details", true);
    // An element's value is written only while it has no children, so this 0 reaches the file just
    // for an empty list. The same holds for subs below.
    details.SetValue(L"0");
    for (const CheckDetailItem& entry : m_entries)
    {
        ResultXmlElement& detail = details.AddChild(L"detail");
        WriteItem(detail, entry);
        ResultXmlElement& subs = detail.AddChild(L"subs", true);
        subs.SetValue(L"0");
        for (const CheckDetailItem& sub : entry.subEntries)
        {
            WriteItem(subs.AddChild(L"sub"), sub);
        }
    }
    // A file that cannot be written is simply missing or stale next time.
    (void)root.SaveToFile(path);
}

// Returns now minus the stored time, in the caller's unit: saved at 1000 and loaded at 4600 gives
// 3600. A file that cannot be read or parsed gives -1.
int32_t CCheckDetails::LoadFromFile(const std::wstring& path, int64_t now)
{
    ResultXmlElement root;
    if (!root.LoadFromFile(path))
    {
        return -1;
    }
    // Clearing waits until the file has parsed, so a failed load leaves the present entries
    // untouched.
    Clear();
    const int64_t saved = _wtoi64(root.Attribute(L"time").c_str());
    const auto age = static_cast<int32_t>(now - saved);
    if (const ResultXmlElement* labels = root.Child(L"labels"))
    {
        SetLabels(labels->Attribute(L"name"), labels->Attribute(L"count"), labels->Attribute(L"add"),
                  labels->Attribute(L"cb"));
    }
    if (const ResultXmlElement* details = root.Child(L"details"))
    {
        for (const auto& detail : details->Children())
        {
            const ReadItem entry = ReadItemOf(*detail);
            if (entry.name.empty())
            {
                // A nameless entry is dropped together with its sub-entries, as there is no index
                // to attach them to.
                continue;
            }
            // The entry must be added before its sub-entries, because the returned index is what
            // links them to it.
            const int32_t index = AddEntry(entry.name, entry.additional, entry.active, -1, true);
            const ResultXmlElement* subs = detail->Child(L"subs");
            for (const auto& sub : subs ? subs->Children() : decltype(detail->Children()){})
            {
                const ReadItem item = ReadItemOf(*sub);
                if (!item.name.empty())
                {
                    AddEntry(item.name, item.additional, item.active, index, true);
                }
            }
        }
    }
    return age;
}

// Stamps the file with the current time in seconds, the unit Load uses for the age. File and
// folder are registered for uninstall whether or not the write succeeded.
void CCheckDetails::Save(const std::wstring& identifier) const
{
    if (identifier.empty())
    {
        return;
    }
    const KvOSAL::KvPath folder = ResultFolderPath();
    const std::wstring path = ResultFilePath(folder, identifier);
    SaveToFile(path, static_cast<int64_t>(std::time(nullptr)));
    RegisterFileForUninstall(KvOSAL::KvPath(path.c_str()));
    RegisterFileForUninstall(folder);
}

int32_t CCheckDetails::Load(const std::wstring& identifier)
{
    if (identifier.empty())
    {
        return -1;
    }
    return LoadFromFile(ResultFilePath(ResultFolderPath(), identifier), static_cast<int64_t>(std::time(nullptr)));
}
