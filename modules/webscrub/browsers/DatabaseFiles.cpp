/*
 * Tells whether a database file looks whole before SQLite opens it, answering with a reason in
 * words or with an empty string. DatabaseFileProblem reads the header, then tests signature, page
 * size and file length in that order, as each test needs the one before. OpenFailure words the
 * Windows errors and BigEndian decodes the header's numbers.
 */
#include "modules/webscrub/browsers/DatabaseFiles.h"

#include "platform/Handles.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace webscrub
{
namespace
{
// The fixed header of an SQLite 3 database file, and the fields read from it
// (big-endian, at the offsets the file format gives them).
constexpr size_t kHeaderSize = 100;
// The terminating zero is part of the signature, so sizeof(kMagic) is 16 and the comparison covers
// it.
constexpr char kMagic[] = "SQLite format 3";
constexpr size_t kPageSizeAt = 16;
constexpr size_t kChangeCounterAt = 24;
constexpr size_t kPageCountAt = 28;
constexpr size_t kValidForAt = 92;
// A page size field of 1 stands for 65536.
constexpr uint32_t kLargestPageSize = 65536;
constexpr uint32_t kSmallestPageSize = 512;

// Shifts in the most significant byte first: 0x10 0x00 gives 0x10, then 0x1000, which is 4096.
// More than four bytes would overflow the result.
uint32_t BigEndian(const std::array<unsigned char, kHeaderSize>& header, size_t at, size_t bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | header[at + i];
    return value;
}

std::wstring OpenFailure(DWORD error)
{
    switch (error)
    {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"held open by another program (error " + std::to_wstring(error) + L")";
    case ERROR_ACCESS_DENIED:
        return L"access denied (error 5)";
    default:
        return L"cannot be opened (error " + std::to_wstring(error) + L")";
    }
}
} // namespace

std::wstring DatabaseFileProblem(const std::wstring& path)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return OpenFailure(GetLastError());
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size))
        return L"its size cannot be read (error " + std::to_wstring(GetLastError()) + L")";
    if (size.QuadPart == 0)
        return {};
    std::array<unsigned char, kHeaderSize> header = {};
    DWORD read = 0;
    if (!ReadFile(file.Get(), header.data(), static_cast<DWORD>(header.size()), &read, nullptr))
        return OpenFailure(GetLastError());
    if (read < kHeaderSize)
        return L"cut short: " + std::to_wstring(read) + L" bytes, less than a database header";
    if (std::memcmp(header.data(), kMagic, sizeof(kMagic)) != 0)
        return L"not a database";

    uint32_t pageSize = BigEndian(header, kPageSizeAt, 2);
    if (pageSize == 1)
        pageSize = kLargestPageSize;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0. Zero is refused
    // here too, which keeps the modulo below from dividing by zero.
    if (pageSize < kSmallestPageSize || pageSize > kLargestPageSize || (pageSize & (pageSize - 1)) != 0)
        return L"damaged: no valid page size in its header";
    const uint64_t bytes = static_cast<uint64_t>(size.QuadPart);
    // A database is whole pages; the page count counts only when the writer
    // that last changed the file also wrote it (the two counters agree).
    const uint32_t pages = BigEndian(header, kPageCountAt, 4);
    const bool countValid = pages != 0 && BigEndian(header, kChangeCounterAt, 4) == BigEndian(header, kValidForAt, 4);
    const uint64_t expected = countValid ? static_cast<uint64_t>(pages) * pageSize : 0;
    // With 4096-byte pages and a valid count of 10, 40960 bytes are expected, so 36864 bytes are
    // too short although they are nine whole pages. A file longer than its count passes if it ends
    // on a page boundary.
    if (bytes % pageSize != 0 || bytes < expected)
    {
        return L"cut short: " + std::to_wstring(bytes) + L" bytes" +
               (countValid ? L" of " + std::to_wstring(expected) : std::wstring(L", not whole pages"));
    }
    return {};
}
} // namespace webscrub
