#include "tracker/classic/EventHistory.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <cwctype>

namespace
{
constexpr wchar_t kXmlName[] = L"statbeacon.xml";
constexpr wchar_t kLegacyName[] = L"statbeacon.dat";
constexpr wchar_t kCorruptSuffix[] = L".corrupt";
constexpr wchar_t kSaveSuffix[] = L".new";
constexpr size_t kKeyLength = 32;

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

long long* EventHistory::Find(Counts& counts, const std::wstring& key)
{
    for (auto& entry : counts)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

void EventHistory::Add(Counts& counts, const std::wstring& key, long long value)
{
    if (long long* known = Find(counts, key))
        *known += value;
    else
        counts.emplace_back(key, value);
}

void EventHistory::Load()
{
    CSingleLock lock(m_lock);
    LoadLocked();
}

void EventHistory::LoadLocked()
{
    m_history.clear();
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
    const KvString file(path.c_str());
    const int count = ReadIniInt(L"HISTORY", L"COUNT", 0, file);
    int skipped = 0;
    for (int index = 0; index < count; ++index)
    {
        const std::wstring number = std::to_wstring(index);
        const std::wstring key = ReadIniString(L"HISTORY", (L"FP" + number).c_str(), KvString(), file).GetString();
        const int value = ReadIniInt(L"HISTORY", (L"C" + number).c_str(), 0, file);
        if (key.empty() || value <= 0)
            continue;
        if (!IsKey(key))
        {
            ++skipped;
            continue;
        }
        Add(m_history, key, value);
    }
    if (skipped > 0)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: %d entries of %ls are not event keys, skipped", skipped,
                           kLegacyName);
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
        if (!IsKey(key) || value <= 0)
        {
            ++skipped;
            continue;
        }
        Add(m_history, key, value);
    }
    if (skipped > 0)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: %d entries of %ls are not counts of event keys, skipped",
                           skipped, kXmlName);
}

long long EventHistory::Count(const std::wstring& key)
{
    CSingleLock lock(m_lock);
    Add(m_run, key, 1);
    if (long long* known = Find(m_history, key))
    {
        const long long before = (*known)++;
        return 2 * before + 1;
    }
    m_history.emplace_back(key, 1);
    return 1;
}

void EventHistory::Uncount(const std::wstring& key)
{
    CSingleLock lock(m_lock);
    if (long long* run = Find(m_run, key); run && *run > 0)
        --*run;
    if (long long* known = Find(m_history, key); known && *known > 0)
        --*known;
}

long long EventHistory::CountOf(const std::wstring& key)
{
    CSingleLock lock(m_lock);
    const long long* known = Find(m_history, key);
    return known ? *known : 0;
}

void EventHistory::Save()
{
    CSingleLock lock(m_lock);
    bool counted = false;
    for (const auto& entry : m_run)
        counted = counted || entry.second > 0;
    if (!counted)
        return;
    // Another process may have saved since this one loaded.
    LoadLocked();
    for (const auto& [key, count] : m_run)
        if (count > 0)
            Add(m_history, key, count);
    if (WriteLocked())
        m_run.clear();
}

bool EventHistory::WriteLocked()
{
    const std::wstring path = m_folder + kXmlName;
    if (m_unreadable)
    {
        const std::wstring aside = path + kCorruptSuffix;
        if (!MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: unreadable %ls kept, the counts not saved",
                               kXmlName);
            return false;
        }
        m_unreadable = false;
    }
    SimpleXMLElement root;
    for (const auto& entry : m_history)
        root.AddChild(CString(entry.first.c_str()), static_cast<LONGLONG>(entry.second));
    const std::wstring temporary = path + kSaveSuffix;
    if (!root.SaveToFile(CString(temporary.c_str())) ||
        !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: %ls could not be written (%lu)", kXmlName,
                           GetLastError());
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
