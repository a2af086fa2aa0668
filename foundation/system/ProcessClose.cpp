#include "foundation/system/ProcessClose.h"

#include "foundation/system/ProcessSearch.h"
#include "foundation/system/ProcessWindowList.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr DWORD kPollMs = 50;
// A sent close message must not hang the caller on a window that no longer answers.
constexpr UINT kSendTimeoutMs = 1000;
constexpr UINT kTerminatedExitCode = 1;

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
    while (WaitForSingleObject(process, kPollMs) == WAIT_TIMEOUT)
    {
        if (GetTickCount64() - start < timeLimitMs)
            continue;
        CrashHandlerTraceW(TraceLevel::kInfo, L"CloseProcessesByName: terminating process %lu after %lu ms",
                           static_cast<unsigned long>(processId), static_cast<unsigned long>(timeLimitMs));
        TerminateProcess(process, kTerminatedExitCode);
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
        const UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, record.processId));
        AskToClose(record.processId, sendMessage);
        if (process)
            WaitOrTerminate(process.Get(), record.processId, timeLimitMs);
    }
}
