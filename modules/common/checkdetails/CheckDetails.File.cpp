// The .result file of CCheckDetails: an element tree with the save time, the
// column labels and the entries in stored order, in the system's XML form
// with CR LF line ends.
#include "modules/common/checkdetails/CheckDetails.h"

#include "foundation/paths/FileReplace.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/text/TextConversion.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

constexpr wchar_t kResultFolder[] = L"checkdetails";
constexpr wchar_t kResultExtension[] = L".result";

// <UserContentPath>\checkdetails, below the program folder when the setting
// has no drive; created (one level) when missing.
KvOSAL::KvPath ResultFolderPath()
{
    KvString setting = ReadInstallCfgString(KvString(L"install"), KvString(L"UserContentPath"));
    // The setting names a folder also without its closing backslash ("user"),
    // which a path would otherwise take for a file name.
    if (!setting.IsEmpty() && setting.GetAt(setting.GetLength() - 1) != L'\\' &&
        setting.GetAt(setting.GetLength() - 1) != L'/')
        setting += L"\\";
    KvOSAL::KvPath folder(setting);
    if (!folder.AppendComponent(KvString(kResultFolder)))
    {
        folder = KvOSAL::KvPath(KvString(kResultFolder));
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
        (void)MakeOneFolder(folder.GetPath());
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
    return path + identifier + kResultExtension;
}

CString Text(const std::wstring& text)
{
    return CString(text.data(), static_cast<int>(text.size()));
}

std::wstring Text(const CString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

void WriteItem(SimpleXMLElement& element, const CheckDetailItem& item)
{
    element.AddChild(L"name", Text(item.name));
    element.AddChild(L"add", Text(item.additional));
    element.AddChild(L"act", item.active ? L"1" : L"0");
}

// The element writer ends lines with a line feed alone; these files have
// always ended them with CR LF. Texts never hold a raw line feed: the writer
// keeps them as a placeholder.
std::string FileBytes(const SimpleXMLElement& root)
{
    const std::wstring text = Text(root.ToXML(CString(), false));
    std::wstring lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const wchar_t character : text)
    {
        if (character == L'\n')
        {
            lines += L'\r';
        }
        lines += character;
    }
    return TextToUtf8(Text(lines));
}

constexpr char kClosingTag[] = "</SimpleXMLElement>";
// Room for the closing tag and the line ends or blanks an editor may leave behind it.
constexpr LONGLONG kTailBytes = 64;

// Every saved file ends with its root's closing tag. A file cut short before
// it (a full disk, a write cut off) would read as fewer entries, and a detail
// cut before its tick as ticked; such a file is not whole.
bool EndsWithClosingTag(const std::wstring& path)
{
    const UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size))
    {
        return false;
    }
    const LONGLONG start = std::max<LONGLONG>(0, size.QuadPart - kTailBytes);
    std::string tail(static_cast<size_t>(size.QuadPart - start), '\0');
    DWORD read = 0;
    if (!SetFilePointerEx(file.Get(), LARGE_INTEGER{.QuadPart = start}, nullptr, FILE_BEGIN) ||
        !ReadFile(file.Get(), tail.data(), static_cast<DWORD>(tail.size()), &read, nullptr))
    {
        return false;
    }
    tail.resize(read);
    while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\t' || tail.back() == '\r' || tail.back() == '\n'))
    {
        tail.pop_back();
    }
    return tail.ends_with(kClosingTag);
}

struct ReadItem
{
    std::wstring name;
    std::wstring additional;
    bool active = true;
};

ReadItem ReadItemOf(SimpleXMLElement& element)
{
    ReadItem item;
    if (const SimpleXMLElement* name = element.FindChild(L"name"))
    {
        item.name = Text(name->GetValue());
    }
    if (const SimpleXMLElement* add = element.FindChild(L"add"))
    {
        item.additional = Text(add->GetValue());
    }
    if (const SimpleXMLElement* act = element.FindChild(L"act"))
    {
        item.active = act->GetValue() == L"1";
    }
    return item;
}

} // namespace

void CCheckDetails::SaveToFile(const std::wstring& path, int64_t time) const
{
    SimpleXMLElement root;
    root.SetAttribute(L"time", Text(std::to_wstring(time)));
    SimpleXMLElement* labels = root.AddChild(L"labels", L"0", true);
    labels->SetAttribute(L"name", Text(m_labelName));
    labels->SetAttribute(L"count", Text(m_labelCount));
    labels->SetAttribute(L"add", Text(m_labelAdditional));
    labels->SetAttribute(L"cb", Text(m_labelCheckBox));
    SimpleXMLElement* details = root.AddChild(L"details", L"0", true);
    for (const CheckDetailItem& entry : m_entries)
    {
        SimpleXMLElement* detail = details->AddChild(L"detail", L"");
        WriteItem(*detail, entry);
        SimpleXMLElement* subs = detail->AddChild(L"subs", L"0", true);
        for (const CheckDetailItem& sub : entry.subEntries)
        {
            WriteItem(*subs->AddChild(L"sub", L""), sub);
        }
    }
    // A file that cannot be written is simply missing or stale next time;
    // a failed write keeps the one already there.
    (void)ReplaceFileContents(Text(path), FileBytes(root));
}

int32_t CCheckDetails::LoadFromFile(const std::wstring& path, int64_t now)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes))
    {
        const uint64_t size = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
        if (size > kMaxResultFileBytes)
        {
            CrashHandlerTraceW(
                TraceLevel::kError, L"CheckDetails: %ls has %llu bytes, over the limit of %llu; not read", path.c_str(),
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaxResultFileBytes));
            return -1;
        }
    }
    SimpleXMLElement root;
    if (!root.LoadFromFile(Text(path)))
    {
        return -1;
    }
    // Whoever acts on the ticks (a resolve deletes what they select) must
    // never act on part of a file or on one that holds no details at all.
    if (!EndsWithClosingTag(path))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CheckDetails: %ls is cut short (no closing tag); not read",
                           path.c_str());
        return -1;
    }
    const SimpleXMLElement* details = root.FindChild(L"details");
    if (details == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CheckDetails: %ls holds no details; not read", path.c_str());
        return -1;
    }
    Clear();
    const int64_t saved = _wtoi64(root.GetAttribute(L"time").GetString());
    const auto age = static_cast<int32_t>(now - saved);
    if (const SimpleXMLElement* labels = root.FindChild(L"labels"))
    {
        SetLabels(Text(labels->GetAttribute(L"name")), Text(labels->GetAttribute(L"count")),
                  Text(labels->GetAttribute(L"add")), Text(labels->GetAttribute(L"cb")));
    }
    for (size_t at = 0; at < details->GetChildCount(); ++at)
    {
        SimpleXMLElement& detail = *details->GetChild(at);
        const ReadItem entry = ReadItemOf(detail);
        if (entry.name.empty())
        {
            continue;
        }
        const int32_t index = AddEntry(entry.name, entry.additional, entry.active, -1, true);
        SimpleXMLElement* subs = detail.FindChild(L"subs");
        for (size_t sub = 0; subs && sub < subs->GetChildCount(); ++sub)
        {
            const ReadItem item = ReadItemOf(*subs->GetChild(sub));
            if (!item.name.empty())
            {
                AddEntry(item.name, item.additional, item.active, index, true);
            }
        }
    }
    return age;
}

void CCheckDetails::Save(const std::wstring& identifier) const
{
    Save(identifier, static_cast<int64_t>(std::time(nullptr)));
}

void CCheckDetails::Save(const std::wstring& identifier, int64_t time) const
{
    if (identifier.empty())
    {
        return;
    }
    const KvOSAL::KvPath folder = ResultFolderPath();
    const std::wstring path = ResultFilePath(folder, identifier);
    SaveToFile(path, time);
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
