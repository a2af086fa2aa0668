/*
 * Finds running processes by walking a Toolhelp snapshot and testing each entry's name, image path
 * or id. ForEachProcess drives the walk, and the other searches pass it a lambda that returns true
 * to go on and false to stop. CollectMatchingProcesses supplies FindProcess, which in turn
 * supplies IsProcessRunning. A snapshot shows one past moment, so the two activity checks open the
 * process by id and ask again.
 */
#include "foundation/system/ProcessSearch.h"

#include "platform/Handles.h"

#include <psapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Counts characters, not bytes: the buffer takes 64,000 bytes, so it lives in a vector on the heap
// and not on the stack.
constexpr DWORD kImagePathChars = 32000;

bool SameTextNoCase(const wchar_t* left, const wchar_t* right)
{
    // The ordinal comparison does not depend on the user's locale; -1 means the text ends at its
    // null.
    return CompareStringOrdinal(left, -1, right, -1, TRUE) == CSTR_EQUAL;
}
} // namespace

bool ForEachProcess(const std::function<bool(const PROCESSENTRY32W&)>& visit)
{
    const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
    {
        // A visitor that stops early still leads to true, because the result only tells whether
        // the snapshot was taken.
        if (!visit(entry))
            break;
    }
    return true;
}

int FindProcessIdByName(const KvString& exeName)
{
    int found = -1;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        if (wcscmp(entry.szExeFile, exeName.GetString()) != 0)
            return true;
        found = static_cast<int>(entry.th32ProcessID);
        return false;
    });
    return found;
}

bool IsProcessNameRunning(const KvString& name)
{
    if (name.IsEmpty())
        return false;
    std::wstring wanted = name.GetString();
    CharLowerBuffW(wanted.data(), static_cast<DWORD>(wanted.size()));
    bool found = false;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        std::wstring exeName = entry.szExeFile;
        CharLowerBuffW(exeName.data(), static_cast<DWORD>(exeName.size()));
        // Each entry overwrites found, but the walk ends at the first match, so the last value
        // written is the answer.
        found = exeName.find(wanted) != std::wstring::npos;
        return !found;
    });
    return found;
}

KvString GetProcessImagePath(DWORD processId)
{
    std::vector<wchar_t> path(kImagePathChars);
    {
        // GetModuleFileNameExW needs both the query and the memory-read right. The inner scope
        // closes this handle before the process is opened again with fewer rights.
        const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
        if (process && GetModuleFileNameExW(process.Get(), nullptr, path.data(), kImagePathChars) > 0)
            return KvString(path.data());
    }
    // Protected and other-session processes still answer the limited query.
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    // Goes in as the buffer's capacity in characters and comes back as the length of the path.
    DWORD size = kImagePathChars;
    if (process && QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size) && size > 0)
        return KvString(path.data());
    return KvString();
}

std::vector<ProcessRecord> CollectMatchingProcesses(const ProcessNameMap& names, bool skipSelf)
{
    std::vector<ProcessRecord> records;
    const DWORD self = GetCurrentProcessId();
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        if (skipSelf && entry.th32ProcessID == self)
            return true;
        // The loop does not stop at a match, so a process that fits two entries of names gives two
        // records.
        for (const auto& [name, requiredPath] : names)
        {
            if (!SameTextNoCase(entry.szExeFile, name.GetString()))
                continue;
            // The path is read only once the name matches, which spares opening every other
            // process. An unreadable path comes back empty and so fails a required path, but
            // passes when none is required.
            const KvString imagePath = GetProcessImagePath(entry.th32ProcessID);
            if (requiredPath.IsEmpty() || SameTextNoCase(requiredPath.GetString(), imagePath.GetString()))
                records.push_back(ProcessRecord{name, imagePath, entry.th32ProcessID});
        }
        return true;
    });
    return records;
}

std::optional<ProcessRecord> FindProcess(const KvString& exeName, const KvString& imagePath, bool skipSelf)
{
    std::vector<ProcessRecord> records = CollectMatchingProcesses(ProcessNameMap{{exeName, imagePath}}, skipSelf);
    if (records.empty())
        return std::nullopt;
    return records.front();
}

bool IsProcessRunning(const KvString& exeName, const KvString& imagePath, bool skipSelf, DWORD* processId)
{
    const std::optional<ProcessRecord> found = FindProcess(exeName, imagePath, skipSelf);
    if (!found)
        return false;
    // Written before the activity check, so the id may be set even when the result is false.
    if (processId)
        *processId = found->processId;
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, found->processId));
    DWORD exitCode = 0;
    // An ended process can still be opened while a handle to it exists, so opening it proves
    // nothing; the exit code decides.
    return process && GetExitCodeProcess(process.Get(), &exitCode) && exitCode == STILL_ACTIVE;
}

bool ProcessRecord::IsStillActive() const
{
    if (processId == 0)
        return false;
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    DWORD exitCode = 0;
    return process && GetExitCodeProcess(process.Get(), &exitCode) && exitCode == STILL_ACTIVE;
}

std::vector<ProcessRecord> GetProcessRecordsByIds(const std::vector<DWORD>& processIds)
{
    std::vector<ProcessRecord> records;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        // The walk goes over processes, not ids: an id listed twice gives one record, and an id
        // that is not running gives none.
        if (std::find(processIds.begin(), processIds.end(), entry.th32ProcessID) != processIds.end())
            records.push_back(
                ProcessRecord{entry.szExeFile, GetProcessImagePath(entry.th32ProcessID), entry.th32ProcessID});
        return true;
    });
    return records;
}

std::optional<ProcessRecord> GetProcessRecordById(DWORD processId)
{
    std::vector<ProcessRecord> records = GetProcessRecordsByIds({processId});
    if (records.empty())
        return std::nullopt;
    return records.front();
}
