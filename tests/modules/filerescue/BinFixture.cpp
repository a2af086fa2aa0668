/*
 * Builds the index files byte by byte in a string, writing each number and text at its fixed
 * offset. Numbers go in as they lie in memory, which on Windows is little-endian. Bytes that no
 * write touches stay zero and so serve as padding and terminators.
 */
#include "tests/modules/filerescue/BinFixture.h"

#include <algorithm>
#include <cstring>

namespace binfixture
{
namespace
{
template <typename T> void Put(std::string& bytes, size_t offset, T value)
{
    // Grows the string only when the value would end past it, so fields may be written in any
    // order.
    if (bytes.size() < offset + sizeof value)
        bytes.resize(offset + sizeof value);
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void PutWide(std::string& bytes, size_t offset, const std::wstring& text)
{
    // A wchar_t takes two bytes on Windows, hence the doubled index.
    for (size_t i = 0; i < text.size(); ++i)
        Put<wchar_t>(bytes, offset + 2 * i, text[i]);
    Put<wchar_t>(bytes, offset + 2 * text.size(), L'\0');
}

constexpr size_t kInfo2Header = 20;
constexpr size_t kInfo2Record = 800;
} // namespace

std::string DollarIVersion1(int64_t size, uint64_t time, const std::wstring& formerPath)
{
    // 24 bytes of fields plus 260 wide characters of 2 bytes make 544; a longer path would grow
    // the block.
    std::string bytes(544, '\0');
    Put<uint64_t>(bytes, 0, 1);
    Put<int64_t>(bytes, 8, size);
    Put<uint64_t>(bytes, 16, time);
    PutWide(bytes, 24, formerPath);
    return bytes;
}

std::string DollarIVersion2(int64_t size, uint64_t time, const std::wstring& formerPath, uint64_t version,
                            uint32_t pathChars)
{
    std::string bytes;
    Put<uint64_t>(bytes, 0, version);
    Put<int64_t>(bytes, 8, size);
    Put<uint64_t>(bytes, 16, time);
    // The stored length counts the terminator: C:\a is stored as 5.
    Put<uint32_t>(bytes, 24, pathChars ? pathChars : static_cast<uint32_t>(formerPath.size() + 1));
    PutWide(bytes, 28, formerPath);
    return bytes;
}

std::string Info2(int16_t recordSize, const std::vector<Info2Row>& rows)
{
    std::string bytes(kInfo2Header + rows.size() * kInfo2Record, '\0');
    Put<uint32_t>(bytes, 0, 5);
    Put<int16_t>(bytes, 12, recordSize);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Row 0 starts at 20, row 1 at 820.
        const size_t at = kInfo2Header + i * kInfo2Record;
        // Copying at most 259 bytes keeps byte 259 zero, so the ANSI path stays terminated.
        std::memcpy(bytes.data() + at, rows[i].formerPath.data(), std::min<size_t>(rows[i].formerPath.size(), 259));
        Put<uint32_t>(bytes, at + 260, rows[i].index);
        Put<uint32_t>(bytes, at + 264, rows[i].drive);
        Put<uint64_t>(bytes, at + 268, rows[i].time);
        Put<int32_t>(bytes, at + 276, rows[i].size);
        PutWide(bytes, at + 280, std::wstring(rows[i].formerPath.begin(), rows[i].formerPath.end()));
    }
    return bytes;
}
} // namespace binfixture
