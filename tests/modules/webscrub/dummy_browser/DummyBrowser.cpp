// A stand-in browser for the vidararid tests: copied as chrome.exe or
// firefox.exe, it runs until the test ends it, however slow the machine, and
// ends by itself after ten minutes, far beyond any wait of a test, so that a
// failed test does not leave it behind for good.
#include <windows.h>

int wmain()
{
    constexpr DWORD kLifetimeMs = 10 * 60 * 1000;
    Sleep(kLifetimeMs);
    return 0;
}
