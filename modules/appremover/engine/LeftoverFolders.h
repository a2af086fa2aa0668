#pragma once
// Which folders a removed program left may be offered for deletion. A folder
// is vetted when it is listed and again when Delete is pressed: the machine
// can change between the two.
//
//   const LeftoverGuard guard = LeftoverGuard::ForMachine(products);
//   const LeftoverVerdict verdict = guard.Vet(folder);
//   if (verdict.refusal == LeftoverRefusal::None) offer verdict.folder;
#include "modules/softrefresh/engine/SoftwareProductRecord.h"

#include <string>
#include <vector>

namespace softrefresh
{
class CSoftwareProducts;
}

namespace appremover
{
// The folder a program's uninstall left to list: the first non-empty of its
// common data, install and user data folders once the database counts it
// removed (its ProductKey emptied); empty for a program still installed.
[[nodiscard]] std::wstring LeftoverFolderOf(const softrefresh::UninstallEntry& entry);

enum class LeftoverRefusal
{
    None,
    NotThere,     // not an absolute folder that exists
    DriveRoot,    // a whole drive
    ShellFolder,  // a folder Windows or the user depends on, or one holding such a folder
    OtherProgram, // holds a folder of a program still installed
    ReparsePoint, // a link, or reached through one
};

[[nodiscard]] const wchar_t* RefusalName(LeftoverRefusal refusal);

struct LeftoverVerdict
{
    LeftoverRefusal refusal = LeftoverRefusal::NotThere;
    std::wstring folder;   // canonical, ending in a backslash
    bool userData = false; // below the user's AppData: the row says so
};

class LeftoverGuard
{
  public:
    // Folders as any spelling; they are made canonical here, missing ones dropped.
    LeftoverGuard(const std::vector<std::wstring>& shellFolders, const std::vector<std::wstring>& otherProgramFolders,
                  const std::wstring& userAppData);
    // The machine's shell folders, the store folder and the folders of every program still installed.
    static LeftoverGuard ForMachine(softrefresh::CSoftwareProducts& products);

    [[nodiscard]] LeftoverVerdict Vet(const std::wstring& folder) const;

  private:
    std::vector<std::wstring> m_shellFolders;
    std::vector<std::wstring> m_programFolders;
    std::wstring m_userAppData;
};
} // namespace appremover
