#pragma once
// Recycle-bin index files as Windows writes them, for the reader's fixtures:
// "$I" files of version 1 (a 544-byte block) and 2 (length-prefixed path), and
// INFO2 files (a 20-byte header, then 800-byte records).
#include <cstdint>
#include <string>
#include <vector>

namespace binfixture
{
[[nodiscard]] std::string DollarIVersion1(int64_t size, uint64_t time, const std::wstring& formerPath);
// version 2 unless another is given; pathChars overrides the stored length (0: the real one).
[[nodiscard]] std::string DollarIVersion2(int64_t size, uint64_t time, const std::wstring& formerPath,
                                          uint64_t version = 2, uint32_t pathChars = 0);

struct Info2Row
{
    std::string formerPath; // ANSI
    uint32_t index = 0;
    uint32_t drive = 2; // 0 for a
    uint64_t time = 0;
    int32_t size = 0;
};
// Real records are 800 bytes; recordSize is what the header claims.
[[nodiscard]] std::string Info2(int16_t recordSize, const std::vector<Info2Row>& rows);
} // namespace binfixture
