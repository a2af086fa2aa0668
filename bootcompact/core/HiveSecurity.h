#pragma once
// The security descriptor a hive is loaded with: a discretionary list of four
// container-inherit entries, full key access for Local System and the
// Administrators, read access for Everyone and Restricted. Self-relative bytes,
// built without any system call.
#include <stdint.h>

namespace bootcompact
{
constexpr uint32_t kHiveSecurityBytes = 20 + 8 + (8 + 12) + (8 + 16) + (8 + 12) + (8 + 12);

// Fills out (kHiveSecurityBytes); the bytes written.
uint32_t BuildHiveSecurity(uint8_t* out);
} // namespace bootcompact
