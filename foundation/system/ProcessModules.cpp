/*
 * Lists the modules of a process and compares their file names without regard to case. Both public
 * functions open the process, take the handles from ProcessModules and stop at the first match.
 * GetSystemModuleHandle looks at the own process and also demands the system folder, while
 * IsModuleLoadedInProcess takes any folder.
 */
#include "foundation/system/ProcessModules.h"

#include "platform/Handles.h"

#include <psapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kMaxOwnModules = 4096;
constexpr DWORD kModuleNameChars = 1024;

bool SameTextNoCase(const wchar_t* left, const wchar_t* right)
{
    // An ordinal comparison does not depend on the user's language, which suits file names; -1
    // marks both texts as null-terminated.
    return CompareStringOrdinal(left, -1, right, -1, TRUE) == CSTR_EQUAL;
}

// The module's full file name; empty when it cannot be read.
std::wstring ModuleFileName(HANDLE process, HMODULE module)
{
    wchar_t name[kModuleNameChars] = {};
    const DWORD length = GetModuleFileNameExW(process, module, name, kModuleNameChars);
    return std::wstring(name, length);
}

bool HasFileName(const std::wstring& path, const KvString& fileName)
{
    return !path.empty() && SameTextNoCase(PathFindFileNameW(path.c_str()), fileName.GetString());
}

std::vector<HMODULE> ProcessModules(HANDLE process, DWORD limit)
{
    DWORD needed = 0;
    // The first call only asks for the size in bytes: 800 bytes are 100 handles of 8 bytes.
    if (!EnumProcessModules(process, nullptr, 0, &needed) || needed == 0)
        return {};
    std::vector<HMODULE> modules(std::min<DWORD>(needed / sizeof(HMODULE), limit));
    if (!EnumProcessModules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed))
        return {};
    // Modules may come or go between the two calls. If one left, the unfilled end is cut off; if
    // more came, needed exceeds the buffer and the size stays as it was.
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    return modules;
}
} // namespace

HMODULE GetSystemModuleHandle(const KvString& fileName)
{
    wchar_t systemFolder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, systemFolder)))
        return nullptr;
    PathRemoveBackslashW(systemFolder);
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId()));
    if (!process)
        return nullptr;
    for (HMODULE module : ProcessModules(process.Get(), kMaxOwnModules))
    {
        std::wstring path = ModuleFileName(process.Get(), module);
        if (!HasFileName(path, fileName))
            continue;
        path.resize(static_cast<size_t>(PathFindFileNameW(path.c_str()) - path.c_str()));
        // This writes a null over the backslash but leaves the string's size alone, so the
        // comparison below goes through c_str(), which ends at that null.
        PathRemoveBackslashW(path.data());
        // The handle comes from a listing and adds no reference to the module, so the caller must
        // not free it.
        if (SameTextNoCase(path.c_str(), systemFolder))
            return module;
    }
    return nullptr;
}

bool IsModuleLoadedInProcess(DWORD processId, const KvString& fileName)
{
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process)
        return false;
    for (HMODULE module : ProcessModules(process.Get(), MAXDWORD))
        if (HasFileName(ModuleFileName(process.Get(), module), fileName))
            return true;
    return false;
}
