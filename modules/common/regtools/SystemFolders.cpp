// System and shell folders in both views, long names and long-path folders,
// and the search for the install configuration file.
#include "foundation/paths/ShellFolders.h"
#include "modules/common/regtools/FilePaths.h"

#include "modules/common/regtools/PathFolders.h"
#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/SystemInfo.h"
#include "modules/common/regtools/TextRoutines.h"
#include "platform/LazyFunction.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <climits>
#include <cwchar>
#include <mutex>

namespace regtools
{
namespace
{
// Builds the set of Windows, system and program folders once per process and hands it out by
// reference; on 64-bit Windows the system folder request is answered from that set. Separate
// helpers ask the shell for a folder by its CSIDL number, turn short names into long ones, create
// directories with long paths, and normalise paths in caller buffers. The search for the
// configuration file combines several of these: it derives candidate paths from the program and
// from this module, lengthens them, and keeps the first one that names a language. That result and
// the folder set are the state kept between calls.
constexpr size_t kFullPathLength = 1024;
// Room for 15 characters and the terminator; a longer value is cut, which does no harm since only
// its presence is tested.
constexpr size_t kLanguageLength = 16;
constexpr size_t kLongPathThreshold = 260;
constexpr int kCsidlSystemX86 = 41;
// Asks for the default place of a folder, so one the user has moved is still reported at its
// original location.
constexpr DWORD kKnownFolderDefaultPath = 0x400; // KF_FLAG_DEFAULT_PATH
constexpr const wchar_t* kInstallCfgName = L"Install.cfg";

using SHGetKnownFolderPathFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using GetLongPathNameFn = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);

// Both pointers can come back null and are tested before use: GetFolderPath then relies on
// SHGetSpecialFolderPathW, and GetLongPath copies its source unchanged. Being constinit, the
// objects are ready before any dynamic initialisation runs.
constinit LazyFunction<SHGetKnownFolderPathFn> s_getKnownFolderPath{L"shell32.dll", "SHGetKnownFolderPath"};
constinit LazyFunction<GetLongPathNameFn> s_getLongPathName{L"kernel32.dll", "GetLongPathNameW"};

// Replaces the first occurrence of find (without case) in folder.
void ReplaceFirst(std::wstring& folder, const wchar_t* find, const wchar_t* replacement)
{
    if (const wchar_t* at = FindTextNoCase(folder.c_str(), find))
    {
        // The match points into the string's own buffer, so it is turned into an offset before
        // replace may move that buffer. Without a match the folder stays as it was.
        folder.replace(static_cast<size_t>(at - folder.c_str()), wcslen(find), replacement);
    }
}

// Runs once, through GetPathFolders. The wow members name the 32-bit folders; the native members
// start as the process sees them and are rewritten only under WOW64.
PathFolders ComputeFolders()
{
    PathFolders folders;
    wchar_t windows[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"SystemRoot", windows, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length, and the buffer then holds no
    // usable text; both that and a missing variable lead to the API call.
    if (length == 0 || length >= MAX_PATH)
    {
        GetSystemWindowsDirectoryW(windows, MAX_PATH);
    }
    folders.windowsDir = windows;
    folders.windowsDir = WithBackslash(folders.windowsDir);
    folders.dotNetDir = folders.windowsDir + L"Microsoft.NET\\Framework\\";
    folders.systemDir = ShellFolder(CSIDL_SYSTEM);
    folders.wowSystemDir = ShellFolder(kCsidlSystemX86);
    folders.wowProgramDir = ShellFolder(CSIDL_PROGRAM_FILESX86);
    folders.wowCommonDir = ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86);
    folders.nativeSystemDir = folders.systemDir;
    folders.nativeProgramDir = ShellFolder(CSIDL_PROGRAM_FILES);
    folders.nativeCommonDir = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    if (RunningUnderWow64())
    {
        // What a 32-bit process sees as System32 and Program Files is the
        // 32-bit folder; the native ones are reached by these names.
        ReplaceFirst(folders.nativeSystemDir, L"System32", L"Sysnative");
        // Under WOW64 "C:\Program Files (x86)\" becomes "C:\Program Files\". The pattern includes
        // the backslash, so only a folder name that ends in " (x86)" is changed; for the common
        // files folder that is the parent in the middle of the path.
        ReplaceFirst(folders.nativeProgramDir, L" (x86)\\", L"\\");
        ReplaceFirst(folders.nativeCommonDir, L" (x86)\\", L"\\");
    }
    return folders;
}

// The table is indexed by the CSIDL itself, so each row must keep its position and gaps need their
// nullptr. A null result sends GetFolderPath to the older shell call.
const KNOWNFOLDERID* KnownFolderOf(int csidl)
{
    // The platform's documented CSIDL to KNOWNFOLDERID correspondence; 15, 50,
    // 51, 52 and 60 have none.
    static const KNOWNFOLDERID* const folders[] = {
        &FOLDERID_Desktop,               // 0 CSIDL_DESKTOP
        &FOLDERID_InternetFolder,        // 1 CSIDL_INTERNET
        &FOLDERID_Programs,              // 2 CSIDL_PROGRAMS
        &FOLDERID_ControlPanelFolder,    // 3 CSIDL_CONTROLS
        &FOLDERID_PrintersFolder,        // 4 CSIDL_PRINTERS
        &FOLDERID_Documents,             // 5 CSIDL_PERSONAL
        &FOLDERID_Favorites,             // 6 CSIDL_FAVORITES
        &FOLDERID_Startup,               // 7 CSIDL_STARTUP
        &FOLDERID_Recent,                // 8 CSIDL_RECENT
        &FOLDERID_SendTo,                // 9 CSIDL_SENDTO
        &FOLDERID_RecycleBinFolder,      // 10 CSIDL_BITBUCKET
        &FOLDERID_StartMenu,             // 11 CSIDL_STARTMENU
        &FOLDERID_Documents,             // 12 CSIDL_MYDOCUMENTS
        &FOLDERID_Music,                 // 13 CSIDL_MYMUSIC
        &FOLDERID_Videos,                // 14 CSIDL_MYVIDEO
        nullptr,                         // 15
        &FOLDERID_Desktop,               // 16 CSIDL_DESKTOPDIRECTORY
        &FOLDERID_ComputerFolder,        // 17 CSIDL_DRIVES
        &FOLDERID_NetworkFolder,         // 18 CSIDL_NETWORK
        &FOLDERID_NetHood,               // 19 CSIDL_NETHOOD
        &FOLDERID_Fonts,                 // 20 CSIDL_FONTS
        &FOLDERID_Templates,             // 21 CSIDL_TEMPLATES
        &FOLDERID_CommonStartMenu,       // 22 CSIDL_COMMON_STARTMENU
        &FOLDERID_CommonPrograms,        // 23 CSIDL_COMMON_PROGRAMS
        &FOLDERID_CommonStartup,         // 24 CSIDL_COMMON_STARTUP
        &FOLDERID_PublicDesktop,         // 25 CSIDL_COMMON_DESKTOPDIRECTORY
        &FOLDERID_RoamingAppData,        // 26 CSIDL_APPDATA
        &FOLDERID_PrintHood,             // 27 CSIDL_PRINTHOOD
        &FOLDERID_LocalAppData,          // 28 CSIDL_LOCAL_APPDATA
        &FOLDERID_Startup,               // 29 CSIDL_ALTSTARTUP
        &FOLDERID_CommonStartup,         // 30 CSIDL_COMMON_ALTSTARTUP
        &FOLDERID_Favorites,             // 31 CSIDL_COMMON_FAVORITES
        &FOLDERID_InternetCache,         // 32 CSIDL_INTERNET_CACHE
        &FOLDERID_Cookies,               // 33 CSIDL_COOKIES
        &FOLDERID_History,               // 34 CSIDL_HISTORY
        &FOLDERID_ProgramData,           // 35 CSIDL_COMMON_APPDATA
        &FOLDERID_Windows,               // 36 CSIDL_WINDOWS
        &FOLDERID_System,                // 37 CSIDL_SYSTEM
        &FOLDERID_ProgramFiles,          // 38 CSIDL_PROGRAM_FILES
        &FOLDERID_Pictures,              // 39 CSIDL_MYPICTURES
        &FOLDERID_Profile,               // 40 CSIDL_PROFILE
        &FOLDERID_SystemX86,             // 41 CSIDL_SYSTEMX86
        &FOLDERID_ProgramFilesX86,       // 42 CSIDL_PROGRAM_FILESX86
        &FOLDERID_ProgramFilesCommon,    // 43 CSIDL_PROGRAM_FILES_COMMON
        &FOLDERID_ProgramFilesCommonX86, // 44 CSIDL_PROGRAM_FILES_COMMONX86
        &FOLDERID_CommonTemplates,       // 45 CSIDL_COMMON_TEMPLATES
        &FOLDERID_PublicDocuments,       // 46 CSIDL_COMMON_DOCUMENTS
        &FOLDERID_CommonAdminTools,      // 47 CSIDL_COMMON_ADMINTOOLS
        &FOLDERID_AdminTools,            // 48 CSIDL_ADMINTOOLS
        &FOLDERID_ConnectionsFolder,     // 49 CSIDL_CONNECTIONS
        nullptr,                         // 50
        nullptr,                         // 51
        nullptr,                         // 52
        &FOLDERID_PublicMusic,           // 53 CSIDL_COMMON_MUSIC
        &FOLDERID_PublicPictures,        // 54 CSIDL_COMMON_PICTURES
        &FOLDERID_PublicVideos,          // 55 CSIDL_COMMON_VIDEO
        &FOLDERID_ResourceDir,           // 56 CSIDL_RESOURCES
        &FOLDERID_LocalizedResourcesDir, // 57 CSIDL_RESOURCES_LOCALIZED
        &FOLDERID_CommonOEMLinks,        // 58 CSIDL_COMMON_OEM_LINKS
        &FOLDERID_CDBurning,             // 59 CSIDL_CDBURN_AREA
        nullptr,                         // 60
        &FOLDERID_NetworkFolder,         // 61 CSIDL_COMPUTERSNEARME
    };
    // 0x8025, which is CSIDL_SYSTEM with the create flag, gives 0x25 = 37 and so FOLDERID_System.
    // The mask also rules out a negative index; numbers above 61 fall past the table and give
    // null.
    const int folder = csidl & 0xFF; // without CSIDL_FLAG_CREATE and the like
    return folder < static_cast<int>(std::size(folders)) ? folders[folder] : nullptr;
}

// Copies all or nothing: a text of 260 characters needs a maxLength of at least 261 for its
// terminator. On false the target is untouched, so callers empty it beforehand.
bool CopyIfFits(const wchar_t* source, wchar_t* target, size_t maxLength)
{
    const size_t length = wcslen(source);
    if (length >= maxLength)
    {
        return false;
    }
    wmemcpy(target, source, length + 1);
    return true;
}

// The folder of a file path with name appended, or empty.
std::wstring SiblingFile(const wchar_t* file, const wchar_t* name, int levelsUp)
{
    std::wstring path(file);
    // Runs levelsUp + 1 times, the first pass removing the file name. For "C:\A\B\x.dll", level 0
    // leaves "C:\A\B" and level 1 leaves "C:\A"; running out of backslashes gives an empty result.
    for (int level = 0; level <= levelsUp; ++level)
    {
        const size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos)
        {
            return std::wstring();
        }
        path.resize(slash);
    }
    path += L'\\';
    path += name;
    wchar_t longPath[kFullPathLength] = {};
    GetLongPath(path.c_str(), longPath, kFullPathLength);
    return longPath;
}

// A missing file, section or key yields the empty default and a count of 0, so this also serves as
// the existence test for a candidate.
bool NamesLanguage(const std::wstring& file)
{
    wchar_t language[kLanguageLength] = {};
    return GetPrivateProfileStringW(L"Install", L"Language", L"", language, kLanguageLength, file.c_str()) > 0;
}
} // namespace

const PathFolders& GetPathFolders()
{
    // Initialisation of a local static is thread-safe and happens once; a later change of
    // SystemRoot is not picked up.
    static const PathFolders folders = ComputeFolders();
    return folders;
}

// Returns the length written, or 0 with an empty buffer when the folder does not fit. nativeView
// matters only to a 32-bit process on 64-bit Windows.
size_t GetSystemFolder(wchar_t* buffer, size_t maxLength, bool nativeView)
{
    if (!buffer || maxLength == 0)
    {
        return 0;
    }
    buffer[0] = 0;
    if (!RunningOn64BitWindows())
    {
        const UINT length = GetSystemDirectoryW(buffer, static_cast<UINT>(maxLength));
        // A length of maxLength or more is the required size, with no path delivered.
        if (length == 0 || length >= maxLength)
        {
            buffer[0] = 0;
            return 0;
        }
        SetTrailingBackslash(buffer, maxLength, true);
        // Measured again because the backslash is added only when there is room for it.
        return wcslen(buffer);
    }
    const PathFolders& folders = GetPathFolders();
    const std::wstring& folder =
        !RunningUnderWow64() ? folders.systemDir : (nativeView ? folders.nativeSystemDir : folders.wowSystemDir);
    return CopyIfFits(folder.c_str(), buffer, maxLength) ? folder.size() : 0;
}

HRESULT GetFolderPath(wchar_t* buffer, size_t maxLength, int csidl)
{
    if (!buffer || maxLength == 0)
    {
        return E_FAIL;
    }
    wmemset(buffer, 0, maxLength);
    const KNOWNFOLDERID* known = KnownFolderOf(csidl);
    const auto getKnownFolderPath = s_getKnownFolderPath.Get();
    // The known-folder call needs a newer system, the export and a table row. If one is lacking,
    // the call fails or its path does not fit, the buffer stays empty and the older call below
    // gets its turn.
    if (GetOSGeneration() > OsGeneration::kLegacy && getKnownFolderPath && known)
    {
        PWSTR path = nullptr;
        if (SUCCEEDED(getKnownFolderPath(*known, kKnownFolderDefaultPath, nullptr, &path)) && path)
        {
            CopyIfFits(path, buffer, maxLength);
        }
        // The shell allocates the path, so it is released here whether or not the call succeeded;
        // a null pointer is accepted.
        CoTaskMemFree(path);
    }
    if (!buffer[0])
    {
        wchar_t path[MAX_PATH] = {};
        if (SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        {
            CopyIfFits(path, buffer, maxLength);
        }
    }
    return buffer[0] ? S_OK : E_FAIL;
}

// Source and target must be different buffers, because the target is emptied before the source is
// read. Returns the length of the text left in the target.
size_t GetLongPath(const wchar_t* source, wchar_t* target, size_t maxLength)
{
    if (!target || maxLength == 0)
    {
        return 0;
    }
    target[0] = 0;
    if (!source)
    {
        return 0;
    }
    const auto getLongPathName = s_getLongPathName.Get();
    const DWORD capacity = maxLength > MAXDWORD ? MAXDWORD : static_cast<DWORD>(maxLength);
    if (getLongPathName)
    {
        const DWORD length = getLongPathName(source, target, capacity);
        if (length > 0 && length < capacity)
        {
            return length;
        }
    }
    // Reached when the name cannot be lengthened, for instance because the file does not exist, or
    // when the long form does not fit. The source is then copied as it stands, cut to the
    // capacity.
    lstrcpynW(target, source, static_cast<int>(capacity > INT_MAX ? INT_MAX : capacity));
    return wcslen(target);
}

// Creates only the last folder of the path, so its parents must exist. The cause of a failure is
// left in GetLastError.
BOOL CreateDirectoryLong(const wchar_t* path)
{
    if (!path)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (wcslen(path) < kLongPathThreshold || ComparePrefix(path, L"\\\\?\\") == 0)
    {
        return CreateDirectoryW(path, nullptr);
    }
    std::wstring prefixed;
    if (GetPathKind(path) == PathKind::kUnc)
    {
        // "\\server\share\x" loses its two leading backslashes and becomes
        // "\\?\UNC\server\share\x". Windows does not normalise text behind such a prefix, so a
        // long path must arrive complete and with backslashes.
        prefixed = std::wstring(L"\\\\?\\UNC\\") + (path + 2);
    }
    else
    {
        prefixed = std::wstring(L"\\\\?\\") + path;
    }
    return CreateDirectoryW(prefixed.c_str(), nullptr);
}

// Returns 0 on failure and the length on success. A result of bufferLength or more is the size
// needed, and path then holds no usable result.
DWORD GetFullPathInPlace(wchar_t* path, size_t bufferLength)
{
    if (!path || bufferLength == 0)
    {
        return 0;
    }
    // Source and destination would otherwise be the same memory.
    wchar_t copy[kFullPathLength] = {};
    lstrcpynW(copy, path, kFullPathLength);
    const DWORD capacity = bufferLength > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bufferLength);
    return GetFullPathNameW(copy, capacity, path, nullptr);
}

void SetTrailingBackslash(wchar_t* path, size_t maxLength, bool add)
{
    if (!path || !*path)
    {
        return;
    }
    const size_t length = wcslen(path);
    const bool has = path[length - 1] == L'\\';
    // Needs room for the backslash and the terminator: "C:\A" has 4 characters, so maxLength must
    // be at least 6. With less room the path is left unchanged without notice.
    if (add && !has && length + 1 < maxLength)
    {
        path[length] = L'\\';
        path[length + 1] = 0;
    }
    else if (!add && has)
    {
        path[length - 1] = 0;
    }
}

// Returns a static buffer the caller must not free, empty when nothing was found. Only a success
// is remembered; after a failure the next call searches again.
const wchar_t* LocateInstallCfg()
{
    static std::mutex lock;
    static wchar_t found[kFullPathLength] = {};
    std::lock_guard<std::mutex> guard(lock);
    if (found[0])
    {
        return found;
    }
    wchar_t program[kFullPathLength] = {};
    wchar_t module[kFullPathLength] = {};
    GetModuleFileNameW(nullptr, program, kFullPathLength);
    // The function's own address stands for the module that contains this code, which may lie in
    // another folder than the program.
    GetAddressLocation(reinterpret_cast<const void*>(&LocateInstallCfg), module, kFullPathLength);

    const std::wstring programCandidate = SiblingFile(program, kInstallCfgName, 0);
    const std::wstring moduleCandidates[] = {
        SiblingFile(module, kInstallCfgName, 0),
        SiblingFile(module, kInstallCfgName, 1),
        SiblingFile(module, kInstallCfgName, 2),
    };
    const std::wstring* accepted = nullptr;
    if (!programCandidate.empty() && NamesLanguage(programCandidate))
    {
        accepted = &programCandidate;
    }
    // Tries the module's folder, then its parent, then the one above. With the program in "C:\App"
    // and the module in "C:\App\m\x", the third candidate equals the program's own, which was
    // already tested, so the loop stops.
    for (const std::wstring& candidate : moduleCandidates)
    {
        // Reaching the program's own folder ends the search.
        if (accepted || candidate.empty() || ComparePrefixNoCase(programCandidate.c_str(), candidate.c_str()) == 0)
        {
            break;
        }
        if (NamesLanguage(candidate))
        {
            accepted = &candidate;
        }
    }
    if (accepted)
    {
        // accepted points at a local string, so the text is copied to the static buffer before
        // returning.
        lstrcpynW(found, accepted->c_str(), kFullPathLength);
    }
    return found;
}

} // namespace regtools
