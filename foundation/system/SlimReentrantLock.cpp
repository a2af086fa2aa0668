#include "foundation/system/SlimReentrantLock.h"

namespace
{
// Static initialisers: usable before any constructor runs.
SRWLOCK g_parking = SRWLOCK_INIT;
CONDITION_VARIABLE g_released = CONDITION_VARIABLE_INIT;
constexpr int kSpins = 64;
} // namespace

void SlimReentrantLock::LockContended()
{
    for (int spin = 0; spin < kSpins; ++spin)
    {
        LONG expected = kFree;
        if (m_state.compare_exchange_weak(expected, kHeld, std::memory_order_acquire))
            return;
        YieldProcessor();
    }
    AcquireSRWLockExclusive(&g_parking);
    // Marking the lock as waited on and finding it free are one step, and the
    // releaser takes the parking lock before it wakes anyone, so a release
    // between this thread's look and its sleep cannot pass unseen. A lock won
    // here stays marked, which costs its next release one needless wake.
    while (m_state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        SleepConditionVariableSRW(&g_released, &g_parking, INFINITE, 0);
    ReleaseSRWLockExclusive(&g_parking);
}

void SlimReentrantLock::WakeWaiters()
{
    AcquireSRWLockExclusive(&g_parking);
    ReleaseSRWLockExclusive(&g_parking);
    WakeAllConditionVariable(&g_released);
}
