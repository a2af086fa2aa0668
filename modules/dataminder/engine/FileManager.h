#pragma once
// The data manager's scanner: where the space of the fixed partitions goes.
//
//   CFileManager scanner(seams);        // lists and excluded folders; no thread yet
//   scanner.AddListener(pageWindow);    // receives 3025 (percent) and 3026 (done)
//   scanner.StartScan(0);               // partition 0 on "CFileManager::InitThread"
//   while (!scanner.IsScanned(0)) ...   // or wait for 3026
//   scanner.GetFolder(i);               // folder records, largest first
//   scanner.DeleteItem(row, -1, &report);  // recycles the folder's own counted files
//   scanner.StartScan(-2);              // refresh: forget everything, reread the partitions
//   scanner.RequestRefresh();           // the same, done by the next scan: never waits
//   // the destructor stops a running scan and waits for it
//
// A folder is recorded when its own counted files (not hidden, not system,
// subfolders not included) reach 10 MiB; it lists those of its files that
// reach 10 MiB. The walk never enters a hidden or system folder, an excluded
// folder or a reparse point (a junction or link can lead back into its own
// tree or count another tree twice).
//
// Deletes recycle, never destroy. Each file is opened without following a
// link; a link, a folder, or a file whose final path is not exactly its
// record's folder and name inside the scanned partition's root is refused.
// The figures follow what was really recycled.
#include "modules/dataminder/engine/FileGroups.h"

#include "platform/ThreadParam.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class WorkerThread;

namespace dataminder
{
constexpr UINT WM_FILEMANAGER_PROGRESS = WM_USER + 2001; // wParam: percent
constexpr UINT WM_FILEMANAGER_DONE = WM_USER + 2002;     // a scan's results are complete
constexpr uint64_t kLargeItemBytes = 10ull * 1024 * 1024;
constexpr int32_t kRefreshIndex = -2;
constexpr int32_t kAllPartitions = -1;

// A fixed drive as the system reports it.
struct PartitionSpace
{
    std::wstring root; // "C:\"
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

struct PartitionRecord
{
    std::wstring root;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    std::array<uint64_t, kGroupCount> groupBytes{};
    int32_t index = 0;
    bool scanned = false;
};

struct FileRecord
{
    std::wstring name;
    uint64_t size = 0;
    int32_t group = kGroupOther;
};

struct FolderRecord
{
    std::wstring name; // last component; empty for a drive root
    std::wstring path; // with a trailing backslash
    uint64_t size = 0;
    int32_t group = kGroupOther;
    int32_t listedFiles = 0;
    int32_t fileCount = 0;
    int32_t partitionIndex = 0;
    bool changed = false;
    std::vector<FileRecord> files; // in the order the walk met them
};

// What the scanner asks of the machine, in one place so that tests hand a fixture.
// The steps of one file's delete, in their order.
enum class DeleteStep
{
    Starting,    // nothing opened yet
    FoldersHeld, // every folder of the path held, the file not yet checked
    Checked,     // the file checked, about to be recycled
};

struct ScannerSeams
{
    // The fixed drives with their figures; empty: the system's.
    std::function<std::vector<PartitionSpace>()> partitions;
    // Folders never walked, each with a trailing backslash; empty: the system's
    // (recycle bin, history, caches, both program folders, Windows and system folders).
    std::function<std::vector<std::wstring>()> excludedFolders;
    // Told of every folder the walk enters, before the cancel flag is read
    // (tests cancel a run at a known point with it); empty: nobody.
    std::function<void(const std::wstring& path)> folderEntered;
    // Told of each step of a file's delete (tests change the tree between two); empty: nobody.
    std::function<void(DeleteStep step, const std::wstring& path)> deleteStep;
    // Sends one checked file to the recycle bin; empty: the system's bin.
    std::function<bool(const std::wstring& path)> recycle;
    // The usage event of a delete (label, value); empty: the usage tracker.
    std::function<void(const std::wstring& label, const std::wstring& value)> track;
};

// What one delete did.
struct DeleteReport
{
    uint64_t recycledBytes = 0;
    std::vector<std::wstring> notDeleted; // full paths, in the order tried
};

class CFileManager : public ThreadParam
{
  public:
    explicit CFileManager(ScannerSeams seams = ScannerSeams{});
    ~CFileManager() override;
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // A window that receives the progress and done messages for the scanner's life.
    void AddListener(HWND window);

    // Index >= 0: that partition; -2: refresh; any other negative: all. An index
    // already scanned reports 100 at once, unless a refresh is pending. Waits
    // while an earlier run goes on.
    void StartScan(int32_t index);
    // Partitions loaded and every one of the range scanned; an index beyond the
    // list answers the loaded flag. False while a scan runs.
    [[nodiscard]] bool IsScanned(int32_t index);
    // Never waits: the next scan first forgets every result and reads the
    // partitions again; until it starts the results stay.
    void RequestRefresh() { m_refreshRequested = true; }
    [[nodiscard]] bool IsRefreshPending() const { return m_refreshRequested; }
    // The running scan stops at its next folder and keeps nothing of its run.
    void Cancel() { m_cancel = true; }
    [[nodiscard]] bool IsCancelled() const { return m_cancel; }

    [[nodiscard]] int32_t GetPartitionCount();
    // Valid until the next scan or refresh changes the lists; null out of range.
    [[nodiscard]] const PartitionRecord* GetPartition(uint32_t index);
    [[nodiscard]] const FolderRecord* GetFolder(uint32_t index);
    [[nodiscard]] uint32_t GetFolderCount();
    // Folder records plus listed files: the page's list length.
    [[nodiscard]] uint32_t GetRowCount();
    [[nodiscard]] int32_t GetProgressPercent();
    [[nodiscard]] std::wstring GetProgressText();

    // File index < 0: the folder's own counted files (not hidden, not system, no
    // link, never a subfolder); refused on a partition's root, a drive root or an
    // excluded folder. Else the one listed file. True when everything taken was
    // recycled; a folder so emptied is marked changed (the page hides it).
    [[nodiscard]] bool DeleteItem(uint32_t row, int32_t fileIndex, DeleteReport* report = nullptr);
    // The folder's listed files of group and at least minimumSize, exactly those
    // CountGroupAndSize counts; the folder is marked changed when all went.
    [[nodiscard]] bool DeleteByGroupAndSize(int32_t group, uint64_t minimumSize, uint32_t row, int32_t fileIndex,
                                            DeleteReport* report = nullptr);
    [[nodiscard]] uint32_t CountGroupAndSize(int32_t group, uint64_t minimumSize, uint32_t row);

  private:
    struct FolderWalk;

    static DWORD __cdecl InitThread(ThreadParam* parameter);
    void Scan(int32_t index);
    [[nodiscard]] bool IsScannedLocked(int32_t index);
    void LoadPartitions();
    // Only where no scan runs: the scanner's thread, or StartScan once the last run ended.
    void ForgetIfRefreshRequested();
    bool ScanFolder(std::wstring path, PartitionRecord& partition, double* accumulated, double total);
    void SetProgress(int32_t percent, const std::wstring& text);
    void PostToListeners(UINT message, WPARAM wParam);
    // The folder's record, made (and counted as a row) on first need.
    FolderRecord& RecordOf(FolderWalk& walk, const std::wstring& path, const PartitionRecord& partition);
    void SortFolders();
    // The folder's own counted files, each through RecycleFile.
    bool RemoveDir(FolderRecord& folder, PartitionRecord& partition, DeleteReport& report);
    // Tells the seam of a delete's step.
    void Step(DeleteStep step, const std::wstring& path) const;
    // One file of the folder, checked through the handle while every folder of its path is
    // held, then recycled; the figures follow.
    bool RecycleFile(FolderRecord& folder, PartitionRecord& partition, const std::wstring& name, uint64_t size,
                     DeleteReport& report);
    [[nodiscard]] bool IsExcludedOrBelow(const std::wstring& folderPath) const;
    void SendDeletedEvent(uint64_t bytes);

    ScannerSeams m_seams;
    std::vector<std::wstring> m_excluded;

    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refreshRequested{false};
    int32_t m_scanIndex = -1;

    std::mutex m_listenerLock;
    std::vector<HWND> m_listeners;

    // Held by a scan for its whole run: readers wait for the results, never see them half-built.
    // Recursive: a delete holds it while the shell's warning runs a message loop
    // on the same thread, whose paints read the records.
    std::recursive_mutex m_dataLock;
    bool m_partitionsLoaded = false;
    std::vector<PartitionRecord> m_partitions;
    std::deque<FolderRecord> m_folders;
    uint32_t m_rowCount = 0;

    std::mutex m_progressLock;
    int32_t m_progressPercent = 0;
    std::wstring m_progressText;

    std::unique_ptr<WorkerThread> m_thread;
};
} // namespace dataminder
