/*
 * Matches the security descriptor of a file or folder against the identity of the calling thread
 * through AccessCheck, and offers the parent folder for asking about a file that does not exist
 * yet.
 */
#include "modules/webscrub/ini/IniAccess.h"

#include "platform/Handles.h"

#include <windows.h>

#include <vector>

namespace webscrub
{
bool HasReadWriteAccess(const std::wstring& path)
{
    std::wstring object = path;
    // FindFirstFileW finds nothing for a path with a trailing separator, so "C:\logs\" is looked
    // up as "C:\logs".
    if (object.size() > 3)
        while (!object.empty() && (object.back() == L'\\' || object.back() == L'/'))
            object.pop_back();
    WIN32_FIND_DATAW found{};
    if (!UniqueFindHandle(FindFirstFileW(object.c_str(), &found)))
        return false;

    constexpr SECURITY_INFORMATION kParts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    // With no buffer this call only reports the size in needed; 0 means that the descriptor cannot
    // be read at all.
    GetFileSecurityW(object.c_str(), kParts, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<BYTE> descriptor(needed);
    if (!GetFileSecurityW(object.c_str(), kParts, descriptor.data(), needed, &needed))
        return false;

    // AccessCheck wants an impersonation token; the thread's own is made for it and dropped at once.
    if (!ImpersonateSelf(SecurityImpersonation))
        return false;
    HANDLE rawToken = nullptr;
    const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &rawToken);
    RevertToSelf();
    if (!opened)
        return false;
    const UniqueHandle token(rawToken);

    GENERIC_MAPPING mapping{};
    mapping.GenericRead = FILE_GENERIC_READ;
    mapping.GenericWrite = FILE_GENERIC_WRITE;
    mapping.GenericExecute = 0;
    mapping.GenericAll = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    // AccessCheck takes no generic rights, so they are mapped to file rights first. Execute maps
    // to 0 and adds nothing to the demand.
    DWORD desired = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE;
    MapGenericMask(&desired, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof(privileges);
    DWORD granted = 0;
    BOOL status = FALSE;
    if (!AccessCheck(descriptor.data(), token.Get(), desired, &mapping, &privileges, &privilegesLength, &granted,
                     &status))
        return false;
    // AccessCheck succeeds whenever the check could be carried out; the verdict itself is in
    // status.
    return status && (granted & desired) == desired;
}

std::wstring ParentOfPath(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
} // namespace webscrub
