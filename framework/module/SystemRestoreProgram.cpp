/*
 * Looks for the System Restore program by testing candidate paths in a fixed order and returning
 * the first that exists. The order matters because a 32-bit process on 64-bit Windows is
 * redirected away from the real system folder.
 */
#include "framework/module/SystemRestoreProgram.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/system/SystemInfo.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cwctype>

namespace
{
constexpr const wchar_t* kProgram = L"\\rstrui.exe";
constexpr const wchar_t* kInRestoreFolder = L"\\restore\\rstrui.exe";
constexpr const wchar_t* kRedirectedFolder = L"SYSTEM32";
constexpr const wchar_t* kNativeFolder = L"SYSNATIVE";

std::wstring SystemFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

bool FileExists(const std::wstring& path)
{
    return KvOSAL::IsExistingFile(path.c_str());
}

// A 32-bit process sees SysWOW64 as System32, which has no System Restore
// program; SYSNATIVE reaches the real one.
std::wstring NativeCandidate(const std::wstring& candidate)
{
    // The search needs one letter case, and the upper-cased copy is also what is returned:
    // "C:\Windows\System32\rstrui.exe" becomes "C:\WINDOWS\SYSNATIVE\RSTRUI.EXE". Windows paths
    // ignore case, so it names the same file.
    std::wstring upper = candidate;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return std::towupper(c); });
    const size_t at = upper.find(kRedirectedFolder);
    if (at == std::wstring::npos)
        return {};
    return upper.replace(at, wcslen(kRedirectedFolder), kNativeFolder);
}
} // namespace

std::wstring FindSystemRestoreProgram()
{
    const std::wstring system = SystemFolder(CSIDL_SYSTEM);
    const std::wstring systemX86 = SystemFolder(CSIDL_SYSTEMX86);
    const std::wstring inSystem = system + kProgram;
    if (FileExists(inSystem))
        return inSystem;
    // SYSNATIVE is visible only to 32-bit processes, so in a 64-bit one the existence test fails
    // and the search goes on.
    if (IsWindows64Bit())
    {
        const std::wstring native = NativeCandidate(inSystem);
        if (!native.empty() && FileExists(native))
            return native;
    }
    for (const std::wstring& path : {systemX86 + kProgram, system + kInRestoreFolder})
    {
        if (FileExists(path))
            return path;
    }
    // Returned without a test, so a result is no proof that the program exists.
    return systemX86 + kInRestoreFolder;
}
