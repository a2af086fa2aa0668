/*
 * Starts the Windows defrag program hidden for one drive letter and waits a bounded time for it to
 * end. RunSsdTrim checks the Windows version and the letter first, then asks GetSsdTrimProgramPath
 * for the executable, whose folder depends on what RunsUnderWow64 reports. The started process is
 * held by a handle that is closed on every way out of the wait, and each result of the wait is
 * traced before it is turned into true or false.
 */
#include "foundation/system/SsdTrim.h"

#include "foundation/system/Elevation.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <shellapi.h>

#include <cwctype>
#include <vector>

namespace
{
// The trace texts below say "10 secs" in words, so they have to change together with this value.
constexpr DWORD kTrimWaitMilliseconds = 10000;

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
constinit LazyFunction<IsWow64ProcessFn> s_isWow64Process{L"kernel32.dll", "IsWow64Process"};

bool RunsUnderWow64()
{
    // A null pointer means the system lacks the function; the process is then treated as running
    // natively.
    const auto isWow64 = s_isWow64Process.Get();
    if (isWow64 == nullptr)
        return false;
    BOOL wow64 = FALSE;
    if (!isWow64(GetCurrentProcess(), &wow64))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"IsWow64Process failed with errorCode %d",
                           static_cast<int>(GetLastError()));
        return false;
    }
    return wow64 != FALSE;
}
} // namespace

std::wstring GetSsdTrimProgramPath()
{
    std::vector<wchar_t> windows(MAX_PATH + 1);
    const UINT length = GetWindowsDirectoryW(windows.data(), MAX_PATH);
    std::wstring path(windows.data(), length < windows.size() ? length : 0);
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    // For a 32-bit process on 64-bit Windows the system redirects System32 to the 32-bit folder.
    // SYSNATIVE is the alias that reaches the real one, and it exists for such processes only, so
    // a 64-bit process must use the plain name.
    path += RunsUnderWow64() ? L"SYSNATIVE" : L"System32";
    return path + L"\\defrag.exe";
}

// True means that the program ended in time, not that the trim succeeded, because its exit code is
// not read.
bool RunSsdTrim(wchar_t driveLetter)
{
    if (!IsWindows7OrLater())
        return false;
    // One letter only: the parameters are built from it.
    if (!iswalpha(driveLetter) || driveLetter > L'z')
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SSDTrim: no drive letter given (0x%04X)",
                           static_cast<unsigned>(driveLetter));
        return false;
    }
    const std::wstring program = GetSsdTrimProgramPath();
    CrashHandlerTraceW(TraceLevel::kError, L"Starting SSD TRIM for drive %lc", driveLetter);

    // For drive C this spells " C: /L". The array and the program string must both outlive the
    // ShellExecuteExW call, which takes them by pointer.
    const wchar_t parameters[] = {L' ', driveLetter, L':', L' ', L'/', L'L', L'\0'};
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // SEE_MASK_NOCLOSEPROCESS makes the call hand back a process handle, which this function then
    // owns; without it there would be nothing to wait on. The other flag keeps error boxes off the
    // screen.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    execute.lpFile = program.c_str();
    execute.lpParameters = parameters;
    execute.nShow = SW_HIDE;
    if (!ShellExecuteExW(&execute) || execute.hProcess == nullptr)
    {
        // Not started: nothing to wait for; told as a failed wait would be.
        CrashHandlerTraceW(TraceLevel::kError, L"SSDTrim for drive %lc has failed with lastError: %d.", driveLetter,
                           static_cast<int>(GetLastError()));
        return false;
    }
    const UniqueHandle process(execute.hProcess);
    switch (WaitForSingleObject(process.Get(), kTrimWaitMilliseconds))
    {
    case WAIT_OBJECT_0:
        CrashHandlerTraceW(TraceLevel::kError, L"SSDTrim for drive %lc returned before 10 secs.", driveLetter);
        return true;
    case WAIT_ABANDONED:
        CrashHandlerTraceW(TraceLevel::kError,
                           L"SSDTrim for drive %lc has failed because the specified object is a mutex object that "
                           L"was not released by the thread that owned the mutex object before the owning thread "
                           L"terminated.",
                           driveLetter);
        return false;
    case WAIT_TIMEOUT:
        CrashHandlerTraceW(TraceLevel::kError, L"SSDTrim for drive %lc took more than 10 secs. Continue anyway.",
                           driveLetter);
        // The program goes on running after this return: closing a process handle does not end the
        // process.
        return false;
    default:
        CrashHandlerTraceW(TraceLevel::kError, L"SSDTrim for drive %lc has failed with lastError: %d.", driveLetter,
                           static_cast<int>(GetLastError()));
        return false;
    }
}
