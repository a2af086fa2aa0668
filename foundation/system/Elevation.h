#pragma once
// Administrator rights and Windows version tests.
#include <windows.h>

// True when the process runs with administrator rights: the token's elevation
// from Vista on, membership in BUILTIN\Administrators before.
[[nodiscard]] bool IsRunningAsAdmin();

// True when the current token is a member of the BUILTIN group with that
// relative id (544 = Administrators). Any failure answers false.
[[nodiscard]] bool IsMemberOfBuiltinGroup(DWORD relativeId);

[[nodiscard]] bool IsWindows2000OrLater();
[[nodiscard]] bool IsWindowsVistaOrLater();
[[nodiscard]] bool IsWindows8OrLater();

// The version rules behind the three tests, for a platform id and NT version
// as the workstation query reports them.
enum class WindowsRelease
{
    Windows2000,
    Vista,
    Windows8,
};
[[nodiscard]] bool IsReleaseOrLater(WindowsRelease release, DWORD platformId, DWORD major, DWORD minor);
