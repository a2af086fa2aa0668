// The cipher and hash service against CryptoAPI under Wine. Expected cipher
// texts were computed independently with `openssl enc -aes-256-cbc` and hash
// values with `sha256sum`.
#include "foundation/web/NorviCrypt.h"
#include "tests/foundation/TestBytes.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const std::string kKey = "0123456789abcdef0123456789abcdef";

// (i * multiplier + offset) modulo modulus for i in 0..count-1.
std::string PatternBytes(size_t count, unsigned multiplier, unsigned offset, unsigned modulus)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * multiplier + offset) % modulus);
    return bytes;
}

class NorviCryptTest : public ::testing::Test
{
  protected:
    CNorviCrypt crypt;
    TestSupport::SandboxFolder sandbox;
};
} // namespace

TEST_F(NorviCryptTest, EnciphersAsOpenSslDoes)
{
    EXPECT_EQ(crypt.EncryptAES("Altivo known answer", kKey), "lFg9Aqv6UHw0XFP0bI5RgP2bpr8uq1c1GgUnE70c8fg=");

    // 2000 bytes run through three pieces: a chain broken between pieces would
    // change every block after the first piece.
    const std::string cipher = crypt.DecodeBASE64(crypt.EncryptAES(PatternBytes(2000, 7, 3, 256), kKey));
    ASSERT_EQ(cipher.size(), 2016u);
    WriteFileBytes(sandbox.Path(L"cipher.bin"), cipher);
    EXPECT_EQ(crypt.GenerateFileHashSHA256(sandbox.Path(L"cipher.bin").c_str()),
              "34fa7b55dc374dc363464920aefecc34a5200e28435615503679946645ee8604");
}

TEST_F(NorviCryptTest, RoundTripsAtPieceAndBlockBoundaries)
{
    const struct
    {
        size_t length;
        size_t cipherLength;
    } cases[] = {{1, 16},     {15, 16},     {16, 32},     {17, 32},     {991, 992},   {992, 1008},
                 {993, 1008}, {1983, 1984}, {1984, 2000}, {1985, 2000}, {2976, 2992}, {5000, 5008}};
    for (const auto& c : cases)
    {
        const std::string data = PatternBytes(c.length, 13, 1, 256);
        const std::string text = crypt.EncryptAES(data, kKey);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << c.length;
        EXPECT_EQ(crypt.DecodeBASE64(text).size(), c.cipherLength) << c.length;
        EXPECT_EQ(crypt.DecryptAES(text, kKey), data) << c.length;
    }
    EXPECT_EQ(crypt.EncryptAES("", kKey), "");
    EXPECT_EQ(crypt.DecryptAES("", kKey), "");
}

TEST_F(NorviCryptTest, WrongKeysGiveEmptyResultsAndTraceLines)
{
    for (const std::string& key : {kKey.substr(1), kKey + "x"})
    {
        const TestSupport::TraceLogWatch log;
        EXPECT_EQ(crypt.EncryptAES("data", key), "");
        EXPECT_TRUE(log.Contains(L"CRYPT ERROR in BuildAESK2y: Wrong Key length")) << log.NewText();
        EXPECT_TRUE(log.Contains(L"CRYPT ERROR in EncryptAES: Wrong AES Key")) << log.NewText();
    }
    const TestSupport::TraceLogWatch log;
    EXPECT_EQ(crypt.DecryptAES(crypt.EncryptAES("secret data", kKey), "fedcba9876543210fedcba9876543210"), "");
    EXPECT_TRUE(log.Contains(L"CRYPT ERROR in DecryptInternal: NTE_BAD_DATA (-2146893819)")) << log.NewText();
}

TEST_F(NorviCryptTest, Base64KnownAnswersAndCrlFraming)
{
    const std::pair<std::string, std::string> cases[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff", 2), "AP8="}};
    for (const auto& [bytes, text] : cases)
    {
        EXPECT_EQ(crypt.EncodeBASE64(bytes), text);
        EXPECT_EQ(crypt.DecodeBASE64(text), bytes);
    }
    // 60 bytes make more than one line of the platform's default form.
    const std::string long60(60, 'x');
    EXPECT_EQ(crypt.EncodeBASE64(long60).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(crypt.DecodeBASE64("-----BEGIN X509 CRL-----\r\nZm9vYmFy\r\n-----END X509 CRL-----\r\n"), "foobar");

    const TestSupport::TraceLogWatch log;
    EXPECT_EQ(crypt.DecodeBASE64("!!!!"), "");
    EXPECT_TRUE(log.Contains(L"CRYPT ERROR in DecodeBASE64: ")) << log.NewText();
}

TEST_F(NorviCryptTest, FileHashesAndTheirCheck)
{
    WriteFileBytes(sandbox.Path(L"empty.bin"), "");
    WriteFileBytes(sandbox.Path(L"abc.bin"), "abc");
    WriteFileBytes(sandbox.Path(L"large.bin"), PatternBytes(40000, 31, 5, 251)); // three read blocks
    EXPECT_EQ(crypt.GenerateFileHashSHA256(sandbox.Path(L"empty.bin").c_str()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(crypt.GenerateFileHashSHA256(sandbox.Path(L"abc.bin").c_str()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string large = "88dbdfd102050658f068902da8b1517af2e124ebf98b6f3a7d926422c321fc97";
    EXPECT_EQ(crypt.GenerateFileHashSHA256(sandbox.Path(L"large.bin").c_str()), large);
    EXPECT_EQ(crypt.GenerateFileHashSHA256(sandbox.Path(L"missing.bin").c_str()), "");
    EXPECT_EQ(crypt.GenerateFileHashSHA256(L""), "");

    EXPECT_TRUE(crypt.CheckFileHashSHA256(sandbox.Path(L"large.bin").c_str(), large));
    std::string upper = large;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const TestSupport::TraceLogWatch log;
    EXPECT_FALSE(crypt.CheckFileHashSHA256(sandbox.Path(L"large.bin").c_str(), upper));
    EXPECT_TRUE(log.Contains(L"HASH ERROR: Version ")) << log.NewText();
    EXPECT_TRUE(log.Contains(L"HASH ERROR: " + std::wstring(upper.begin(), upper.end()) + L" != " +
                             std::wstring(large.begin(), large.end())))
        << log.NewText();
    EXPECT_FALSE(crypt.CheckFileHashSHA256(sandbox.Path(L"large.bin").c_str(), ""));
    EXPECT_TRUE(log.Contains(L"HASH ERROR: Hash empty"));
}

TEST(NorviCryptErrors, NamesKnownCodesAndSignsThem)
{
    const TestSupport::TraceLogWatch log;
    CNorviCrypt::ReportCryptError(ERROR_MORE_DATA, "Probe-One");
    CNorviCrypt::ReportCryptError(static_cast<DWORD>(CRYPT_E_BAD_ENCODE), "Probe-Two");
    CNorviCrypt::ReportCryptError(12345, "Probe-Three");
    EXPECT_TRUE(log.Contains(L"CRYPT ERROR in Probe-One: ERROR_MORE_DATA (234)"));
    EXPECT_TRUE(log.Contains(L"CRYPT ERROR in Probe-Two: CRYPT_E_BAD_ENCODE (-2146885630)"));
    EXPECT_TRUE(log.Contains(L"CRYPT ERROR in Probe-Three: Unknown error (12345)"));
}
