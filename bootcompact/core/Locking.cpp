/*
 * Creates and takes locks that may not be ready at once: both functions try first, then poll with
 * Delay between tries, and report the outcome as a status.
 */
#include "bootcompact/core/Locking.h"

namespace bootcompact
{
NtStatus CreateLockWithRetries(NtLayer& layer, LockSlot* lock)
{
    constexpr int kAttempts = 8;
    constexpr uint32_t kPauseMs = 100;
    NtStatus status = kUnsuccessful;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        status = layer.LockCreate(lock);
        if (!Failed(status))
            return status;
        layer.Delay(kPauseMs);
    }
    return status;
}

NtStatus AcquireLock(NtLayer& layer, LockSlot* lock, uint32_t limitMs)
{
    if (!lock || !lock->created)
        return kInvalidHandle;
    if (layer.LockTry(lock))
        return kSuccess;
    uint32_t waited = 0;
    uint32_t wait = 10;
    while (waited < limitMs)
    {
        // With a limit of 2000 the waits run 10, 20, 40 and so on to 640, 1270 ms together; the
        // next, 1280, is cut to 730.
        const uint32_t step = wait < limitMs - waited ? wait : limitMs - waited;
        layer.Delay(step);
        waited += step;
        if (layer.LockTry(lock))
            return kSuccess;
        wait *= 2;
    }
    return kIoTimeout;
}
} // namespace bootcompact
