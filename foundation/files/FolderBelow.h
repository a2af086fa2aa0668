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
// The folders are held through the door (platform/DataFolderDoor.h): from
// the shared data folder's parent down when the base lies below the shared
// data folder, else from the base down. Every step must be a folder of its
// own, never a link or another reparse point, lying inside the one above it;
// each is held open without delete sharing while the object holds them, so
// none can be renamed, removed or replaced by a link in the meantime. Missing
// folders below the base are made; the base itself only by MakeWithBase, for
// the program that makes its data folder.
#include "platform/DataFolderDoor.h"

#include <string>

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
    // The same, the base made too when missing.
    [[nodiscard]] bool MakeWithBase(const std::wstring& base, const std::wstring& relative);
    // The same without making a missing folder.
    [[nodiscard]] bool Open(const std::wstring& base, const std::wstring& relative);
    void Release();

    // The last folder as given and as the system finally names it (without
    // "\\?\"), each with a trailing backslash; empty unless held.
    [[nodiscard]] const std::wstring& Path() const { return m_chain.Path(); }
    [[nodiscard]] const std::wstring& FinalPath() const { return m_chain.FinalPath(); }

    // The chain itself, for files opened or renamed in the last folder.
    [[nodiscard]] const HeldChain& Chain() const { return m_chain; }

  private:
    HeldChain m_chain;
};
