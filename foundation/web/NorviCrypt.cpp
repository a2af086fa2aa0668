/*
 * Enciphers and deciphers data with AES on a provider context that is acquired on first need and
 * then shared through m_provider. EncryptAES and DecryptAES get a new key for each call from
 * KeyFor and pass the data through TransformInPieces. Base64 is applied after enciphering and
 * undone before deciphering. The chaining value lives in the key handle, so a new key lets each
 * call start from the fixed vector.
 */
#include "foundation/web/NorviCrypt.h"

#include "foundation/system/Elevation.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr wchar_t kProviderName[] = L"Microsoft Enhanced RSA and AES Cryptographic Provider";
constexpr wchar_t kPrototypeProviderName[] = L"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)";

// The platform's form of a raw key: header, key length, key bytes.
struct PlainAesKeyBlob
{
    BLOBHEADER header;
    DWORD keyLength;
    // Header 8 bytes, length 4 and key 32 make 44 without gaps, the layout CryptImportKey reads.
    BYTE key[CNorviCrypt::kKeyLength];
};

void TraceCryptError(const char* operation, const char* what)
{
    CrashHandlerTraceW(TraceLevel::kError, L"CRYPT ERROR in %hs: %hs", operation, what);
}
} // namespace

bool CNorviCrypt::InitCSP()
{
    if (m_provider)
        return true;
    // Windows XP registers this provider under the prototype name.
    const wchar_t* provider = IsWindowsVistaOrLater() ? kProviderName : kPrototypeProviderName;
    // A verify context needs no key container; the others are fallbacks for
    // systems that refuse it.
    static constexpr struct
    {
        DWORD flags;
        const char* operation;
    } kAttempts[] = {
        {CRYPT_VERIFYCONTEXT, "InitCSP-First"},
        {CRYPT_NEWKEYSET, "InitCSP-Second"},
        {CRYPT_NEWKEYSET | CRYPT_MACHINE_KEYSET, "InitCSP-Third"},
        {0, "InitCSP-Fourth"},
    };
    for (const auto& attempt : kAttempts)
    {
        HCRYPTPROV handle = 0;
        if (CryptAcquireContextW(&handle, nullptr, provider, PROV_RSA_AES, attempt.flags))
        {
            m_provider.Reset(handle);
            return true;
        }
        // Each refused attempt leaves its own line, even when a later one succeeds.
        ReportCryptError(GetLastError(), attempt.operation);
    }
    return false;
}

UniqueCryptKey CNorviCrypt::BuildAESKey(const std::string& key)
{
    // The length is counted in bytes, and a key is neither padded nor cut to fit.
    if (key.size() != kKeyLength)
    {
        TraceCryptError("BuildAESK2y", "Wrong Key length");
        return {};
    }
    if (!InitCSP())
        return {};

    PlainAesKeyBlob blob = {};
    blob.header.bType = PLAINTEXTKEYBLOB;
    blob.header.bVersion = CUR_BLOB_VERSION;
    blob.header.aiKeyAlg = CALG_AES_256;
    blob.keyLength = kKeyLength;
    memcpy(blob.key, key.data(), kKeyLength);
    HCRYPTKEY handle = 0;
    const BOOL imported =
        CryptImportKey(m_provider.Get(), reinterpret_cast<const BYTE*>(&blob), sizeof(blob), 0, 0, &handle);
    // Kept before the wipe, which runs whether or not the import succeeded because the blob holds
    // the key in the clear.
    const DWORD importError = GetLastError();
    SecureZeroMemory(&blob, sizeof(blob));
    if (!imported)
    {
        ReportCryptError(importError, "BuildAESKey");
        return {};
    }
    UniqueCryptKey aesKey(handle);

    DWORD mode = CRYPT_MODE_CBC;
    DWORD padding = PKCS5_PADDING;
    // The platform reads one block, 16 bytes, from the vector, so its terminating null plays no
    // part. If a setting is refused, aesKey destroys the half-prepared key on return.
    if (!CryptSetKeyParam(aesKey.Get(), KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0) ||
        !CryptSetKeyParam(aesKey.Get(), KP_IV, reinterpret_cast<const BYTE*>(kInitializationVector), 0) ||
        !CryptSetKeyParam(aesKey.Get(), KP_PADDING, reinterpret_cast<const BYTE*>(&padding), 0))
    {
        ReportCryptError(GetLastError(), "BuildAESKey");
        return {};
    }
    return aesKey;
}

UniqueCryptKey CNorviCrypt::KeyFor(const std::string& key, const char* operation)
{
    UniqueCryptKey aesKey = BuildAESKey(key);
    // The line names the calling operation, in addition to what BuildAESKey has traced.
    if (!aesKey)
        TraceCryptError(operation, "Wrong AES Key");
    return aesKey;
}

std::string CNorviCrypt::TransformInPieces(HCRYPTKEY key, const std::string& input, bool encrypt, const char* operation)
{
    // One piece plus room for the padding block that the final piece may add.
    std::vector<BYTE> buffer(kPieceLength + kBlockLength);
    std::string output;
    output.reserve(input.size() + kBlockLength);
    size_t offset = 0;
    for (;;)
    {
        // A piece is 1000 - 8 = 992 bytes, since every piece but the last must be whole blocks.
        // Enciphering 2000 bytes takes 992, 992 and 16; the last grows to 32 through a full block
        // of padding, 2016 in all.
        const size_t count = std::min(kPieceLength, input.size() - offset);
        // Set as soon as a piece reaches the end, so an input of exactly 992 bytes is one final
        // piece and no empty one follows. Only the final call adds or removes padding.
        const BOOL final = offset + count >= input.size();
        // The platform works in place, and the input must stay unchanged.
        memcpy(buffer.data(), input.data() + offset, count);
        DWORD length = static_cast<DWORD>(count);
        // The key carries the chaining value from piece to piece, so the whole
        // equals one CBC pass over the data.
        const BOOL done =
            encrypt ? CryptEncrypt(key, 0, final, 0, buffer.data(), &length, static_cast<DWORD>(buffer.size()))
                    : CryptDecrypt(key, 0, final, 0, buffer.data(), &length);
        if (!done)
        {
            ReportCryptError(GetLastError(), operation);
            // The buffer may hold plain text, so it is wiped on this way out too.
            SecureZeroMemory(buffer.data(), buffer.size());
            return {};
        }
        // The call may have changed length: padding makes the final piece longer when enciphering
        // and shorter when deciphering.
        output.append(reinterpret_cast<const char*>(buffer.data()), length);
        offset += count;
        if (final)
            break;
    }
    SecureZeroMemory(buffer.data(), buffer.size());
    return output;
}

std::string CNorviCrypt::EncryptAES(const std::string& data, const std::string& key)
{
    if (!InitCSP() || data.empty())
        return {};
    const UniqueCryptKey aesKey = KeyFor(key, "EncryptAES");
    if (!aesKey)
        return {};
    const std::string cipher = TransformInPieces(aesKey.Get(), data, true, "EncryptAES");
    // Padding gives even one byte a whole block, so an empty cipher can only mean failure.
    return cipher.empty() ? std::string() : EncodeBASE64(cipher);
}

std::string CNorviCrypt::DecryptAES(const std::string& data, const std::string& key)
{
    if (!InitCSP() || data.empty())
        return {};
    const UniqueCryptKey aesKey = KeyFor(key, "DecryptAES");
    if (!aesKey)
        return {};
    const std::string cipher = DecodeBASE64(data);
    // DecodeBASE64 has traced its own failure, and there is nothing to decipher.
    if (cipher.empty())
        return {};
    DWORD blockBits = 0;
    DWORD size = sizeof(blockBits);
    if (!CryptGetKeyParam(aesKey.Get(), KP_BLOCKLEN, reinterpret_cast<BYTE*>(&blockBits), &size, 0))
    {
        ReportCryptError(GetLastError(), "EncryptInternal");
        return {};
    }
    return TransformInPieces(aesKey.Get(), cipher, false, "DecryptInternal");
}
