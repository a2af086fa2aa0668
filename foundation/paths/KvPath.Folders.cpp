/*
 * Turns a folder id into a path. FolderText answers the temporary folder, the program's file and
 * folder and the VST plug-in folder itself, and sends the other ids to ShellFolder, which looks
 * them up in kFolders. There the older shell call is tried first and the known-folder call second.
 * Failure travels as an empty text through all these steps, and the constructor adds the closing
 * backslash and the sub-folder only to a text that is not empty.
 */
#include "foundation/paths/KvPath.h"

#include "foundation/paths/ModulePaths.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <iterator>
#include <string>
#include <vector>

// The folder constructor: special folders by their fixed numbers.
namespace KvOSAL
{
namespace
{
bool EndsWithSeparator(const std::wstring& text)
{
    return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

constexpr DWORD kShellFolderBuffer = MAX_PATH;   // the size SHGetSpecialFolderPathW requires
constexpr DWORD kKnownFolderDefaultPath = 0x400; // KF_FLAG_DEFAULT_PATH

// A slot without a shell folder holds -1 and a null pointer together, so testing csidl also guards
// the pointer.
struct FolderEntry
{
    int csidl;
    const KNOWNFOLDERID* knownFolder; // the platform's documented counterpart
};

// Indexed by KvFolderId; the entries of 7, 36, 42 and 43 are not shell folders.
const FolderEntry kFolders[] = {
    {CSIDL_APPDATA, &FOLDERID_RoamingAppData},
    {CSIDL_COMMON_APPDATA, &FOLDERID_ProgramData},
    {CSIDL_COMMON_DOCUMENTS, &FOLDERID_PublicDocuments},
    {CSIDL_COMMON_PROGRAMS, &FOLDERID_CommonPrograms},
    {CSIDL_COMMON_STARTMENU, &FOLDERID_CommonStartMenu},
    {CSIDL_COMMON_STARTUP, &FOLDERID_CommonStartup},
    {CSIDL_COMMON_TEMPLATES, &FOLDERID_CommonTemplates},
    {-1, nullptr},
    {CSIDL_COOKIES, &FOLDERID_Cookies},
    {CSIDL_DESKTOP, &FOLDERID_Desktop},
    {CSIDL_DESKTOPDIRECTORY, &FOLDERID_Desktop},
    {CSIDL_DRIVES, &FOLDERID_ComputerFolder},
    {CSIDL_FAVORITES, &FOLDERID_Favorites},
    {CSIDL_FONTS, &FOLDERID_Fonts},
    {CSIDL_INTERNET_CACHE, &FOLDERID_InternetCache},
    {CSIDL_LOCAL_APPDATA, &FOLDERID_LocalAppData},
    {CSIDL_MYMUSIC, &FOLDERID_Music},
    {CSIDL_MYPICTURES, &FOLDERID_Pictures},
    {CSIDL_PERSONAL, &FOLDERID_Documents},
    {CSIDL_PROFILE, &FOLDERID_Profile},
    {CSIDL_TEMPLATES, &FOLDERID_Templates},
    {CSIDL_PROGRAM_FILES, &FOLDERID_ProgramFiles},
    {CSIDL_PROGRAM_FILES_COMMON, &FOLDERID_ProgramFilesCommon},
    {CSIDL_SYSTEM, &FOLDERID_System},
    {CSIDL_WINDOWS, &FOLDERID_Windows},
    {CSIDL_NETWORK, &FOLDERID_NetworkFolder},
    {CSIDL_NETHOOD, &FOLDERID_NetHood},
    {CSIDL_COMMON_ADMINTOOLS, &FOLDERID_CommonAdminTools},
    {CSIDL_COMMON_MUSIC, &FOLDERID_PublicMusic},
    {CSIDL_COMMON_OEM_LINKS, &FOLDERID_CommonOEMLinks},
    {CSIDL_COMMON_PICTURES, &FOLDERID_PublicPictures},
    {CSIDL_COMMON_VIDEO, &FOLDERID_PublicVideos},
    {CSIDL_COMPUTERSNEARME, &FOLDERID_NetworkFolder},
    {CSIDL_CONNECTIONS, &FOLDERID_ConnectionsFolder},
    {CSIDL_PERSONAL, &FOLDERID_Documents},
    {CSIDL_MYVIDEO, &FOLDERID_Videos},
    {-1, nullptr},
    {CSIDL_PROGRAM_FILESX86, &FOLDERID_ProgramFilesX86},
    {CSIDL_PROGRAM_FILES_COMMONX86, &FOLDERID_ProgramFilesCommonX86},
    {CSIDL_RESOURCES, &FOLDERID_ResourceDir},
    {CSIDL_RESOURCES_LOCALIZED, &FOLDERID_LocalizedResourcesDir},
    {CSIDL_SYSTEMX86, &FOLDERID_SystemX86},
    {-1, nullptr},
    {-1, nullptr},
    {CSIDL_HISTORY, &FOLDERID_History},
    {CSIDL_ADMINTOOLS, &FOLDERID_AdminTools},
    {CSIDL_CDBURN_AREA, &FOLDERID_CDBurning},
};

std::wstring ShellFolder(KvFolderId folder)
{
    const int id = static_cast<int>(folder);
    // The range is tested before the table is indexed. Zero is a real number here (CSIDL_DESKTOP),
    // so only a negative one marks an empty slot; id 7, for example, holds -1 and gets the Desktop
    // entry instead.
    const bool known = id >= 0 && id < static_cast<int>(std::size(kFolders)) && kFolders[id].csidl >= 0;
    const FolderEntry& entry = known ? kFolders[id] : kFolders[static_cast<int>(KvFolderId::Desktop)];

    wchar_t buffer[kShellFolderBuffer] = {};
    // FALSE asks the shell not to create a missing folder.
    if (SHGetSpecialFolderPathW(nullptr, buffer, entry.csidl, FALSE) && buffer[0])
        return buffer;

    // Folders the old call cannot give (or longer than its buffer).
    PWSTR path = nullptr;
    std::wstring result;
    // This call allocates the text itself, so length is no limit. The flag asks for the default
    // location, which can differ from a place the user has moved the folder to.
    if (SUCCEEDED(SHGetKnownFolderPath(*entry.knownFolder, kKnownFolderDefaultPath, nullptr, &path)) && path)
        result = path;
    // The text is in result by now. Freeing a null pointer is allowed, so the failure path needs
    // no test.
    CoTaskMemFree(path);
    return result;
}

std::wstring TempFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;)
    {
        // On success the length excludes the closing zero, otherwise it is the size needed
        // including it. If 300 are needed, 300 is not below 261, the buffer grows to 301, and the
        // next call returns 299. The loop also copes with a setting that changes between two
        // calls.
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length + 1); // too small: length is the size needed
    }
}

std::wstring FolderText(KvFolderId folder)
{
    switch (folder)
    {
    case KvFolderId::Temp:
        return TempFolder();
    case KvFolderId::ProgramFile:
        return std::wstring(GetProgramFilePath().GetString());
    case KvFolderId::ProgramFolder: {
        const std::wstring file = std::wstring(GetProgramFilePath().GetString());
        const size_t separator = file.find_last_of(L"\\/");
        // The separator is kept: C:\App\host.exe gives C:\App\.
        return separator == std::wstring::npos ? std::wstring() : file.substr(0, separator + 1);
    }
    case KvFolderId::VstPlugins: {
        std::wstring programs = ShellFolder(KvFolderId::ProgramFiles);
        // Without this test a failed lookup would yield \VSTPlugins\, a folder on the current
        // drive.
        if (programs.empty())
            return {};
        if (!EndsWithSeparator(programs))
            programs += L'\\';
        return programs + L"VSTPlugins\\";
    }
    default:
        return ShellFolder(folder);
    }
}
} // namespace

KvPath::KvPath(KvFolderId folder, const wchar_t* subDirectory)
{
    std::wstring text = FolderText(folder);
    // ProgramFile names a file; a closing backslash would turn it into a folder.
    if (!text.empty() && folder != KvFolderId::ProgramFile && !EndsWithSeparator(text))
        text += L'\\';
    SetPath(text.c_str());
    // An unknown folder stays unknown: appending to an empty text would pass off the sub-folder as
    // a relative path.
    if (!text.empty() && subDirectory && *subDirectory)
        (void)AppendComponent(subDirectory);
}
} // namespace KvOSAL
