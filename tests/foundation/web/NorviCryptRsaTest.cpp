// RSA under text keys and random key texts. The test makes its own key pair
// with the platform's key generation each run.
#include "foundation/web/NorviCrypt.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kKeyBits = 1024;

// DER of one unsigned INTEGER from little-endian bytes, as a private key blob holds them.
void AppendDerLength(std::string& der, size_t length)
{
    if (length < 0x80)
    {
        der += static_cast<char>(length);
        return;
    }
    std::string bytes;
    for (; length > 0; length >>= 8)
        bytes.insert(bytes.begin(), static_cast<char>(length & 0xFF));
    der += static_cast<char>(0x80 | bytes.size());
    der += bytes;
}

std::string DerInteger(const BYTE* littleEndian, size_t count)
{
    std::string value(littleEndian, littleEndian + count);
    value.assign(value.rbegin(), value.rend());
    while (value.size() > 1 && value[0] == 0)
        value.erase(value.begin());
    if (static_cast<unsigned char>(value[0]) & 0x80)
        value.insert(value.begin(), '\0');
    std::string der = "\x02";
    AppendDerLength(der, value.size());
    return der + value;
}

std::string Base64(const std::string& bytes, DWORD format)
{
    DWORD length = 0;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), format, nullptr, &length);
    std::string text(length, '\0');
    CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), format, text.data(), &length);
    text.resize(length);
    while (!text.empty() && (text.back() == '\0'))
        text.pop_back();
    return text;
}

// A fresh key pair as text: the public key as Base64 of its SubjectPublicKeyInfo
// (and the same with header lines), the private key as plain Base64 of PKCS #1.
struct KeyPair
{
    std::string publicKey;
    std::string publicKeyWithHeaders;
    std::string privateKey;
    std::string privateKeyWithHeaders;
    std::string failure;

    KeyPair()
    {
        HCRYPTPROV provider = 0;
        HCRYPTKEY key = 0;
        if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
            !CryptGenKey(provider, AT_KEYEXCHANGE, (kKeyBits << 16) | CRYPT_EXPORTABLE, &key))
        {
            failure = "no key generation";
            return;
        }
        DWORD infoLength = 0;
        CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, nullptr, &infoLength);
        std::vector<BYTE> info(infoLength);
        std::vector<BYTE> blob;
        DWORD derLength = 0, blobLength = 0;
        if (CryptExportPublicKeyInfo(provider, AT_KEYEXCHANGE, X509_ASN_ENCODING,
                                     reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data()), &infoLength) &&
            CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, info.data(), 0, nullptr, nullptr, &derLength))
        {
            std::string der(derLength, '\0');
            CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, info.data(), 0, nullptr,
                                reinterpret_cast<BYTE*>(der.data()), &derLength);
            publicKey = Base64(der, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF);
            publicKeyWithHeaders = Base64(der, CRYPT_STRING_BASE64HEADER);
        }
        if (CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &blobLength))
        {
            blob.resize(blobLength);
            CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &blobLength);
            // Header, modulus, two primes, two exponents, coefficient, private exponent.
            const auto* rsa = reinterpret_cast<const RSAPUBKEY*>(blob.data() + sizeof(BLOBHEADER));
            const BYTE* at = blob.data() + sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
            const size_t full = rsa->bitlen / 8, half = rsa->bitlen / 16;
            const DWORD exponent = rsa->pubexp;
            std::string body = DerInteger(reinterpret_cast<const BYTE*>("\0"), 1);
            const std::string modulus = DerInteger(at, full);
            const std::string primes[5] = {
                DerInteger(at + full, half), DerInteger(at + full + half, half), DerInteger(at + full + 2 * half, half),
                DerInteger(at + full + 3 * half, half), DerInteger(at + full + 4 * half, half)};
            const std::string privateExponent = DerInteger(at + full + 5 * half, full);
            body += modulus + DerInteger(reinterpret_cast<const BYTE*>(&exponent), sizeof exponent) + privateExponent +
                    primes[0] + primes[1] + primes[2] + primes[3] + primes[4];
            std::string der = "\x30";
            AppendDerLength(der, body.size());
            der += body;
            privateKey = Base64(der, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF);
            privateKeyWithHeaders =
                "-----BEGIN RSA PRIVATE KEY-----\r\n" + privateKey + "\r\n-----END RSA PRIVATE KEY-----\r\n";
        }
        if (publicKey.empty() || privateKey.empty())
            failure = "no key export";
        CryptDestroyKey(key);
        CryptReleaseContext(provider, 0);
    }
};

class NorviCryptRsaTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { keys = new KeyPair(); }
    static void TearDownTestSuite() { delete keys; }
    void SetUp() override
    {
        if (!keys->failure.empty())
            GTEST_SKIP() << "the platform's crypto gave " << keys->failure << ": no key pair to test with";
    }

    static KeyPair* keys;
    CNorviCrypt crypt;
};
KeyPair* NorviCryptRsaTest::keys = nullptr;

std::string Text(size_t length)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('A' + i % 26);
    return text;
}
} // namespace

TEST_F(NorviCryptRsaTest, TextsOfOneAndSeveralBlocksRoundTrip)
{
    const std::string probe = crypt.EncryptRSA("probe", keys->publicKey);
    if (probe.empty())
        GTEST_SKIP() << "this provider does not encrypt with OAEP";
    if (crypt.DecryptRSA(probe, keys->privateKey) != "probe")
        GTEST_SKIP() << "this platform does not import PKCS #1 private keys";

    constexpr size_t kModulus = kKeyBits / 8, kChunk = kModulus - 42;
    // One block, a full chunk, one byte over (the old k - 11 cut failed from
    // here on), several blocks, and bytes of every value.
    for (const size_t length : {size_t{1}, kChunk, kChunk + 1, 3 * kChunk + 5})
    {
        const std::string cipher = crypt.EncryptRSA(Text(length), keys->publicKey);
        ASSERT_FALSE(cipher.empty()) << length;
        EXPECT_EQ(crypt.DecodeBASE64(cipher).size(), kModulus * ((length + kChunk - 1) / kChunk)) << length;
        EXPECT_EQ(crypt.DecryptRSA(cipher, keys->privateKey), Text(length)) << length;
    }
    std::string bytes(256, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    EXPECT_EQ(crypt.DecryptRSA(crypt.EncryptRSA(bytes, keys->publicKeyWithHeaders), keys->privateKey), bytes);
}

TEST_F(NorviCryptRsaTest, BlocksAreWrittenMostSignificantByteFirst)
{
    constexpr size_t kModulus = kKeyBits / 8, kBlocks = 16;
    const std::string cipher = crypt.DecodeBASE64(crypt.EncryptRSA(Text(kBlocks * (kModulus - 42)), keys->publicKey));
    if (cipher.empty())
        GTEST_SKIP() << "this provider does not encrypt with OAEP";
    ASSERT_EQ(cipher.size(), kBlocks * kModulus);
    // Read most significant byte first, every block is a number below the
    // modulus; read the other way round, about every second one is not.
    const std::string der = crypt.DecodeBASE64(keys->publicKey);
    const size_t modulusAt = der.find(std::string("\x02\x81\x81\x00", 4));
    ASSERT_NE(modulusAt, std::string::npos);
    const std::string modulus = der.substr(modulusAt + 4, kModulus);
    for (size_t block = 0; block < kBlocks; ++block)
        EXPECT_LT(cipher.substr(block * kModulus, kModulus), modulus) << block;
}

TEST_F(NorviCryptRsaTest, EmptyInputGivesEmptyOutputAndNoTraceLine)
{
    const TestSupport::TraceLogWatch log;
    EXPECT_EQ(crypt.EncryptRSA("", keys->publicKey), "");
    EXPECT_EQ(crypt.DecryptRSA("", keys->privateKey), "");
    EXPECT_FALSE(log.OwnLinesContain(L"CRYPT ERROR")) << log.NewText();
}

TEST_F(NorviCryptRsaTest, WrongKeysAreReportedByTheirOperation)
{
    {
        const TestSupport::TraceLogWatch log;
        EXPECT_EQ(crypt.EncryptRSA("text", "bm90IGEga2V5"), "");
        EXPECT_TRUE(log.Contains(L"CRYPT ERROR in BuildPublicRSAKey: ")) << log.NewText();
        EXPECT_TRUE(log.Contains(L"CRYPT ERROR in EncryptRSA: Wrong PublicKey")) << log.NewText();
    }
    {
        const TestSupport::TraceLogWatch log;
        EXPECT_EQ(crypt.DecryptRSA("AAAA", keys->privateKeyWithHeaders), "");
        EXPECT_TRUE(log.Contains(L"CRYPT ERROR in BuildPrivateRSAKey: ")) << log.NewText();
        EXPECT_TRUE(log.Contains(L"CRYPT ERROR in DecryptRSA: Wrong PrivateKey")) << log.NewText();
    }
    // A private key is no public key.
    EXPECT_EQ(crypt.EncryptRSA("text", keys->privateKey), "");
}

TEST(NorviCryptKeyText, RandomKeyTextsArePrintableAndDiffer)
{
    CNorviCrypt crypt;
    const std::string first = crypt.GenerateRandomKeyText(0);
    ASSERT_EQ(first.size(), 32u);
    for (char c : first)
    {
        EXPECT_GE(static_cast<unsigned char>(c), 32);
        EXPECT_LE(static_cast<unsigned char>(c), 125);
    }
    // Calls within one second used to give the same key; now none of ten repeats.
    std::set<std::string> keys{first};
    for (int i = 0; i < 9; ++i)
        keys.insert(crypt.GenerateRandomKeyText());
    EXPECT_EQ(keys.size(), 10u);
    EXPECT_EQ(crypt.GenerateRandomKeyText(100).size(), 100u);
    const CString wide = crypt.GenerateRandomKeyTextW(5);
    EXPECT_EQ(wide.GetLength(), 5);

    // Base64 of a narrow string counts its bytes, not up to its first NUL.
    EXPECT_EQ(crypt.EncodeBASE64(std::string("a\0b", 3)), "YQBi");
}
