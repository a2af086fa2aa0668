#include "foundation/paths/StarterPath.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"

namespace
{
constexpr wchar_t kDefaultStarter[] = L"dezoririrur.exe";
} // namespace

std::wstring StarterPathIn(const std::wstring& programFolder)
{
    const std::wstring name =
        ReadInstallCfgString(KvString(L"INSTALL"), KvString(L"STARTEREXE"), KvString(kDefaultStarter)).GetString();
    return IsPlainFileName(name) ? programFolder + name : std::wstring();
}
