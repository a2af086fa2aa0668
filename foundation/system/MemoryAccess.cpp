/*
 * Answers whether an access would fail by asking the system about the region, without touching the
 * memory itself. The public functions differ only in the flags they hand to IsBadFor, which
 * applies the common rule first and then checks the rights for each flag set.
 */
#include "foundation/system/MemoryAccess.h"

namespace
{
// The allocation protection of a region that passes the common rule, else 0.
DWORD UsableProtection(const void* address, size_t length)
{
    if (address == nullptr)
        return 0;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(address, &region, sizeof region) == 0)
        return 0;
    if (region.State != MEM_COMMIT)
        return 0;
    const DWORD protection = region.AllocationProtect;
    if ((protection & PAGE_NOACCESS) || (protection & PAGE_GUARD) || region.RegionSize < length)
        return 0;
    return protection;
}

int IsBadFor(const void* address, size_t length, int flags)
{
    const DWORD protection = UsableProtection(address, length);
    if (protection == 0)
        return 1;
    // PAGE_READONLY (0x02) shares a bit with 0xE6 and passes here, but none with 0xCC, so it fails
    // the write test below.
    if ((flags & MemoryAccess::kRead) && !(protection & MemoryAccess::kReadRights))
        return 1;
    if ((flags & MemoryAccess::kWrite) && !(protection & MemoryAccess::kWriteRights))
        return 1;
    // The execute protections start at 0x10: PAGE_READWRITE (0x04) is refused, PAGE_EXECUTE_READ
    // (0x20) passes.
    if ((flags & MemoryAccess::kExecute) && protection < MemoryAccess::kFirstExecuteRight)
        return 1;
    return 0;
}
} // namespace

int IsBadReadAddress(const void* address, size_t length)
{
    return IsBadFor(address, length, MemoryAccess::kRead);
}

int IsBadWriteAddress(const void* address, size_t length)
{
    return IsBadFor(address, length, MemoryAccess::kWrite);
}

int IsBadReadWriteAddress(const void* address, size_t length)
{
    return IsBadFor(address, length, MemoryAccess::kRead | MemoryAccess::kWrite);
}

int IsBadCodeAddress(const void* address, size_t length)
{
    return IsBadFor(address, length, MemoryAccess::kExecute);
}

int IsBadAddress(const void* address, size_t length, int flags)
{
    return IsBadFor(address, length, flags);
}
