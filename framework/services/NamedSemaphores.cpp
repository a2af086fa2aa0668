#include "framework/services/NamedSemaphores.h"

#include "platform/Handles.h"

#include <mutex>
#include <vector>

namespace
{
// Kept open for the life of the process: the name lives as long as a handle does.
std::vector<UniqueHandle>& HeldSemaphores()
{
    static std::vector<UniqueHandle> held;
    return held;
}

std::mutex& HeldLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

bool SemaphoreExists(const wchar_t* name)
{
    const UniqueHandle semaphore(OpenSemaphoreW(READ_CONTROL, FALSE, name));
    return static_cast<bool>(semaphore);
}

bool CreateNamedSemaphore(const wchar_t* name)
{
    UniqueHandle semaphore(CreateSemaphoreW(nullptr, 0, 1, name));
    if (!semaphore)
        return false;
    const std::lock_guard<std::mutex> guard(HeldLock());
    HeldSemaphores().push_back(std::move(semaphore));
    return true;
}

bool ReleaseNamedSemaphore(const wchar_t* name)
{
    // Closed on every path, also after a release that failed (count already at its maximum).
    const UniqueHandle semaphore(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, name));
    if (!semaphore)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    return ReleaseSemaphore(semaphore.Get(), 1, nullptr) != FALSE;
}
