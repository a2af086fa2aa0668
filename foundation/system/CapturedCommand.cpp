#include "foundation/system/CapturedCommand.h"

#include "foundation/text/CodePageText.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <string>
#include <vector>

namespace
{
constexpr DWORD kPollMs = 10;
constexpr DWORD kReadChunk = 64 * 1024;

// Reads what the pipe holds now without blocking; false once the pipe is
// broken (every writer gone) or fails.
bool DrainAvailable(HANDLE pipe, std::string& bytes)
{
    for (;;)
    {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        std::vector<char> chunk(available < kReadChunk ? available : kReadChunk);
        DWORD read = 0;
        if (!ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr))
            return false;
        const size_t room = kCapturedOutputLimit - bytes.size();
        bytes.append(chunk.data(), read < room ? read : room);
    }
}
} // namespace

CapturedRun RunCommandCaptured(const KvString& commandLine, KvString& output, DWORD timeLimitMs)
{
    output.Empty();
    std::string narrow;
    TextToMultiByte(narrow, commandLine.GetString(), CP_ACP, false);
    if (narrow.empty())
        return CapturedRun::NotStarted;

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inheritable, 0))
        return CapturedRun::NotStarted;
    // Only the child's end is inherited: a child holding the read end too would
    // keep the pipe open after we stop reading.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    // The job holds the program and all it starts, so a time-out ends the whole tree.
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    PROCESS_INFORMATION process{};
    std::vector<char> line(narrow.begin(), narrow.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"RunCommandCaptured: %ls did not start (%lu)",
                           commandLine.GetString(), GetLastError());
        return CapturedRun::NotStarted;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    const bool inJob = job && AssignProcessToJobObject(job.Get(), processHandle.Get());
    ResumeThread(threadHandle.Get());
    // Our copy of the write end closed: the pipe breaks once the program and
    // its children are done with it.
    writeEnd.Reset();

    std::string bytes;
    const ULONGLONG deadline = GetTickCount64() + timeLimitMs;
    bool ended = false;
    bool pipeOpen = true;
    for (;;)
    {
        pipeOpen = pipeOpen && DrainAvailable(readEnd.Get(), bytes);
        // Once the program is gone, what its children still write is not waited for.
        if (ended)
            break;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        const ULONGLONG left = deadline - now;
        const DWORD wait = static_cast<DWORD>(pipeOpen && left > kPollMs ? kPollMs : left);
        ended = WaitForSingleObject(processHandle.Get(), wait) == WAIT_OBJECT_0;
    }
    // Only an end seen inside the loop was followed by a last read of the pipe.
    const bool cut = !ended;
    if (cut)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"RunCommandCaptured: %ls ran longer than %lu ms and was ended",
                           commandLine.GetString(), timeLimitMs);
        if (inJob)
            TerminateJobObject(job.Get(), ERROR_TIMEOUT);
        else
            TerminateProcess(processHandle.Get(), ERROR_TIMEOUT);
    }
    if (!bytes.empty())
        MultiByteToText(output, bytes, CP_ACP, false);
    return cut ? CapturedRun::Cut : CapturedRun::Ended;
}
