#pragma once
// Which folders a removed program left may be offered for deletion. A folder
// is vetted when it is listed and again when Delete is pressed: the machine
// can change between the two.
//
//   const auto guard = std::make_shared<const LeftoverGuard>(LeftoverGuard::ForMachine(products));
//   const LeftoverVerdict verdict = guard->Vet(folder);
//   if (verdict.refusal == LeftoverRefusal::None) offer verdict.folder; else trace verdict.heldBy;
//
// What the machine uses is read once per search (it may be a hundred
// thousand paths): the list and every Delete ask the same guard, which looks
// at the folder itself on the disk again each time.
#include "modules/appremover/engine/MachineUse.h"
#include "modules/appremover/engine/UseIndex.h"
#include "modules/common/software/SoftwareProductRecord.h"

#include <string>
#include <utility>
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
    OtherProgram, // holds a path a program, service or Windows runs from, or an installed program's key names
    ReparsePoint, // a link, or reached through one
    SystemFolder, // the Windows folder or Windows' own data or folders, anything below them, or a folder holding them
    OwnFolder,    // a folder of ours (the installation, our data), below or holding one
    FileInUse,    // holds a path Windows Installer keeps for an installed product, or a file SharedDLLs counts
    OtherProfile, // another user's profile (the Default and Public ones too), below or holding one
    MakersFolder, // a shared folder named after the maker of a program that stays installed
};

[[nodiscard]] const wchar_t* RefusalName(LeftoverRefusal refusal);

struct LeftoverVerdict
{
    LeftoverRefusal refusal = LeftoverRefusal::NotThere;
    std::wstring folder;   // canonical, ending in a backslash
    bool userData = false; // below the user's AppData: the row says so
    // For a refusal, who or what keeps the folder, for the trace: the
    // program, the Windows record, the folder of the system's it is or holds.
    std::wstring heldBy;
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
    // The users' profiles: each refused with every folder above and below it,
    // and so is every folder right below the folder of the profiles; but for
    // the user's own profile, below which the user's own leftovers lie.
    std::vector<std::wstring> profiles;
    std::wstring profilesFolder;
    std::wstring userProfile;
    // Shared parents (Common Files) and vendor parents (Program Files,
    // ProgramData, AppData), where the makers of what stays installed keep
    // folders of their own. Refused: a folder below a shared parent whose
    // first name there begins with a maker's name, with all inside it; and a
    // vendor folder right below a vendor parent named after a maker, whose
    // product folders below it are judged on their own.
    std::vector<std::wstring> sharedParents;
    std::vector<std::wstring> vendorParents;
    std::wstring userAppData;
    // What the machine still uses: a path of a program or a counted file
    // refuses every folder at or above it; Windows' own folders are refused
    // with everything below them too. And the makers of what stays installed.
    MachineUse use;
};

// A folder name is the maker's name as people write it: the maker's first
// words, with company forms (Inc, Ltd, GmbH, Co. KG, S.A., ...) dropped from
// the end of either, punctuation, case and marks on letters aside
// ("Quillworks Inc" of "Quillworks Software GmbH", "Societe Generale" of "Société Générale").
[[nodiscard]] bool IsMakersName(const std::wstring& name, const std::wstring& maker);
// A folder name begins with the maker's first word, or is the maker's name.
[[nodiscard]] bool StartsWithMakersName(const std::wstring& name, const std::wstring& maker);

class LeftoverGuard
{
  public:
    explicit LeftoverGuard(const GuardFolders& folders);
    // The machine's shell and system folders, ours (the installation, the
    // user content folder, the store), the profile list's profiles, and what
    // the machine still uses (ReadMachineUse) with the database's programs
    // that stay installed.
    static LeftoverGuard ForMachine(software::CSoftwareProducts& products, const MachineKeys& keys = {});

    [[nodiscard]] LeftoverVerdict Vet(const std::wstring& folder) const;

  private:
    struct Protected
    {
        std::wstring folder; // canonical
        std::wstring heldBy;
    };
    using ProtectedList = std::vector<Protected>;

    [[nodiscard]] const Protected* Guarding(const ProtectedList& list, const std::wstring& folder, bool below) const;
    [[nodiscard]] bool IsOtherProfile(const std::wstring& folder, std::wstring& heldBy) const;
    [[nodiscard]] bool IsMakersFolder(const std::wstring& folder, std::wstring& heldBy) const;

    ProtectedList m_shellFolders;
    ProtectedList m_systemFolders;
    ProtectedList m_windowsData; // Windows' data and own folders
    ProtectedList m_ownFolders;
    UseIndex m_index;
    std::vector<std::wstring> m_otherProfiles;
    std::wstring m_profilesFolder;
    std::wstring m_userProfile;
    // Each maker's name, and the program of it that stays.
    std::vector<std::pair<std::wstring, std::wstring>> m_makers;
    std::vector<std::wstring> m_sharedParents;
    std::vector<std::wstring> m_vendorParents;
    std::wstring m_userAppData;
};
} // namespace appremover
