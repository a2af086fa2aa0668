/*
 * Implements a critical section kept on the heap and a guard that tracks whether it has entered
 * one; both check for a null section before entering.
 */
#include "foundation/files/KvLocks.h"

#include <new>

namespace KvOSAL
{
KvLock::KvLock() : m_section(new (std::nothrow) CRITICAL_SECTION)
{
    if (m_section)
        InitializeCriticalSection(m_section);
}

KvLock::~KvLock()
{
    if (!m_section)
        return;
    DeleteCriticalSection(m_section);
    delete m_section;
}

void KvLock::Lock()
{
    if (m_section)
        EnterCriticalSection(m_section);
}

void KvLock::Unlock()
{
    if (m_section)
        LeaveCriticalSection(m_section);
}

bool KvLock::TryLock()
{
    return m_section && TryEnterCriticalSection(m_section) != FALSE;
}

void BlockPoolLock::Lock()
{
    // Returning when already held keeps one enter matched to one leave, although the section
    // itself would count a second entry.
    if (m_held || !m_section)
        return;
    EnterCriticalSection(m_section);
    m_held = 1;
}

bool BlockPoolLock::TryLock()
{
    if (!m_held && m_section)
        m_held = TryEnterCriticalSection(m_section) ? 1 : 0;
    return m_held != 0;
}

void BlockPoolLock::Unlock()
{
    if (!m_held)
        return;
    // The flag is set only after entering a non-null section, so no null check is needed here.
    LeaveCriticalSection(m_section);
    m_held = 0;
}
} // namespace KvOSAL
