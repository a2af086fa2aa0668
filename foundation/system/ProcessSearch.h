#pragma once
// Finding running processes by executable name and image path.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <tlhelp32.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct ProcessRecord
{
    KvString exeName;   // as the caller gave it
    KvString imagePath; // full path of the running image; may be empty
    DWORD processId = 0;

    // False without an id or when the process cannot be queried; else true
    // while it has not ended.
    [[nodiscard]] bool IsStillActive() const;
};

// Executable name to required image path (empty: any path).
using ProcessNameMap = std::vector<std::pair<KvString, KvString>>;

// Calls visit for every process of one snapshot until it returns false;
// false when no snapshot could be taken.
bool ForEachProcess(const std::function<bool(const PROCESSENTRY32W&)>& visit);

// Id of the first process whose executable name equals exeName exactly
// (case-sensitive); -1 when none.
[[nodiscard]] int FindProcessIdByName(const KvString& exeName);

// Every process whose executable name equals a map entry's name (ignoring
// case) and, when the entry has one, whose image path equals the entry's path
// (ignoring case). skipSelf leaves out the calling process.
std::vector<ProcessRecord> CollectMatchingProcesses(const ProcessNameMap& names, bool skipSelf);

// The first process CollectMatchingProcesses finds for one name.
std::optional<ProcessRecord> FindProcess(const KvString& exeName, const KvString& imagePath, bool skipSelf);

// True while the process FindProcess finds has not ended; its id goes to processId.
[[nodiscard]] bool IsProcessRunning(const KvString& exeName, const KvString& imagePath, bool skipSelf,
                                    DWORD* processId = nullptr);

// False for an empty name; else true when the lower-cased executable name of
// a running process contains the lower-cased name ("note" finds Notepad.exe).
[[nodiscard]] bool IsProcessNameRunning(const KvString& name);

// One record (snapshot name, image path, id) per running process whose id is
// listed, in snapshot order.
std::vector<ProcessRecord> GetProcessRecordsByIds(const std::vector<DWORD>& processIds);
std::optional<ProcessRecord> GetProcessRecordById(DWORD processId);

// Full path of a process's image; empty when it cannot be read.
KvString GetProcessImagePath(DWORD processId);
