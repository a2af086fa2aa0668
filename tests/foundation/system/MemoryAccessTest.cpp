// The memory-access tests against regions this test allocates with known protections.
#include "foundation/system/MemoryAccess.h"

#include <gtest/gtest.h>

namespace
{
// Compares the answers of the address checks with what the page protection allows. Region owns a
// single page of a chosen protection for one scope, and the tests pass its base to the checks. A
// result of 0 means the range is usable, nonzero that it is bad, so the table's flags are compared
// with "== 0". The second test covers ranges that are bad even when no right is asked for: null,
// uncommitted or overlong.
constexpr size_t kPage = 4096;

// One page, committed (or only reserved) with the protection given.
struct Region
{
    Region(DWORD protection, DWORD allocation = MEM_COMMIT | MEM_RESERVE)
        : base(VirtualAlloc(nullptr, kPage, allocation, allocation == MEM_RESERVE ? PAGE_NOACCESS : protection))
    {
    }
    // MEM_RELEASE demands a size of 0 and gives back the whole reservation, committed or not.
    ~Region() { VirtualFree(base, 0, MEM_RELEASE); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    void* base;
};
} // namespace

TEST(MemoryAccess, RightsFollowTheAllocationProtection)
{
    struct Case
    {
        const char* name;
        DWORD protection;
        bool read;
        bool write;
        bool readWrite;
        bool code;
    };
    const Case cases[] = {
        {"read-write", PAGE_READWRITE, true, true, true, false},
        {"read-only", PAGE_READONLY, true, false, false, false},
        {"execute-read", PAGE_EXECUTE_READ, true, false, false, true},
        {"execute-read-write", PAGE_EXECUTE_READWRITE, true, true, true, true},
        {"no access", PAGE_NOACCESS, false, false, false, false},
        {"guarded", PAGE_READWRITE | PAGE_GUARD, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Region region(c.protection);
        ASSERT_NE(region.base, nullptr);
        EXPECT_EQ(IsBadReadAddress(region.base, 16) == 0, c.read);
        EXPECT_EQ(IsBadWriteAddress(region.base, 16) == 0, c.write);
        EXPECT_EQ(IsBadReadWriteAddress(region.base, 16) == 0, c.readWrite);
        EXPECT_EQ(IsBadCodeAddress(region.base, 16) == 0, c.code);
        // Flags asked together must all be granted: the read-only page passes the read check but
        // fails here.
        EXPECT_EQ(IsBadAddress(region.base, 16, MemoryAccess::kRead | MemoryAccess::kWrite) == 0, c.readWrite);
        EXPECT_EQ(IsBadAddress(region.base, 16, MemoryAccess::kExecute) == 0, c.code);
    }
}

TEST(MemoryAccess, CommonRuleHoldsEvenWithoutAskedRights)
{
    const Region committed(PAGE_READWRITE);
    const Region reserved(PAGE_READWRITE, MEM_RESERVE);
    ASSERT_NE(reserved.base, nullptr);
    EXPECT_EQ(IsBadAddress(committed.base, kPage, 0), 0);
    EXPECT_NE(IsBadAddress(nullptr, 1, 0), 0) << "null";
    EXPECT_NE(IsBadAddress(reserved.base, 1, 0), 0) << "not committed";
    // 64 pages are 262144 bytes, while the region holds 4096.
    EXPECT_NE(IsBadAddress(committed.base, kPage * 64, 0), 0) << "longer than the region";
    EXPECT_NE(IsBadReadAddress(nullptr, 0), 0);

    int onTheStack = 0;
    EXPECT_EQ(IsBadReadWriteAddress(&onTheStack, sizeof onTheStack), 0);
}
