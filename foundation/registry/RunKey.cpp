/*
 * Looks up one autostart entry through a non-flushing CRegistry and strips the character at each
 * end.
 */
#include "foundation/registry/RunKey.h"

#include "foundation/registry/Registry.h"

namespace
{
constexpr const wchar_t* kMachineRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
}

KvString GetRunKeyValue(const KvString& valueName)
{
    CRegistry registry(true);
    if (!registry.SetRootKey(HKEY_LOCAL_MACHINE) || !registry.SetKey(KvString(kMachineRunKey), false))
        return KvString();
    const KvString value = registry.ReadString(valueName, KvString());
    if (value.IsEmpty())
        return value;
    // A quoted "C:\a.exe" has 10 characters, so Mid(1, 8) yields C:\a.exe.
    return value.Mid(1, value.GetLength() - 2);
}
