// The deletion of one category's files, and of the folders "tempfiles" empties.
#include "modules/junksweep/data/TrashFilesData.h"
#include "modules/common/paths/ProtectedPaths.h"
#include "modules/junksweep/module/JunkTexts.h"
#include "modules/junksweep/system/ServicePause.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <algorithm>
#include <optional>

namespace junksweep
{
namespace
{
constexpr int kTraceError = 3;
constexpr int kTraceInformation = 8;
constexpr wchar_t kUpdateService[] = L"wuauserv";

// Closes its handle when the scope ends, whichever return is taken. Make it in place and do not
// copy it, because two holders would close the same handle twice.
struct FileHandle
{
    HANDLE handle;
    ~FileHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// Opens the entry itself, never what a link names: the handle's final path
// then tells whether a link was in the way.
HANDLE OpenEntry(const std::wstring& path, DWORD access)
{
    // The wide share mode lets this open succeed beside programs that hold the file and share it
    // themselves. Backup semantics are what allow CreateFileW to open a folder, so RefusalOf can
    // name it as one instead of the open just failing.
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Empty when the handle is a plain file whose final path lies inside the
// item's own folder; else why it is refused.
std::wstring RefusalOf(HANDLE handle, const TrashItem& item)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(handle, &info))
        return L"no file information";
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return L"a link or a folder";
    const std::wstring final = FinalPathOf(handle);
    if (paths::IsInsideBase(final, item.Base()) || paths::IsInsideBase(final, LongPathOf(item.Base())))
        return {};
    return L"its final path " + final + L" lies outside " + item.Base();
}

bool FolderIsEmpty(const std::wstring& folder)
{
    // The folder must end in a backslash, since the search mask is appended as it is. A search
    // that cannot start counts as not empty, so the caller leaves such a folder alone.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do
    {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            empty = false;
    } while (empty && FindNextFileW(find, &data));
    FindClose(find);
    return empty;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// The folders between the item's file and its base, nearest first. Only
// folders strictly below the base qualify; the walk stops at the base or the root.
void CollectFoldersToBase(const TrashItem& item, std::vector<std::wstring>& folders)
{
    // A base without a closing backslash names a single file, and then there is no folder to tidy
    // up.
    if (item.Base().empty() || item.Base().back() != L'\\')
        return;
    // Without a backslash in the path, npos + 1 wraps to 0, the folder is empty and the loop does
    // not run.
    std::wstring folder = item.path.substr(0, item.path.find_last_of(L'\\') + 1);
    // With base "C:\Temp\" and file "C:\Temp\a\b\x.tmp" this collects "C:\Temp\a\b\" and
    // "C:\Temp\a\", then stops because "C:\Temp\" is no longer than the base.
    while (folder.size() > item.Base().size() && !EqualNoCase(folder, item.Base()))
    {
        if (!EqualNoCase(folder.substr(0, item.Base().size()), item.Base()))
            return; // not below the base at all
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
        // The search starts before the closing backslash, or it would find that one again.
        // "C:\Temp\a\" has 10 characters, the search from position 8 finds position 7, and the
        // resize to 8 leaves "C:\Temp\".
        const size_t parentEnd = folder.find_last_of(L'\\', folder.size() - 2);
        if (parentEnd == std::wstring::npos)
            return;
        folder.resize(parentEnd + 1);
    }
}
} // namespace

void CTrashFilesData::Report(const wchar_t* key, const std::wstring& path)
{
    if (!m_host)
        return;
    m_host->OnReportLine(JunkText(key, {path.c_str()}));
}

// Takes the exclusions by value because DeleteCategoryItems strikes off each number it meets.
// False means that something is left in the category, or that the index is out of range.
bool CTrashFilesData::DeleteCategory(size_t index, std::vector<int> exclusions, const std::wstring& driveRestriction)
{
    if (index >= m_categories.size())
        return false;
    std::sort(exclusions.begin(), exclusions.end());
    return DeleteCategoryItems(m_categories[index], &exclusions, driveRestriction);
}

// Works through the sub-categories by calling itself, then the category's own items, then the
// folders those items left behind, and at last drops what is done from the record. The exclusions
// number the entries of this level alone; a sub-category gets none and is handled whole.
bool CTrashFilesData::DeleteCategoryItems(TrashCategory& category, std::vector<int>* exclusions,
                                          const std::wstring& driveRestriction)
{
    category.deletedBytes = 0;
    std::optional<ServicePause> updateService;
    if (_wcsicmp(category.identifier.c_str(), kWindowsUpdateId) == 0)
        updateService.emplace(kUpdateService); // started again when it ends, also after a cancel
    const bool tempFiles = _wcsicmp(category.identifier.c_str(), kTempFilesId) == 0;

    // Sub-categories are numbered first and items after them: with 2 sub-categories, number 1 is
    // the second sub-category and number 3 is items[1]. A null list excludes nothing.
    auto excluded = [exclusions](int index) {
        if (!exclusions)
            return false;
        const auto at = std::find(exclusions->begin(), exclusions->end(), index);
        if (at == exclusions->end())
            return false;
        exclusions->erase(at);
        return true;
    };

    const int subCount = static_cast<int>(category.subCategories.size());
    for (int k = 0; k < subCount; ++k)
    {
        if (IsCancelled())
            return category.emptied;
        if (excluded(k))
            continue;
        TrashCategory& sub = category.subCategories[k];
        // If the sub-category held 100 bytes and 30 remain, the parent loses 70. The sizes are
        // unsigned, so both subtractions are capped to keep them from wrapping below zero.
        const uint64_t before = sub.size;
        sub.emptied = DeleteCategoryItems(sub, nullptr, driveRestriction);
        // The parent shrinks by what left the sub-category, emptied or not,
        // so its size always equals what it still holds.
        category.size -= std::min(category.size, before - std::min(before, sub.size));
    }

    std::vector<std::wstring> folders;
    for (size_t j = 0; j < category.items.size(); ++j)
    {
        if (IsCancelled())
            return category.emptied;
        if (excluded(subCount + static_cast<int>(j)))
            continue;
        TrashItem& item = category.items[j];
        // The drive is compared letter for letter with the form "C:" that the scan stores. An item
        // on a network share has an empty drive, so any restriction skips it.
        if (!driveRestriction.empty() && driveRestriction != item.drive)
            continue;
        const ItemOutcome outcome = DeleteItemFile(item);
        // A file marked for the next start is still on the disk but counts as handled: it leaves
        // the list like a deleted one. Failed and refused files stay listed and share one tally.
        item.handled = outcome == ItemOutcome::Deleted || outcome == ItemOutcome::Marked;
        if (outcome == ItemOutcome::Deleted)
        {
            ++m_tally.deleted;
            m_tally.removedBytes += item.size;
        }
        else if (outcome == ItemOutcome::Marked)
        {
            ++m_tally.marked;
            m_tally.markedBytes += item.size;
        }
        else
            ++m_tally.failed;
        if (tempFiles && item.handled)
            CollectFoldersToBase(item, folders);
    }
    RemoveEmptiedFolders(folders);

    // deletedBytes covers the items of this level; those of a sub-category are counted in its own
    // record, while m_tally runs across all levels.
    for (const TrashItem& item : category.items)
    {
        if (item.handled)
        {
            category.deletedBytes += item.size;
            category.size -= std::min(category.size, item.size);
        }
    }
    // Entries are erased after both loops because the exclusion numbers refer to positions, which
    // an earlier erase would shift.
    category.items.erase(std::remove_if(category.items.begin(), category.items.end(),
                                        [](const TrashItem& item) { return item.handled; }),
                         category.items.end());
    category.subCategories.erase(std::remove_if(category.subCategories.begin(), category.subCategories.end(),
                                                [](const TrashCategory& sub) { return sub.emptied; }),
                                 category.subCategories.end());
    category.emptied = category.subCategories.empty() && category.items.empty();
    return category.emptied;
}

CTrashFilesData::ItemOutcome CTrashFilesData::DeleteItemFile(const TrashItem& item)
{
    // DELETE is needed for the disposition below, and the attribute rights for the check and for
    // clearing the read-only flag.
    const FileHandle file{OpenEntry(item.path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES)};
    // A file in use cannot be opened for deletion; it is still checked
    // through a handle that only reads its attributes.
    const FileHandle probe{file.handle == INVALID_HANDLE_VALUE ? OpenEntry(item.path, FILE_READ_ATTRIBUTES)
                                                               : INVALID_HANDLE_VALUE};
    const HANDLE checked = file.handle != INVALID_HANDLE_VALUE ? file.handle : probe.handle;
    // What cannot be opened cannot be checked either, so it is not marked for the next start but
    // reported as failed.
    if (checked == INVALID_HANDLE_VALUE)
    {
        CrashHandlerTraceW(kTraceError, L"ERROR ## TrashFileCleaner ## Could not delete %ls (%lu)", item.path.c_str(),
                           GetLastError());
        Report(L"IDS_REPORT_ERROR_DELETE", item.path);
        return ItemOutcome::Failed;
    }
    const std::wstring refusal = RefusalOf(checked, item);
    if (!refusal.empty())
    {
        CrashHandlerTraceW(kTraceError, L"ERROR ## TrashFileCleaner ## Refused %ls: %ls", item.path.c_str(),
                           refusal.c_str());
        Report(L"IDS_REPORT_ERROR_DELETE", item.path);
        return ItemOutcome::Refused;
    }
    if (file.handle != INVALID_HANDLE_VALUE)
    {
        FILE_BASIC_INFO basic = {};
        if (GetFileInformationByHandleEx(file.handle, FileBasicInfo, &basic, sizeof(basic)) &&
            (basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
        {
            // Windows refuses to delete a read-only file, so the flag goes first. If it was the
            // only attribute the result is 0, which this call takes as "leave unchanged";
            // FILE_ATTRIBUTE_NORMAL has to stand in for it.
            basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
            if (basic.FileAttributes == 0)
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(file.handle, FileBasicInfo, &basic, sizeof(basic));
        }
        // Deletes through the handle that was just checked, without looking the path up again. The
        // file disappears once the last handle to it is closed, ours included, so it can linger
        // while another program has it open.
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition, sizeof(disposition)))
        {
            Report(L"IDS_REPORT_DELETED", item.path);
            return ItemOutcome::Deleted;
        }
    }
    // Reached when the file passed the check but is in use or would not take the disposition. A
    // null target asks Windows to delete it at the next start, and the next scan leaves it out
    // because ScanCategories reads the pending deletions.
    if (MoveFileExW(item.path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
    {
        CrashHandlerTraceW(kTraceInformation, L"TrashFileCleaner ## Marked for delayed delete: %ls", item.path.c_str());
        Report(L"IDS_REPORT_MARKED_DELETE", item.path);
        return ItemOutcome::Marked;
    }
    CrashHandlerTraceW(kTraceError, L"ERROR ## TrashFileCleaner ## Could not delete %ls", item.path.c_str());
    Report(L"IDS_REPORT_ERROR_DELETE", item.path);
    return ItemOutcome::Failed;
}

void CTrashFilesData::RemoveEmptiedFolders(const std::vector<std::wstring>& folders)
{
    for (const std::wstring& folder : folders)
    {
        // Each entry ends in a backslash, which is cut off for the calls that take the folder by
        // name; FolderIsEmpty needs it and gets the full text.
        const std::wstring bare = folder.substr(0, folder.size() - 1);
        const DWORD attributes = GetFileAttributesW(bare.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // RemoveDirectoryW fails on a folder with content, so no check is needed before it.
        if (RemoveDirectoryW(bare.c_str()))
        {
            Report(L"IDS_REPORT_DELETED_EMPTYFOLDER", folder);
            continue;
        }
        // A folder that still holds something stays; only an empty one in use
        // is left to Windows for the next start.
        if (!FolderIsEmpty(folder))
            continue;
        if (MoveFileExW(bare.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        {
            CrashHandlerTraceW(kTraceInformation, L"TrashFileCleaner ## Marked for delayed delete: %ls",
                               folder.c_str());
            Report(L"IDS_REPORT_MARKED_DELETE_EMPTYFOLDER", folder);
        }
        else
        {
            CrashHandlerTraceW(kTraceError, L"TrashFileCleaner ## ERROR ## Could not delete %ls", folder.c_str());
            Report(L"IDS_REPORT_ERROR_DELETE_EMPTYFOLDERFOLDER", folder);
        }
    }
}

// Call this after the last DeleteCategory of a run: erasing the emptied categories shifts the
// indexes that DeleteCategory takes.
void CTrashFilesData::FinishDeletion()
{
    m_categories.erase(std::remove_if(m_categories.begin(), m_categories.end(),
                                      [](const TrashCategory& category) { return category.emptied; }),
                       m_categories.end());
    for (const std::wstring& root : m_fixedDrives)
    {
        if (root.size() < 2)
            continue;
        // "C:\" becomes "\\.\C:", the volume itself, and flushing that handle writes out the
        // buffered data of the whole drive. Opening a volume for writing needs administrator
        // rights; a drive that refuses is passed over, as the deletions do not depend on it.
        const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
        HANDLE volume = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
        if (volume == INVALID_HANDLE_VALUE)
            continue;
        FlushFileBuffers(volume);
        CloseHandle(volume);
    }
}
} // namespace junksweep
