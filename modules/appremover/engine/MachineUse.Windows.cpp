// The folders Windows itself puts in Program Files and Common Files. No
// Uninstall key names them and their files' owner says little (an installer
// may set any), so they are known by name: those a clean Windows has, from
// XP to 11, in either program-files folder. Common Files itself is shared:
// other makers' folders in it are judged on their own.
#include "modules/appremover/engine/MachineUse.h"

#include "modules/appremover/engine/MachineFolders.h"

#include "foundation/paths/ShellFolders.h"

namespace appremover
{
namespace
{
constexpr const wchar_t* kProgramFilesFolders[] = {
    L"DVD Maker",
    L"Internet Explorer",
    L"Messenger",
    L"Microsoft Games",
    L"ModifiableWindowsApps",
    L"Movie Maker",
    L"MSBuild",
    L"MSN Gaming Zone",
    L"NetMeeting",
    L"Online Services",
    L"Outlook Express",
    L"Reference Assemblies",
    L"Uninstall Information",
    L"Windows Calendar",
    L"Windows Collaboration",
    L"Windows Defender",
    L"Windows Defender Advanced Threat Protection",
    L"Windows Journal",
    L"Windows Mail",
    L"Windows Media Player",
    L"Windows Multimedia Platform",
    L"Windows NT",
    L"Windows Photo Gallery",
    L"Windows Photo Viewer",
    L"Windows Portable Devices",
    L"Windows Security",
    L"Windows Sidebar",
    L"Windows Update",
    L"WindowsApps",
    L"WindowsPowerShell",
    L"xerox",
};

constexpr const wchar_t* kCommonFilesFolders[] = {
    L"DESIGNER", L"microsoft shared", L"Services", L"SpeechEngines", L"System",
};

} // namespace

void AddWindowsFolders(MachineUse& use)
{
    const uint32_t holder = use.Holder(L"Windows' own folder");
    // A 32-bit process is told the 64-bit folders only by the variables.
    const std::wstring programs[] = {ShellFolder(CSIDL_PROGRAM_FILES), ShellFolder(CSIDL_PROGRAM_FILESX86),
                                     KnownFolder(FOLDERID_ProgramFilesX64), FolderOfVariable(L"%ProgramW6432%")};
    const std::wstring common[] = {ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86),
                                   KnownFolder(FOLDERID_ProgramFilesCommonX64),
                                   FolderOfVariable(L"%CommonProgramW6432%")};
    for (const std::wstring& parent : programs)
    {
        if (parent.empty())
            continue;
        for (const wchar_t* name : kProgramFilesFolders)
            use.Add(parent + name + L"\\", holder, UseKind::Windows);
    }
    for (const std::wstring& parent : common)
    {
        if (parent.empty())
            continue;
        for (const wchar_t* name : kCommonFilesFolders)
            use.Add(parent + name + L"\\", holder, UseKind::Windows);
    }
}
} // namespace appremover
