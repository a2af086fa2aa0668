#pragma once
// A folder below a base folder that a process writes into (an elevated one
// above all) where others can make folders and links first, as in the shared
// data folder:
//
//   FolderBelow folder;
//   if (!folder.Make(userContent, L"VidaZuzevUdiruvCheckModule"))
//       ... refused (traced): write nothing there
//   ReplaceFileAt(folder.Path() + L"settings.xml", folder.FinalPath() + L"settings.xml", bytes);
//   folder.Release();
//
// The base and every folder from it down must be a folder of its own, never a
// link or another reparse point; a missing one is made. Each is held open
// without delete sharing while the object holds them, so none can be renamed,
// removed or replaced by a link in the meantime, and each must lie where the
// system finally finds it: inside the one above it.
#include "platform/Handles.h"

#include <string>
#include <vector>

class FolderBelow
{
  public:
    FolderBelow() = default;
    FolderBelow(const FolderBelow&) = delete;
    FolderBelow& operator=(const FolderBelow&) = delete;

    // base: a full path ("X:\..." or "\\server\share\..."); relative: the
    // folders below it ("a\b"), empty for the base alone. False (one trace
    // line, nothing held) when one is a link or no folder or cannot be made or
    // held; the thread's last error then says why.
    [[nodiscard]] bool Make(const std::wstring& base, const std::wstring& relative);
    // The same without making a missing folder.
    [[nodiscard]] bool Open(const std::wstring& base, const std::wstring& relative);
    void Release();

    // The last folder as given and as the system finally names it (without
    // "\\?\"), each with a trailing backslash; empty unless held.
    [[nodiscard]] const std::wstring& Path() const { return m_path; }
    [[nodiscard]] const std::wstring& FinalPath() const { return m_finalPath; }

  private:
    [[nodiscard]] bool Hold(const std::wstring& base, const std::wstring& relative, bool make);

    std::vector<UniqueFileHandle> m_held;
    std::wstring m_path;
    std::wstring m_finalPath;
};
