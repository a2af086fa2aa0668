// Boot signature, day numbers, duration and time-stamp texts, the Windows
// generation and the module of an address.
#include "modules/common/regtools/SystemInfo.h"

#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/TextRoutines.h"
#include "platform/LazyFunction.h"

#include <cstdio>
#include <cstring>

namespace regtools
{
namespace
{
// Turns the system clock, the tick count and the Windows version into plain numbers and short
// texts, and finds the file of the module behind an address. The boot signature and the day number
// both start from SystemTimeTicks and so count in UTC, while the time stamps use local time.
// GetOSDescription refreshes the platform flags, reads the version and hands it to
// ClassifyWindowsVersion, which depends on its arguments alone. Functions that old systems may
// lack are looked up at run time, and their callers fall back when the pointer is null.
constexpr uint64_t kTicksPerMillisecond = 10000; // FILETIME units of 100 ns
// 60 seconds of 10,000,000 units each.
constexpr uint64_t kTicksPerMinute = 600000000;
constexpr uint64_t kMinutesPerDay = 1440;
constexpr uint64_t kSecondsPerWeek = 604800;
constexpr uint64_t kSecondsPerDay = 86400;
constexpr size_t kTimeStampLength = 32;
constexpr BYTE kProductWorkstation = VER_NT_WORKSTATION;

using GetTickCount64Fn = ULONGLONG(WINAPI*)();
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

constinit LazyFunction<GetTickCount64Fn> s_getTickCount64{L"kernel32.dll", "GetTickCount64"};
constinit LazyFunction<RtlGetVersionFn> s_rtlGetVersion{L"ntdll.dll", "RtlGetVersion"};

uint64_t SystemTimeTicks()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // Joining the halves also avoids reading the FILETIME as a 64-bit integer, for which it may
    // not be aligned.
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

uint64_t UptimeMilliseconds()
{
    // Before Vista only the 32-bit count exists.
    const auto getTickCount64 = s_getTickCount64.Get();
    return getTickCount64 ? getTickCount64() : GetTickCount();
}

bool ReadWindowsVersion(OSVERSIONINFOEXW& version)
{
    version = {};
    // The size tells the call that this is the extended structure; wProductType, which the
    // classification needs, exists only there.
    version.dwOSVersionInfoSize = sizeof(version);
    // GetVersionExW reports 6.2 to programs without a compatibility manifest
    // on Windows 8.1, 10 and 11; the native call reports the real version.
    if (const auto rtlGetVersion = s_rtlGetVersion.Get(); rtlGetVersion && rtlGetVersion(&version) == 0)
    {
        return true;
    }
    // A failed native call may have left partial data, so the fallback starts from a cleared
    // structure with its size set again.
    version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)) != FALSE;
#pragma GCC diagnostic pop
}
} // namespace

int64_t GetBootTimeSignature()
{
    const uint64_t uptime = UptimeMilliseconds();
    const uint64_t now = SystemTimeTicks();
    // The subtraction is done in 100 ns units and rounded once at the end. With now at
    // 6,000,000,000 units and an uptime of 180,000 ms (1,800,000,000 units), 4,200,000,000 remain,
    // which gives minute 7.
    return static_cast<int64_t>((now - uptime * kTicksPerMillisecond) / kTicksPerMinute);
}

bool BootSignaturesMatch(int64_t first, int64_t second)
{
    // The low 32 bits are what a stored signature keeps; their difference is
    // taken with wrap-around.
    const auto difference = static_cast<int32_t>(static_cast<uint32_t>(first) - static_cast<uint32_t>(second));
    // A difference of one minute still counts as the same start, also across the 32-bit edge: 0
    // minus 0xFFFFFFFF gives 1 and matches.
    return difference >= -1 && difference <= 1;
}

uint32_t GetDayNumber()
{
    // The number changes at midnight UTC, not at local midnight.
    return static_cast<uint32_t>(SystemTimeTicks() / kTicksPerMinute / kMinutesPerDay);
}

char* FormatDuration(char* buffer, size_t size, uint64_t value, unsigned flags)
{
    if (!buffer)
    {
        return buffer;
    }
    // Clearing comes before the check for the minimum size, so a buffer that is too small is
    // returned as empty text; size must therefore be the real size even then.
    memset(buffer, 0, size);
    const bool withMilliseconds = (flags & DurationFlags::kMilliseconds) != 0;
    int milliseconds = 0;
    if (withMilliseconds)
    {
        // The milliseconds are split off first, so the rest works in seconds for both kinds of
        // input. 90,061,500 ms leaves 500 ms and 90,061 s, that is 1 day and 3,661 s, shown as
        // "01:01:01,500  days: 1".
        milliseconds = static_cast<int>(value % 1000);
        value /= 1000;
    }
    const auto weeks = static_cast<int>(value / kSecondsPerWeek);
    const uint64_t inWeek = value % kSecondsPerWeek;
    const auto days = static_cast<int>(inWeek / kSecondsPerDay);
    const uint64_t inDay = inWeek % kSecondsPerDay;
    const auto hours = static_cast<int>(inDay / 3600);
    const auto minutes = static_cast<int>(inDay % 3600 / 60);
    const auto seconds = static_cast<int>(inDay % 60);
    if (size < kMinDurationBuffer)
    {
        return buffer;
    }
    if (withMilliseconds)
    {
        // The largest unit that is not zero picks the layout. Missing hours and minutes are
        // replaced by three spaces each, which keeps the seconds in the same column.
        if (weeks)
            snprintf(buffer, size, "%02d:%02d:%02d,%03d  days: %d  weeks: %d", hours, minutes, seconds, milliseconds,
                     days, weeks);
        else if (days)
            snprintf(buffer, size, "%02d:%02d:%02d,%03d  days: %d", hours, minutes, seconds, milliseconds, days);
        else if (hours)
            snprintf(buffer, size, "%02d:%02d:%02d,%03d", hours, minutes, seconds, milliseconds);
        else if (minutes)
            snprintf(buffer, size, "   %02d:%02d,%03d", minutes, seconds, milliseconds);
        else
            snprintf(buffer, size, "      %02d,%03d", seconds, milliseconds);
    }
    else
    {
        if (weeks)
            snprintf(buffer, size, "%02d:%02d:%02d  days: %d  weeks: %d", hours, minutes, seconds, days, weeks);
        else if (days)
            snprintf(buffer, size, "%02d:%02d:%02d  days: %d", hours, minutes, seconds, days);
        else if (hours)
            snprintf(buffer, size, "%02d:%02d:%02d", hours, minutes, seconds);
        else if (minutes)
            snprintf(buffer, size, "   %02d:%02d", minutes, seconds);
        else
            snprintf(buffer, size, "      %02d", seconds);
    }
    return buffer;
}

const char* GetLocalTimeStamp()
{
    // The next call on the same thread overwrites the text, so a caller that keeps it must copy
    // it. The wide variant calls this function and overwrites it too.
    thread_local char stamp[kTimeStampLength];
    SYSTEMTIME now{};
    GetLocalTime(&now);
    snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d-%02d-%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return stamp;
}

const wchar_t* GetLocalTimeStampW()
{
    thread_local wchar_t stamp[kTimeStampLength];
    NarrowToWide(CP_ACP, GetLocalTimeStamp(), stamp, kTimeStampLength);
    return stamp;
}

void GetAddressLocation(const void* address, wchar_t* buffer, size_t size)
{
    if (!buffer || size == 0)
    {
        return;
    }
    wmemset(buffer, 0, size);
    MEMORY_BASIC_INFORMATION info{};
    // For an address inside a loaded image, the allocation base is the module's base, which is
    // also its HMODULE. For other memory, such as the heap, the name lookup below fails and the
    // buffer ends up empty.
    if (!address || VirtualQuery(address, &info, sizeof(info)) == 0 || !info.AllocationBase)
    {
        return;
    }
    const DWORD capacity = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (GetModuleFileNameW(static_cast<HMODULE>(info.AllocationBase), buffer, capacity) == 0)
    {
        wmemset(buffer, 0, size);
    }
    // Older systems do not terminate a path that was cut to fit, so the last character is forced
    // to zero.
    buffer[size - 1] = 0;
}

int ClassifyWindowsVersion(DWORD major, DWORD minor, BYTE productType, bool safeMode)
{
    // The order of the checks decides: safe mode outranks everything, and a server is sorted out
    // before its version is looked at, so a 10.0 server is kLegacy.
    if (safeMode)
    {
        return OsGeneration::kSafeMode;
    }
    if (productType != kProductWorkstation)
    {
        return OsGeneration::kLegacy;
    }
    if (major == 6)
    {
        if (minor == 0)
        {
            return OsGeneration::kVista;
        }
        // 6.1 and 6.2 count as kSeven, 6.3 as kNewest.
        return (minor == 1 || minor == 2) ? OsGeneration::kSeven : OsGeneration::kNewest;
    }
    // Windows 10 and 11 (10.0) are workstations of the newest kind, not of
    // the oldest.
    return major > 6 ? OsGeneration::kNewest : OsGeneration::kLegacy;
}

int GetOSDescription()
{
    RefreshPlatformFlags();

    OSVERSIONINFOEXW version{};
    if (!ReadWindowsVersion(version))
    {
        // Safe mode is asked from the system metrics, not from the version, so it is still
        // reported when no version could be read.
        return GetSystemMetrics(SM_CLEANBOOT) != 0 ? OsGeneration::kSafeMode : OsGeneration::kLegacy;
    }
    return ClassifyWindowsVersion(version.dwMajorVersion, version.dwMinorVersion, version.wProductType,
                                  GetSystemMetrics(SM_CLEANBOOT) != 0);
}

} // namespace regtools
