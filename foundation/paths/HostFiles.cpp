/*
 * Finds the host program's own location and tests, lists and reads files for it. The program path
 * is fetched once and the folder is cut from it once; the install.cfg lookup builds on that folder
 * when the caller names no file. FileExists tries the given path and then its SYSNATIVE twin, both
 * through PathStatus. CollectFiles hands over to CollectInto, which calls itself for sub-folders
 * and appends to the caller's list.
 */
#include "foundation/paths/HostFiles.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/paths/ShellFolders.h"
#include "foundation/system/Environment.h"
#include "foundation/system/SystemInfo.h"
#include "platform/Handles.h"

#include <windows.h>

#include <shlobj.h>

#include <string>

namespace
{
constexpr size_t kLongPathFrom = 261;
constexpr const wchar_t* kLongPathPrefix = L"\\\\?\\";

// Reads the attributes without opening the file, so a file that another program holds open still
// counts, and so does a folder.
bool PathStatus(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != FALSE;
}

// Single backslashes between the parts; a leading pair (a UNC path or the
// long-path prefix) stays.
std::wstring CollapseBackslashes(const std::wstring& path)
{
    const size_t keep = path.compare(0, 2, L"\\\\") == 0 ? 2 : 0;
    std::wstring out = path.substr(0, keep);
    // The loop starts behind the kept pair: \\srv\\a becomes \\srv\a, and C:\a\\b becomes C:\a\b.
    for (size_t i = keep; i < path.size(); ++i)
    {
        if (path[i] == L'\\' && !out.empty() && out.back() == L'\\' && out.size() > keep)
            continue;
        out += path[i];
    }
    return out;
}

bool IsDotEntry(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// Files of a folder are listed before those of its sub-folders. During the recursion the levels
// above keep their own folder search open.
void CollectInto(const std::wstring& folder, std::vector<CString>& files, const std::wstring& mask, bool recurse)
{
    const std::wstring base = CollapseBackslashes(folder + L"\\");
    WIN32_FIND_DATAW found{};
    {
        const UniqueFindHandle search(FindFirstFileW(CollapseBackslashes(base + mask).c_str(), &found));
        if (search)
        {
            do
            {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDotEntry(found.cFileName))
                    files.push_back(CString((base + found.cFileName).c_str()));
            } while (FindNextFileW(search.Get(), &found));
        }
    }
    if (!recurse)
        return;
    // A second search with * is needed because a mask such as *.txt would leave out sub-folders
    // whose names do not match it.
    const UniqueFindHandle search(FindFirstFileW((base + L"*").c_str(), &found));
    if (!search)
        return;
    do
    {
        // Junctions and links are not followed: one pointing at an ancestor
        // would make the walk endless.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !IsDotEntry(found.cFileName))
            CollectInto(base + found.cFileName, files, mask, recurse);
    } while (FindNextFileW(search.Get(), &found));
}
} // namespace

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    return name.find_first_of(L"\\/:\"<>|?*") == std::wstring::npos;
}

CString GetHostProgramPath()
{
    static const CString path(GetProgramFilePath().GetString());
    return path;
}

CString GetHostProgramFolder()
{
    static const CString folder = [] {
        const std::wstring path = GetHostProgramPath().GetString();
        const size_t slash = path.find_last_of(L'\\');
        // C:\App\host.exe is cut to C:\App\, as slash + 1 keeps the backslash. The temporary from
        // substr lives until the CString is built.
        return CString(slash == std::wstring::npos ? L"" : path.substr(0, slash + 1).c_str());
    }();
    return folder;
}

CString GetSpecialFolder(int csidl)
{
    return CString(ShellFolder(csidl).c_str());
}

CString GetSysnativePath(const CString& path)
{
    std::wstring text = path.GetString();
    // Replace is case-sensitive, so the text is upper-cased first: C:\Windows\System32\a.dll comes
    // back as C:\WINDOWS\SYSNATIVE\A.DLL.
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    CString sysnative(text.c_str());
    return sysnative.Replace(L"SYSTEM32", L"SYSNATIVE") > 0 ? sysnative : CString();
}

bool FileExists(const CString& path)
{
    std::wstring text = path.GetString();
    if (text.empty())
        return false;
    // A text of 260 characters stays as it is, one of 261 gets the prefix, and one that already
    // has it gets no second.
    if (text.size() >= kLongPathFrom && text.compare(0, 4, kLongPathPrefix) != 0)
        text = kLongPathPrefix + text;
    if (text.find(L'%') != std::wstring::npos)
        text = ExpandEnvironment(text);
    if (PathStatus(text))
        return true;
    // 32-bit Windows has no second system folder, so the first answer is final there.
    if (!IsWindows64Bit())
        return false;
    const CString sysnative = GetSysnativePath(CString(text.c_str()));
    return !sysnative.IsEmpty() && PathStatus(sysnative.GetString());
}

bool CollectFiles(const CString& folder, std::vector<CString>& files, const CString& mask, bool recurse)
{
    CollectInto(folder.GetString(), files, mask.GetString(), recurse);
    return !files.empty();
}

CString ReadHostInstallCfgValue(const CString& section, const CString& key, const CString& defaultValue,
                                const CString& configPath)
{
    // The folder already ends with a backslash, so the name is joined directly.
    const CString file = configPath.IsEmpty()
                             ? CString((std::wstring(GetHostProgramFolder().GetString()) + L"install.cfg").c_str())
                             : configPath;
    return CString(
        ReadIniString(section.GetString(), key.GetString(), defaultValue.GetString(), file.GetString()).GetString());
}
