// The rights of the process: elevation, membership of the Administrators
// group, and privileges enabled for one operation on the thread's own token.
#include "modules/common/regtools/SystemInfo.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <memory>

namespace regtools
{
namespace
{
// Answers whether the process has administrator rights and switches on single privileges for a
// limited time. The first answer joins an access check against a descriptor built here with the
// elevation type of the process token. ThreadPrivileges opens a token at the first Enable, notes
// the earlier state of a privilege it changes, and undoes this in Restore, which the destructor
// also calls. Impersonation belongs to the calling thread, so Enable and Restore must run on the
// same one.
constexpr DWORD kAccessRead = 1;
constexpr DWORD kAccessWrite = 2;
constexpr DWORD kAccessAll = kAccessRead | kAccessWrite;

struct SidHolder
{
    PSID sid = nullptr;
    ~SidHolder()
    {
        if (sid)
        {
            FreeSid(sid);
        }
    }
};

// Opens the thread's token, or the process token when the thread has none.
bool OpenCurrentToken(DWORD access, UniqueHandle& token)
{
    // TRUE makes the system check the right to open the token against the process, not against the
    // identity the thread is impersonating.
    if (OpenThreadToken(GetCurrentThread(), access, TRUE, token.Receive()))
    {
        return true;
    }
    // Only a missing thread token leads to the process token. Any other error fails, so an
    // impersonating thread is not judged by the process's rights.
    return GetLastError() == ERROR_NO_TOKEN && OpenProcessToken(GetCurrentProcess(), access, token.Receive());
}

// Builds a descriptor that grants access to the Administrators group alone and asks whether token
// would get in. Unlike a search through the token's group list, this does not count a group that
// is present for denial only.
bool CheckAdministratorAccess(HANDLE token)
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    SidHolder administrators;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators.sid))
    {
        return false;
    }
    // ACCESS_ALLOWED_ACE already contains the first DWORD of the SID, hence the subtraction. For
    // this SID with two subauthorities that is 8 + 12 + 16 - 4 = 32 bytes.
    const DWORD aclBytes = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(administrators.sid) - sizeof(DWORD);
    auto acl = std::make_unique<BYTE[]>(aclBytes);
    auto* dacl = reinterpret_cast<PACL>(acl.get());
    SECURITY_DESCRIPTOR descriptor{};
    // The descriptor only points to the list and the SID, so both must live until AccessCheck
    // returns. Owner and group are set because AccessCheck rejects a descriptor without them.
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !InitializeAcl(dacl, aclBytes, ACL_REVISION2) ||
        !AddAccessAllowedAce(dacl, ACL_REVISION2, kAccessAll, administrators.sid) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE) ||
        !SetSecurityDescriptorOwner(&descriptor, administrators.sid, FALSE) ||
        !SetSecurityDescriptorGroup(&descriptor, administrators.sid, FALSE) || !IsValidSecurityDescriptor(&descriptor))
    {
        return false;
    }
    GENERIC_MAPPING mapping{kAccessRead, kAccessWrite, 0, kAccessAll};
    PRIVILEGE_SET privileges{};
    DWORD privilegesBytes = sizeof(privileges);
    DWORD granted = 0;
    BOOL status = FALSE;
    // The return value says only that the check could be carried out; status holds the verdict, so
    // both must be true.
    return AccessCheck(&descriptor, token, kAccessRead, &mapping, &privileges, &privilegesBytes, &granted, &status) &&
           status;
}
} // namespace

int GetElevationType()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive()))
    {
        // 0 is none of the TOKEN_ELEVATION_TYPE values, which start at 1, so callers can tell
        // failure apart.
        return 0;
    }
    TOKEN_ELEVATION_TYPE type{};
    DWORD bytes = 0;
    if (!GetTokenInformation(token.Get(), TokenElevationType, &type, sizeof(type), &bytes))
    {
        return 0;
    }
    return static_cast<int>(type);
}

bool IsAdministrator()
{
    // AccessCheck needs an impersonation token.
    if (!ImpersonateSelf(SecurityImpersonation))
    {
        return false;
    }
    bool result = false;
    {
        // The inner scope closes the token handle before the impersonation ends.
        UniqueHandle token;
        result = OpenCurrentToken(TOKEN_QUERY, token) && CheckAdministratorAccess(token.Get());
    }
    // The impersonation ends on every path, not only after a successful check.
    if (!RevertToSelf())
    {
        return false;
    }
    return result;
}

bool HasAdministratorRights()
{
    // A failed elevation query gives 0, which is not the limited type, so the group check alone
    // then decides.
    return IsAdministrator() && GetElevationType() != TokenElevationTypeLimited;
}

ThreadPrivileges::~ThreadPrivileges()
{
    Restore();
}

DWORD ThreadPrivileges::OpenToken()
{
    constexpr DWORD kAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
    // Later Enable calls share the token opened first, so all recorded states belong to the same
    // token.
    if (m_token)
    {
        return ERROR_SUCCESS;
    }
    if (OpenThreadToken(GetCurrentThread(), kAccess, TRUE, m_token.Receive()))
    {
        return ERROR_SUCCESS;
    }
    DWORD error = GetLastError();
    if (error != ERROR_NO_TOKEN)
    {
        return error;
    }
    // A token for this thread alone, so the rest of the process keeps its rights.
    if (!ImpersonateSelf(SecurityImpersonation))
    {
        return GetLastError();
    }
    // Set only for an impersonation begun here; Restore must not end one that the thread already
    // had.
    m_impersonating = true;
    if (!OpenThreadToken(GetCurrentThread(), kAccess, TRUE, m_token.Receive()))
    {
        error = GetLastError();
        RevertToSelf();
        m_impersonating = false;
        return error;
    }
    return ERROR_SUCCESS;
}

DWORD ThreadPrivileges::Enable(const wchar_t* privilegeName)
{
    if (!privilegeName || !*privilegeName)
    {
        return ERROR_INVALID_PARAMETER;
    }
    // Tested before anything is changed, so no privilege is switched on whose old state could not
    // be recorded.
    if (m_count == kMaxPrivileges)
    {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    LUID luid{};
    if (!LookupPrivilegeValueW(nullptr, privilegeName, &luid))
    {
        return GetLastError();
    }
    if (const DWORD error = OpenToken())
    {
        return error;
    }
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Luid = luid;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous{};
    DWORD previousBytes = sizeof(previous);
    if (!AdjustTokenPrivileges(m_token.Get(), FALSE, &wanted, sizeof(previous), &previous, &previousBytes))
    {
        return GetLastError();
    }
    // AdjustTokenPrivileges also succeeds when the token lacks the privilege; only the last error
    // tells. It is held in a local because the trace call may overwrite it.
    if (const DWORD error = GetLastError(); error == ERROR_NOT_ALL_ASSIGNED)
    {
        CrashHandlerTraceW(TraceLevel::kDetail, L"RegTools: the token does not hold %ls", privilegeName);
        return error;
    }
    // An empty previous state means it was enabled already: nothing to undo.
    if (previous.PrivilegeCount == 1)
    {
        m_previous[m_count++] = previous.Privileges[0];
    }
    return ERROR_SUCCESS;
}

// A token the thread already had gets its old privilege states back, latest change first.
// Afterwards count, token and flag are all cleared, so a second call does nothing and Enable may
// start anew.
void ThreadPrivileges::Restore()
{
    if (!m_impersonating)
    {
        for (size_t i = m_count; i-- > 0;)
        {
            TOKEN_PRIVILEGES previous{};
            previous.PrivilegeCount = 1;
            previous.Privileges[0] = m_previous[i];
            AdjustTokenPrivileges(m_token.Get(), FALSE, &previous, 0, nullptr, nullptr);
        }
    }
    m_count = 0;
    m_token.Reset();
    if (m_impersonating)
    {
        // The impersonation token goes with its privileges.
        RevertToSelf();
        m_impersonating = false;
    }
}

} // namespace regtools
