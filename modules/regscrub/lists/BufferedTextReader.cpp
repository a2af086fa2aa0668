/*
 * Serves UTF-16 code units out of one block buffer, which Open sizes and Fill tops up from the
 * file. ReadLine takes its characters from NextUnit, which calls Fill when fewer than two unread
 * bytes are left. m_filePosition counts the bytes taken from the file, while m_readPosition and
 * m_fill bound the unread part of the buffer. DetectEncoding judges a sample kept from the first
 * block, and its answer does not change how ReadLine decodes. SkipByteOrderMark works only before
 * the first unit is taken, so it has to come before ReadLine.
 */
#include "modules/regscrub/lists/BufferedTextReader.h"

#include <algorithm>
#include <cstring>

namespace regscrub
{
namespace
{

constexpr size_t kBufferGranularity = 4096;
constexpr int64_t kMaxReportedSize = 2147483647;

HANDLE OpenForReading(const wchar_t* path)
{
    // This first try denies writers, so the text cannot change between two blocks; the second try
    // gives that up.
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        // An editor may still hold the file open for writing.
        file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    return file;
}

} // namespace

bool BufferedTextReader::Open(const wchar_t* path, size_t bufferBytes)
{
    Close();
    if (!path)
    {
        return false;
    }
    m_file.Reset(OpenForReading(path));
    LARGE_INTEGER size{};
    if (!m_file || !GetFileSizeEx(m_file.Get(), &size) || size.QuadPart == 0)
    {
        Close();
        return false;
    }
    m_fileSize = size.QuadPart;
    size_t bytes = std::clamp(bufferBytes, kMinBufferBytes, kMaxBufferBytes);
    // A small file gets a small buffer: with bufferBytes 100000 and a file of 5000 bytes, the size
    // drops to 5000 and is rounded up to 8192. At least 4096 bytes remain, so Fill has room behind
    // a leftover byte.
    bytes = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bytes), m_fileSize));
    bytes = (bytes + kBufferGranularity - 1) / kBufferGranularity * kBufferGranularity;
    m_buffer.assign(bytes, 0);
    return true;
}

int BufferedTextReader::GetSize() const
{
    return static_cast<int>(std::min(m_fileSize, kMaxReportedSize));
}

void BufferedTextReader::Close()
{
    m_file.Reset();
    m_fileSize = 0;
    m_filePosition = 0;
    m_buffer.clear();
    m_fill = 0;
    m_readPosition = 0;
    m_sample.clear();
    m_encoding = TextEncoding::Unknown;
}

bool BufferedTextReader::Fill()
{
    if (!IsOpen() || m_filePosition >= m_fileSize)
    {
        return false;
    }
    // Keep an odd byte left over from the last block in front of the next.
    const size_t left = m_fill - std::min(m_readPosition, m_fill);
    std::memmove(m_buffer.data(), m_buffer.data() + m_readPosition, left);
    DWORD read = 0;
    const DWORD room = static_cast<DWORD>(m_buffer.size() - left);
    if (!ReadFile(m_file.Get(), m_buffer.data() + left, room, &read, nullptr) || read == 0)
    {
        // A failed read counts as the end of the file, so HasMore turns false and a loop over the
        // lines ends.
        m_filePosition = m_fileSize;
        return false;
    }
    // Only the first block is sampled, so DetectEncoding can still judge the file's start after
    // the buffer has moved on.
    if (m_sample.empty())
    {
        m_sample.assign(m_buffer.begin(), m_buffer.begin() + std::min<size_t>(read, kSampleBytes));
    }
    m_filePosition += read;
    m_fill = left + read;
    m_readPosition = 0;
    return true;
}

TextEncoding BufferedTextReader::DetectEncoding()
{
    if (m_encoding != TextEncoding::Unknown)
    {
        return m_encoding;
    }
    // Reading here loses no text: the block stays in the buffer for ReadLine.
    if (m_sample.empty() && !Fill())
    {
        return m_encoding;
    }
    const std::vector<unsigned char>& s = m_sample;
    if (s.size() >= 2 && s[0] == 0xFF && s[1] == 0xFE)
    {
        m_encoding = TextEncoding::Utf16LE;
    }
    else if (s.size() >= 2 && s[0] == 0xFE && s[1] == 0xFF)
    {
        m_encoding = TextEncoding::Utf16BE;
    }
    else if (s.size() >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
    {
        m_encoding = TextEncoding::Utf8;
    }
    else
    {
        // IsTextUnicode takes the tests to run through these variables and writes back the ones
        // that held, so each call needs its own.
        int illegal = IS_TEXT_UNICODE_ILLEGAL_CHARS;
        int forward = IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_CONTROLS;
        int reverse = IS_TEXT_UNICODE_REVERSE_ASCII16 | IS_TEXT_UNICODE_REVERSE_CONTROLS;
        const int bytes = static_cast<int>(s.size());
        const bool hasIllegal = IsTextUnicode(s.data(), bytes, &illegal) && illegal != 0;
        const bool hasZero = std::find(s.begin(), s.end(), 0) != s.end();
        if (!hasIllegal && IsTextUnicode(s.data(), bytes, &forward) && forward != 0)
        {
            m_encoding = TextEncoding::Utf16LE;
        }
        else if (!hasIllegal && IsTextUnicode(s.data(), bytes, &reverse) && reverse != 0)
        {
            m_encoding = TextEncoding::Utf16BE;
        }
        else
        {
            m_encoding = hasZero ? TextEncoding::EightBitWithZeros : TextEncoding::EightBit;
        }
    }
    return m_encoding;
}

bool BufferedTextReader::SkipByteOrderMark()
{
    if (m_fill == 0 && !Fill())
    {
        return false;
    }
    // The two counts agree only while the first block is in the buffer: 8192 and 8192 at first,
    // 16384 and 8192 after a second full block.
    const bool atStart = m_filePosition == static_cast<int64_t>(m_fill) && m_readPosition == 0;
    if (!atStart || m_fill < 2 || m_buffer[0] != 0xFF || m_buffer[1] != 0xFE)
    {
        return false;
    }
    m_readPosition = 2;
    return true;
}

bool BufferedTextReader::NextUnit(wchar_t& unit)
{
    if (m_readPosition + sizeof(wchar_t) > m_fill && !Fill())
    {
        return false;
    }
    if (m_readPosition + sizeof(wchar_t) > m_fill)
    {
        return false; // a final odd byte is no character
    }
    std::memcpy(&unit, m_buffer.data() + m_readPosition, sizeof(wchar_t));
    m_readPosition += sizeof(wchar_t);
    return true;
}

bool BufferedTextReader::HasMore() const
{
    return IsOpen() && (m_filePosition < m_fileSize || m_readPosition + sizeof(wchar_t) <= m_fill);
}

// A blank line and the end of the file both give 0; HasMore tells them apart.
int BufferedTextReader::ReadLine(wchar_t* buffer, size_t capacityBytes)
{
    if (!buffer || capacityBytes < 2 * sizeof(wchar_t))
    {
        return 0;
    }
    // One unit is kept for the ending zero: 20 bytes hold 10 units, so at most 9 characters.
    const size_t maxChars = capacityBytes / sizeof(wchar_t) - 1;
    size_t count = 0;
    wchar_t unit = 0;
    while (count < maxChars && NextUnit(unit))
    {
        if (unit == L'\n')
        {
            break;
        }
        if (unit != L'\r')
        {
            buffer[count++] = unit;
        }
    }
    // Only the line's end is written: clearing the whole buffer for every
    // line made a list of short lines cost its count times the buffer.
    buffer[count] = L'\0';
    return static_cast<int>(count);
}

} // namespace regscrub
