/*
 * Closes other processes by asking their windows first and terminating what is still running after
 * a time limit. Each closing function collects the matching processes and takes them one after
 * another: open a handle, ask the windows, then wait, so the limit counts anew for each process.
 * CloseOwnProcessesByName adds a filter that compares each process's session and user with the
 * caller's before anything is sent.
 */
#include "foundation/system/ProcessClose.h"

#include "foundation/system/ProcessSearch.h"
#include "foundation/system/ProcessWindowList.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <sddl.h>

#include <cwchar>
#include <vector>

namespace
{
constexpr DWORD kPollMs = 50;
// A sent close message must not hang the caller on a window that no longer answers.
constexpr UINT kSendTimeoutMs = 1000;
constexpr UINT kTerminatedExitCode = 1;

// Posting returns at once, while sending may take up to a second for each window. That time is not
// part of the caller's limit, whose clock starts in WaitOrTerminate.
void AskToClose(DWORD processId, bool sendMessage)
{
    for (HWND window : GetProcessTopLevelWindows(processId))
    {
        if (sendMessage)
        {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored);
        }
        else
        {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
}

void WaitOrTerminate(HANDLE process, DWORD processId, DWORD timeLimitMs)
{
    const ULONGLONG start = GetTickCount64();
    // The wait is also the pause between checks and ends early when the process does. The limit is
    // looked at only after a full poll, so even a limit of 0 leaves the process about 50 ms, and
    // 120 is noticed at about 150.
    while (WaitForSingleObject(process, kPollMs) == WAIT_TIMEOUT)
    {
        if (GetTickCount64() - start < timeLimitMs)
            continue;
        CrashHandlerTraceW(TraceLevel::kInfo, L"CloseProcessesByName: terminating process %lu after %lu ms",
                           static_cast<unsigned long>(processId), static_cast<unsigned long>(timeLimitMs));
        TerminateProcess(process, kTerminatedExitCode);
        // TerminateProcess returns before the process is gone; this gives it a moment to
        // disappear.
        WaitForSingleObject(process, kPollMs);
        return;
    }
}
} // namespace

void CloseProcessesByName(const KvString& exeName, bool sendMessage, DWORD timeLimitMs)
{
    CloseProcessesByImage(exeName, KvString(), sendMessage, timeLimitMs);
}

void CloseProcessesByImage(const KvString& exeName, const KvString& imagePath, bool sendMessage, DWORD timeLimitMs)
{
    for (const ProcessRecord& record : CollectMatchingProcesses(ProcessNameMap{{exeName, imagePath}}, true))
    {
        // Opened before the close message, as an id may be reused once its process has ended,
        // while the handle keeps meaning the same process. Without a handle the windows are still
        // asked, but nothing is waited for or terminated.
        const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, record.processId));
        AskToClose(record.processId, sendMessage);
        if (process)
            WaitOrTerminate(process.Get(), record.processId, timeLimitMs);
    }
}

bool ReadProcessOwner(DWORD processId, ProcessOwner& owner)
{
    owner = ProcessOwner();
    if (!ProcessIdToSessionId(processId, &owner.sessionId))
        return false;
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    UniqueHandle token;
    if (!process || !OpenProcessToken(process.Get(), TOKEN_QUERY, token.Receive()))
        return false;
    DWORD size = 0;
    // This call is expected to fail: it only reports the buffer size that the user's SID needs.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    wchar_t* text = nullptr;
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return false;
    owner.userSid = text;
    // The text was allocated by ConvertSidToStringSidW and is the caller's to free, after the copy
    // into owner.
    LocalFree(text);
    return true;
}

bool IsSameSessionAndUser(const ProcessOwner& process, const ProcessOwner& caller)
{
    // The test for an empty SID matters: two unknown users would otherwise compare as equal.
    return process.sessionId == caller.sessionId && !process.userSid.empty() &&
           _wcsicmp(process.userSid.c_str(), caller.userSid.c_str()) == 0;
}

void CloseOwnProcessesByName(const KvString& exeName, bool sendMessage, DWORD timeLimitMs)
{
    ProcessOwner self;
    if (!ReadProcessOwner(GetCurrentProcessId(), self))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"CloseOwnProcessesByName: the own session and user are unknown, "
                                                 L"nothing is closed");
        return;
    }
    for (const ProcessRecord& record : CollectMatchingProcesses(ProcessNameMap{{exeName, KvString()}}, true))
    {
        ProcessOwner owner;
        if (!ReadProcessOwner(record.processId, owner) || !IsSameSessionAndUser(owner, self))
            continue;
        const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, record.processId));
        AskToClose(record.processId, sendMessage);
        if (process)
            WaitOrTerminate(process.Get(), record.processId, timeLimitMs);
    }
}
