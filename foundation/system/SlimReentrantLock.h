#pragma once
// A re-entrant lock that costs no heap block, no kernel object and no call
// into the system while only one thread uses it: a critical section asks the
// heap for its debugging record when made and gives it back when deleted, and
// a document of a hundred thousand elements, each with its own lock, paid that
// twice for every element. Waiters, which are rare, sleep on one condition
// variable shared by every such lock and are all woken when a contended lock
// is given back.
#include <windows.h>

#include <atomic>

class SlimReentrantLock
{
  public:
    SlimReentrantLock() = default;
    SlimReentrantLock(const SlimReentrantLock&) = delete;
    SlimReentrantLock& operator=(const SlimReentrantLock&) = delete;

    void Lock()
    {
        const DWORD self = GetCurrentThreadId();
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth;
            return;
        }
        LONG expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire))
            LockContended();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void Unlock()
    {
        if (--m_depth > 0)
            return;
        m_owner.store(0, std::memory_order_relaxed);
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            WakeWaiters();
    }

  private:
    static constexpr LONG kFree = 0;
    static constexpr LONG kHeld = 1;
    static constexpr LONG kHeldWithWaiters = 2;

    void LockContended();
    static void WakeWaiters();

    std::atomic<LONG> m_state{kFree};
    // Read by other threads only to learn that they are not the owner, which
    // no stale value can make them believe.
    std::atomic<DWORD> m_owner{0};
    int m_depth = 0; // touched by the owner only
};

// Holds a SlimReentrantLock for the life of a scope.
class SlimLockHold
{
  public:
    explicit SlimLockHold(SlimReentrantLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~SlimLockHold() { m_lock.Unlock(); }
    SlimLockHold(const SlimLockHold&) = delete;
    SlimLockHold& operator=(const SlimLockHold&) = delete;

  private:
    SlimReentrantLock& m_lock;
};
