#pragma once
// Tests whether reading, writing or running memory at an address would fail,
// from what VirtualQuery tells of the region. Each answers non-zero when the
// access would be bad, and never raises.
//
// Bad for every test: a null address, a failing query, a region that is not
// committed, one whose allocation protection is PAGE_NOACCESS or PAGE_GUARD,
// or a region smaller than the length. The rights are read from the region's
// allocation protection.
#include <windows.h>

#include <cstddef>

namespace MemoryAccess
{
constexpr DWORD kReadRights = 0xE6;  // read-only, read-write and the three execute forms with read
constexpr DWORD kWriteRights = 0xCC; // read-write, write-copy, and their execute forms
constexpr DWORD kFirstExecuteRight = 0x10;
// Flags of IsBadAddress.
constexpr int kRead = 1;
constexpr int kWrite = 2;
constexpr int kExecute = 4;
} // namespace MemoryAccess

int IsBadReadAddress(const void* address, size_t length);
int IsBadWriteAddress(const void* address, size_t length);
int IsBadReadWriteAddress(const void* address, size_t length);
int IsBadCodeAddress(const void* address, size_t length);
// With flags 0 only the common rule applies.
int IsBadAddress(const void* address, size_t length, int flags);
