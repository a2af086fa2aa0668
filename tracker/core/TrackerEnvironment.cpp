/*
 * Collects the host's paths, names, screen size and system text once, and wraps what must be fresh
 * or may be costly (clock, client identity, sender) in functions called later. The pacing values
 * keep the defaults of the struct. The order matters in one place: the registry key is worked out
 * from the configuration path and product name set before it.
 */
#include "tracker/core/TrackerEnvironment.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/UsageConsent.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/SystemInfo.h"

#include <cstdlib>
#include <ctime>

namespace tracker
{
std::wstring TrackerEnvironment::RegistryKeyFor(const std::wstring& configPath, const std::wstring& hostProductName)
{
    return UsageConsent::TrackerKey(configPath, hostProductName);
}

TrackerEnvironment TrackerEnvironment::ForHost()
{
    TrackerEnvironment environment;
    // The name is appended without a separator, so the folder text has to end with a backslash.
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
    // The seed changes once a second, so two environments made within the same second on one
    // thread draw the same digit.
    srand(static_cast<unsigned>(time(nullptr)));
    environment.samplingDigit = static_cast<int>(rand() / 32767.0 * 10);
    environment.now = [] { return static_cast<long long>(time(nullptr)); };
    // This 32-bit count wraps to 0 after about 49.7 days; compare two readings by unsigned
    // subtraction, not by which is larger.
    environment.ticks = [] { return GetTickCount(); };
    environment.makeSender = [] { return MakeHttpsHitSender(); };
    environment.notifyIcon = [](DWORD message, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(message, data); };
    return environment;
}
} // namespace tracker
