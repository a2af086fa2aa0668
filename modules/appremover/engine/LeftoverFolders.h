#pragma once
// Which folders a removed program left may be offered for deletion. A folder
// is vetted when it is listed and again when Delete is pressed: the machine
// can change between the two.
//
//   const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
//   const LeftoverVerdict verdict = guard.Vet(folder);
//   if (verdict.refusal == LeftoverRefusal::None) offer verdict.folder;
#include "modules/appremover/engine/InstalledFolders.h"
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
    SystemFolder, // the Windows folder, anything below it, or a folder holding it
    OwnFolder,    // a folder of ours (the installation, our data), below or holding one
};

[[nodiscard]] const wchar_t* RefusalName(LeftoverRefusal refusal);

struct LeftoverVerdict
{
    LeftoverRefusal refusal = LeftoverRefusal::NotThere;
    std::wstring folder;   // canonical, ending in a backslash
    bool userData = false; // below the user's AppData: the row says so
};

// What the guard protects. Folders in any spelling: the guard compares them
// in their canonical long form and drops those that are not there.
struct GuardFolders
{
    // Refused with every folder above them: the shell's folders and the
    // containers programs share (Common Files, the user's Programs folder,
    // Users, Public, a vendor folder of the system's own).
    std::vector<std::wstring> shell;
    // Refused with every folder above and below them: the Windows folder.
    std::vector<std::wstring> system;
    // Ours, refused with every folder above and below them.
    std::vector<std::wstring> own;
    // Folders of programs, services and drivers still installed: refused with every folder above them.
    std::vector<std::wstring> programs;
    std::wstring userAppData;
};

class LeftoverGuard
{
  public:
    explicit LeftoverGuard(const GuardFolders& folders);
    // The machine's shell and system folders, ours (the installation, the
    // user content folder, the store) and the folders of everything still
    // installed: the database's programs, every Uninstall key the database
    // reads, hidden ones included, and every service and driver below services.
    static LeftoverGuard ForMachine(software::CSoftwareProducts& products, const ServicesKey& services = {});

    [[nodiscard]] LeftoverVerdict Vet(const std::wstring& folder) const;

  private:
    std::vector<std::wstring> m_shellFolders;
    std::vector<std::wstring> m_systemFolders;
    std::vector<std::wstring> m_ownFolders;
    std::vector<std::wstring> m_programFolders;
    std::wstring m_userAppData;
};
} // namespace appremover
