/*
 * Turns WOW64 file-system redirection off and on through kernel32 functions looked up at run time,
 * so the program still starts where they are missing. A switch copies the four pointers when it is
 * made, Disable stores the value Windows returns, and Revert hands that value back, at the latest
 * in the destructor. Each call tests the pointers it needs.
 */
#include "foundation/system/FsRedirectionSwitch.h"

#include "platform/LazyFunction.h"

namespace
{
using Wow64EnableFn = BOOLEAN(WINAPI*)(BOOLEAN);
using Wow64DisableFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertFn = BOOL(WINAPI*)(PVOID);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// constinit demands constant initialisation, so these are ready even for code that runs during the
// start-up of other static objects.
constinit LazyFunction<Wow64EnableFn> s_wow64Enable{L"kernel32.dll", "Wow64EnableWow64FsRedirection"};
constinit LazyFunction<Wow64DisableFn> s_wow64Disable{L"kernel32.dll", "Wow64DisableWow64FsRedirection"};
constinit LazyFunction<Wow64RevertFn> s_wow64Revert{L"kernel32.dll", "Wow64RevertWow64FsRedirection"};
constinit LazyFunction<IsWow64ProcessFn> s_isWow64Process{L"kernel32.dll", "IsWow64Process"};
} // namespace

FsRedirectionSwitch::FsRedirectionSwitch(bool disableNow)
{
    m_enable = s_wow64Enable.Get();
    m_disable = s_wow64Disable.Get();
    m_revert = s_wow64Revert.Get();
    m_isWow64 = s_isWow64Process.Get();
    m_usable = m_enable && m_disable && m_revert && m_isWow64;
    if (disableNow)
    {
        Disable();
    }
}

FsRedirectionSwitch::~FsRedirectionSwitch()
{
    // Does nothing when no disable is outstanding, so an earlier explicit Revert is not repeated.
    Revert();
}

BOOL FsRedirectionSwitch::Disable()
{
    if (!m_disable)
    {
        return FALSE;
    }
    if (m_saved)
    {
        return TRUE; // already off; keep the first saved value
    }
    const BOOL result = m_disable(&m_savedValue);
    // Only a successful disable is marked for undoing; otherwise Revert would pass on a value that
    // was never saved.
    m_saved = result != FALSE;
    return result;
}

BOOL FsRedirectionSwitch::Revert()
{
    if (!m_revert || !m_saved)
    {
        return FALSE;
    }
    const BOOL result = m_revert(m_savedValue);
    // After a failed revert the saved value stays, so a later call or the destructor can try
    // again.
    if (result)
    {
        m_saved = false;
        m_savedValue = nullptr;
    }
    return result;
}

BOOLEAN FsRedirectionSwitch::Enable(BOOLEAN enable)
{
    return m_enable ? m_enable(enable) : 0;
}

BOOL FsRedirectionSwitch::IsWow64(HANDLE process)
{
    if (!m_isWow64)
        return FALSE;
    BOOL wow64 = FALSE;
    if (!m_isWow64(process ? process : GetCurrentProcess(), &wow64))
        return FALSE;
    return wow64;
}

int FsRedirectionSwitch::Is64BitProcess(HANDLE process)
{
    if (!m_usable)
        return 0;
    if (!m_isWow64)
        return 1;
    return IsWow64(process) ? 0 : 1;
}

bool IsWow64(HANDLE process)
{
    // Made once and never switching: it only holds the looked-up entries.
    static FsRedirectionSwitch lookup(false);
    return lookup.IsWow64(process) != FALSE;
}
