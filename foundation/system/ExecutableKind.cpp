/*
 * Tells a 64-bit program by reading the start of its file and following the DOS header to the PE
 * header's machine field. Is64BitExecutable does the reading and IsPe64Header the judging, on
 * plain bytes, so that part works without a file.
 */
#include "foundation/system/ExecutableKind.h"

#include "platform/Handles.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t kHeadBytes = 4096;
constexpr size_t kMinimumBytes = 128;
constexpr size_t kPeOffsetField = 0x3C;
// The PE signature, the file header and the 32-bit optional header: a header
// offset with less behind it within the read bytes is not trusted.
constexpr size_t kPeHeaderSpan = 248;
constexpr WORD kMachineAmd64 = 0x8664;
constexpr WORD kMachineIa64 = 0x200;
} // namespace

bool IsPe64Header(const unsigned char* bytes, size_t count)
{
    // More than 128 bytes also guarantees that the four-byte offset field at 0x3C can be read
    // below.
    if (bytes == nullptr || count <= kMinimumBytes || bytes[0] != 'M' || bytes[1] != 'Z')
        return false;
    DWORD peOffset = 0;
    std::memcpy(&peOffset, bytes + kPeOffsetField, sizeof(peOffset));
    // The first test keeps the unsigned subtraction from wrapping. With 4096 bytes read, the last
    // accepted offset is 3848.
    if (peOffset > count || count - peOffset < kPeHeaderSpan)
        return false;
    if (std::memcmp(bytes + peOffset, "PE\0\0", 4) != 0)
        return false;
    WORD machine = 0;
    std::memcpy(&machine, bytes + peOffset + 4, sizeof(machine));
    return machine == kMachineAmd64 || machine == kMachineIa64;
}

bool Is64BitExecutable(const std::wstring& path)
{
    // Sharing everything lets a program that is running or open elsewhere still be examined.
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    std::vector<unsigned char> head(kHeadBytes);
    DWORD read = 0;
    if (!ReadFile(file.Get(), head.data(), static_cast<DWORD>(head.size()), &read, nullptr))
        return false;
    // Passes the count actually read, not the buffer size, so the zero filling behind a short file
    // is not taken for its content.
    return IsPe64Header(head.data(), read);
}
