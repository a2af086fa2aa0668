/*
 * Hashes a file in blocks with the provider held by the cipher object and returns the digest as
 * hexadecimal text. CheckFileHashSHA256 builds on GenerateFileHashSHA256, whose empty result
 * stands for every failure.
 */
#include "foundation/web/NorviCrypt.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/system/SystemInfo.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <vector>

namespace
{
constexpr DWORD kSha256Length = 32;

std::string LowerHex(const BYTE* bytes, DWORD count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (DWORD i = 0; i < count; ++i)
    {
        // The high half comes first: 0xAF gives 10 and 15, written "af".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}
} // namespace

std::string CNorviCrypt::GenerateFileHashSHA256(const CString& path)
{
    if (!InitCSP() || path.IsEmpty() || !FileExists(path))
        return {};
    constexpr const char* kOperation = "GenerateFileHashSHA256";

    HCRYPTHASH hashHandle = 0;
    if (!CryptCreateHash(m_provider.Get(), CALG_SHA_256, 0, 0, &hashHandle))
    {
        ReportCryptError(GetLastError(), kOperation);
        return {};
    }
    // From here the hash handle is released on every return, while the provider stays with the
    // object for the next call.
    const UniqueCryptHash hash(hashHandle);
    // Sharing only reading makes the open fail while another handle has write access, and keeps
    // writers out until the last block is hashed.
    const UniqueFileHandle file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
    {
        ReportCryptError(GetLastError(), kOperation);
        return {};
    }
    std::vector<BYTE> block(kHashReadLength);
    for (;;)
    {
        DWORD read = 0;
        if (!ReadFile(file.Get(), block.data(), static_cast<DWORD>(block.size()), &read, nullptr))
        {
            ReportCryptError(GetLastError(), kOperation);
            return {};
        }
        // A successful read of zero bytes is the end of the file; an empty file therefore gets the
        // hash of no data.
        if (read == 0)
            break;
        if (!CryptHashData(hash.Get(), block.data(), read, 0))
        {
            ReportCryptError(GetLastError(), kOperation);
            return {};
        }
    }
    BYTE value[kSha256Length];
    DWORD length = sizeof(value);
    // Reading the value finishes the hash object, so no data can be added after this.
    if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, value, &length, 0) || length != kSha256Length)
    {
        ReportCryptError(GetLastError(), kOperation);
        return {};
    }
    return LowerHex(value, length);
}

bool CNorviCrypt::CheckFileHashSHA256(const CString& path, const std::string& expected)
{
    // This must come before the comparison: a failed hash is also empty text, and the two would be
    // equal.
    if (expected.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HASH ERROR: Hash empty");
        return false;
    }
    const std::string actual = GenerateFileHashSHA256(path);
    if (actual == expected)
        return true;
    // A hash that could not be made also ends here, with nothing after the "!=".
    CrashHandlerTraceW(TraceLevel::kError, L"HASH ERROR: Version %ls", GetWindowsVersionText().GetString());
    CrashHandlerTraceA(TraceLevel::kError, "HASH ERROR: %s != %s", expected.c_str(), actual.c_str());
    return false;
}
