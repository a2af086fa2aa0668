/*
 * Answers which Windows is running and whether the process has administrator rights. The version
 * tests all go through IsRunningReleaseOrLater, which asks the workstation service anew each time
 * and hands the numbers to the pure rule in IsReleaseOrLater. IsRunningAsAdmin builds on them,
 * since token elevation exists only from Vista on. Each failed query ends in false.
 */
#include "foundation/system/Elevation.h"

#include "platform/Handles.h"

#include <lm.h>

namespace
{
constexpr DWORD kPlatformIdNt = 500;

struct WorkstationVersion
{
    DWORD platformId = 0;
    DWORD major = 0;
    DWORD minor = 0;
};

// The workstation service's view of the version: unlike GetVersionEx it is
// not shimmed by the program's compatibility manifest.
bool ReadWorkstationVersion(WorkstationVersion& version)
{
    LPBYTE buffer = nullptr;
    if (NetWkstaGetInfo(nullptr, 100, &buffer) != NERR_Success || !buffer)
    {
        if (buffer)
            NetApiBufferFree(buffer);
        return false;
    }
    // The service allocated this buffer: the fields are copied out first, because info points into
    // it and is invalid once it is freed.
    const auto* info = reinterpret_cast<const WKSTA_INFO_100*>(buffer);
    version.platformId = info->wki100_platform_id;
    version.major = info->wki100_ver_major;
    version.minor = info->wki100_ver_minor;
    NetApiBufferFree(buffer);
    return true;
}

bool IsRunningReleaseOrLater(WindowsRelease release)
{
    WorkstationVersion version;
    // The && matters: the version fields are read only after the query has filled them.
    return ReadWorkstationVersion(version) &&
           IsReleaseOrLater(release, version.platformId, version.major, version.minor);
}
} // namespace

// Compares NT version numbers without asking the system. For 6.1 the Vista and Windows7 rules hold
// and the Windows8 rule, which needs 6.2, does not; 10.0 passes all of them through its major
// number.
bool IsReleaseOrLater(WindowsRelease release, DWORD platformId, DWORD major, DWORD minor)
{
    if (platformId != kPlatformIdNt)
        return false;
    switch (release)
    {
    case WindowsRelease::Windows2000:
        return major > 4;
    case WindowsRelease::Vista:
        return major > 5;
    case WindowsRelease::Windows8:
        return major > 6 || (major == 6 && minor > 1);
    case WindowsRelease::Windows7:
        return major > 6 || (major == 6 && minor != 0);
    case WindowsRelease::Windows10:
        return major >= 10;
    }
    return false;
}

bool IsWindows2000OrLater()
{
    return IsRunningReleaseOrLater(WindowsRelease::Windows2000);
}

bool IsWindowsVistaOrLater()
{
    return IsRunningReleaseOrLater(WindowsRelease::Vista);
}

bool IsWindows8OrLater()
{
    return IsRunningReleaseOrLater(WindowsRelease::Windows8);
}

bool IsWindows7OrLater()
{
    return IsRunningReleaseOrLater(WindowsRelease::Windows7);
}

bool IsWindows10OrLater()
{
    return IsRunningReleaseOrLater(WindowsRelease::Windows10);
}

// Writes the three outputs only on success; after false they keep the caller's values.
bool GetWindowsVersion(DWORD& major, DWORD& minor, DWORD& platformId)
{
    WorkstationVersion version;
    if (!ReadWorkstationVersion(version))
        return false;
    major = version.major;
    minor = version.minor;
    platformId = version.platformId;
    return true;
}

bool IsMemberOfBuiltinGroup(DWORD relativeId)
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID group = nullptr;
    // Two sub-authorities, the BUILTIN domain (32) and the relative id: 544 gives S-1-5-32-544.
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, relativeId, 0, 0, 0, 0, 0, 0, &group))
        return false;
    BOOL member = FALSE;
    // A null token means the calling thread's effective identity, so impersonation counts. A group
    // that is present but not enabled, as Administrators is in a token filtered by UAC, does not
    // make a member.
    const BOOL checked = CheckTokenMembership(nullptr, group, &member);
    FreeSid(group);
    return checked && member;
}

bool IsRunningAsAdmin()
{
    // A failed version query also lands here, so the group test then decides.
    if (!IsWindowsVistaOrLater())
        return IsMemberOfBuiltinGroup(DOMAIN_ALIAS_RID_ADMINS);
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return false;
    const UniqueHandle token(rawToken);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}
