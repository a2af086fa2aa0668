#include "tracker/classic/EventHistory.h"
#include "platform/DataFolderDoor.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tracker
{
namespace
{
constexpr wchar_t kXmlName[] = L"statbeacon.xml";
constexpr wchar_t kLegacyName[] = L"statbeacon.dat";
constexpr wchar_t kCorruptSuffix[] = L".corrupt";
constexpr size_t kKeyLength = 32;
// The legacy file held counts as int; a larger one did not come from a tracker,
// and counting on from it would overflow.
constexpr long long kLargestCount = 0x7FFFFFFF;
// A legacy file was a few kilobytes; one far larger did not come from a tracker.
constexpr DWORD kLargestLegacyFile = 16 * 1024 * 1024;
constexpr size_t kSectionSlack = 16;

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The lines of an INI section as name and value, read at once: the file's size
// bounds the buffer, so one call reads it all.
// Nothing for a file too large to be read so.
std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ReadSection(const std::wstring& path,
                                                                              const wchar_t* section)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return std::vector<std::pair<std::wstring, std::wstring>>();
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > kLargestLegacyFile)
        return std::nullopt;
    std::vector<wchar_t> buffer(static_cast<size_t>(data.nFileSizeLow) + kSectionSlack);
    const DWORD length =
        GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    for (size_t at = 0; at < length && buffer[at] != L'\0';)
    {
        const std::wstring line(buffer.data() + at);
        at += line.size() + 1;
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        lines.emplace_back(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
    }
    return lines;
}

// "FP12" with the prefix "FP" (in any case) gives 12; digits as the writer
// wrote them, so "FP012" is no index (its reader asks for "FP12").
bool IndexedName(const std::wstring& name, const wchar_t* prefix, long long& index)
{
    const size_t length = std::wcslen(prefix);
    constexpr size_t kMostDigits = 10;
    if (name.size() <= length || name.size() > length + kMostDigits ||
        CompareStringOrdinal(name.c_str(), static_cast<int>(length), prefix, -1, TRUE) != CSTR_EQUAL)
        return false;
    const std::wstring digits = name.substr(length);
    if (digits.find_first_not_of(L"0123456789") != std::wstring::npos || (digits.size() > 1 && digits[0] == L'0'))
        return false;
    index = std::wcstoll(digits.c_str(), nullptr, 10);
    return true;
}

// Keys are MD5 texts: anything else in a file did not come from a tracker.
bool IsKey(const std::wstring& key)
{
    if (key.size() != kKeyLength)
        return false;
    for (const wchar_t character : key)
        if (!std::iswxdigit(character))
            return false;
    return true;
}
} // namespace

EventHistory::EventHistory(std::wstring folder) : m_folder(std::move(folder)) {}

long long* EventHistory::Counts::Find(const std::wstring& key)
{
    const auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_entries[found->second].second;
}

void EventHistory::Counts::Add(const std::wstring& key, long long value)
{
    if (long long* known = Find(key))
    {
        *known += value;
        return;
    }
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(key, value);
}

void EventHistory::Counts::Clear()
{
    m_entries.clear();
    m_index.clear();
}

void EventHistory::Load()
{
    CSingleLock lock(m_lock);
    LoadLocked();
}

void EventHistory::LoadLocked()
{
    m_history.Clear();
    m_unreadable = false;
    const std::wstring legacy = m_folder + kLegacyName;
    if (Exists(legacy))
    {
        // Written out before the old file goes, or a run that counts nothing
        // would lose the counts it took over.
        LoadLegacy(legacy);
        if (!WriteLocked())
            return;
        if (!DeleteFileW(legacy.c_str()))
            CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: %ls taken over but not deleted (%lu)", kLegacyName,
                               GetLastError());
        return;
    }
    const std::wstring xml = m_folder + kXmlName;
    if (Exists(xml))
        LoadXml(xml);
}

void EventHistory::LoadLegacy(const std::wstring& path)
{
    const std::optional<std::vector<std::pair<std::wstring, std::wstring>>> lines = ReadSection(path, L"HISTORY");
    if (!lines)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: %ls is too large to be a history, not read",
                           kLegacyName);
        return;
    }
    // The entries the file holds, by index below COUNT: the file bounds the work,
    // whatever COUNT says. The first line of a name counts, as the file's reader sees it.
    const long long count = ReadIniInt(L"HISTORY", L"COUNT", 0, KvString(path.c_str()));
    struct Entry
    {
        std::optional<std::wstring> key;
        std::optional<std::wstring> count;
    };
    std::map<long long, Entry> entries;
    for (const auto& [name, value] : *lines)
    {
        long long index = -1;
        const bool isKey = IndexedName(name, L"FP", index);
        if ((!isKey && !IndexedName(name, L"C", index)) || index >= count)
            continue;
        std::optional<std::wstring>& field = isKey ? entries[index].key : entries[index].count;
        if (!field)
            field = value;
    }
    int skipped = 0;
    for (const auto& [index, entry] : entries)
    {
        const std::wstring key = entry.key.value_or(std::wstring());
        const long long value = entry.count ? std::wcstoll(entry.count->c_str(), nullptr, 10) : 0;
        if (key.empty() || value <= 0)
            continue;
        if (!IsKey(key) || value > kLargestCount)
        {
            ++skipped;
            continue;
        }
        m_history.Add(key, value);
    }
    if (skipped > 0)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: %d entries of %ls are not counts of event keys, skipped",
                           skipped, kLegacyName);
}

void EventHistory::LoadXml(const std::wstring& path)
{
    SimpleXMLElement root;
    if (!root.LoadFromFile(CString(path.c_str())) || root.GetName() != SimpleXMLElement::kDefaultName)
    {
        m_unreadable = true;
        CrashHandlerTraceW(TraceLevel::kError,
                           L"ERROR Statbeacon: %ls cannot be read; the event history starts empty and the file is set "
                           L"aside at the next save",
                           kXmlName);
        return;
    }
    int skipped = 0;
    for (size_t index = 0; index < root.GetChildCount(); ++index)
    {
        const SimpleXMLElement* child = root.GetChild(index);
        const std::wstring key = child->GetName().GetString();
        const long long value = child->GetValueInt64();
        if (!IsKey(key) || value <= 0 || value > kLargestCount)
        {
            ++skipped;
            continue;
        }
        m_history.Add(key, value);
    }
    if (skipped > 0)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: %d entries of %ls are not counts of event keys, skipped",
                           skipped, kXmlName);
}

long long EventHistory::Count(const std::wstring& key)
{
    CSingleLock lock(m_lock);
    m_run.Add(key, 1);
    if (long long* known = m_history.Find(key))
    {
        const long long before = (*known)++;
        return 2 * before + 1;
    }
    m_history.Add(key, 1);
    return 1;
}

void EventHistory::Uncount(const std::wstring& key)
{
    CSingleLock lock(m_lock);
    if (long long* run = m_run.Find(key); run && *run > 0)
        --*run;
    if (long long* known = m_history.Find(key); known && *known > 0)
        --*known;
}

long long EventHistory::CountOf(const std::wstring& key)
{
    CSingleLock lock(m_lock);
    const long long* known = m_history.Find(key);
    return known ? *known : 0;
}

void EventHistory::Save()
{
    CSingleLock lock(m_lock);
    bool counted = false;
    for (const auto& entry : m_run.Entries())
        counted = counted || entry.second > 0;
    if (!counted)
        return;
    // Another process may have saved since this one loaded.
    LoadLocked();
    for (const auto& [key, count] : m_run.Entries())
        if (count > 0)
            m_history.Add(key, count);
    if (WriteLocked())
        m_run.Clear();
}

bool EventHistory::WriteLocked()
{
    const std::wstring path = m_folder + kXmlName;
    if (m_unreadable)
    {
        // Moved through its handle, relative to the held folder: nothing planted is reached.
        HeldChain folder;
        const UniqueFileHandle unreadable =
            folder.Hold(m_folder, HeldChain::kOpen) ? folder.OpenToMove(kXmlName) : UniqueFileHandle();
        if (!unreadable || !folder.Rename(unreadable.Get(), std::wstring(kXmlName) + kCorruptSuffix, true))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: unreadable %ls kept, the counts not saved",
                               kXmlName);
            return false;
        }
        m_unreadable = false;
    }
    SimpleXMLElement root;
    for (const auto& entry : m_history.Entries())
        root.AddChild(CString(entry.first.c_str()), static_cast<LONGLONG>(entry.second));
    // The save replaces the file whole through a temporary file of its own.
    if (!root.SaveToFile(CString(path.c_str())))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: %ls could not be written (%lu)", kXmlName,
                           GetLastError());
        return false;
    }
    return true;
}
} // namespace tracker
