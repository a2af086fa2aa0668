/*
 * Adds rights for the Users group to the access list of one registry key. The present list is
 * read, merged with one new entry and written back, so what other accounts may do is kept. The
 * caller's account must itself be allowed to change the key's permissions.
 */
#include "main/services/SettingsKeyAccess.h"

#include <aclapi.h>

bool GrantUsersSettingsAccess(const KvString& keyPath)
{
    // The group is named by its SID, because its display name differs between Windows languages.
    BYTE sidBuffer[SECURITY_MAX_SID_SIZE] = {};
    DWORD sidSize = sizeof sidBuffer;
    if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sidBuffer, &sidSize))
        return false;
    HKEY key = nullptr;
    // Asks just for reading and writing the access list, not for the key's values.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.GetString(), 0, READ_CONTROL | WRITE_DAC | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;

    bool granted = false;
    // Points into descriptor: it is not freed by itself, and descriptor has to stay until the new
    // list has been made.
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current, nullptr,
                        &descriptor) == ERROR_SUCCESS)
    {
        EXPLICIT_ACCESSW access{};
        access.grfAccessPermissions = kUsersSettingsAccess;
        // Adds to rights the group already has instead of replacing them.
        access.grfAccessMode = GRANT_ACCESS;
        access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sidBuffer);
        PACL updated = nullptr;
        if (SetEntriesInAclW(1, &access, current, &updated) == ERROR_SUCCESS)
        {
            granted = SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated,
                                      nullptr) == ERROR_SUCCESS;
            LocalFree(updated);
        }
        LocalFree(descriptor);
    }
    RegCloseKey(key);
    return granted;
}
