/*
 * Writes a security descriptor byte by byte, low byte first, into the caller's buffer:
 * BuildHiveSecurity lays down the header and then chains PutAce calls, each returning the length
 * by which the next entry moves on.
 */
#include "bootcompact/core/HiveSecurity.h"

namespace bootcompact
{
namespace
{
constexpr uint8_t kRevision = 1;
constexpr uint16_t kDaclPresent = 0x0004;
constexpr uint16_t kSelfRelative = 0x8000;
constexpr uint8_t kAclRevision = 2;
constexpr uint8_t kAccessAllowed = 0;
constexpr uint8_t kContainerInherit = 0x02;
constexpr uint32_t kKeyAllAccess = 0xF003F;
constexpr uint32_t kKeyRead = 0x20019;

void Put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct Sid
{
    uint8_t authority;
    uint8_t count;
    uint32_t sub[2];
};

// Writes one access-allowed entry and returns its length, 16 + 4 * count bytes: 20 for one
// sub-authority, 24 for two.
uint32_t PutAce(uint8_t* at, uint32_t mask, const Sid& sid)
{
    const uint32_t sidBytes = 8 + 4u * sid.count;
    const uint32_t size = 8 + sidBytes;
    at[0] = kAccessAllowed;
    at[1] = kContainerInherit;
    Put16(at + 2, static_cast<uint16_t>(size));
    Put32(at + 4, mask);
    uint8_t* s = at + 8;
    s[0] = kRevision;
    s[1] = sid.count;
    for (int i = 0; i < 5; ++i)
        s[2 + i] = 0;
    s[7] = sid.authority; // the authority is six bytes, big-endian
    for (uint8_t i = 0; i < sid.count; ++i)
        Put32(s + 8 + 4 * i, sid.sub[i]);
    return size;
}
} // namespace

uint32_t BuildHiveSecurity(uint8_t* out)
{
    const Sid localSystem{5, 1, {18, 0}};
    const Sid administrators{5, 2, {32, 544}};
    const Sid everyone{1, 1, {0, 0}};
    const Sid restricted{5, 1, {12, 0}};

    for (uint32_t i = 0; i < kHiveSecurityBytes; ++i)
        out[i] = 0;
    out[0] = kRevision;
    Put16(out + 2, kDaclPresent | kSelfRelative);
    Put32(out + 16, 20); // the list follows the header; no owner, group or system list
    uint8_t* acl = out + 20;
    // The offset starts behind the 8-byte list header and runs 28, 52, 72, 92. The last value is
    // the length of the list, so it can be written only after the entries; with the 20-byte
    // descriptor header it gives 112.
    uint32_t at = 8;
    at += PutAce(acl + at, kKeyAllAccess, localSystem);
    at += PutAce(acl + at, kKeyAllAccess, administrators);
    at += PutAce(acl + at, kKeyRead, everyone);
    at += PutAce(acl + at, kKeyRead, restricted);
    acl[0] = kAclRevision;
    Put16(acl + 2, static_cast<uint16_t>(at));
    Put16(acl + 4, 4);
    return 20 + at;
}
} // namespace bootcompact
