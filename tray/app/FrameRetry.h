#pragma once
// How the tray makes its frame when the first try fails (a desktop not ready
// yet at logon): one wait, a fresh frame object, then further tries on it.
#include <windows.h>

#include <functional>

struct FrameRetryRule
{
    DWORD firstDelayMs = 5000;
    int furtherTries = 15;
    DWORD delayMs = 5000;
};

// attempt(true) makes a fresh frame object and tries it, attempt(false) tries the
// current one again; wait pauses. True at the first success, false when every try failed.
[[nodiscard]] bool CreateFrameWithRetries(const std::function<bool(bool freshObject)>& attempt,
                                          const std::function<void(DWORD)>& wait, const FrameRetryRule& rule = {});
