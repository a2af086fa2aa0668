#pragma once
// Administrator rights and Windows version tests.
#include <windows.h>

// True when the process runs with administrator rights: the token's elevation
// from Vista on, membership in BUILTIN\Administrators before.
[[nodiscard]] bool IsRunningAsAdmin();

// True when the current token is a member of the BUILTIN group with that
// relative id (544 = Administrators). Any failure answers false.
[[nodiscard]] bool IsMemberOfBuiltinGroup(DWORD relativeId);
// The current thread's token is a member of BUILTIN\Administrators.
[[nodiscard]] inline bool IsAdministratorsMember()
{
    return IsMemberOfBuiltinGroup(DOMAIN_ALIAS_RID_ADMINS);
}

[[nodiscard]] bool IsWindows2000OrLater();
[[nodiscard]] bool IsWindowsVistaOrLater();
[[nodiscard]] bool IsWindows8OrLater();
[[nodiscard]] bool IsWindows7OrLater();
[[nodiscard]] bool IsWindows10OrLater();
// The workstation query's major and minor version and platform id; false when it fails.
[[nodiscard]] bool GetWindowsVersion(DWORD& major, DWORD& minor, DWORD& platformId);

// The version rules behind the tests, for a platform id and NT version
// as the workstation query reports them.
enum class WindowsRelease
{
    Windows2000,
    Vista,
    Windows8,
    Windows7,
    Windows10,
};
[[nodiscard]] bool IsReleaseOrLater(WindowsRelease release, DWORD platformId, DWORD major, DWORD minor);
