#pragma once
// Reads a text file line by line through one buffer, with a guess of its
// encoding from the first bytes. Lines are read as UTF-16 code units.
#include "platform/Handles.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace regscrub
{

enum class TextEncoding
{
    Unknown = 0,
    EightBitWithZeros = 1,
    EightBit = 2,
    Utf8 = 3,
    Utf16LE = 4,
    Utf16BE = 5,
};

class BufferedTextReader
{
  public:
    static constexpr size_t kMaxBufferBytes = 67108864;
    static constexpr size_t kMinBufferBytes = 8192;
    static constexpr size_t kSampleBytes = 64;

    // A file that is empty or whose size cannot be read leaves the reader closed.
    bool Open(const wchar_t* path, size_t bufferBytes);
    [[nodiscard]] bool IsOpen() const { return m_file.IsValid(); }
    // The file size, capped at 2147483647.
    [[nodiscard]] int GetSize() const;
    [[nodiscard]] TextEncoding DetectEncoding();
    // Steps over a UTF-16LE byte-order mark at the start of the file, so the
    // first line begins with its first character; false when there is none.
    bool SkipByteOrderMark();
    // One line without its LF (a CR is dropped), ended by a zero, into a
    // buffer of capacityBytes; a longer line comes back in pieces. Characters read.
    int ReadLine(wchar_t* buffer, size_t capacityBytes);
    [[nodiscard]] bool HasMore() const;
    void Close();

  private:
    bool Fill();
    bool NextUnit(wchar_t& unit);

    UniqueFileHandle m_file;
    int64_t m_fileSize = 0;
    int64_t m_filePosition = 0;
    std::vector<unsigned char> m_buffer;
    size_t m_fill = 0;
    size_t m_readPosition = 0;
    std::vector<unsigned char> m_sample;
    TextEncoding m_encoding = TextEncoding::Unknown;
};

} // namespace regscrub
