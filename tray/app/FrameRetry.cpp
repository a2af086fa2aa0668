#include "tray/app/FrameRetry.h"

#include "outside/crashhandler/include/CrashHandler.h"

bool CreateFrameWithRetries(const std::function<bool(bool freshObject)>& attempt,
                            const std::function<void(DWORD)>& wait, const FrameRetryRule& rule)
{
    if (attempt(true))
        return true;
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR: LoadFrame failed - try for one minute");
    wait(rule.firstDelayMs);
    // The second object gets its first try at once, then the further ones.
    if (attempt(true))
        return true;
    for (int tries = 0; tries < rule.furtherTries; ++tries)
    {
        wait(rule.delayMs);
        if (attempt(false))
            return true;
    }
    return false;
}
