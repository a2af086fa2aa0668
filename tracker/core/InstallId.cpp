/*
 * Returns the stored installation id when it is well formed, and otherwise draws a new one from
 * the system's random generator and tries to store it. A failed draw gives an empty text and
 * writes nothing, while a failed write still returns the new id.
 */
#include "tracker/core/InstallId.h"

#include "foundation/registry/RegRead.h"
#include "foundation/registry/RegistryValues.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <wincrypt.h>

#include <cwctype>

namespace tracker
{
namespace
{
constexpr size_t kIdBytes = 16;
constexpr wchar_t kValueName[] = L"ID";

// Accepts upper-case digits too, although RandomId writes lower case only.
bool IsId(const std::wstring& text)
{
    if (text.size() != 2 * kIdBytes)
        return false;
    for (const wchar_t character : text)
        if (!std::iswxdigit(character))
            return false;
    return true;
}

std::wstring RandomId()
{
    BYTE bytes[kIdBytes] = {};
    UniqueCryptProvider provider;
    bool made = false;
    if (CryptAcquireContextW(provider.Receive(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        made = CryptGenRandom(provider.Get(), sizeof bytes, bytes) != FALSE;
    if (!made)
        return std::wstring();
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring id;
    for (const BYTE byte : bytes)
    {
        // High half first: the byte 0xA7 becomes "a7", so 16 bytes give the 32 characters IsId
        // asks for.
        id += kHex[byte >> 4];
        id += kHex[byte & 15];
    }
    return id;
}
} // namespace

std::wstring GetInstallId(HKEY root, const std::wstring& key)
{
    if (const UniqueKey opened = OpenRegKey(root, key, KEY_READ | KEY_WOW64_32KEY))
    {
        const std::wstring stored = RegReadStringValue(opened.Get(), kValueName).GetString();
        // A missing or malformed value falls through and is replaced below.
        if (IsId(stored))
            return stored;
    }
    const std::wstring id = RandomId();
    if (id.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: no random installation id (%lu)", GetLastError());
        return id;
    }
    if (RegWriteStringValue(root, key.c_str(), kValueName, id.c_str(), false) < 0)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: the installation id could not be stored");
    return id;
}
} // namespace tracker
