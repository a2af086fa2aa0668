/*
 * Changes, suspends, resumes or ends other processes through handles opened for the single call.
 * The priority functions walk the process list and count or combine the results of SetClass, so
 * one process that cannot be opened does not stop the rest. Suspending and resuming share
 * CallOnProcess, which looks the function up in ntdll by name. RemoteExitProcess instead works on
 * a handle the caller already has and leaves that handle open.
 */
#include "foundation/system/ProcessControl.h"

#include "foundation/system/ProcessSearch.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <shlwapi.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
using NtProcessFunction = LONG(NTAPI*)(HANDLE);

KvString Lowered(const KvString& text)
{
    KvString lowered = text;
    CharLowerBuffW(lowered.GetBuffer(lowered.GetLength() + 1), static_cast<DWORD>(lowered.GetLength()));
    lowered.ReleaseBuffer(text.GetLength());
    return lowered;
}

bool IsExcludedByFolder(const ProcessExclusions& exclusions, DWORD processId)
{
    const KvString image = Lowered(GetProcessImagePath(processId));
    // For "c:\tools\app.exe" the separator is at 8, and the set is asked for "c:\tools" and
    // "c:\tools\". Only the folder that holds the image counts, not its parents. An image path
    // without a backslash, such as an empty one, excludes nothing.
    const int separator = image.ReverseFind(L'\\');
    if (separator < 0)
        return false;
    // The folder as a set may hold it: with or without its trailing backslash.
    return exclusions.count(image.Left(separator)) > 0 || exclusions.count(image.Left(separator + 1)) > 0;
}

bool SetClass(DWORD processId, DWORD newClass)
{
    const UniqueHandle process(OpenProcess(PROCESS_SET_INFORMATION, FALSE, processId));
    return process && SetPriorityClass(process.Get(), newClass);
}

// The answer 1 means that the call was made; the status the function returns is not passed on.
int CallOnProcess(const char* name, DWORD processId)
{
    // Bound at each call, as the system may lack it.
    const HMODULE ntdll = GetSystemModule(L"ntdll.dll");
    const auto function = ntdll ? reinterpret_cast<NtProcessFunction>(GetProcAddress(ntdll, name)) : nullptr;
    if (!function)
        return 0;
    const UniqueHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId));
    if (!process)
        return 0;
    function(process.Get());
    return 1;
}
} // namespace

bool SetPriorityClassOfProcesses(DWORD newClass, DWORD onlyClass, const ProcessExclusions* exclusions, DWORD* changed)
{
    const DWORD self = GetCurrentProcessId();
    DWORD count = 0;
    const bool snapshot = ForEachProcess([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ProcessID == self)
            return true;
        if (exclusions && !exclusions->empty())
        {
            // The name comes first as it is already in the entry; only when it does not match is
            // the process's image path looked up.
            if (exclusions->count(Lowered(entry.szExeFile)) > 0 || IsExcludedByFolder(*exclusions, entry.th32ProcessID))
                return true;
        }
        // 0 when the class cannot be read, which never equals a wanted onlyClass, so such a
        // process is then left out.
        const DWORD current = GetProcessPriorityClass(entry.th32ProcessID);
        if ((onlyClass == 0 || current == onlyClass) && SetClass(entry.th32ProcessID, newClass))
            ++count;
        return true;
    });
    if (changed)
        *changed = count;
    return snapshot;
}

bool SetPriorityClassOfProcessTree(DWORD newClass, DWORD processId, bool withDescendants)
{
    std::set<DWORD> tree{processId};
    if (withDescendants)
    {
        // A child may be listed before its parent, so the list is walked until a pass adds
        // nothing. With 30 (child of 20) listed before 20 (child of 10), the first pass from 10
        // adds 20, the second 30, and the third ends the loop. Only newly inserted ids count, so
        // the loop also ends if parent ids form a circle.
        for (bool added = true; added;)
        {
            added = false;
            ForEachProcess([&](const PROCESSENTRY32W& entry) {
                if (tree.count(entry.th32ParentProcessID) && tree.insert(entry.th32ProcessID).second)
                    added = true;
                return true;
            });
        }
    }
    bool any = false;
    // SetClass stands on the left so that it runs for every id; after "any ||" it would be skipped
    // from the first success on.
    for (DWORD id : tree)
        any = SetClass(id, newClass) || any;
    return any;
}

DWORD GetProcessPriorityClass(DWORD processId)
{
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    return process ? GetPriorityClass(process.Get()) : 0;
}

int SuspendProcess(DWORD processId)
{
    return CallOnProcess("NtSuspendProcess", processId);
}

int ResumeProcess(DWORD processId)
{
    return CallOnProcess("NtResumeProcess", processId);
}

bool RemoteExitProcess(HANDLE process, UINT exitCode)
{
    HANDLE duplicate = nullptr;
    const HANDLE self = GetCurrentProcess();
    // The duplicate asks for full access, which the caller's handle may lack. If that is refused,
    // the caller's handle is tried as it is.
    const UniqueHandle owned(DuplicateHandle(self, process, self, &duplicate, PROCESS_ALL_ACCESS, FALSE, 0) ? duplicate
                                                                                                            : nullptr);
    const HANDLE target = owned ? owned.Get() : process;

    DWORD status = 0;
    if (!GetExitCodeProcess(target, &status) || status != STILL_ACTIVE)
    {
        SetLastError(ERROR_PROCESS_ABORTED);
        return false;
    }
    // kernel32 lies at the same address in every process of a session.
    const auto exitProcess =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "ExitProcess"));
    // ExitProcess takes one argument, as a thread routine does, so the exit code travels as the
    // thread's parameter.
    const UniqueHandle thread(CreateRemoteThread(target, nullptr, 0, exitProcess,
                                                 reinterpret_cast<void*>(static_cast<UINT_PTR>(exitCode)), 0, nullptr));
    if (!thread)
        return false;
    // This wait has no limit: the caller is held until the process has ended.
    WaitForSingleObject(target, INFINITE);
    return true;
}
