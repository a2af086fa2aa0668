#pragma once
// The attributes of one named privilege ("SeShutdownPrivilege", ...) in the
// token the calling thread acts with: its impersonation token when it has
// one, else the process token.
//
//   const DWORD was = GetPrivilegeAttributes(L"SeBackupPrivilege");
//   if (SetPrivilegeAttributes(L"SeBackupPrivilege", SE_PRIVILEGE_ENABLED)) { ... }
//   (void)SetPrivilegeAttributes(L"SeBackupPrivilege", was);
#include <windows.h>

[[nodiscard]] bool LookupPrivilege(const char* name, LUID& luid);
[[nodiscard]] bool LookupPrivilege(const wchar_t* name, LUID& luid);

// 0 when the name is unknown, the token cannot be opened or does not list the privilege.
DWORD GetPrivilegeAttributes(const char* name);
DWORD GetPrivilegeAttributes(const wchar_t* name);

// The result of AdjustTokenPrivileges with the token's whole list, the named
// entry set to the attributes; a privilege the token does not list leaves the
// list as it was. False when the name is unknown or the token cannot be opened.
[[nodiscard]] bool SetPrivilegeAttributes(const char* name, DWORD attributes);
[[nodiscard]] bool SetPrivilegeAttributes(const wchar_t* name, DWORD attributes);

// The same on the process token alone, whatever the thread impersonates. It
// keeps its list and the last error module-wide: one thread at a time.
[[nodiscard]] bool SetProcessPrivilegeAttributes(const char* name, DWORD attributes);
[[nodiscard]] bool SetProcessPrivilegeAttributes(const wchar_t* name, DWORD attributes);
// The last error SetProcessPrivilegeAttributes saw.
DWORD GetProcessPrivilegeError();

// The order of sorted containers: high part, then low part.
struct LuidLess
{
    bool operator()(const LUID& a, const LUID& b) const
    {
        if (a.HighPart != b.HighPart)
            return a.HighPart < b.HighPart;
        return a.LowPart < b.LowPart;
    }
};
