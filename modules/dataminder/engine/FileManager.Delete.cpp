// The deletes: every file is checked through the handle that names it, then recycled.
#include "modules/dataminder/engine/FileManager.h"

#include "foundation/files/HeldFolders.h"
#include "foundation/files/RecycleBin.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/ShellFolders.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/FinalPath.h"
#include "platform/Handles.h"

#include <algorithm>

namespace dataminder
{
namespace
{
constexpr int kTraceError = 3;
// The attributes ScanFolder passes over as well: such files were neither counted nor listed, so
// the deletes leave them alone.
constexpr DWORD kScanSkips = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The length is tested first because the comparison reads start.size() characters from both
// strings. It is ordinal, so the user's locale does not change which paths match.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& start)
{
    return text.size() >= start.size() &&
           CompareStringOrdinal(text.c_str(), static_cast<int>(start.size()), start.c_str(),
                                static_cast<int>(start.size()), TRUE) == CSTR_EQUAL;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The folder as the file system spells it (long names), with its backslash.
std::wstring LongFolder(const std::wstring& folder)
{
    return WithBackslash(LongPathOf(folder));
}

// Takes both "C:" and "C:\" as a root; anything longer than three characters is a folder below
// one.
bool IsDriveRoot(const std::wstring& folder)
{
    return folder.size() <= 3 && folder.size() >= 2 && folder[1] == L':';
}

// Subtraction that stops at zero. The figures are unsigned and may be older than the file's
// present size: Less(5, 8) gives 0 where a plain subtraction would wrap to a huge value.
template <typename T> T Less(T value, T amount)
{
    return value - std::min(value, amount);
}
} // namespace

bool CFileManager::IsExcludedOrBelow(const std::wstring& folderPath) const
{
    // A prefix match, wider than the scan's test for an equal path: with "C:\Windows\" excluded,
    // "C:\Windows\Temp\" matches too. The closing backslash keeps "C:\Data\" from matching
    // "C:\Database\".
    return std::any_of(m_excluded.begin(), m_excluded.end(),
                       [&](const std::wstring& excluded) { return StartsWithNoCase(folderPath, excluded); });
}

// Holds the folders, checks the file through a handle, recycles it by path and then books the
// change. Each failure adds the path to notDeleted and returns before any figure is touched. The
// caller must hold m_dataLock, because the records and m_rowCount are changed here without taking
// it.
bool CFileManager::RecycleFile(FolderRecord& folder, PartitionRecord& partition, const std::wstring& name,
                               uint64_t size, DeleteReport& report)
{
    const std::wstring path = folder.path + name;
    Step(DeleteStep::Starting, path);
    // From the check until the file is recycled no folder of its path can be renamed or
    // replaced by a link, so the path recycled names the file checked.
    HeldFolders held;
    if (!held.Hold(folder.path))
    {
        CrashHandlerTraceW(kTraceError,
                           L"DATAMANAGER ### ERROR %lu ### FileManager::RemoveDir - Refused \"%ls\": a folder of its "
                           L"path is a link or cannot be held",
                           GetLastError(), path.c_str());
        report.notDeleted.push_back(path);
        return false;
    }
    Step(DeleteStep::FoldersHeld, path);
    {
        // Opened itself, never what a link names: the handle then tells what really lies there.
        UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file)
        {
            CrashHandlerTraceW(kTraceError,
                               L"DATAMANAGER ### ERROR %lu ### FileManager::RemoveDir - Error opening \"%ls\"",
                               GetLastError(), path.c_str());
            report.notDeleted.push_back(path);
            return false;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        // A failed query counts as not plain, and the attributes are read only after the query has
        // filled them in.
        const bool plain =
            GetFileInformationByHandle(file.Get(), &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | kScanSkips));
        // A folder of the path turned into a link since the scan shows as another final path.
        const std::wstring final = plain ? FinalPathOf(file.Get()) : std::wstring();
        const std::wstring root = LongFolder(partition.root);
        // The final path must be the expected folder plus the name, and must lie below the
        // partition's root. Long forms are compared because a recorded path may hold short names
        // that the final path spells out.
        if (!plain || !EqualNoCase(final, LongFolder(folder.path) + name) || !StartsWithNoCase(final, root) ||
            final.size() <= root.size())
        {
            CrashHandlerTraceW(
                kTraceError, L"DATAMANAGER ### ERROR ### FileManager::RemoveDir - Refused \"%ls\" (final path \"%ls\")",
                path.c_str(), final.c_str());
            report.notDeleted.push_back(path);
            return false;
        }
    }
    Step(DeleteStep::Checked, path);
    // The file's own handle was closed with the block above, while the folders stay held until the
    // recycling has returned.
    const bool recycled = m_seams.recycle ? m_seams.recycle(path) : DeleteToRecycleBin(path);
    held.Release();
    if (!recycled)
    {
        // Access denied is only logged: the data manager never raises its privileges to delete.
        CrashHandlerTraceW(kTraceError,
                           L"DATAMANAGER ### ERROR %lu ### FileManager::RemoveDir - Error deleting \"%ls\"",
                           GetLastError(), path.c_str());
        report.notDeleted.push_back(path);
        return false;
    }

    // The figures change only once the file is gone. They come from the scan, while size may be
    // newer when RemoveDir lists the folder again, hence the subtractions that stop at zero.
    const FileGroup group = GetFileGroup(name.c_str());
    partition.freeBytes += size;
    partition.groupBytes[group] = Less(partition.groupBytes[group], size);
    folder.size = Less(folder.size, size);
    // Files added to the folder since the scan are recycled too and could otherwise take the count
    // below zero.
    folder.fileCount = std::max(folder.fileCount - 1, 0);
    const auto listed = std::find_if(folder.files.begin(), folder.files.end(),
                                     [&](const FileRecord& file) { return EqualNoCase(file.name, name); });
    // Not finding the file is normal, since the scan lists only files of at least kLargeItemBytes.
    // Only a listed file had a row, so only then does the row count drop; the folder's own row
    // stays.
    if (listed != folder.files.end())
    {
        folder.files.erase(listed);
        folder.listedFiles = static_cast<int32_t>(folder.files.size());
        m_rowCount = Less(m_rowCount, 1u);
    }
    report.recycledBytes += size;
    return true;
}

// Lets a seam follow or act between the stages, which come in the order Starting, FoldersHeld,
// Checked. A refused file ends at the last stage it reached.
void CFileManager::Step(DeleteStep step, const std::wstring& path) const
{
    if (m_seams.deleteStep)
        m_seams.deleteStep(step, path);
}

// Recycles the plain files directly in the folder, whether the scan listed them or not. Subfolders
// and the folder itself stay. A folder with nothing to recycle counts as success.
bool CFileManager::RemoveDir(FolderRecord& folder, PartitionRecord& partition, DeleteReport& report)
{
    struct Entry
    {
        std::wstring name;
        uint64_t size;
    };
    // Listed first, recycled after: the enumeration never sees its own folder change under it.
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data{};
    UniqueFindHandle find(FindFirstFileExW((folder.path + L"*.*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find)
    {
        CrashHandlerTraceW(kTraceError, L"DATAMANAGER ### ERROR %lu ### FileManager::RemoveDir - Error listing \"%ls\"",
                           GetLastError(), folder.path.c_str());
        report.notDeleted.push_back(folder.path);
        return false;
    }
    do
    {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | kScanSkips))
            continue;
        // The size comes in two 32-bit halves: high 1 and low 0 make 4,294,967,296 bytes.
        entries.push_back({data.cFileName, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (FindNextFileW(find.Get(), &data));

    bool all = true;
    // RecycleFile stands to the left of &&, so one failure does not keep the remaining files from
    // being tried.
    for (const Entry& entry : entries)
        all = RecycleFile(folder, partition, entry.name, entry.size, report) && all;
    return all;
}

// A negative fileIndex empties the folder of that row; any other value picks an entry of its
// listed files. A row, partition or file index out of range returns false and reports nothing.
bool CFileManager::DeleteItem(uint32_t row, int32_t fileIndex, DeleteReport* report)
{
    DeleteReport local;
    // The report is optional for the caller, but the recycled bytes are needed for the event at
    // the end.
    DeleteReport& out = report ? *report : local;
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    if (row >= m_folders.size())
        return false;
    FolderRecord& folder = m_folders[row];
    if (folder.partitionIndex < 0 || static_cast<size_t>(folder.partitionIndex) >= m_partitions.size())
        return false;
    PartitionRecord& partition = m_partitions[static_cast<size_t>(folder.partitionIndex)];

    bool done = false;
    if (fileIndex < 0)
    {
        const std::wstring longFolder = LongFolder(folder.path);
        // The exclusions are tested against both spellings, so a folder recorded under a short
        // name is still recognised as an excluded one.
        if (IsDriveRoot(folder.path) || EqualNoCase(longFolder, LongFolder(partition.root)) ||
            IsExcludedOrBelow(folder.path) || IsExcludedOrBelow(longFolder))
        {
            CrashHandlerTraceW(kTraceError,
                               L"DATAMANAGER ### ERROR ### FileManager::DeleteItem - Refused the folder \"%ls\"",
                               folder.path.c_str());
            out.notDeleted.push_back(folder.path);
            return false;
        }
        done = RemoveDir(folder, partition, out);
        // Set only when every file went. After a partial delete the figures are already reduced,
        // but the folder is not marked.
        if (done)
            folder.changed = true;
    }
    else
    {
        if (static_cast<size_t>(fileIndex) >= folder.files.size())
            return false;
        // Copied, because RecycleFile erases the entry from folder.files and a reference would
        // then name the next file or none.
        const FileRecord file = folder.files[static_cast<size_t>(fileIndex)];
        done = RecycleFile(folder, partition, file.name, file.size, out);
    }
    SendDeletedEvent(out.recycledBytes);
    return done;
}

// Uses the same test as DeleteByGroupAndSize, so the result tells how many files that call would
// take. Only listed files are looked at, so a minimumSize below kLargeItemBytes finds no more than
// kLargeItemBytes does.
uint32_t CFileManager::CountGroupAndSize(int32_t group, uint64_t minimumSize, uint32_t row)
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    if (row >= m_folders.size())
        return 0;
    const auto& files = m_folders[row].files;
    return static_cast<uint32_t>(std::count_if(files.begin(), files.end(), [&](const FileRecord& file) {
        return file.group == group && file.size >= minimumSize;
    }));
}

bool CFileManager::DeleteByGroupAndSize(int32_t group, uint64_t minimumSize, uint32_t row, int32_t fileIndex,
                                        DeleteReport* report)
{
    DeleteReport local;
    DeleteReport& out = report ? *report : local;
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    // Works on a whole folder, so a fileIndex that names a single file is turned down, as is a
    // group outside 0 to 3.
    if (row >= m_folders.size() || fileIndex >= 0 || group < 0 || static_cast<size_t>(group) >= kGroupCount)
        return false;
    FolderRecord& folder = m_folders[row];
    if (folder.partitionIndex < 0 || static_cast<size_t>(folder.partitionIndex) >= m_partitions.size())
        return false;
    PartitionRecord& partition = m_partitions[static_cast<size_t>(folder.partitionIndex)];

    // The matches are copied out first, because each successful RecycleFile erases from
    // folder.files and would upset a loop running over it.
    std::vector<FileRecord> taken;
    std::copy_if(folder.files.begin(), folder.files.end(), std::back_inserter(taken),
                 [&](const FileRecord& file) { return file.group == group && file.size >= minimumSize; });
    // No match is reported as false, not as an empty success.
    if (taken.empty())
        return false;
    bool all = true;
    for (const FileRecord& file : taken)
        all = RecycleFile(folder, partition, file.name, file.size, out) && all;
    if (all)
        folder.changed = true;
    // Sent after a partial delete as well; the bytes cover only files that were recycled.
    SendDeletedEvent(out.recycledBytes);
    return all;
}

void CFileManager::SendDeletedEvent(uint64_t bytes)
{
    if (bytes == 0)
        return;
    // Decimal megabytes, rounded down: 1,999,999 bytes send "1" and 999,999 send "0".
    const std::wstring megabytes = std::to_wstring(bytes / 1000 / 1000);
    if (m_seams.track)
        m_seams.track(L"DATAMANAGER_DELETED_MB", megabytes);
    else
        (void)TrackEvent(L"STATS", L"MARKETING", L"DATAMANAGER_DELETED_MB", megabytes.c_str(), L"", 0);
}
} // namespace dataminder
