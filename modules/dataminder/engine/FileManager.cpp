/*
 * Walks partitions on a worker thread and records the folders and files of at least
 * kLargeItemBytes, along with the bytes each file group takes. StartScan waits for an earlier run
 * and starts the thread; Scan then loads the partitions, recurses through ScanFolder, sorts the
 * folders and tells the listeners. m_dataLock guards the results and is held for the whole scan,
 * so their getters wait for it to end. Progress has its own lock and can be read meanwhile. The
 * walk checks m_stop and m_cancel on entering each folder.
 */
#include "modules/dataminder/engine/FileManager.h"

#include "modules/dataminder/engine/DefragBinding.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/ShellFolders.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/WorkerThread.h"

#include <shlobj.h>

#include <algorithm>
#include <cmath>

namespace dataminder
{
namespace
{
constexpr char kThreadName[] = "CFileManager::InitThread";
constexpr DWORD kBusyPollMilliseconds = 500;
constexpr int32_t kDonePercent = 100;

uint64_t FileBytes(const WIN32_FIND_DATAW& data)
{
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool SamePathNoCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring LastComponent(const std::wstring& folderPath)
{
    // folderPath ends with a backslash; a drive root has no name of its own.
    const size_t end = folderPath.size() - 1;
    // For "C:\Data\Films\" end is 13 and slash is 7, so the five characters from 8 give "Films".
    // In "C:\" the first backslash is also the last, and the name is empty.
    const size_t slash = folderPath.find_last_of(L'\\', end == 0 ? 0 : end - 1);
    if (slash == std::wstring::npos || folderPath.find(L'\\') == end)
        return std::wstring();
    return folderPath.substr(slash + 1, end - slash - 1);
}

std::vector<PartitionSpace> SystemPartitions()
{
    // The defragmenter is initialised and closed again around the first load, as its library expects.
    const DefragBinding binding;
    std::vector<PartitionSpace> partitions;
    for (const std::wstring& root : DefragBinding::GetFixedDrives())
    {
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        // A drive whose space cannot be read, such as a locked one, is left out and so gets no
        // partition record.
        if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
            continue;
        const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
        partitions.push_back({root, totalClusters * clusterBytes, freeClusters * clusterBytes});
    }
    return partitions;
}

std::vector<std::wstring> SystemExcludedFolders()
{
    std::vector<std::wstring> folders;
    // Both program folders, whatever the build: their files are not the user's to recycle.
    for (const int csidl : {CSIDL_BITBUCKET, CSIDL_HISTORY, CSIDL_INTERNET_CACHE, CSIDL_NETHOOD, CSIDL_PROGRAM_FILESX86,
                            CSIDL_PROGRAM_FILES, CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86})
    {
        const std::wstring folder = GetSpecialFolder(csidl).GetString();
        if (!folder.empty())
            folders.push_back(WithBackslash(folder));
    }
    // Gives a 32-bit process the 64-bit program folder, which the CSIDL values do not show it. An
    // undefined variable comes back unexpanded, hence the test for a leading '%'.
    wchar_t native[MAX_PATH + 1] = {};
    const DWORD length = ExpandEnvironmentStringsW(L"%ProgramW6432%", native, MAX_PATH);
    if (length > 0 && length <= MAX_PATH && native[0] != L'%')
        folders.push_back(WithBackslash(native));
    return folders;
}
} // namespace

// One folder's own figures while its entries are read.
struct CFileManager::FolderWalk
{
    GroupCounts counts{};
    uint64_t total = 0;
    size_t record = SIZE_MAX; // position in m_folders once the folder is recorded
};

CFileManager::CFileManager(ScannerSeams seams) : m_seams(std::move(seams))
{
    // A seam's list replaces the system's folders; it is not added to them.
    m_excluded = m_seams.excludedFolders ? m_seams.excludedFolders() : SystemExcludedFolders();
    m_thread = std::make_unique<WorkerThread>(&CFileManager::InitThread, this, CrashHandlerThreadFilter, kThreadName);
}

CFileManager::~CFileManager()
{
    // Raised before the reset, so the walk ends at the next folder it enters instead of running on
    // through the drives.
    m_stop = true;
    m_thread.reset(); // stops a running scan first, without a time limit
}

void CFileManager::AddListener(IScanListener* listener)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    // Null and repeated listeners are ignored, so each one gets a report once.
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CFileManager::RemoveListener(IScanListener* listener)
{
    // The reports are made under this lock: once it is taken none is in delivery.
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CFileManager::StartScan(int32_t index)
{
    // A finished range is answered with 100 percent and no new run. For kRefreshIndex IsScanned
    // returns false, so a refresh goes on to the thread.
    if (!m_refreshRequested && IsScanned(index))
    {
        SetProgress(kDonePercent, std::wstring());
        return;
    }
    // Blocks the caller until the earlier run ends, because m_cancel and m_scanIndex below are
    // still in use by that run.
    while (m_thread->IsRunning())
        Sleep(kBusyPollMilliseconds);
    // Before the thread starts: a caller polling IsScanned must not see the old results as this run's,
    // and a cancel that comes before the thread runs must stop this run.
    ForgetIfRefreshRequested();
    m_cancel = false;
    m_scanIndex = index;
    if (!m_thread->Start())
        CrashHandlerTraceW(TraceLevel::kWarning, L"DATAMANAGER ### the scan of %d did not start", index);
}

DWORD __cdecl CFileManager::InitThread(ThreadParam* parameter)
{
    auto* self = static_cast<CFileManager*>(parameter);
    self->Scan(self->m_scanIndex);
    return 0;
}

bool CFileManager::IsScanned(int32_t index)
{
    // A running scan holds the data: its range is not scanned yet.
    std::unique_lock<std::recursive_mutex> lock(m_dataLock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    return IsScannedLocked(index);
}

// The caller must hold m_dataLock. This is more than a query: kRefreshIndex drops the folders and
// rows and has the partitions loaded again. Any other negative index asks about all partitions,
// and an index past the end counts as scanned because there is nothing to walk.
bool CFileManager::IsScannedLocked(int32_t index)
{
    if (index == kRefreshIndex)
    {
        m_partitionsLoaded = false;
        m_folders.clear();
        m_rowCount = 0;
        return false;
    }
    if (!m_partitionsLoaded)
        return false;
    if (index >= static_cast<int32_t>(m_partitions.size()))
        return true;
    if (index >= 0)
        return m_partitions[static_cast<size_t>(index)].scanned;
    return std::all_of(m_partitions.begin(), m_partitions.end(), [](const PartitionRecord& p) { return p.scanned; });
}

void CFileManager::ForgetIfRefreshRequested()
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    // Reads and clears the request in one step, so it is served once. StartScan and Scan both come
    // here, so a request made between the two is still picked up.
    if (!m_refreshRequested.exchange(false))
        return;
    (void)IsScannedLocked(kRefreshIndex);
    m_partitions.clear();
}

void CFileManager::LoadPartitions()
{
    if (m_partitionsLoaded)
        return;
    m_partitions.clear();
    for (const PartitionSpace& space : m_seams.partitions ? m_seams.partitions() : SystemPartitions())
    {
        if (space.totalBytes == 0)
            continue;
        PartitionRecord record;
        record.root = space.root;
        record.totalBytes = space.totalBytes;
        record.freeBytes = space.freeBytes;
        // The position among the partitions kept, not in the source list: when the second of three
        // is skipped, the third gets index 1.
        record.index = static_cast<int32_t>(m_partitions.size());
        m_partitions.push_back(record);
    }
    m_partitionsLoaded = true;
}

void CFileManager::Scan(int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    ForgetIfRefreshRequested();
    if (IsScannedLocked(index))
        return;
    // Marks where this run begins. New folders are appended and sorted only at the end, so
    // everything past foldersBefore can be cut off again on a cancel.
    const uint32_t rowsBefore = m_rowCount;
    const size_t foldersBefore = m_folders.size();
    if (index == kRefreshIndex)
    {
        m_partitions.clear();
        m_cancel = true; // nothing is walked: a refresh only reloads
    }
    LoadPartitions();

    size_t begin = 0;
    size_t end = m_partitions.size();
    if (index >= 0)
    {
        // With three partitions, index 1 gives the range 1 to 2, and index 7 gives 3 to 3, which
        // is empty.
        begin = std::min(static_cast<size_t>(index), end);
        end = std::min(begin + 1, end);
    }
    double total = 0.0;
    for (size_t i = begin; i < end; ++i)
        total += static_cast<double>(m_partitions[i].totalBytes - m_partitions[i].freeBytes);

    for (size_t i = begin; i < end && !m_cancel; ++i)
    {
        if (m_stop)
            return;
        PartitionRecord& partition = m_partitions[i];
        const auto groupBytesBefore = partition.groupBytes;
        double accumulated = 0.0;
        ScanFolder(partition.root, partition, &accumulated, total);
        if (m_cancel)
        {
            // Nothing of a cancelled run stays, its group figures included, so a later scan does not count twice.
            partition.groupBytes = groupBytesBefore;
            m_rowCount = rowsBefore;
            m_folders.erase(m_folders.begin() + static_cast<std::ptrdiff_t>(foldersBefore), m_folders.end());
        }
    }
    // A stopped or cancelled run, and a refresh too, ends with 100 percent but without OnScanDone.
    // The scanned marks stay unset, so a later StartScan walks the range again.
    if (m_cancel || m_stop)
    {
        SetProgress(kDonePercent, std::wstring());
        return;
    }
    // Must wait for the walk to end, because each FolderWalk holds a position in m_folders that
    // sorting would shift.
    SortFolders();
    SetProgress(kDonePercent, std::wstring());
    for (size_t i = begin; i < end; ++i)
        m_partitions[i].scanned = true;
    // m_dataLock is still held here. A listener can read the results on this thread because the
    // mutex is recursive, but another thread sees IsScanned as false until Scan returns.
    TellDone();
}

// Goes depth first, with a FolderWalk for each folder, so a folder's total covers its direct files
// and not those of its subfolders. False means stopped, cancelled or excluded; the recursive call
// can ignore it, since each folder checks the flags again on entry.
bool CFileManager::ScanFolder(std::wstring path, PartitionRecord& partition, double* accumulated, double total)
{
    if (m_seams.folderEntered)
        m_seams.folderEntered(path);
    if (m_stop || m_cancel)
        return false;
    path = WithBackslash(std::move(path));
    for (const std::wstring& excluded : m_excluded)
    {
        // An equal path is enough here: the walk does not enter an excluded folder and so does not
        // reach what lies below it.
        if (SamePathNoCase(path, excluded))
            return false;
    }

    FolderWalk walk;
    WIN32_FIND_DATAW data{};
    // Basic info and large fetch: the short names are never needed, and one call brings many entries.
    UniqueFindHandle find(FindFirstFileExW((path + L"*.*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH));
    // A folder that cannot be listed is treated as empty, and the scan goes on.
    if (find)
    {
        do
        {
            if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
                continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                const bool dots = wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0;
                // Links are not followed: one that points to a parent folder would make the
                // recursion endless, and others would count the same files twice.
                if (!dots && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    ScanFolder(path + data.cFileName, partition, accumulated, total);
                continue;
            }
            const FileGroup group = GetFileGroup(data.cFileName);
            const uint64_t bytes = FileBytes(data);
            ++walk.counts[group];
            // Small files count towards the group and folder totals too; only the rows below are
            // limited to large ones.
            partition.groupBytes[group] += bytes;
            walk.total += bytes;
            if (bytes < kLargeItemBytes)
                continue;
            // Fetched anew for each file, because a recursive call in between may append to
            // m_folders and move its records.
            FolderRecord& record = RecordOf(walk, path, partition);
            record.files.push_back({data.cFileName, bytes, group});
            ++record.listedFiles;
            ++m_rowCount;
        } while (FindNextFileW(find.Get(), &data));
    }

    // Many small files can also get a folder recorded: three of half of kLargeItemBytes each give
    // a record with fileCount 3 and no listed files. A folder with one large file passes as well,
    // so each record gets its size and group.
    if (walk.total >= kLargeItemBytes)
    {
        FolderRecord& record = RecordOf(walk, path, partition);
        record.size = walk.total;
        record.fileCount = static_cast<int32_t>(walk.counts[0] + walk.counts[1] + walk.counts[2] + walk.counts[3]);
        record.group = DominantGroup(walk.counts);
    }

    // The test of total also keeps the division below from dividing by zero when no space is in
    // use.
    if (accumulated != nullptr && total > 0.0)
    {
        *accumulated += static_cast<double>(walk.total);
        // Rounded up, so 1 byte of 300 already shows as 1 percent.
        SetProgress(static_cast<int32_t>(std::ceil(*accumulated / total * 100.0)), path);
    }
    return true;
}

// Makes the record on first need, so a folder with nothing large leaves none. The walk keeps a
// position and not a pointer, because growth of m_folders moves the records. The returned
// reference is good only until the next folder is recorded.
FolderRecord& CFileManager::RecordOf(FolderWalk& walk, const std::wstring& path, const PartitionRecord& partition)
{
    if (walk.record == SIZE_MAX)
    {
        FolderRecord record;
        record.name = LastComponent(path);
        record.path = path;
        record.partitionIndex = partition.index;
        walk.record = m_folders.size();
        m_folders.push_back(std::move(record));
        ++m_rowCount;
    }
    return m_folders[walk.record];
}

// Largest first, with folders of equal size in the order they were walked. All partitions share
// the list, so scanning another one can move the rows of earlier folders.
void CFileManager::SortFolders()
{
    std::stable_sort(m_folders.begin(), m_folders.end(),
                     [](const FolderRecord& a, const FolderRecord& b) { return a.size > b.size; });
}

void CFileManager::SetProgress(int32_t percent, const std::wstring& text)
{
    // The listener lock is taken before the progress lock, and the latter is released before the
    // reports, so a listener may read the progress. It must not add or remove listeners from a
    // report: m_listenerLock is held and cannot be taken twice by one thread.
    std::lock_guard<std::mutex> listeners(m_listenerLock);
    {
        std::lock_guard<std::mutex> progress(m_progressLock);
        m_progressPercent = percent;
        m_progressText = text;
    }
    for (IScanListener* listener : m_listeners)
        listener->OnScanProgress(percent);
}

void CFileManager::TellDone()
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    for (IScanListener* listener : m_listeners)
        listener->OnScanDone();
}

int32_t CFileManager::GetPartitionCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    return static_cast<int32_t>(m_partitions.size());
}

// The lock covers only the look-up. The pointer holds until the partitions are cleared or loaded
// again, so it should not be kept across a refresh.
const PartitionRecord* CFileManager::GetPartition(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    return index < m_partitions.size() ? &m_partitions[index] : nullptr;
}

// Both the row and the pointer hold only until the next scan, which may add folders, sort them
// anew or clear them.
const FolderRecord* CFileManager::GetFolder(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    return index < m_folders.size() ? &m_folders[index] : nullptr;
}

uint32_t CFileManager::GetFolderCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    return static_cast<uint32_t>(m_folders.size());
}

uint32_t CFileManager::GetRowCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_dataLock);
    // Folders and listed files together: one folder with three listed files makes 4 rows.
    return m_rowCount;
}

int32_t CFileManager::GetProgressPercent()
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    return m_progressPercent;
}

std::wstring CFileManager::GetProgressText()
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    return m_progressText;
}
} // namespace dataminder
