/*
 * Starts a process through CreateProcessW and repeats the call without a pause when it fails with
 * ERROR_INTERNAL_ERROR, for three attempts in all.
 */
#include "tests/support/StartProcess.h"

namespace TestSupport
{
bool StartProcess(const wchar_t* application, wchar_t* commandLine, bool inheritHandles, DWORD flags,
                  const wchar_t* folder, STARTUPINFOW* startup, PROCESS_INFORMATION* process)
{
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt)
    {
        if (CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles ? TRUE : FALSE, flags, nullptr,
                           folder, startup, process))
            return true;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts)
        {
            // Set again so that the caller's GetLastError answers the code of the failed start.
            SetLastError(error);
            return false;
        }
    }
}
} // namespace TestSupport
