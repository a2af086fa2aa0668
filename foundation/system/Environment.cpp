#include "foundation/system/Environment.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <cwchar>

namespace
{
// Another thread may lengthen a variable between asking for the size and
// expanding; a few rounds catch that without looping on a runaway value.
constexpr int kExpandRounds = 3;
} // namespace

std::wstring ExpandEnvironment(const std::wstring& text)
{
    DWORD capacity = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    for (int round = 0; capacity > 0 && round < kExpandRounds; ++round)
    {
        std::wstring expanded(capacity, L'\0');
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), capacity);
        if (needed == 0)
        {
            break;
        }
        if (needed <= capacity)
        {
            // needed counts the terminator, and on some systems more than
            // was written: the text ends at its first zero.
            expanded.resize(wcslen(expanded.c_str()));
            return expanded;
        }
        capacity = needed;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### Environment: %ls not expanded (%lu), kept as written",
                       text.c_str(), GetLastError());
    return text;
}
