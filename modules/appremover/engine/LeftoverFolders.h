#pragma once
// Which folders a removed program left may be offered for deletion. A folder
// is vetted when it is listed and again when Delete is pressed: the machine
// can change between the two.
//
//   const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
//   const LeftoverVerdict verdict = guard.Vet(folder);
//   if (verdict.refusal == LeftoverRefusal::None) offer verdict.folder;
#include "modules/appremover/engine/InstalledFiles.h"
#include "modules/appremover/engine/InstalledFolders.h"
#include "modules/common/paths/ProfileList.h"
#include "modules/common/software/SoftwareProductRecord.h"

#include <string>
#include <vector>

namespace software
{
class CSoftwareProducts;
}

namespace appremover
{
// The folder a program's uninstall left to list: the first non-empty of its
// common data, install and user data folders once the database counts it
// removed (its ProductKey emptied); empty for a program still installed.
[[nodiscard]] std::wstring LeftoverFolderOf(const software::UninstallEntry& entry);

enum class LeftoverRefusal
{
    None,
    NotThere,     // not an absolute folder that exists
    DriveRoot,    // a whole drive
    ShellFolder,  // a folder Windows or the user depends on, a container programs share, or one holding such a folder
    OtherProgram, // holds a folder of a program, service or driver still installed
    ReparsePoint, // a link, or reached through one
    SystemFolder, // the Windows folder or Windows' own data, anything below them, or a folder holding them
    OwnFolder,    // a folder of ours (the installation, our data), below or holding one
    FileInUse,    // holds a file Windows Installer keeps for an installed product, or one SharedDLLs counts
    OtherProfile, // another user's profile (the Default and Public ones too), below or holding one
    MakersFolder, // a shared folder named after the maker of a program that stays installed
};

[[nodiscard]] const wchar_t* RefusalName(LeftoverRefusal refusal);

struct LeftoverVerdict
{
    LeftoverRefusal refusal = LeftoverRefusal::NotThere;
    std::wstring folder;   // canonical, ending in a backslash
    bool userData = false; // below the user's AppData: the row says so
};

// What the guard protects: a snapshot of the machine's facts. Folders in any
// spelling: the guard compares them in their canonical long form and drops
// those that are not there.
struct GuardFolders
{
    // Refused with every folder above them: the shell's folders and the
    // containers programs share (Common Files, the user's Programs folder,
    // Users, Public, a vendor folder of the system's own).
    std::vector<std::wstring> shell;
    // Refused with every folder above and below them: the Windows folder, and
    // Windows' own data (its vendor folder in ProgramData and AppData), whose
    // refusal a folder above both it and a shell folder is told as the shell's.
    std::vector<std::wstring> system;
    std::vector<std::wstring> windowsData;
    // Ours, refused with every folder above and below them.
    std::vector<std::wstring> own;
    // Folders of programs, services and drivers still installed: refused with every folder above them.
    std::vector<std::wstring> programs;
    // Files Windows counts as in use (a folder ends in a backslash), as the
    // registry spells them: refused is every folder holding one. Compared by
    // their text, long and 8.3 names alike, for there may be tens of thousands.
    std::vector<std::wstring> filesInUse;
    // The users' profiles: each refused with every folder above and below it,
    // and so is every folder right below the folder of the profiles; but for
    // the user's own profile, below which the user's own leftovers lie.
    std::vector<std::wstring> profiles;
    std::wstring profilesFolder;
    std::wstring userProfile;
    // The makers of the programs that stay installed. Their shared folders are
    // refused: a folder below a shared parent (Common Files) whose first name
    // there begins with a maker's name, with all inside it; and a vendor folder
    // right below a vendor parent (Program Files, ProgramData, AppData) named
    // after a maker, whose product folders below it are judged on their own.
    std::vector<std::wstring> makers;
    std::vector<std::wstring> sharedParents;
    std::vector<std::wstring> vendorParents;
    std::wstring userAppData;
};

// The path, as the registry spells it, names the folder or something inside
// it. The folder is canonical; its 8.3 spelling (shortFolder, the long one
// where there is none) is accepted name by name too, and so are the
// spellings FullSpelling undoes. Decided on the text alone.
[[nodiscard]] bool SpelledAtOrBelow(const std::wstring& path, const std::wstring& folder,
                                    const std::wstring& shortFolder);

// A folder name is the maker's name: the maker's first words, blanks and
// punctuation aside, without case ("Quillworks" of "Quillworks Software GmbH").
[[nodiscard]] bool IsMakersName(const std::wstring& name, const std::wstring& maker);
// A folder name begins with the maker's first word, or is the maker's name.
[[nodiscard]] bool StartsWithMakersName(const std::wstring& name, const std::wstring& maker);

// Where the facts of what is installed are read: the machine's keys (tests: sandbox keys).
struct MachineKeys
{
    RegistryPlace services{HKEY_LOCAL_MACHINE, kServicesKeyPath};
    RegistryPlace installerUserData{HKEY_LOCAL_MACHINE, kInstallerUserDataPath};
    RegistryPlace sharedDlls{HKEY_LOCAL_MACHINE, kSharedDllsPath};
    RegistryPlace profileList{HKEY_LOCAL_MACHINE, paths::kProfileListKey};
};

// The components' files of Windows Installer and the files SharedDLLs counts.
[[nodiscard]] std::vector<std::wstring> ReadFilesInUse(const MachineKeys& keys = {});

class LeftoverGuard
{
  public:
    explicit LeftoverGuard(const GuardFolders& folders);
    // The machine's shell and system folders, ours (the installation, the
    // user content folder, the store), the profile list's profiles and the
    // folders of everything still installed: the database's programs, every
    // Uninstall key the database reads, hidden ones included, every service
    // and driver, every file Windows Installer keeps for an installed product
    // and every file SharedDLLs counts; and the makers of what stays installed.
    // Those files may be tens of thousands: a search that vets again on
    // Delete reads them once (ReadFilesInUse) and hands them in; null reads them now.
    static LeftoverGuard ForMachine(software::CSoftwareProducts& products, const MachineKeys& keys = {},
                                    const std::vector<std::wstring>* filesInUse = nullptr);

    [[nodiscard]] LeftoverVerdict Vet(const std::wstring& folder) const;

  private:
    [[nodiscard]] bool HoldsFileInUse(const std::wstring& folder) const;
    [[nodiscard]] bool IsOtherProfile(const std::wstring& folder) const;
    [[nodiscard]] bool IsMakersFolder(const std::wstring& folder) const;

    std::vector<std::wstring> m_shellFolders;
    std::vector<std::wstring> m_systemFolders;
    std::vector<std::wstring> m_windowsData;
    std::vector<std::wstring> m_ownFolders;
    std::vector<std::wstring> m_programFolders;
    std::vector<std::wstring> m_filesInUse; // FullSpelling of each
    std::vector<std::wstring> m_otherProfiles;
    std::wstring m_profilesFolder;
    std::wstring m_userProfile;
    std::vector<std::wstring> m_makers;
    std::vector<std::wstring> m_sharedParents;
    std::vector<std::wstring> m_vendorParents;
    std::wstring m_userAppData;
};
} // namespace appremover
