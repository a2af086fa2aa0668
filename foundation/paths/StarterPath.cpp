/*
 * Chooses the starter's file name from the installation's settings and joins it to the program
 * folder. A refused name travels as an empty text, so the folder alone is never returned as a
 * path.
 */
#include "foundation/paths/StarterPath.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"

namespace
{
constexpr wchar_t kDefaultStarter[] = L"dezoririrur.exe";
constexpr wchar_t kInstallCfg[] = L"install.cfg";
} // namespace

std::wstring StarterFileName(const std::wstring& starterExe, const std::wstring& mainExe)
{
    const std::wstring& name = !starterExe.empty() ? starterExe : !mainExe.empty() ? mainExe : kDefaultStarter;
    // Checked after the choice: a refused STARTEREXE does not fall back to MAINEXE or the default.
    return IsPlainFileName(name) ? name : std::wstring();
}

std::wstring StarterPathIn(const std::wstring& programFolder)
{
    const KvString config((programFolder + kInstallCfg).c_str());
    const std::wstring name = StarterFileName(ReadIniString(L"INSTALL", L"STARTEREXE", L"", config).GetString(),
                                              ReadIniString(L"install", L"MAINEXE", L"", config).GetString());
    return name.empty() ? std::wstring() : programFolder + name;
}
