/*
 * Checks the MD5 functions against fixed digests and against each other. Literal digests anchor
 * the buffer, text and file functions; longer or split inputs are then compared with a digest
 * computed another way, through GetBufferMD5 or an Md5Context fed with an explicit length. The
 * cases concentrate on block borders, zero bytes and inputs that are empty, null or unreadable.
 */
#include "foundation/identity/Md5.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The sandbox paths are plain ASCII.
std::string Narrow(const std::wstring& text)
{
    // Cuts each wide character to one char without any code page conversion, so a path with other
    // letters would name a different file.
    return std::string(text.begin(), text.end());
}

struct KnownDigest
{
    std::string bytes;
    const wchar_t* digest;
};

// RFC 1321's test suite, and a text that spans several blocks.
const KnownDigest kRfc1321[] = {
    {"", L"d41d8cd98f00b204e9800998ecf8427e"},
    {"a", L"0cc175b9c0f1b6a831c399e269772661"},
    {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", L"f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", L"c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", L"d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     L"57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, BufferDigestsMatchTheRfcTestSuite)
{
    // The 62-character text leaves no room in its 64-byte block for the padding mark and the
    // 8-byte length, so the padding needs a second block; the 80-character one already fills a
    // block with data.
    for (const KnownDigest& known : kRfc1321)
        EXPECT_EQ(GetBufferMD5(known.bytes.c_str()), CString(known.digest)) << known.bytes;
}

TEST(Md5Test, PiecewiseUpdatesAcrossBlockBordersGiveTheOneShotDigest)
{
    // Twenty times six letters are 120 bytes: one full 64-byte block and a tail of 56.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "Altivo";
    const CString whole = GetBufferMD5(text.c_str());
    EXPECT_EQ(whole, CString(L"2063cec15a361a6796afc17bf6c7a037"));
    // 55 bytes are the most that still fit in one block with their padding (55 + 1 + 8 = 64) and
    // 56 the first that don't; 63, 64 and 65 surround the block border, and 119 leaves a single
    // byte for the second update.
    for (size_t first : {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}, size_t{119}})
    {
        Md5Context context;
        context.Update(text.data(), first);
        context.Update(text.data() + first, text.size() - first);
        unsigned char digest[kMd5DigestBytes];
        context.Finish(digest);
        EXPECT_EQ(FormatDigestHex(digest), whole) << "split after " << first;
    }
}

TEST(Md5Test, TextIsDigestedAsUtf8UpToItsFirstZero)
{
    EXPECT_EQ(GetTextMD5(L""), CString(L"d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(GetTextMD5(L"abc"), CString(L"900150983cd24fb0d6963f7d28e17f72"));
    // U+00E4 is the two bytes C3 A4 in UTF-8.
    EXPECT_EQ(GetTextMD5(L"\u00e4"), CString(L"8419b71c87a225a2c70b50486fbee545"));
    // The explicit length puts the zero and "def" into the CString; built from the pointer alone
    // it would already end at "abc".
    EXPECT_EQ(GetTextMD5(CString(L"abc\0def", 7)), GetTextMD5(L"abc"));
}

TEST(Md5Test, AStandardTextHasTheSameDigest)
{
    // ASCII is digested in blocks: lengths around their edges.
    for (const size_t length : {0u, 1u, 255u, 256u, 257u, 1000u})
    {
        std::string bytes;
        // The alphabet's period of 26 doesn't divide 256, so a piece that is dropped, repeated or
        // swapped at that border changes the text.
        for (size_t i = 0; i < length; ++i)
            bytes += static_cast<char>('a' + i % 26);
        const std::wstring text(bytes.begin(), bytes.end());
        EXPECT_EQ(TextMD5(text), GetBufferMD5(bytes.c_str()).GetString()) << length;
    }
    EXPECT_EQ(TextMD5(L"\u00e4"), L"8419b71c87a225a2c70b50486fbee545");
    EXPECT_EQ(TextMD5(std::wstring(L"abc\0def", 7)), TextMD5(L"abc"));
}

TEST(Md5Test, BytesAfterAZeroByteNeverCount)
{
    // The function gets a pointer and no length, so it can only stop at the zero: three bytes are
    // digested here.
    const char bytes[] = "abc\0def";
    EXPECT_EQ(GetBufferMD5(bytes), CString(L"900150983cd24fb0d6963f7d28e17f72"));
    // A null buffer counts as empty input and still gives a digest, whereas GetFileMD5 returns an
    // empty text for a null path.
    EXPECT_EQ(GetBufferMD5(nullptr), CString(L"d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(Md5Test, DigestBytesAreFormattedInOrderInLowerCase)
{
    unsigned char digest[kMd5DigestBytes];
    // Multiples of 17 give bytes of two equal digits, 00, 11 up to ff for 15 * 17 = 255, so a byte
    // out of place is easy to see.
    for (size_t i = 0; i < kMd5DigestBytes; ++i)
        digest[i] = static_cast<unsigned char>(i * 17);
    EXPECT_EQ(FormatDigestHex(digest), CString(L"00112233445566778899aabbccddeeff"));
}
} // namespace

TEST(Md5Test, AFileIsDigestedWholeAcrossItsReadBlocks)
{
    const TestSupport::SandboxFolder folder;
    // 2500 bytes: two whole read blocks and a part.
    std::string bytes(2500, '\0');
    // The pattern contains zero bytes, the first at index 219 (219 * 7 + 3 = 1536, a multiple of
    // 256). A file must be digested past them, so the expected value comes from an Md5Context
    // given the full size and not from GetBufferMD5.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    const std::string path = Narrow(folder.Create(L"data.bin", bytes));
    const std::string abc = Narrow(folder.Create(L"abc.txt", "abc"));
    const std::string empty = Narrow(folder.Create(L"empty.txt"));
    Md5Context context;
    context.Update(bytes.data(), bytes.size());
    unsigned char digest[kMd5DigestBytes] = {};
    context.Finish(digest);

    EXPECT_STREQ(GetFileMD5(path.c_str()).GetString(), FormatDigestHex(digest).GetString());
    EXPECT_STREQ(GetFileMD5(abc.c_str()).GetString(), L"900150983cd24fb0d6963f7d28e17f72");
    EXPECT_STREQ(GetFileMD5(empty.c_str()).GetString(), L"d41d8cd98f00b204e9800998ecf8427e");
    // Failure is an empty text, which keeps an unreadable path distinct from an empty file, whose
    // digest has the usual 32 digits.
    EXPECT_TRUE(GetFileMD5((path + ".missing").c_str()).IsEmpty());
    EXPECT_TRUE(GetFileMD5(Narrow(folder.Path()).c_str()).IsEmpty()) << "a folder";
    EXPECT_TRUE(GetFileMD5(nullptr).IsEmpty());
}
