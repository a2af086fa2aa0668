#include "modules/common/regtools/EngineLockout.h"

#include "modules/common/regtools/MyLogfile.h"

namespace regtools
{
namespace
{
constexpr int kAbandonedLevel = TraceLevel::kWarning;
}

bool EngineLockout::Acquire(int tries, MyLogfile* log)
{
    if (m_held)
    {
        return true;
    }
    m_abandoned = false;
    // An inheritable handle with the default security, as every phase of the
    // engine has always created it.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    m_mutex.Reset(CreateMutexW(&attributes, FALSE, m_name.c_str()));
    if (!m_mutex)
    {
        return false;
    }
    const DWORD timeout = static_cast<DWORD>(tries > 0 ? tries : 1) * kLockoutRetryMs;
    const DWORD wait = WaitForSingleObject(m_mutex.Get(), timeout);
    if (wait == WAIT_ABANDONED)
    {
        // The previous owner ended without releasing: its work is over.
        m_abandoned = true;
        if (log)
        {
            log->Print(kAbandonedLevel, "Lockout mutex was abandoned by its previous owner, taken over");
        }
    }
    m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (!m_held)
    {
        m_mutex.Reset();
    }
    return m_held;
}

void EngineLockout::Release()
{
    if (m_held)
    {
        ReleaseMutex(m_mutex.Get());
        m_held = false;
    }
    m_mutex.Reset();
}

std::wstring LockoutNameFor(const wchar_t* engineName)
{
    return std::wstring(L"Global\\") + engineName + L" Multiple Instance Lockout";
}

} // namespace regtools
