/*
 * Describes one file or folder by its path and a snapshot of its directory entry, and changes it
 * on disk. Refresh fills m_exists and m_findData, and the size and time getters answer from them
 * without asking the system again. The time and attribute setters update the snapshot themselves,
 * while Delete, MoveTo, Rename and CreateDirectory leave it as it was, so Refresh is needed to see
 * their effect. Deletes and moves go through ShellOperation. The functions that take the path as
 * an argument build a temporary item and act on that.
 */
#include "foundation/files/KvFileSystemItem.h"

#include "foundation/files/KvFile.h"
#include "foundation/paths/KvFileFind.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include "platform/DataFolderDoor.h"
#include "platform/Handles.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>

namespace KvOSAL
{
namespace
{
// Joins the halves into one count of 100-nanosecond units: high 1 and low 2 give 0x100000002.
ULONGLONG ToTicks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME ToFileTime(ULONGLONG ticks)
{
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// The path as the system calls want it: a folder without its trailing backslash.
std::wstring SystemText(const KvPath& path)
{
    std::wstring text(path.GetPath());
    // The limit of 3 keeps "C:\" whole, since "C:" alone means the current folder of that drive.
    // "C:\Data\" becomes "C:\Data".
    while (text.size() > 3 && text.back() == L'\\')
        text.pop_back();
    return text;
}

// The shell operation reads its texts as lists ending in a second 0.
std::wstring DoubleTerminated(const std::wstring& text)
{
    // c_str() supplies the second zero after the one added here.
    return text + L'\0';
}

bool IsDriveRoot(const KvPath& path)
{
    // Fewer than 3 characters leave no room for a folder name between two backslashes: "\" has 1,
    // "\a\" has 3.
    return path.HasDrive() && path.GetDirectory().GetLength() < 3 && !path.HasFileTitle();
}

// Why a tree must not go to the shell's delete, or empty when it may: the
// shell follows linked folders into their targets, and Wine's shell operation
// goes astray with paths beyond MAX_PATH.
std::wstring FindUnsafeEntry(const std::wstring& folder, int depth = 0)
{
    constexpr int kMaxDepth = 64;
    // The first call has depth 0, so 64 levels below it are searched and a folder one level deeper
    // is refused.
    if (depth > kMaxDepth)
        return folder + L" (too deep)";
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search)
        return std::wstring();
    do
    {
        const std::wstring name = found.cFileName;
        // Without this the search would enter the same folder again through ".".
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        // MAX_PATH is 260 and counts the terminating zero, so 259 characters is the longest path
        // let through.
        if (path.size() >= MAX_PATH)
            return path + L" (path too long)";
        // Tested before the directory bit: a linked folder carries both, and the search must not
        // step into its target.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return path + L" (link)";
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            std::wstring unsafe = FindUnsafeEntry(path, depth + 1);
            if (!unsafe.empty())
                return unsafe;
        }
    } while (FindNextFileW(search.Get(), &found));
    return std::wstring();
}

bool HasWildcard(const std::wstring& text)
{
    return text.find_first_of(L"*?") != std::wstring::npos;
}
} // namespace

bool IsFolderPath(const KvPath& path)
{
    if (path.IsEmpty())
        return false;
    if (path.GetDrive().IsEmpty() && path.GetDirectory().IsEmpty())
        return false;
    return path.GetFileTitle().IsEmpty() && path.GetExtension().IsEmpty();
}

KvFileSystemItem::KvFileSystemItem(const KvPath& path) : m_path(path)
{
    Refresh();
}

void KvFileSystemItem::Refresh()
{
    // Cleared first, so an empty path or a failed search leaves a missing item with a zeroed entry
    // and nothing from an earlier Refresh.
    m_exists = false;
    m_findData = WIN32_FIND_DATAW{};
    if (m_path.IsEmpty())
        return;

    KvString text = m_path.GetPathString();
    // FindFirstFileW fails on a path that ends in a backslash, so a folder's is trimmed. For a
    // share root the added "*" comes last and keeps the backslash before it.
    if (IsFolderPath(m_path))
    {
        // A share root has no entry of its own: its first entry stands for it.
        if (PathIsUNCW(text.GetString()) && wcscmp(m_path.GetDirectory().GetString(), L"\\") == 0)
            text += L"*";
        text.TrimEndChars(L"\\");
    }
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileW(text.GetString(), &found));
    if (!search)
        return;
    m_findData = found;
    m_exists = true;
}

bool KvFileSystemItem::IsDotEntry() const
{
    return _wcsicmp(m_findData.cFileName, L".") == 0 || _wcsicmp(m_findData.cFileName, L"..") == 0;
}

unsigned long long KvFileSystemItem::GetSize() const
{
    if (!m_exists)
        return 0;
    return (static_cast<unsigned long long>(m_findData.nFileSizeHigh) << 32) | m_findData.nFileSizeLow;
}

ULONGLONG KvFileSystemItem::GetCreationTime() const
{
    return ToTicks(m_findData.ftCreationTime);
}

ULONGLONG KvFileSystemItem::GetLastAccessTime() const
{
    return ToTicks(m_findData.ftLastAccessTime);
}

ULONGLONG KvFileSystemItem::GetLastWriteTime() const
{
    return ToTicks(m_findData.ftLastWriteTime);
}

bool KvFileSystemItem::SetCreationTime(ULONGLONG time)
{
    // This KvFile is never opened, so the setter opens the existing item for that one call. The
    // snapshot follows only after success; the other two time setters work the same way.
    KvFile file(m_path);
    if (file.SetCreationTime(&time) != KvFileStatus::kSuccess)
        return false;
    m_findData.ftCreationTime = ToFileTime(time);
    return true;
}

bool KvFileSystemItem::SetLastAccessTime(ULONGLONG time)
{
    KvFile file(m_path);
    if (file.SetLastAccessTime(&time) != KvFileStatus::kSuccess)
        return false;
    m_findData.ftLastAccessTime = ToFileTime(time);
    return true;
}

bool KvFileSystemItem::SetLastWriteTime(ULONGLONG time)
{
    KvFile file(m_path);
    if (file.SetLastWriteTime(&time) != KvFileStatus::kSuccess)
        return false;
    m_findData.ftLastWriteTime = ToFileTime(time);
    return true;
}

bool KvFileSystemItem::SetAttribute(DWORD bit, bool on)
{
    // SetFileAttributesW replaces the whole set, so the bits not named here are taken from the
    // snapshot.
    if (on)
        m_findData.dwFileAttributes |= bit;
    else
        m_findData.dwFileAttributes &= ~bit;
    // The directory bit is the system's to keep; it is not a settable attribute.
    const DWORD settable = m_findData.dwFileAttributes & ~FILE_ATTRIBUTE_DIRECTORY;
    // FILE_ATTRIBUTE_NORMAL is the value for "no attributes". Clearing 0x01 on a folder with 0x11
    // leaves 0x10, so settable is 0 and 0x80 is passed.
    return SetFileAttributesW(SystemText(m_path).c_str(), settable == 0 ? FILE_ATTRIBUTE_NORMAL : settable) != FALSE;
}

bool KvFileSystemItem::operator==(const KvFileSystemItem& other) const
{
    // Two missing items are unequal even when their paths match.
    return m_exists && other.m_exists && m_path == other.m_path;
}

DWORD KvFileSystemItem::ShellOperation(UINT operation, const KvPath* target) const
{
    const std::wstring from = SystemText(m_path);
    const std::wstring to = target ? SystemText(*target) : std::wstring();
    if (from.empty() || (target && to.empty()))
        return KvItemStatus::kFailed;
    // The shell reads "*" and "?" as patterns: one named entry must never become many.
    if (HasWildcard(from) || HasWildcard(to))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"KvFileSystemItem: refused a pattern as a path: %s", from.c_str());
        return KvItemStatus::kFailed;
    }
    // The structure holds bare pointers, so both lists must live until SHFileOperationW returns.
    const std::wstring fromList = DoubleTerminated(from);
    const std::wstring toList = DoubleTerminated(to);
    SHFILEOPSTRUCTW operationData{};
    operationData.hwnd = nullptr;
    operationData.wFunc = operation;
    operationData.pFrom = fromList.c_str();
    operationData.pTo = target ? toList.c_str() : nullptr;
    operationData.fFlags = kShellOperationFlags;
    if (m_path.HasFileName())
        operationData.fFlags |= kShellOperationFileOnly;
    const int result = SHFileOperationW(&operationData);
    // A return of 0 is not enough: an operation can also be aborted part way, which
    // fAnyOperationsAborted reports.
    if (result != 0 || operationData.fAnyOperationsAborted)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"KvFileSystemItem: shell operation %u on %s failed (%d)", operation,
                           from.c_str(), result);
        return KvItemStatus::kFailed;
    }
    return KvItemStatus::kSuccess;
}

// Judges the path before the shell gets it: a drive root is refused, then a link, a path that is
// too long, and for a folder whatever FindUnsafeEntry reports from inside. One such entry stops
// the whole delete before anything is removed.
DWORD KvFileSystemItem::Delete() const
{
    if (IsDriveRoot(m_path))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"KvFileSystemItem::Delete: refused the drive root %s",
                           m_path.GetPath());
        return KvItemStatus::kFailed;
    }
    const std::wstring text = SystemText(m_path);
    const DWORD attributes = GetFileAttributesW(text.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        std::wstring unsafe;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            unsafe = text + L" (link)";
        else if (text.size() >= MAX_PATH)
            unsafe = text + L" (path too long)";
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            unsafe = FindUnsafeEntry(text);
        if (!unsafe.empty())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"KvFileSystemItem::Delete: %s not deleted, it holds %s",
                               text.c_str(), unsafe.c_str());
            return KvItemStatus::kFailed;
        }
    }
    return ShellOperation(FO_DELETE, nullptr);
}

DWORD KvFileSystemItem::MoveTo(const KvPath& target) const
{
    return ShellOperation(FO_MOVE, &target);
}

DWORD KvFileSystemItem::Rename(const wchar_t* newPath) const
{
    if (!newPath || !*newPath)
        return KvItemStatus::kFailed;
    // MoveFileW fails if another item already has the new path. newPath goes to it as given,
    // without SystemText.
    return MoveFileW(SystemText(m_path).c_str(), newPath) ? KvItemStatus::kSuccess : KvItemStatus::kFailed;
}

DWORD KvFileSystemItem::CreateDirectory() const
{
    return MakeOneFolder(m_path.GetPath()) ? KvItemStatus::kSuccess : KvItemStatus::kFailed;
}

DWORD KvFileSystemItem::CheckExists(const KvPath& path)
{
    return KvFileSystemItem(path).Exists() ? KvItemStatus::kSuccess : KvItemStatus::kFailed;
}

DWORD KvFileSystemItem::DeletePath(const KvPath& path)
{
    const KvFileSystemItem item(path);
    // Nothing to delete counts as success; MovePath and RenamePath treat a missing item in the
    // same way.
    return item.Exists() ? item.Delete() : KvItemStatus::kSuccess;
}

DWORD KvFileSystemItem::MovePath(const KvPath& path, const KvPath& target)
{
    const KvFileSystemItem item(path);
    return item.Exists() ? item.MoveTo(target) : KvItemStatus::kSuccess;
}

DWORD KvFileSystemItem::RenamePath(const KvPath& path, const wchar_t* newPath)
{
    const KvFileSystemItem item(path);
    return item.Exists() ? item.Rename(newPath) : KvItemStatus::kSuccess;
}

DWORD KvFileSystemItem::CreateDirectoryTree(const KvPath& path)
{
    if (path.GetKind() != KvPathKind::DriveLetter)
    {
        // The walk up stops only at a drive: any other path would never end it.
        CrashHandlerTraceW(TraceLevel::kWarning, L"KvFileSystemItem::CreateDirectoryTree: %s has no drive letter",
                           path.GetPath());
        return KvItemStatus::kSuccess;
    }
    KvPath folder(path.GetFolder());
    folder.Canonicalize();
    const KvPath drive(path.GetDrive());
    std::vector<KvString> names;
    // Collects the names from the deepest folder up: for C:\a\b they are b, then a. An empty name
    // or a failed MoveToParent ends the walk as well.
    while (folder != drive)
    {
        const KvString name = folder.GetLastDirectoryName();
        if (name.IsEmpty() || !folder.MoveToParent())
            break;
        names.push_back(name);
    }
    KvPath current(drive);
    // Read backwards, so C:\a is made before C:\a\b: a folder can only be made inside one that
    // exists.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
    {
        if (!current.AppendComponent(*name))
            break;
        if (!KvFileFind(current, KvString(L"*")).HasItem())
            (void)MakeOneFolder(current.GetPath()); // an existing folder fails harmlessly
    }
    return KvItemStatus::kSuccess;
}
} // namespace KvOSAL
