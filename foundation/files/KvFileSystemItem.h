#pragma once
// One entry of the file system: its path and the find record that describes
// it. Size, times and attributes are read from that record as it was cached
// by the last look-up; only a refresh or a successful setter changes it.
//
//   KvOSAL::KvFileSystemItem item(KvOSAL::KvPath(L"C:\\Temp\\old\\"));   // looked up at once
//   if (item.Exists() && !item.IsReparsePoint()) status = item.Delete();
//
// Delete and MoveTo go through the shell's file operation. A folder is
// deleted only when nothing inside it is a link: the shell operation would
// follow a linked folder and empty its target.
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

#include <vector>
#include <windows.h>

namespace KvOSAL
{
// The path is not empty, has a folder part, and has neither a file title nor an extension.
[[nodiscard]] bool IsFolderPath(const KvPath& path);

namespace KvItemStatus
{
constexpr DWORD kSuccess = 0;
constexpr DWORD kFailed = 1;
} // namespace KvItemStatus

// The shell file-operation flags of delete and move: no confirmation, silent,
// no confirmation for folder creation, no error interface.
constexpr WORD kShellOperationFlags = 0x0614;
// Added for a file, so a wildcard-free name never recurses.
constexpr WORD kShellOperationFileOnly = 0x1000;

class KvFileSystemItem
{
  public:
    KvFileSystemItem() = default;
    // Looks the path up at once.
    explicit KvFileSystemItem(const KvPath& path);
    KvFileSystemItem(const KvFileSystemItem&) = default;
    KvFileSystemItem& operator=(const KvFileSystemItem&) = default;
    virtual ~KvFileSystemItem() = default;

    // Looks the path up afresh. A folder path finds the folder itself; the
    // root of a network share finds its first entry.
    void Refresh();

    [[nodiscard]] const KvPath& GetPath() const { return m_path; }
    [[nodiscard]] bool Exists() const { return m_exists; }
    [[nodiscard]] bool IsDirectory() const { return HasAttribute(FILE_ATTRIBUTE_DIRECTORY); }
    // "." or "..".
    [[nodiscard]] bool IsDotEntry() const;
    [[nodiscard]] DWORD GetAttributes() const { return m_findData.dwFileAttributes; }
    // 0 when the entry does not exist.
    [[nodiscard]] unsigned long long GetSize() const;
    [[nodiscard]] const WIN32_FIND_DATAW& GetFindData() const { return m_findData; }
    [[nodiscard]] ULONGLONG GetCreationTime() const;
    [[nodiscard]] ULONGLONG GetLastAccessTime() const;
    [[nodiscard]] ULONGLONG GetLastWriteTime() const;

    // Set on the file; the cached time changes only when that succeeded.
    [[nodiscard]] bool SetCreationTime(ULONGLONG time);
    [[nodiscard]] bool SetLastAccessTime(ULONGLONG time);
    [[nodiscard]] bool SetLastWriteTime(ULONGLONG time);

    [[nodiscard]] bool IsArchive() const { return HasAttribute(FILE_ATTRIBUTE_ARCHIVE); }
    [[nodiscard]] bool IsCompressed() const { return HasAttribute(FILE_ATTRIBUTE_COMPRESSED); }
    [[nodiscard]] bool IsEncrypted() const { return HasAttribute(FILE_ATTRIBUTE_ENCRYPTED); }
    [[nodiscard]] bool IsHidden() const { return HasAttribute(FILE_ATTRIBUTE_HIDDEN); }
    [[nodiscard]] bool IsContentIndexed() const { return !HasAttribute(FILE_ATTRIBUTE_NOT_CONTENT_INDEXED); }
    [[nodiscard]] bool IsReparsePoint() const { return HasAttribute(FILE_ATTRIBUTE_REPARSE_POINT); }
    [[nodiscard]] bool IsNormal() const { return HasAttribute(FILE_ATTRIBUTE_NORMAL); }
    [[nodiscard]] bool IsOffline() const { return HasAttribute(FILE_ATTRIBUTE_OFFLINE); }
    [[nodiscard]] bool IsReadOnly() const { return HasAttribute(FILE_ATTRIBUTE_READONLY); }
    [[nodiscard]] bool IsSparse() const { return HasAttribute(FILE_ATTRIBUTE_SPARSE_FILE); }
    [[nodiscard]] bool IsSystem() const { return HasAttribute(FILE_ATTRIBUTE_SYSTEM); }
    [[nodiscard]] bool IsTemporary() const { return HasAttribute(FILE_ATTRIBUTE_TEMPORARY); }

    // The cached bit changes first and stays changed when the write is refused.
    bool SetArchive(bool on) { return SetAttribute(FILE_ATTRIBUTE_ARCHIVE, on); }
    bool SetHidden(bool on) { return SetAttribute(FILE_ATTRIBUTE_HIDDEN, on); }
    bool SetReadOnly(bool on) { return SetAttribute(FILE_ATTRIBUTE_READONLY, on); }
    bool SetSystem(bool on) { return SetAttribute(FILE_ATTRIBUTE_SYSTEM, on); }

    // Both exist and their paths are equal.
    bool operator==(const KvFileSystemItem& other) const;

    // Status 0 or 1. Delete refuses a drive root, a link, a folder with a
    // link inside and a tree with paths beyond MAX_PATH.
    [[nodiscard]] DWORD Delete() const;
    [[nodiscard]] DWORD MoveTo(const KvPath& target) const;
    [[nodiscard]] DWORD Rename(const wchar_t* newPath) const;
    [[nodiscard]] DWORD CreateDirectory() const;
    // Authenticode signature of the file verifies.
    [[nodiscard]] bool IsTrusted() const;

    [[nodiscard]] static DWORD CheckExists(const KvPath& path);
    // 0 when nothing is there; else the status of the operation.
    [[nodiscard]] static DWORD DeletePath(const KvPath& path);
    [[nodiscard]] static DWORD MovePath(const KvPath& path, const KvPath& target);
    [[nodiscard]] static DWORD RenamePath(const KvPath& path, const wchar_t* newPath);
    // Creates every missing folder of a path with a drive letter; other
    // paths create nothing. Always 0.
    static DWORD CreateDirectoryTree(const KvPath& path);

    // The user's *.library-ms files, in enumeration order.
    [[nodiscard]] static std::vector<KvFileSystemItem> GetLibraries();
    // This item is a library file; folder must be a folder path.
    [[nodiscard]] bool AddFolderToLibrary(const KvPath& folder) const;
    [[nodiscard]] bool RemoveFolderFromLibrary(const KvPath& folder) const;
    // The shell's display name; empty when the shell has no item for the path.
    [[nodiscard]] KvString GetDisplayName() const;

  private:
    friend class KvFileFind;

    [[nodiscard]] bool HasAttribute(DWORD bit) const { return (m_findData.dwFileAttributes & bit) != 0; }
    bool SetAttribute(DWORD bit, bool on);
    DWORD ShellOperation(UINT operation, const KvPath* target) const;

    bool m_exists = false;
    KvPath m_path;
    WIN32_FIND_DATAW m_findData{};
};
} // namespace KvOSAL
