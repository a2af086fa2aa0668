/*
 * Starts programs and, if wanted, waits for them with a time limit and an abort flag.
 * RunCommandLine starts a command suspended, reports its id, lets it run and then follows it: when
 * the process ends, a child of any process ended so far takes its place, until none is left.
 * RunProcessAndWait starts one program file, hands it to the shell if it cannot be created as a
 * process, and waits for that process alone. RunScheduledTask builds a quoted schtasks command and
 * runs it hidden through RunCommandLine.
 */
#include "foundation/system/ProcessRun.h"

#include "foundation/system/ProcessSearch.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kCommandPollMs = 50;
constexpr DWORD kProcessPollMs = 1;
constexpr int kScheduledTaskWaitMs = 10000;
constexpr UINT kTerminatedExitCode = static_cast<UINT>(-1);
// What following needs: SYNCHRONIZE to wait, the limited query for creation time and exit code,
// and the right to terminate at the limit.
constexpr DWORD kFollowAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;

std::wstring UpperCased(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The time as one number in units of 100 ns, comparable with the launch time in RunCommandLine.
// The 0 for a failure lies before any launch, so a process whose time cannot be read is not
// followed.
ULONGLONG CreationTimeOf(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The first child of an ended process that is to be followed next. Children
// started before the first process cannot be its descendants: their parent id
// belongs to an earlier process whose id was reused.
UniqueHandle FindChildToFollow(const std::vector<DWORD>& endedIds, const std::wstring& upperFilter, ULONGLONG notBefore)
{
    UniqueHandle child;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        if (std::find(endedIds.begin(), endedIds.end(), entry.th32ParentProcessID) == endedIds.end())
            return true;
        // The filter names programs not to follow: "setup" leaves out "MySetup.exe", as both are
        // compared in upper case.
        if (!upperFilter.empty() && UpperCased(entry.szExeFile).find(upperFilter) != std::wstring::npos)
            return true;
        UniqueHandle candidate(OpenProcess(kFollowAccess, FALSE, entry.th32ProcessID));
        if (!candidate || CreationTimeOf(candidate.Get()) < notBefore)
            return true;
        // Returning false ends the walk, so the first suitable child in list order is taken.
        child = std::move(candidate);
        return false;
    });
    return child;
}

bool Aborted(const std::atomic<bool>* abortFlag)
{
    return abortFlag && abortFlag->load();
}

// Starts the command with the desktop shell's token, so that an elevated
// process starts it as the ordinary user.
bool StartWithDesktopToken(std::wstring& commandLine, STARTUPINFOW& startup, PROCESS_INFORMATION& started)
{
    // "Progman" is the window class of the shell's desktop; the process that owns it runs with the
    // ordinary user's token. Without a running shell the start fails.
    const HWND shellWindow = FindWindowW(L"Progman", nullptr);
    DWORD shellProcessId = 0;
    if (!shellWindow || !GetWindowThreadProcessId(shellWindow, &shellProcessId) || shellProcessId == 0)
        return false;
    const UniqueHandle shellProcess(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shellProcessId));
    HANDLE rawToken = nullptr;
    if (!shellProcess || !OpenProcessToken(shellProcess.Get(), TOKEN_DUPLICATE, &rawToken))
        return false;
    const UniqueHandle shellToken(rawToken);
    HANDLE rawPrimary = nullptr;
    // A process can only be started with a primary token, so the shell's token is duplicated as
    // one.
    if (!DuplicateTokenEx(shellToken.Get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                          &rawPrimary))
        return false;
    const UniqueHandle primaryToken(rawPrimary);
    // Suspended like the other way of starting, as RunCommandLine resumes the thread in both
    // cases.
    return CreateProcessWithTokenW(primaryToken.Get(), 0, nullptr, commandLine.data(), CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &started) != FALSE;
}

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}
} // namespace

// A negative waitLimitMs returns right after the start, 0 waits without limit, and a positive one
// limits the whole wait. True means that the command was started, also when it was later aborted
// or terminated; false means that it could not be started or resumed.
bool RunCommandLine(const KvString& commandLine, int waitLimitMs, const KvString& nameFilter, bool hidden,
                    const std::atomic<bool>* abortFlag, bool useDesktopToken, DWORD* exitCode,
                    const FollowedProcessHook& onFollow)
{
    const std::wstring upperFilter = UpperCased(nameFilter.GetString());
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    startup.cb = sizeof startup;
    // Nothing is inherited, so our standard handles would mean nothing to the child.
    startup.dwFlags &= ~STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nullptr;
    if (hidden)
    {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }

    // A copy of its own, as CreateProcessW may write into the command line it is given.
    std::wstring command = commandLine.GetString();
    PROCESS_INFORMATION started{};
    // Taken before the start, so that the command and everything it starts are created no earlier
    // than this.
    const ULONGLONG launchTime = [] {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    }();
    if (useDesktopToken)
    {
        // Never fall back to a start with our own (elevated) token.
        if (!StartWithDesktopToken(command, startup, started))
        {
            CrashHandlerTraceW(TraceLevel::kError,
                               L"ERROR ### RunCommandLine could not start as the desktop user (%lu): %ls",
                               GetLastError(), commandLine.GetString());
            return false;
        }
    }
    else if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                             &startup, &started))
    {
        return false;
    }

    UniqueHandle process(started.hProcess);
    // The hook learns the id while the process is still suspended, before it can run or start
    // children.
    if (onFollow)
        onFollow(started.dwProcessId);
    {
        const UniqueHandle thread(started.hThread);
        if (ResumeThread(thread.Get()) == static_cast<DWORD>(-1))
            return false;
    }
    if (waitLimitMs < 0)
        return true;

    const DWORD startTick = GetTickCount();
    std::vector<DWORD> endedIds;
    DWORD followedId = started.dwProcessId;
    for (;;)
    {
        // An abort only ends the waiting: the followed process keeps running.
        if (Aborted(abortFlag))
            return true;
        // The wait state decides whether it ended: a program may end with code 259 (STILL_ACTIVE).
        const bool ended = WaitForSingleObject(process.Get(), kCommandPollMs) != WAIT_TIMEOUT;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.Get(), &code);
        // Updated at each poll, so the caller ends up with the code of the process followed last,
        // or STILL_ACTIVE if that was still running.
        if (exitCode)
            *exitCode = code;
        if (ended)
        {
            // The ids add up, so children of earlier processes are found too. If 100 started 200
            // and 300, 200 may be followed first; when it ends, 300 is still found through 100.
            endedIds.push_back(followedId);
            UniqueHandle child = FindChildToFollow(endedIds, upperFilter, launchTime);
            if (!child)
                return true;
            followedId = GetProcessId(child.Get());
            process = std::move(child);
            if (onFollow)
                onFollow(followedId);
        }
        // The start tick is not reset for a child, so the limit covers the whole chain. The
        // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (waitLimitMs > 0 && GetTickCount() - startTick > static_cast<DWORD>(waitLimitMs))
            break;
    }
    // Only the process followed now is ended, and exitCode keeps the value of the last poll.
    TerminateProcess(process.Get(), kTerminatedExitCode);
    return true;
}

// ERROR_SUCCESS means that the program was started and, with a runLimitMs, ended in time; its own
// exit code is not reported. With runLimitMs 0 the function returns once the input idle wait is
// over.
DWORD RunProcessAndWait(const KvString& programPath, const KvString& arguments, DWORD inputIdleWaitMs, bool hidden,
                        DWORD runLimitMs, const std::atomic<bool>* abortFlag)
{
    const std::wstring path = programPath.GetString();
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return ERROR_FILE_NOT_FOUND;
    const std::wstring folder = FolderOf(path);
    // The quotes keep a path with spaces together as the program name.
    std::wstring command = L"\"" + path + L"\"";
    if (!arguments.IsEmpty())
        command += L" " + std::wstring(arguments.GetString());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    DWORD flags = CREATE_DEFAULT_ERROR_MODE;
    if (hidden)
    {
        flags |= CREATE_NO_WINDOW;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started))
    {
        // Kept before the shell is tried, as that may change the last error. ShellExecuteW reports
        // success by a value above 32; what it opens is not waited for.
        const DWORD error = GetLastError();
        // Not a program we can create (a document, say): the shell may open it.
        const auto shell = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", path.c_str(), arguments.IsEmpty() ? nullptr : arguments.GetString(),
                          folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
        return shell > 32 ? ERROR_SUCCESS : error;
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);

    // A program that is slow to (or never does, as a console program) reach
    // input idle has still been started: it is waited for, never started twice.
    WaitForInputIdle(process.Get(), inputIdleWaitMs);
    if (runLimitMs == 0)
        return ERROR_SUCCESS;
    const DWORD startTick = GetTickCount();
    for (;;)
    {
        if (WaitForSingleObject(process.Get(), kProcessPollMs) != WAIT_TIMEOUT)
            return ERROR_SUCCESS;
        // Unlike in RunCommandLine, the abort flag also terminates the program here, just as the
        // limit does.
        if (Aborted(abortFlag) || GetTickCount() - startTick > runLimitMs)
        {
            TerminateProcess(process.Get(), kTerminatedExitCode);
            return kRunProcessAborted;
        }
    }
}

bool MakeScheduledTaskCommandLine(const KvString& taskName, KvString& commandLine)
{
    std::wstring name = taskName.GetString();
    // Quotes around the name are dropped, as the command adds its own: for "Nightly" in quotes,
    // first is 1 and last is 7, which leaves the 7 letters. A name of nothing but quotes becomes
    // empty and is refused.
    const size_t first = name.find_first_not_of(L'"');
    const size_t last = name.find_last_not_of(L'"');
    name = first == std::wstring::npos ? std::wstring() : name.substr(first, last - first + 1);
    // A quote inside would end the task name and let the rest become arguments.
    if (name.empty() || name.find(L'"') != std::wstring::npos)
        return false;
    wchar_t system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so the buffer holds
    // no path then.
    if (n == 0 || n >= MAX_PATH)
        return false;
    // The full path leaves no search for the program. A task Nightly gives
    // "C:\Windows\System32\schtasks.exe" /RUN /TN "Nightly" where that is the system folder.
    const std::wstring command = L"\"" + std::wstring(system) + L"\\schtasks.exe\" /RUN /TN \"" + name + L"\"";
    commandLine = command.c_str();
    return true;
}

bool RunScheduledTask(const KvString& taskName)
{
    KvString command;
    if (!MakeScheduledTaskCommandLine(taskName, command))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### RunScheduledTask refused the task name %ls",
                           taskName.GetString());
        return false;
    }
    const std::atomic<bool> neverAborted{false};
    // Hidden, and given 10 seconds for schtasks and what it starts. True tells that schtasks was
    // started; its exit code is not asked for.
    return RunCommandLine(command, kScheduledTaskWaitMs, KvString(), true, &neverAborted, false, nullptr);
}
