#include "modules/common/regtools/RegToolsState.h"

#include "platform/LazyFunction.h"

#include <atomic>

namespace regtools
{
namespace
{
using GetNativeSystemInfoFn = void(WINAPI*)(SYSTEM_INFO*);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);

constinit LazyFunction<GetNativeSystemInfoFn> s_getNativeSystemInfo{L"kernel32.dll", "GetNativeSystemInfo"};
constinit LazyFunction<IsWow64ProcessFn> s_isWow64Process{L"kernel32.dll", "IsWow64Process"};

constexpr int FlagsUnknown = -1;
constexpr int Flag64BitWindows = 0x1;
constexpr int FlagWow64 = 0x2;

std::atomic<int> s_platformFlags{FlagsUnknown};
std::atomic<int> s_osGeneration{OsGeneration::SafeMode};
std::atomic<bool> s_stopScan{false};

int DetectPlatformFlags()
{
    int flags = 0;
    if (const auto getNativeSystemInfo = s_getNativeSystemInfo.Get())
    {
        SYSTEM_INFO info{};
        getNativeSystemInfo(&info);
        if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
        {
            flags |= Flag64BitWindows;
        }
    }
    BOOL wow64 = FALSE;
    if (const auto isWow64Process = s_isWow64Process.Get();
        isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64)
    {
        flags |= FlagWow64;
    }
    return flags;
}

int PlatformFlags()
{
    int flags = s_platformFlags.load(std::memory_order_acquire);
    if (flags == FlagsUnknown)
    {
        flags = DetectPlatformFlags();
        s_platformFlags.store(flags, std::memory_order_release);
    }
    return flags;
}
} // namespace

bool RunningOn64BitWindows()
{
    return (PlatformFlags() & Flag64BitWindows) != 0;
}

bool RunningUnderWow64()
{
    return (PlatformFlags() & FlagWow64) != 0;
}

void RefreshPlatformFlags()
{
    s_platformFlags.store(DetectPlatformFlags(), std::memory_order_release);
}

int GetOSGeneration()
{
    return s_osGeneration.load(std::memory_order_relaxed);
}

void SetOSGeneration(int generation)
{
    s_osGeneration.store(generation, std::memory_order_relaxed);
}

void SetStopScan(bool stop)
{
    s_stopScan.store(stop, std::memory_order_relaxed);
}

bool IsStopScanRequested()
{
    return s_stopScan.load(std::memory_order_relaxed);
}

} // namespace regtools
