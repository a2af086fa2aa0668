// The defragmenter's stand-in: a handle from MydInit, and every call logged
// with its arguments to defrag.log beside this DLL. It defragments nothing.
#include "modules/outside/common/StandInLog.h"

#include <cstdint>
#include <string>

namespace
{
constexpr intptr_t kHandle = 0x5EED;
constexpr wchar_t kLog[] = L"defrag.log";
} // namespace

extern "C"
{
    intptr_t __cdecl MydInit()
    {
        AppendStandInLog(kLog, L"MydInit");
        return kHandle;
    }

    void __cdecl MydStop(intptr_t handle, int how)
    {
        AppendStandInLog(kLog, L"MydStop " + std::to_wstring(handle) + L" " + std::to_wstring(how));
    }

    void __cdecl MydCleanup(intptr_t handle)
    {
        AppendStandInLog(kLog, L"MydCleanup " + std::to_wstring(handle));
    }

    int __cdecl MydRunCommandline(intptr_t handle, const wchar_t* commandLine)
    {
        AppendStandInLog(kLog, L"MydRunCommandline " + std::to_wstring(handle) + L" " +
                                   std::wstring(commandLine != nullptr ? commandLine : L""));
        return 0;
    }
}
