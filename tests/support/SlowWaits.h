#pragma once
// The one bound of the tests' waits, and the record of the slow ones.
//
// Every wait for a state, an answer or a window is bounded by kHangGuard alone;
// a test that waits for a whole process (a probe's run, a second start) waits
// for its end, and ctest's own limit catches a process that hangs. A wait that
// took long is written to C:\slow-waits.log of the prefix (any process of the
// run appends to it; scripts/stress-tests.sh lists the slowest), so the guard
// can be judged against the slowest wait a loaded machine has shown.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <source_location>

namespace TestSupport
{
// Many times the slowest wait seen at twice the cores' load, and still far
// below what a call that must return at once would take if it waited (a
// library that hangs, a timer): those last until the test ends them.
constexpr std::chrono::milliseconds kHangGuard{60'000};
// The same for the system's own waits (WaitForSingleObject and its kin).
constexpr DWORD kHangGuardMs = static_cast<DWORD>(kHangGuard.count());
// Waits at least this long are written down.
constexpr std::chrono::milliseconds kSlowWait{3'000};

inline void NoteWait(std::chrono::steady_clock::time_point start, const std::source_location& where)
{
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (took < kSlowWait)
        return;
    const char* file = where.file_name();
    for (const char* slash = file; *slash; ++slash)
        if (*slash == '/' || *slash == '\\')
            file = slash + 1;
    char line[400];
    const int length =
        std::snprintf(line, sizeof line, "%lld ms %s:%u pid %lu\r\n", static_cast<long long>(took.count()), file,
                      static_cast<unsigned>(where.line()), GetCurrentProcessId());
    if (length <= 0)
        return;
    // Not stdout: probes answer there, line by line. One append per line keeps
    // the lines of several processes whole.
    const HANDLE log = CreateFileW(L"C:\\slow-waits.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    (void)WriteFile(log, line, static_cast<DWORD>(std::min<size_t>(static_cast<size_t>(length), sizeof line - 1)),
                    &written, nullptr);
    CloseHandle(log);
}
} // namespace TestSupport
