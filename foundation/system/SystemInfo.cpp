/*
 * Answers questions about the running Windows and turns byte counts into display text. Version
 * queries go to RtlGetVersion, looked up at run time, and fall back to GetVersion when it is
 * missing or fails. GetWindowsNameFor is a pure mapping that GetWindowsName feeds with the running
 * version. The name, the version details, the processor width and the memory total sit in
 * function-local statics, which C++ initialises once even when several threads arrive together.
 * The memory text is made by the same FormatByteSize that callers use directly.
 */
#include "foundation/system/SystemInfo.h"

#include "platform/LazyFunction.h"

#include <cstdio>

namespace
{
constexpr WORD kArchitectureAmd64 = 9;
// Ample for the texts built with it: two 32-bit numbers and a dot need 21 characters, and the
// largest size in steps of 1000 prints as "18446744.1 TB".
constexpr size_t kSizeTextChars = 64;

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using GetNativeSystemInfoFunction = void(WINAPI*)(SYSTEM_INFO*);

// Constant initialisation makes both lookups usable even from code that runs before the dynamic
// initialisers of this module.
constinit LazyFunction<RtlGetVersionFunction> s_rtlGetVersion{L"ntdll.dll", "RtlGetVersion"};
constinit LazyFunction<GetNativeSystemInfoFunction> s_getNativeSystemInfo{L"kernel32.dll", "GetNativeSystemInfo"};

struct RunningVersion
{
    DWORD major = 0;
    DWORD minor = 0;
    bool server = false;
};

// The system's own answer: GetVersionEx reports 6.2 from Windows 8.1 on to
// programs without a compatibility manifest, RtlGetVersion does not.
RunningVersion ReadRunningVersion()
{
    RunningVersion running;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto rtlGetVersion = s_rtlGetVersion.Get();
    // RtlGetVersion returns a status in which 0 is success, the reverse of the BOOL convention.
    if (rtlGetVersion && rtlGetVersion(&version) == 0)
    {
        running.major = version.dwMajorVersion;
        running.minor = version.dwMinorVersion;
        running.server = version.wProductType != VER_NT_WORKSTATION;
        return running;
    }
    // The legacy version number: major in the low byte, minor in the next.
    const DWORD legacy = GetVersion();
    // A low word of 0x0106 gives major 6 and minor 1. This number does not carry the product type,
    // so server stays false on this path and the workstation name is chosen.
    running.major = LOBYTE(LOWORD(legacy));
    running.minor = HIBYTE(LOWORD(legacy));
    return running;
}

CString Printed(const wchar_t* format, double value)
{
    wchar_t text[kSizeTextChars] = {};
    swprintf(text, kSizeTextChars, format, value);
    return CString(text);
}
} // namespace

CString GetWindowsNameFor(DWORD major, DWORD minor, bool server)
{
    // Everything below 6 shares one name, 5.2 included, whatever the server flag says.
    if (major < 6)
        return CString(L"Windows XP");
    // Catches 6.4 as well as every major above 6, again without looking at the server flag. The
    // switch below is therefore reached only with major 6 and minor 0 to 3, and its default stands
    // for 3.
    if (major > 6 || minor >= 4)
        return CString(L"Windows 10");
    switch (minor)
    {
    case 0:
        return CString(server ? L"Windows Server 2008" : L"Windows Vista");
    case 1:
        return CString(server ? L"Windows Server 2008 R2" : L"Windows 7");
    case 2:
        // "Serve" is the name this system has always reported for this server.
        return CString(server ? L"Windows Serve 2012" : L"Windows 8");
    default:
        return CString(server ? L"Windows Server 2012 R2" : L"Windows 8.1");
    }
}

CString GetWindowsName()
{
    // Worked out on the first call; later calls only copy the kept string.
    static const CString name = [] {
        const RunningVersion running = ReadRunningVersion();
        return GetWindowsNameFor(running.major, running.minor, running.server);
    }();
    return name;
}

CString GetWindowsVersionText()
{
    const RunningVersion running = ReadRunningVersion();
    wchar_t text[kSizeTextChars] = {};
    swprintf(text, kSizeTextChars, L"%lu.%lu", static_cast<unsigned long>(running.major),
             static_cast<unsigned long>(running.minor));
    return CString(text);
}

CString GetWindowsVersionDetails()
{
    static const CString details = [] {
        constexpr size_t kDetailsChars = 256;
        wchar_t text[kDetailsChars] = {};
        const wchar_t* bits = IsWindows64Bit() ? L"64" : L"32";
        OSVERSIONINFOEXW version{};
        version.dwOSVersionInfoSize = sizeof version;
        const auto rtlGetVersion = s_rtlGetVersion.Get();
        // Asks RtlGetVersion directly instead of through ReadRunningVersion because the service
        // pack text is needed too, and RunningVersion does not hold it. A result reads like "6.1
        // (64) Service Pack 1".
        if (rtlGetVersion && rtlGetVersion(&version) == 0)
        {
            swprintf(text, kDetailsChars, L"%lu.%lu (%ls) %ls", static_cast<unsigned long>(version.dwMajorVersion),
                     static_cast<unsigned long>(version.dwMinorVersion), bits, version.szCSDVersion);
        }
        else
        {
            const RunningVersion running = ReadRunningVersion();
            swprintf(text, kDetailsChars, L"%lu.%lu (%ls)", static_cast<unsigned long>(running.major),
                     static_cast<unsigned long>(running.minor), bits);
        }
        return CString(text);
    }();
    return details;
}

bool IsWindows64Bit()
{
    static const bool is64Bit = [] {
        // The native query is used because GetSystemInfo describes the emulated 32-bit processor
        // to a 32-bit process on 64-bit Windows. If the function is missing the answer is false,
        // and that answer is kept as well.
        const auto getNativeSystemInfo = s_getNativeSystemInfo.Get();
        if (!getNativeSystemInfo)
            return false;
        SYSTEM_INFO info{};
        getNativeSystemInfo(&info);
        return info.wProcessorArchitecture == kArchitectureAmd64;
    }();
    return is64Bit;
}

CString GetTotalMemoryText(ULONGLONG* totalBytes)
{
    // Must stand before the text, which is formatted from it. A failed query is kept as 0 and
    // shows as "0 Bytes"; 17179869184 bytes show as "16.0 GB".
    static const ULONGLONG total = [] {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0ull;
    }();
    static const CString text = FormatByteSize(total, true);
    // Every caller that asks gets the number, not only the first.
    if (totalBytes)
        *totalBytes = total;
    return text;
}

// Tries the largest unit first, so the first threshold reached decides. With steps of 1024, 1536
// gives "1.5 kB"; with steps of 1000, 1500 does. The unit is picked before rounding, so 1048575 in
// steps of 1024 still counts as kB and prints "1024.0 kB".
CString FormatByteSize(ULONGLONG size, bool stepsOf1024)
{
    const double step = stepsOf1024 ? 1024.0 : 1000.0;
    const double value = static_cast<double>(size);
    if (value >= step * step * step * step)
        return Printed(L"%.1f TB", value / (step * step * step * step));
    if (value >= step * step * step)
        return Printed(L"%.1f GB", value / (step * step * step));
    if (value >= step * step)
        return Printed(L"%.1f MB", value / (step * step));
    if (value >= step)
        return Printed(L"%.1f kB", value / step);
    if (size == 0)
        return CString(L"0 Bytes");
    wchar_t text[kSizeTextChars] = {};
    // The cast cannot overflow, since size is below 1024 here.
    swprintf(text, kSizeTextChars, L"%d Byte", static_cast<int>(size));
    return CString(text);
}

CString FormatSignedByteSize(LONGLONG size)
{
    // The test for 0 or less has to come before the cast, which would turn -1 into the largest
    // unsigned value and print it in TB.
    return size <= 0 ? CString(L"0 Bytes") : FormatByteSize(static_cast<ULONGLONG>(size), true);
}
