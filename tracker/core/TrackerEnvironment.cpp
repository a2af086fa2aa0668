#include "tracker/core/TrackerEnvironment.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/SystemInfo.h"

#include <cstdlib>
#include <ctime>

std::wstring TrackerEnvironment::RegistryKeyFor(const std::wstring& configPath, const std::wstring& hostProductName)
{
    std::wstring regKey = ReadIniString(L"install", L"RegKey", KvString(), configPath.c_str()).GetString();
    if (regKey.empty())
        regKey = hostProductName.empty() ? L"Altivo" : hostProductName;
    CString company(L"SOFTWARE\\%company%\\");
    ExpandPlaceholders(company);
    return std::wstring(company.GetString()) + regKey + L"\\Statbeacon";
}

TrackerEnvironment TrackerEnvironment::ForHost()
{
    TrackerEnvironment environment;
    environment.configPath = std::wstring(GetHostProgramFolder().GetString()) + L"install.cfg";
    environment.hostProgramPath = GetHostProgramPath().GetString();
    environment.hostProductName = GetHostProductName().GetString();
    environment.userLanguageCode = GetUserLanguageCode().GetString();
    environment.hostProductVersion = GetHostProductVersion().GetString();
    environment.registryKey = RegistryKeyFor(environment.configPath, environment.hostProductName);
    environment.clientIdentity = [] { return std::wstring(GetClientIdent(CString()).GetString()); };
    environment.systemText = std::wstring(L"Windows NT ") + GetWindowsVersionText().GetString();
    if (IsWindows64Bit())
        environment.systemText += L"; WOW64";
    environment.screenWidth = GetSystemMetrics(SM_CXSCREEN);
    environment.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    srand(static_cast<unsigned>(time(nullptr)));
    environment.samplingDigit = static_cast<int>(rand() / 32767.0 * 10);
    environment.now = [] { return static_cast<long long>(time(nullptr)); };
    environment.ticks = [] { return GetTickCount(); };
    environment.makeSender = [] { return MakeHttpsHitSender(); };
    return environment;
}
