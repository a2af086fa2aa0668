#pragma once
// Timed locking over the layer's locks: one try at once, then waits of 10 ms
// doubling after every failed try, the last one shortened so the total stays
// within the limit.
#include "bootcompact/core/NtLayer.h"

namespace bootcompact
{
constexpr uint32_t kLockLimitMs = 2000;
constexpr uint32_t kDestroyLockLimitMs = 8000;

// Creates the lock, retrying seven times 100 ms apart when creation fails.
NtStatus CreateLockWithRetries(NtLayer& layer, LockSlot* lock);
// kSuccess with the lock held; kIoTimeout when it stayed busy, kInvalidHandle when it does not exist.
NtStatus AcquireLock(NtLayer& layer, LockSlot* lock, uint32_t limitMs = kLockLimitMs);

class LockHold
{
  public:
    LockHold(NtLayer& layer, LockSlot* lock, uint32_t limitMs = kLockLimitMs)
        : m_layer(layer), m_lock(lock), m_status(AcquireLock(layer, lock, limitMs))
    {
    }
    ~LockHold()
    {
        if (m_status == kSuccess)
            m_layer.LockRelease(m_lock);
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    [[nodiscard]] NtStatus Status() const { return m_status; }
    [[nodiscard]] bool Held() const { return m_status == kSuccess; }

  private:
    NtLayer& m_layer;
    LockSlot* m_lock;
    NtStatus m_status;
};
} // namespace bootcompact
