#pragma once
// What the scan last read of a program's main file, kept in the store beside
// the program's values: the file's size and last write at that read, whether
// it is a 64-bit program, its product version and maker. A rescan reads the file
// again only when its size or last write differ, or when nothing was kept (a
// store written before these facts were, or a file that could not be stamped).
#include "foundation/system/FileVersionInfo.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace software
{
struct MainFileStamp
{
    bool known = false; // false: the file could not be asked, so nothing read of it is kept
    uint64_t size = 0;
    uint64_t lastWrite = 0; // FILETIME as one number

    [[nodiscard]] bool SameAs(const MainFileStamp& other) const
    {
        return known && other.known && size == other.size && lastWrite == other.lastWrite;
    }
};

// From a listing entry, so the scan that found the file asks nothing more of it.
[[nodiscard]] MainFileStamp StampOfListed(const WIN32_FIND_DATAW& found);
// One attribute query of the file; unknown for a folder or a file that is not there.
[[nodiscard]] MainFileStamp StampOfMainFile(const std::wstring& path);

struct MainFileFacts
{
    MainFileStamp stamp;
    bool is64Bit = false;
    std::wstring productVersion; // as the version resource gives it, commas made dots
    std::wstring companyName;
};

// "<size> <last write> <32|64> <length of the version> <product version><company name>";
// empty for an unknown stamp.
[[nodiscard]] std::wstring MainFileFactsText(const MainFileFacts& facts);
// None for an empty or malformed text: the file is then read.
[[nodiscard]] std::optional<MainFileFacts> ParseMainFileFacts(const std::wstring& text);

// The file's version resource, loaded once for all its texts; counted.
[[nodiscard]] FileVersionResource ReadMainFileVersion(const std::wstring& path);
// Version resources of main files loaded so far by this process.
[[nodiscard]] uint64_t CountMainFileReads();
} // namespace software
