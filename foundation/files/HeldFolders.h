#pragma once
// The folders of a path held open without delete sharing, so that none of
// them can be renamed, deleted or replaced by a link while the holder lives:
// a path checked once then names the same place until the holder lets go.
//
//   HeldFolders held;
//   if (!held.Hold(L"C:\\Data\\Media\\")) refuse;
//   ... check the file, act on it by its path ...
//   held.Release();
//
// Every folder from the one below the drive root down is held, as Windows
// refuses to rename a folder that is held itself, but not always one whose
// descendant is held.
#include "platform/Handles.h"

#include <string>
#include <vector>

class HeldFolders
{
  public:
    HeldFolders() = default;
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;
    HeldFolders(HeldFolders&&) = default;
    HeldFolders& operator=(HeldFolders&&) = default;

    // Holds every folder of folderPath ("X:\..." with or without its
    // backslash), the drive root excepted. False, nothing held, when one is a
    // link or no folder, cannot be held, or the path has a "." or ".." step
    // or another form; the thread's last error then says why. Doubled
    // backslashes count as one, as everywhere in the system.
    [[nodiscard]] bool Hold(const std::wstring& folderPath);
    // True after a Hold that held something (a drive root has nothing to hold).
    [[nodiscard]] bool IsHeld() const { return !m_folders.empty(); }
    void Release() { m_folders.clear(); }

  private:
    std::vector<UniqueFileHandle> m_folders;
};
