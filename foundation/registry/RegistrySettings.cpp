/*
 * Builds the settings path from the expanded company prefix and the RegKey, then selects it in the
 * CRegistry base during construction, so the inherited reads and writes work at once.
 */
#include "foundation/registry/RegistrySettings.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/Placeholders.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr int kView32Bit = 0;
}

CRegistrySettings::CRegistrySettings() : CRegistrySettings(ReadInstallCfgString(L"install", L"RegKey", KvString())) {}

CRegistrySettings::CRegistrySettings(const KvString& regKey) : CRegistry(false)
{
    if (regKey.IsEmpty())
        return;
    CString companyKey(L"SOFTWARE\\%company%\\");
    ExpandPlaceholders(companyKey);
    const KvString path = KvString(companyKey.GetString()) + regKey;
    (void)SetRootKey(HKEY_LOCAL_MACHINE);
    // Must precede SetKey, which would otherwise open or create the key in the process's own view.
    SetView(kView32Bit);
    if (!SetKey(path, true))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### Registry: settings key %ls cannot be opened (%ld)",
                           path.GetString(), GetLastError());
}
