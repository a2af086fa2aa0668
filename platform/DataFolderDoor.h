#pragma once
// The one door through which a file below the shared data folder is created,
// appended to or replaced. Elevated programs write there, and anyone may make
// a folder, a link or a hard link there first:
//
//   HeldChain chain;
//   if (!chain.Hold(folder, HeldChain::kMake))      // refused: traced once, write nothing
//       return defaults;
//   UniqueFileHandle file = chain.Open(L"x.log", FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS);
//   ... write through file; chain.Rename(temporary, L"x.cfg", true) ...
//   chain.Release();                               // the handle stays the checked file
//
// The chain is held from the anchor down: the shared data folder's parent for a
// path below the shared data folder (the parent of the user content folder
// that the program's install.cfg names), else the path's own folder. Each step
// is a plain folder (no reparse point), lies inside the one above it, and is
// held open without delete sharing, so nobody can move, remove or replace it
// while it is held. A file is opened without following a reparse point, must
// lie in the held folder, and is refused when it has more than one link: what
// a planted link or hard link names is never opened for writing, and a
// truncating open happens only once the file passed.
//
// Folders the door makes at or above the user content folder get an access
// list that lets standard users read but neither create nor replace anything
// in them; the folders below inherit it.
//
// A refusal is traced once per path and process (unless the caller is the
// trace log itself), and the thread's last error says why.
#include "platform/Handles.h"

#include <windows.h>

#include <string>
#include <vector>

class HeldChain;

// [install] UserContentPath of the install.cfg beside the running program (a
// relative folder is below the program folder; none means the temporary
// folder), without a trailing backslash.
[[nodiscard]] std::wstring HostUserContentFolder();
// A test program names the user content folder its writes are held to (empty:
// install.cfg's again); programs never call it. Only this binary's copy of the
// door takes it.
void SetUserContentFolderForTests(const std::wstring& folder);
// A test program's call made by HeldChain::Rename after every check, just
// before the rename (null: none): what another process may try in that moment.
// Programs never set it. Only this binary's copy of the door takes it.
using BeforeRenameForTests = void (*)(const HeldChain& chain, const std::wstring& name);
void SetBeforeRenameForTests(BeforeRenameForTests call);
// Where the held chain of a folder starts: the parent of the shared data folder
// (the user content folder's parent) when folder lies below it, else folder.
[[nodiscard]] std::wstring DoorAnchorFor(const std::wstring& folder);

class HeldChain
{
  public:
    enum Making
    {
        kOpen,     // every folder must be there
        kMake,     // missing folders below the anchor are made
        kMakeBase, // the same; with an explicit base, the base too (the program that makes its data folder)
    };
    enum Tracing
    {
        kTraceRefusal,
        kSilent, // the trace log's own writes: it cannot trace through itself
    };

    HeldChain() = default;
    explicit HeldChain(Tracing tracing) : m_tracing(tracing) {}
    HeldChain(const HeldChain&) = delete;
    HeldChain& operator=(const HeldChain&) = delete;

    // folder: a full path. The anchor is DoorAnchorFor(folder).
    [[nodiscard]] bool Hold(const std::wstring& folder, Making making);
    // The same below base, whose parents up to the anchor are held and
    // checked too; base itself is made only with kMakeBase.
    [[nodiscard]] bool HoldBelow(const std::wstring& base, const std::wstring& relative, Making making);
    void Release();

    [[nodiscard]] bool IsHeld() const { return !m_held.empty(); }
    [[nodiscard]] HANDLE Folder() const { return m_held.empty() ? nullptr : m_held.back().Get(); }
    // The held folder as given and as the system finally names it (without
    // "\\?\"), each with a trailing backslash; empty unless held.
    [[nodiscard]] const std::wstring& Path() const { return m_path; }
    [[nodiscard]] const std::wstring& FinalPath() const { return m_finalPath; }

    // Opens the file name (no folder part) in the held folder. CREATE_ALWAYS and
    // TRUNCATE_EXISTING empty the file only once it passed. An invalid handle
    // when it is a link, has another link, lies elsewhere or cannot be opened.
    [[nodiscard]] UniqueFileHandle Open(const std::wstring& name, DWORD access, DWORD share, DWORD disposition,
                                        DWORD flags = FILE_ATTRIBUTE_NORMAL) const;
    // Makes the folder name (no folder part) in the held folder: true when
    // made, false with ERROR_ALREADY_EXISTS when a folder of its own was
    // there, false (traced) when what is there is a link or no folder.
    [[nodiscard]] bool MakeFolder(const std::wstring& name) const;
    // The file name of the held folder opened only to be renamed or removed
    // (DELETE access): never through a reparse point and lying in the folder,
    // whatever its links, since moving a name changes nothing behind it.
    [[nodiscard]] UniqueFileHandle OpenToMove(const std::wstring& name) const;
    // The file of the handle (opened with DELETE access, in the held folder)
    // takes the name in the held folder, named relative to the folder's handle.
    // False when it did not, or when it landed anywhere else; it is then
    // moved back or, failing that, false with the file where it lies.
    [[nodiscard]] bool Rename(HANDLE file, const std::wstring& name, bool replace) const;

  private:
    [[nodiscard]] bool HoldFrom(const std::wstring& anchor, const std::wstring& folder, const std::wstring& base,
                                Making making, bool anchorMayLink);
    [[nodiscard]] bool Refuse(const std::wstring& path, DWORD error) const;

    Tracing m_tracing = kTraceRefusal;
    std::vector<UniqueFileHandle> m_held;
    std::wstring m_path;
    std::wstring m_finalPath;
};

// Makes the one folder (its parent must be there), as CreateDirectoryW does:
// true when it was made, false with ERROR_ALREADY_EXISTS when it was there.
// Below the shared data folder the parent's chain is held from the data
// folder's parent down and the folder is made in it (folders at or above the
// user content folder with the door's access list); a link on the way, or at
// the name, is refused (traced once) and nothing is made behind it. Elsewhere
// the folder is made as the system makes it.
[[nodiscard]] bool MakeOneFolder(const std::wstring& folder);

// True when the open file is a plain file with this one link: the rule Open
// applies, for handles the caller opened itself before.
[[nodiscard]] bool HasOneLinkOnly(HANDLE file);

// One file below a folder through the door, the chain let go once it is open.
[[nodiscard]] UniqueFileHandle OpenDataFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                                            HeldChain::Making making = HeldChain::kMake);
// Appends the bytes at the end of the file under a byte-range lock of the file
// that every appending process takes, so each call lands whole even with
// several processes writing one file. A lock nobody lets go of is waited for a
// bounded time, then the bytes go on without it. False when the file is refused
// or cannot be written.
[[nodiscard]] bool AppendDataFile(const std::wstring& path, const std::string& bytes,
                                  HeldChain::Making making = HeldChain::kMake);
// Appends through an open handle (FILE_APPEND_DATA with FILE_READ_DATA, as the
// lock wants) under the same lock.
[[nodiscard]] bool AppendLocked(HANDLE file, const std::string& bytes);

// The appenders' byte-range lock of an open file for one scope; Owned() is
// false when another process kept it past the bounded wait.
class AppendLock
{
  public:
    explicit AppendLock(HANDLE file);
    ~AppendLock();
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

    [[nodiscard]] bool Owned() const { return m_locked; }

  private:
    HANDLE m_file;
    bool m_locked = false;
};
