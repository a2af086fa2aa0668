// A stand-in browser for the vidararid tests: copied as chrome.exe or
// firefox.exe, it only runs until the test ends it, and ends by itself after
// two minutes so that a failed test never leaves it behind.
#include <windows.h>

int wmain()
{
    constexpr DWORD kLifetimeMs = 120000;
    Sleep(kLifetimeMs);
    return 0;
}
