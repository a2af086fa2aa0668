/*
 * Computes MD5 digests of memory, texts and files and turns them into hexadecimal text. Md5Context
 * carries the running state: Update gathers input into 64-byte blocks and hands each full one to
 * Transform, and Finish sends its padding through the same Update before it reads the state out.
 * The text, buffer and file functions each drive a context of their own, with as many Updates as
 * the input needs and one Finish. Calls share nothing but constant tables.
 */
#include "foundation/identity/Md5.h"

#include "foundation/text/TextConversion.h"
#include "platform/Handles.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kInitialState[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShifts[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                             14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                             4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The count must lie between 1 and 31, since 0 or 32 would shift a 32-bit value by its full width,
// which is undefined. The table passes 4 to 23.
constexpr uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

uint32_t ReadLittleEndian(const unsigned char* bytes)
{
    // Assembling the word byte by byte makes the result independent of the host's byte order and
    // of the block's alignment. The casts come before the shifts because a byte promoted to int
    // could overflow when shifted by 24.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void WriteLittleEndian(uint32_t value, unsigned char* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}
} // namespace

Md5Context::Md5Context()
{
    std::memcpy(m_state, kInitialState, sizeof m_state);
}

void Md5Context::Transform(const unsigned char* block)
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = ReadLittleEndian(block + 4 * i);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i)
    {
        uint32_t mixed = 0;
        int word = 0;
        // The 64 steps form four rounds of 16. Each round has its own mixing function and visits
        // all 16 words once, in its own order.
        switch (i / 16)
        {
        case 0:
            mixed = (b & c) | (~b & d);
            word = i;
            break;
        case 1:
            mixed = (d & b) | (~d & c);
            // Step 16 takes word 81 % 16 = 1, step 17 word 86 % 16 = 6.
            word = (5 * i + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            // Step 32 takes word 101 % 16 = 5, step 33 word 104 % 16 = 8.
            word = (3 * i + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            // Step 48 takes word 336 % 16 = 0, step 49 word 343 % 16 = 7.
            word = (7 * i) % 16;
            break;
        }
        // The sums rely on unsigned arithmetic wrapping at 32 bits. The new value is computed
        // before the four variables move one place, as it needs all of their old values.
        const uint32_t next = b + RotateLeft(a + mixed + kSines[i] + words[word], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5Context::Update(const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The fill level is derived from the bit count, so it must be read before the count grows.
    // After 70 bytes the count is 560 bits, and 70 % 64 leaves 6 bytes waiting in the buffer.
    size_t used = static_cast<size_t>((m_bitCount / 8) % kMd5BlockBytes);
    m_bitCount += static_cast<uint64_t>(length) * 8;
    while (length > 0)
    {
        const size_t take = length < kMd5BlockBytes - used ? length : kMd5BlockBytes - used;
        std::memcpy(m_buffer + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        // A full block is consumed at once, so between calls the buffer holds 0 to 63 bytes and
        // the derived fill level stays true.
        if (used == kMd5BlockBytes)
        {
            Transform(m_buffer);
            used = 0;
        }
    }
}

void Md5Context::Finish(unsigned char (&digest)[kMd5DigestBytes])
{
    unsigned char lengthBytes[8];
    // The length has to be taken before the padding, because Update counts the padding bytes as
    // well.
    const uint64_t bitCount = m_bitCount;
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<unsigned char>(bitCount >> (8 * i));

    // A one bit, zeros up to 56 bytes of the last block, then the bit count.
    static constexpr unsigned char kPadding[kMd5BlockBytes] = {0x80};
    const size_t used = static_cast<size_t>((m_bitCount / 8) % kMd5BlockBytes);
    // Fills up to byte 56 of this block, or of the next one when the length would no longer fit.
    // With 3 bytes used it adds 53; with 60 used it adds 60, ending at 120. The amount runs from 1
    // (55 used) to 64 (56 used), so it never reads beyond kPadding.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    // These eight bytes complete the block, so the last Transform runs inside this call and the
    // state is final afterwards.
    Update(lengthBytes, sizeof lengthBytes);

    for (int i = 0; i < 4; ++i)
        WriteLittleEndian(m_state[i], digest + 4 * i);
}

namespace
{
// The 32 digits, without a terminator.
void WriteDigestHex(const unsigned char (&digest)[kMd5DigestBytes], wchar_t* text)
{
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    for (size_t i = 0; i < kMd5DigestBytes; ++i)
    {
        // The high half comes first: byte 0x3a gives "3a".
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
}
} // namespace

CString FormatDigestHex(const unsigned char (&digest)[kMd5DigestBytes])
{
    wchar_t text[kMd5DigestBytes * 2 + 1];
    WriteDigestHex(digest, text);
    text[kMd5DigestBytes * 2] = 0;
    return CString(text);
}

CString GetBufferMD5(const char* bytes)
{
    Md5Context context;
    if (bytes)
        context.Update(bytes, std::strlen(bytes));
    unsigned char digest[kMd5DigestBytes];
    context.Finish(digest);
    return FormatDigestHex(digest);
}

CString GetTextMD5(const CString& text)
{
    return CString(TextMD5(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength()))).c_str());
}

std::wstring TextMD5(std::wstring_view text)
{
    // A text may hold zeros; the digest covers it up to the first one.
    text = text.substr(0, text.find(L'\0'));
    Md5Context context;
    bool ascii = true;
    for (const wchar_t c : text)
        ascii = ascii && c < 0x80;
    if (ascii)
    {
        // ASCII is its own UTF-8: fed a block at a time without a converted copy.
        char block[256];
        // The pieces need not match MD5's own blocks, as Update carries any remainder over to the
        // next call.
        for (size_t at = 0; at < text.size(); at += sizeof block)
        {
            const size_t count = std::min(sizeof block, text.size() - at);
            for (size_t i = 0; i < count; ++i)
                block[i] = static_cast<char>(text[at + i]);
            context.Update(block, count);
        }
    }
    else
    {
        // The temporary string supplies the terminator that a view lacks. Nothing is lost by
        // building from a terminated text, since the view was already cut at its first zero.
        const std::string bytes = TextToUtf8(CString(std::wstring(text).c_str()));
        context.Update(bytes.data(), bytes.size());
    }
    unsigned char digest[kMd5DigestBytes];
    context.Finish(digest);
    std::wstring hex(kMd5DigestBytes * 2, L'0');
    WriteDigestHex(digest, hex.data());
    return hex;
}

CString GetFileMD5(const char* path)
{
    constexpr DWORD kReadBlockBytes = 1024;
    if (path == nullptr || *path == 0)
        return CString();
    // Sharing for writing lets a file be read that another program holds open for writing,
    // provided that program shares reading.
    const UniqueFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return CString();
    Md5Context context;
    unsigned char block[kReadBlockBytes];
    for (;;)
    {
        DWORD read = 0;
        // A failed read discards the work so far, so the digest of a part is never taken for that
        // of the whole file.
        if (!ReadFile(file.Get(), block, kReadBlockBytes, &read, nullptr))
            return CString();
        // A successful read of zero bytes marks the end of the file. An empty file therefore gets
        // the digest of no bytes, not an empty result.
        if (read == 0)
            break;
        context.Update(block, read);
    }
    unsigned char digest[kMd5DigestBytes] = {};
    context.Finish(digest);
    return FormatDigestHex(digest);
}
