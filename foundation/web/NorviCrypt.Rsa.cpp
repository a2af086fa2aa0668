// RSA under keys given as text, and random key texts.
#include "foundation/web/NorviCrypt.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
// SHA-1 OAEP takes two hashes and two bytes of every block: a chunk of k - 11
// bytes, the PKCS #1 v1.5 limit, is refused by the provider.
constexpr size_t kOaepOverhead = 42;
// Equal to CNorviCrypt::kKeyLength, so a text of the default length has the size BuildAESKey
// demands.
constexpr size_t kDefaultKeyTextLength = 32;
constexpr unsigned kFirstKeyCharacter = 32;
// A remainder by 94 is 0 to 93, so the characters run from 32 to 125.
constexpr unsigned kKeyCharacterCount = 94;

// The bytes of a text form the platform reads, or nothing.
bool TextToBinary(const std::string& text, DWORD format, std::vector<BYTE>& bytes)
{
    const auto size = static_cast<DWORD>(text.size());
    DWORD length = 0;
    if (text.empty() || !CryptStringToBinaryA(text.data(), size, format, nullptr, &length, nullptr, nullptr))
        return false;
    // The first call only measured; this buffer receives the bytes in the second.
    bytes.assign(length, 0);
    return CryptStringToBinaryA(text.data(), size, format, bytes.data(), &length, nullptr, nullptr) != FALSE;
}

// The result is a structure at the start of the buffer, followed by data it points to. With the
// no-copy flag it may also point into the input, so the input must stay alive and unchanged while
// the structure is used.
bool Decode(LPCSTR structure, const BYTE* data, DWORD size, std::vector<BYTE>& decoded)
{
    DWORD length = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, structure, data, size, CRYPT_DECODE_NOCOPY_FLAG, nullptr, nullptr,
                             &length))
        return false;
    decoded.assign(length, 0);
    return CryptDecodeObjectEx(X509_ASN_ENCODING, structure, data, size, CRYPT_DECODE_NOCOPY_FLAG, nullptr,
                               decoded.data(), &length) != FALSE;
}

// The modulus length in bytes; 0 when the key does not tell it.
size_t ModulusBytes(HCRYPTKEY key)
{
    DWORD bits = 0;
    DWORD size = sizeof bits;
    if (!CryptGetKeyParam(key, KP_BLOCKLEN, reinterpret_cast<BYTE*>(&bits), &size, 0))
        return 0;
    // The platform gives the length in bits: a 2048-bit key yields 256.
    return bits / 8;
}
} // namespace

UniqueCryptKey CNorviCrypt::BuildPublicRSAKey(const std::string& publicKey)
{
    // These buffers live to the end of the method because info may point into der.
    std::vector<BYTE> der, info, blob;
    HCRYPTKEY handle = 0;
    if (!InitCSP() || !TextToBinary(publicKey, CRYPT_STRING_ANY, der) ||
        !Decode(X509_PUBLIC_KEY_INFO, der.data(), static_cast<DWORD>(der.size()), info))
    {
        ReportCryptError(GetLastError(), "BuildPublicRSAKey");
        return {};
    }
    const auto* keyInfo = reinterpret_cast<const CERT_PUBLIC_KEY_INFO*>(info.data());
    // The outer structure only wraps the key: its bit string holds the modulus and exponent, which
    // this step turns into the blob form that CryptImportKey takes.
    if (!Decode(RSA_CSP_PUBLICKEYBLOB, keyInfo->PublicKey.pbData, keyInfo->PublicKey.cbData, blob) ||
        !CryptImportKey(m_provider.Get(), blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_OAEP, &handle))
    {
        ReportCryptError(GetLastError(), "BuildPublicRSAKey");
        return {};
    }
    // The key belongs to the context in m_provider, so the caller must drop it before this object
    // is destroyed.
    return UniqueCryptKey(handle);
}

UniqueCryptKey CNorviCrypt::BuildPrivateRSAKey(const std::string& privateKey)
{
    std::vector<BYTE> der, blob;
    HCRYPTKEY handle = 0;
    // All steps are joined in one result instead of returning early, so that the wiping below is
    // reached on success and on failure alike.
    const bool built = InitCSP() && TextToBinary(privateKey, CRYPT_STRING_BASE64, der) &&
                       Decode(PKCS_RSA_PRIVATE_KEY, der.data(), static_cast<DWORD>(der.size()), blob) &&
                       CryptImportKey(m_provider.Get(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &handle);
    // Taken before the wiping and tracing, since later calls may replace the thread's last error.
    const DWORD error = GetLastError();
    // The blob holds the private key in the clear.
    if (!blob.empty())
        SecureZeroMemory(blob.data(), blob.size());
    if (!der.empty())
        SecureZeroMemory(der.data(), der.size());
    if (!built)
    {
        ReportCryptError(error, "BuildPrivateRSAKey");
        return {};
    }
    return UniqueCryptKey(handle);
}

std::string CNorviCrypt::EncryptRSA(const std::string& text, const std::string& publicKey)
{
    if (!InitCSP() || text.empty())
        return {};
    const UniqueCryptKey key = BuildPublicRSAKey(publicKey);
    if (!key)
    {
        LogCryptMessage("Wrong PublicKey", "EncryptRSA");
        return {};
    }
    const size_t modulus = ModulusBytes(key.Get());
    // Covers an unknown length (0) as well as a key too short to carry even one byte; without it
    // the subtraction below would give zero or wrap around.
    if (modulus <= kOaepOverhead)
    {
        ReportCryptError(GetLastError(), "EncryptInternal");
        return {};
    }
    // A 2048-bit key takes 256 - 42 = 214 bytes at a time. A text of 500 bytes is cut into 214,
    // 214 and 72, which give three blocks of 256 bytes, or 1024 Base64 characters.
    const size_t chunk = modulus - kOaepOverhead;
    std::string cipher;
    // As long as the modulus, not the chunk, because the cipher block replaces the plain bytes in
    // the same buffer.
    std::vector<BYTE> block(modulus);
    for (size_t at = 0; at < text.size(); at += chunk)
    {
        const size_t count = std::min(chunk, text.size() - at);
        const BOOL last = at + count >= text.size();
        std::fill(block.begin(), block.end(), BYTE{0});
        std::copy_n(reinterpret_cast<const BYTE*>(text.data()) + at, count, block.begin());
        // Goes in as the count of plain bytes and comes back as the length of the cipher block.
        DWORD length = static_cast<DWORD>(count);
        if (!CryptEncrypt(key.Get(), 0, last, CRYPT_OAEP, block.data(), &length, static_cast<DWORD>(block.size())))
        {
            ReportCryptError(GetLastError(), "EncryptRSA");
            return {};
        }
        // The platform gives the block least significant byte first.
        std::reverse_copy(block.begin(), block.begin() + length, std::back_inserter(cipher));
    }
    // The blocks are encoded together without marks between them; DecryptRSA finds them again by
    // the modulus length alone.
    return EncodeBASE64(cipher);
}

std::string CNorviCrypt::DecryptRSA(const std::string& cipherText, const std::string& privateKey)
{
    if (!InitCSP() || cipherText.empty())
        return {};
    const UniqueCryptKey key = BuildPrivateRSAKey(privateKey);
    if (!key)
    {
        LogCryptMessage("Wrong PrivateKey", "DecryptRSA");
        return {};
    }
    const size_t modulus = ModulusBytes(key.Get());
    if (modulus == 0)
    {
        ReportCryptError(GetLastError(), "DecryptRSA");
        return {};
    }
    // A text that cannot be decoded gives no bytes, so the loop does not run and the result is
    // empty.
    const std::string cipher = DecodeBASE64(cipherText);
    std::string plain;
    std::vector<BYTE> block(modulus);
    for (size_t at = 0; at < cipher.size(); at += modulus)
    {
        const size_t count = std::min(modulus, cipher.size() - at);
        const BOOL last = at + count >= cipher.size();
        std::fill(block.begin(), block.end(), BYTE{0});
        // Undoes the reversal made in EncryptRSA, since the platform expects the least significant
        // byte first.
        std::reverse_copy(cipher.begin() + static_cast<std::ptrdiff_t>(at),
                          cipher.begin() + static_cast<std::ptrdiff_t>(at + count), block.begin());
        DWORD length = static_cast<DWORD>(count);
        if (!CryptDecrypt(key.Get(), 0, last, CRYPT_OAEP, block.data(), &length))
        {
            ReportCryptError(GetLastError(), "DecryptRSA");
            // What earlier blocks gave is dropped, so a caller gets the whole text or nothing.
            return {};
        }
        // The call has set length to the count of plain bytes, 72 for the last block of the
        // 500-byte example.
        plain.append(reinterpret_cast<const char*>(block.data()), length);
    }
    return plain;
}

std::string CNorviCrypt::GenerateRandomKeyText(size_t length)
{
    if (length == 0)
        length = kDefaultKeyTextLength;
    // One 32-bit draw a character keeps the bias of the modulo below one in 45 million.
    std::vector<DWORD> draws(length);
    if (!InitCSP() || !CryptGenRandom(m_provider.Get(), static_cast<DWORD>(draws.size() * sizeof(DWORD)),
                                      reinterpret_cast<BYTE*>(draws.data())))
    {
        ReportCryptError(GetLastError(), "GenerateRandomKeyText");
        return {};
    }
    std::string text(length, ' ');
    // A draw of 1000 leaves 60 after division by 94 and becomes character 92.
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(draws[i] % kKeyCharacterCount + kFirstKeyCharacter);
    // The text can be worked out from the draws, so they are wiped before their memory is freed.
    SecureZeroMemory(draws.data(), draws.size() * sizeof(DWORD));
    return text;
}

CString CNorviCrypt::GenerateRandomKeyTextW(size_t length)
{
    const std::string text = GenerateRandomKeyText(length);
    // All characters are below 126, so each keeps its value when widened and needs no code page.
    std::wstring wide(text.begin(), text.end());
    return CString(wide.c_str(), static_cast<int>(wide.size()));
}
