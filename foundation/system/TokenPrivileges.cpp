/*
 * Reads and changes the attributes of one privilege in an access token. The public functions turn
 * a name into a LUID through LookupPrivilege, and the two templates serve the narrow and wide
 * overloads alike. A change reads the token's whole list, edits the matching entry in place and
 * hands the list back to AdjustTokenPrivileges. The process variant works on a fixed static buffer
 * and records an error code, so those calls share state and must not overlap; the others keep
 * their buffers local.
 */
#include "foundation/system/TokenPrivileges.h"

#include "platform/Handles.h"

#include <vector>

namespace
{
constexpr DWORD kProcessListBytes = 4096;
constexpr DWORD kBufferAlignment = 8;

// Aligned because the raw bytes are read and written through a TOKEN_PRIVILEGES pointer.
alignas(TOKEN_PRIVILEGES) BYTE s_processList[kProcessListBytes];
DWORD s_processError = ERROR_SUCCESS;

// The thread's impersonation token, else the process token.
bool OpenCallerToken(DWORD access, UniqueHandle& token)
{
    HANDLE raw = nullptr;
    if (OpenThreadToken(GetCurrentThread(), access, FALSE, &raw))
    {
        token.Reset(raw);
        return true;
    }
    // Only ERROR_NO_TOKEN, meaning the thread is not impersonating, leads on to the process token.
    // Any other failure is reported, since falling back then would act on a token the thread is
    // not using.
    if (GetLastError() != ERROR_NO_TOKEN || !OpenProcessToken(GetCurrentProcess(), access, &raw))
        return false;
    token.Reset(raw);
    return true;
}

// The token's privilege list in a buffer of a multiple of 8 bytes.
bool ReadPrivileges(HANDLE token, std::vector<unsigned long long>& buffer)
{
    DWORD size = 0;
    // This first call is expected to fail; it is made for the required size it leaves in size.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    if (size == 0)
        return false;
    // Rounds up so that the division below loses no bytes: two entries need 4 + 2 * 12 = 28 bytes,
    // which become 32, or four elements. The 64-bit element type also gives the list its
    // alignment.
    size = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    buffer.assign(size / sizeof(unsigned long long), 0);
    return GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size) != FALSE;
}

// The entry of the LUID, searched from the last one; null when none.
LUID_AND_ATTRIBUTES* FindEntry(TOKEN_PRIVILEGES* list, const LUID& luid)
{
    // The index is unsigned, so it counts from PrivilegeCount down to 1 and is used less one; an
    // empty list never enters the loop.
    for (DWORD i = list->PrivilegeCount; i > 0; --i)
    {
        LUID_AND_ATTRIBUTES& entry = list->Privileges[i - 1];
        if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart)
            return &entry;
    }
    return nullptr;
}

DWORD GetAttributes(const LUID& luid)
{
    UniqueHandle token;
    std::vector<unsigned long long> buffer;
    if (!OpenCallerToken(TOKEN_QUERY, token) || !ReadPrivileges(token.Get(), buffer))
        return 0;
    const LUID_AND_ATTRIBUTES* entry = FindEntry(reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data()), luid);
    return entry ? entry->Attributes : 0;
}

// The other entries go back with the attributes just read, so only the named one changes.
// AdjustTokenPrivileges also returns nonzero when it could not assign every privilege, so true
// does not prove that the attribute took effect.
bool SetAttributes(const LUID& luid, DWORD attributes)
{
    UniqueHandle token;
    std::vector<unsigned long long> buffer;
    if (!OpenCallerToken(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token) || !ReadPrivileges(token.Get(), buffer))
        return false;
    auto* list = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
    if (LUID_AND_ATTRIBUTES* entry = FindEntry(list, luid))
        entry->Attributes = attributes;
    return AdjustTokenPrivileges(token.Get(), FALSE, list, 0, nullptr, nullptr) != FALSE;
}

// Unlike SetAttributes it ignores impersonation, allocates nothing and leaves the error code for
// GetProcessPrivilegeError.
bool SetProcessAttributes(const LUID& luid, DWORD attributes)
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
    {
        s_processError = GetLastError();
        return false;
    }
    const UniqueHandle token(raw);
    bool adjusted = false;
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenPrivileges, nullptr, 0, &size);
    // A list larger than the static buffer is not read at all: adjusted stays false and the token
    // is left alone. The buffer has room for 341 entries of 12 bytes after the 4-byte count.
    if (size > 0 && size <= kProcessListBytes &&
        GetTokenInformation(token.Get(), TokenPrivileges, s_processList, kProcessListBytes, &size))
    {
        auto* list = reinterpret_cast<TOKEN_PRIVILEGES*>(s_processList);
        if (LUID_AND_ATTRIBUTES* entry = FindEntry(list, luid))
            entry->Attributes = attributes;
        adjusted = AdjustTokenPrivileges(token.Get(), FALSE, list, 0, nullptr, nullptr) != FALSE;
    }
    // Taken right after the last token call and before the handle closes, as later system calls
    // may overwrite it. After a successful adjustment it still tells full success from
    // ERROR_NOT_ALL_ASSIGNED.
    s_processError = GetLastError();
    return adjusted;
}
} // namespace

bool LookupPrivilege(const char* name, LUID& luid)
{
    return name && LookupPrivilegeValueA(nullptr, name, &luid);
}

bool LookupPrivilege(const wchar_t* name, LUID& luid)
{
    return name && LookupPrivilegeValueW(nullptr, name, &luid);
}

namespace
{
// A result of 0 is ambiguous: it also comes back for a privilege that is listed but disabled.
template <typename Char> DWORD GetNamed(const Char* name)
{
    LUID luid{};
    return LookupPrivilege(name, luid) ? GetAttributes(luid) : 0;
}

// The function pointer decides which token is changed. An unknown name ends here without calling
// it, so the recorded process error keeps its earlier value.
template <typename Char> bool SetNamed(const Char* name, DWORD attributes, bool (*set)(const LUID&, DWORD))
{
    LUID luid{};
    return LookupPrivilege(name, luid) && set(luid, attributes);
}
} // namespace

DWORD GetPrivilegeAttributes(const char* name)
{
    return GetNamed(name);
}

DWORD GetPrivilegeAttributes(const wchar_t* name)
{
    return GetNamed(name);
}

bool SetPrivilegeAttributes(const char* name, DWORD attributes)
{
    return SetNamed(name, attributes, &SetAttributes);
}

bool SetPrivilegeAttributes(const wchar_t* name, DWORD attributes)
{
    return SetNamed(name, attributes, &SetAttributes);
}

bool SetProcessPrivilegeAttributes(const char* name, DWORD attributes)
{
    return SetNamed(name, attributes, &SetProcessAttributes);
}

bool SetProcessPrivilegeAttributes(const wchar_t* name, DWORD attributes)
{
    return SetNamed(name, attributes, &SetProcessAttributes);
}

DWORD GetProcessPrivilegeError()
{
    return s_processError;
}
