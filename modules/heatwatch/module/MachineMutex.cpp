/*
 * Wraps one named kernel mutex whose handle exists only if creation succeeded on the terms asked
 * for. The constructor decides that once, and Wait and Release then do nothing on an empty handle,
 * so a failed creation looks like a mutex that is always busy.
 */
#include "modules/heatwatch/module/MachineMutex.h"

#include <sddl.h>

namespace heatwatch
{
namespace
{
// Protected: SYSTEM, Administrators and the interactive user, nobody else.
constexpr const wchar_t* kMutexAccess = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;IU)";
} // namespace

MachineMutex::MachineMutex(const std::wstring& name, bool owned)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexAccess, SDDL_REVISION_1, &descriptor, nullptr))
        return;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, TRUE};
    m_mutex.Reset(CreateMutexW(&attributes, owned ? TRUE : FALSE, name.c_str()));
    m_ownedAtCreation = owned && m_mutex && GetLastError() != ERROR_ALREADY_EXISTS;
    LocalFree(descriptor);
    // With owned set, a name that already exists grants no ownership, so the handle is dropped;
    // keeping it would hold the name alive after its real owner has gone.
    if (m_mutex && owned && !m_ownedAtCreation)
        m_mutex.Reset();
}

bool MachineMutex::Wait(DWORD milliseconds)
{
    if (!m_mutex)
        return false;
    const DWORD result = WaitForSingleObject(m_mutex.Get(), milliseconds);
    if (result == WAIT_ABANDONED)
        ReleaseMutex(m_mutex.Get());
    return result == WAIT_OBJECT_0;
}

void MachineMutex::Release()
{
    if (m_mutex)
        ReleaseMutex(m_mutex.Get());
}

bool NamedMutexExists(const std::wstring& name)
{
    const HANDLE existing = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (existing != nullptr)
    {
        CloseHandle(existing);
        return true;
    }
    // Access denied still proves that the name exists, only closed to this account.
    return GetLastError() == ERROR_ACCESS_DENIED;
}
} // namespace heatwatch
