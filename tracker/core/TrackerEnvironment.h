#pragma once
// What a tracker takes from the machine, in one place so tests can give their
// own: the configuration file, where its stores live, the clock, the screen,
// the sampling draw, the client identity, the system text, the sender and the
// notification area.
#include "tracker/core/HitSender.h"

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

namespace tracker
{
// The notification area's one call (Shell_NotifyIconW on the host).
using NotifyIconCall = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;

struct TrackerEnvironment
{
    // install.cfg: every setting is read from it and consent is read from it
    // again before each request.
    std::wstring configPath;
    // The tracker's registry key (HKEY_CURRENT_USER\SOFTWARE\<company>\<RegKey>\Statbeacon).
    HKEY registryRoot = HKEY_CURRENT_USER;
    std::wstring registryKey;
    // The host program's file, product name and version: they name the visit store and data folder.
    std::wstring hostProgramPath;
    std::wstring hostProductName;
    std::wstring hostProductVersion;
    // MD5 text of the computer id and the product name; asked only when a
    // request needs it, since the computer id may be made and stored then.
    std::function<std::wstring()> clientIdentity;
    // "Windows NT 6.1", with "; WOW64" on 64-bit Windows.
    std::wstring systemText;
    int screenWidth = 0;
    int screenHeight = 0;
    // The user's language code ("de_AT"): the KPI tracker's region.
    std::wstring userLanguageCode;
    // STATS events are sent only in runs whose digit (0 to 9) is 7.
    int samplingDigit = 0;
    // Seconds since 1970.
    std::function<long long()> now;
    std::function<DWORD()> ticks;
    std::function<std::unique_ptr<IHitSender>()> makeSender;
    // Where the classic tracker's trace balloon goes; none shows nothing.
    NotifyIconCall notifyIcon;
    // The worker's pacing.
    DWORD pauseBetweenHitsMs = 100;
    DWORD retryWaitMs = 500;
    DWORD idleSleepMs = 100;
    int idleSleepsPerPass = 20;
    int keepAlivePasses = 100;
    // How long a tracker without Internet connection waits before it tries again.
    DWORD offlineWaitMs = 60000;
    // How long the last Destroy lets the worker drain the queue.
    DWORD drainLimitMs = 5000;

    // The host program's: install.cfg beside it, its screen, a fresh sampling draw.
    static TrackerEnvironment ForHost();
    // The registry key for a configuration's [install] RegKey (the host product name without one).
    static std::wstring RegistryKeyFor(const std::wstring& configPath, const std::wstring& hostProductName);
};
} // namespace tracker
