/*
 * Finds out which processor and what kind of process the code runs in, and holds the Windows
 * generation and the stop request for the other registry tools. Detection goes through lazily
 * bound kernel32 calls, and its results are cached in atomics that start at a sentinel, so the
 * first query does the work. No lock is taken: threads that arrive together may each detect and
 * store the result. The generation and the stop request are simply stored and loaded; their
 * relaxed access orders no other data.
 */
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
// Windows 10 1709 and later: the only call that tells ARM64 from the x64
// emulation a process may run in.
using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
constinit LazyFunction<IsWow64Process2Fn> s_isWow64Process2{L"kernel32.dll", "IsWow64Process2"};

constexpr USHORT kMachineUnknown = 0;
constexpr USHORT kMachineI386 = 0x014C;
constexpr USHORT kMachineAmd64 = 0x8664;
constexpr USHORT kMachineArm64 = 0xAA64;
// Kept apart from kMachineUnknown, so a detection that ended in "unknown" is cached too and not
// repeated.
constexpr USHORT kMachineNotDetected = 0xFFFF;
std::atomic<USHORT> s_nativeMachine{kMachineNotDetected};

USHORT DetectNativeMachine()
{
    if (const auto isWow64Process2 = s_isWow64Process2.Get())
    {
        USHORT process = 0;
        USHORT native = 0;
        if (isWow64Process2(GetCurrentProcess(), &process, &native))
        {
            return native;
        }
    }
    // Reached when IsWow64Process2 is missing or fails. GetSystemInfo is the last resort, because
    // it describes the emulated processor to a 32-bit process under WOW64.
    SYSTEM_INFO info{};
    if (const auto getNativeSystemInfo = s_getNativeSystemInfo.Get())
    {
        getNativeSystemInfo(&info);
    }
    else
    {
        GetSystemInfo(&info);
    }
    switch (info.wProcessorArchitecture)
    {
    case PROCESSOR_ARCHITECTURE_INTEL:
        return kMachineI386;
    case PROCESSOR_ARCHITECTURE_AMD64:
        return kMachineAmd64;
    case 12: // PROCESSOR_ARCHITECTURE_ARM64
        return kMachineArm64;
    default:
        return kMachineUnknown;
    }
}

// Real results lie between 0 and 3, and 0 is a valid one, so the "not detected" mark has to be
// negative.
constexpr int kFlagsUnknown = -1;
constexpr int kFlag64BitWindows = 0x1;
constexpr int kFlagWow64 = 0x2;

std::atomic<int> s_platformFlags{kFlagsUnknown};
// Until SetOSGeneration is called the lowest generation applies, which keeps checks such as
// IsKeyProtectedBySfc switched off.
std::atomic<int> s_osGeneration{OsGeneration::kSafeMode};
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
            flags |= kFlag64BitWindows;
        }
    }
    BOOL wow64 = FALSE;
    // The flag needs both a successful call and a set result; a missing function or a failed call
    // counts as not WOW64.
    if (const auto isWow64Process = s_isWow64Process.Get();
        isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64)
    {
        flags |= kFlagWow64;
    }
    return flags;
}

int PlatformFlags()
{
    int flags = s_platformFlags.load(std::memory_order_acquire);
    if (flags == kFlagsUnknown)
    {
        flags = DetectPlatformFlags();
        s_platformFlags.store(flags, std::memory_order_release);
    }
    return flags;
}
} // namespace

unsigned short GetNativeMachine()
{
    USHORT machine = s_nativeMachine.load(std::memory_order_acquire);
    if (machine == kMachineNotDetected)
    {
        machine = DetectNativeMachine();
        s_nativeMachine.store(machine, std::memory_order_release);
    }
    return machine;
}

bool CanMapRedirectedFolders(unsigned short nativeMachine)
{
    return nativeMachine == kMachineI386 || nativeMachine == kMachineAmd64;
}

bool RunningOn64BitWindows()
{
    return (PlatformFlags() & kFlag64BitWindows) != 0;
}

bool RunningUnderWow64()
{
    return (PlatformFlags() & kFlagWow64) != 0;
}

// Overwrites the cache without reading it, so concurrent readers get the old or the new flags,
// never the sentinel. The cached native machine is left as it is.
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
