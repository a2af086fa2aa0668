#pragma once
// Thin wrappers of the platform's critical section: one in place, one that
// owns a section on the heap, and guards over either. Re-entry by the owning
// thread is allowed as the platform allows it.
#include <windows.h>

namespace KvOSAL
{
class KvCriticalSection
{
  public:
    KvCriticalSection() { InitializeCriticalSection(&m_section); }
    ~KvCriticalSection() { DeleteCriticalSection(&m_section); }
    KvCriticalSection(const KvCriticalSection&) = delete;
    KvCriticalSection& operator=(const KvCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&m_section); }
    [[nodiscard]] bool TryEnter() { return TryEnterCriticalSection(&m_section) != FALSE; }
    void Leave() { LeaveCriticalSection(&m_section); }
    CRITICAL_SECTION* GetSection() { return &m_section; }

  private:
    CRITICAL_SECTION m_section;
};

// The section lives on the heap; when it cannot be had the lock does nothing
// (and TryLock answers false).
class KvLock
{
  public:
    KvLock();
    ~KvLock();
    KvLock(const KvLock&) = delete;
    KvLock& operator=(const KvLock&) = delete;

    void Lock();
    void Unlock();
    [[nodiscard]] bool TryLock();
    CRITICAL_SECTION* GetSection() const { return m_section; }

  private:
    CRITICAL_SECTION* m_section;
};

// A guard that remembers whether it holds its section, so Lock twice enters
// once and Unlock without Lock does nothing. It leaves what it holds when it
// ends. The flag belongs to the thread that holds the guard.
class BlockPoolLock
{
  public:
    explicit BlockPoolLock(KvLock& lock) : m_section(lock.GetSection()) {}
    explicit BlockPoolLock(KvCriticalSection& section) : m_section(section.GetSection()) {}
    ~BlockPoolLock() { Unlock(); }
    BlockPoolLock(const BlockPoolLock&) = delete;
    BlockPoolLock& operator=(const BlockPoolLock&) = delete;

    void Lock();
    // The held flag after one try when not yet held.
    [[nodiscard]] bool TryLock();
    void Unlock();
    [[nodiscard]] bool IsHeld() const { return m_held != 0; }

  private:
    CRITICAL_SECTION* m_section;
    LONG m_held = 0;
};

// Enters at construction, leaves at the end; keeps no flag.
class KvLockGuard
{
  public:
    explicit KvLockGuard(KvLock& lock) : m_section(lock.GetSection())
    {
        if (m_section)
            EnterCriticalSection(m_section);
    }
    ~KvLockGuard()
    {
        if (m_section)
            LeaveCriticalSection(m_section);
    }
    KvLockGuard(const KvLockGuard&) = delete;
    KvLockGuard& operator=(const KvLockGuard&) = delete;

  private:
    CRITICAL_SECTION* m_section;
};
} // namespace KvOSAL
