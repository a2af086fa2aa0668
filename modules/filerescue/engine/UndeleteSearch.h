#pragma once
// The undelete search: the outside recovery engine's volume pass and the
// recycle-bin pass, hung into one found-file tree. The module object runs it on
// its check worker; the restore reuses the engine binding and the callback.
//
//   UndeleteEngineBinding engine(EnginePathBeside(moduleDllPath)); // no engine: bins only
//   UndeleteSearch search(engine.Table(), hooks);
//   std::shared_ptr<FoundTree> tree = search.Run(BinPlaces::OfThisProcess());
//
// The tree copies names, sizes and times out of the engine's records, which
// die at ReleaseVolumeObject.
#include "modules/common/contracts/UndeleteEngine.h"
#include "modules/filerescue/engine/FoundItem.h"
#include "modules/filerescue/engine/RecycleBin.h"

#include "platform/Handles.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace filerescue
{
// "...\modules\Filerescue\Filerescue.dll" gives "...\modules\common\undelete.dll".
[[nodiscard]] std::wstring EnginePathBeside(const std::wstring& moduleFilePath);

// The engine library, loaded only when its signature is trusted, and its table.
class UndeleteEngineBinding
{
  public:
    explicit UndeleteEngineBinding(const std::wstring& enginePath);
    ~UndeleteEngineBinding();
    UndeleteEngineBinding(const UndeleteEngineBinding&) = delete;
    UndeleteEngineBinding& operator=(const UndeleteEngineBinding&) = delete;

    // Null when the library is missing, refused, lacks its entry or answers no table.
    [[nodiscard]] const UndeleteEngineTable* Table() const { return m_table; }

  private:
    UniqueLibrary m_library;
    const UndeleteEngineTable* m_table = nullptr;
};

enum class ProgressMode : int
{
    Idle = 0,
    Checking = 1,
    Writing = 2,
    Rescanning = 3,
};

struct SearchHooks
{
    // A percent for the host; false when the host refuses further progress.
    std::function<bool(double percent)> reportProgress;
    // The restore's whole percent for the page.
    std::function<void(int percent)> restoreProgress;
    // The module base's own cancel (a host's stop).
    std::function<bool()> baseCancelled;
    // True while the process may add found items; HasMemoryHeadroom when unset.
    std::function<bool()> memoryHeadroom;
};

// The scan share of the progress: volume index (not index + 1, so one volume
// at value 0 is 0 %) and the engine's value in hundredths of a percent, as 75 %.
[[nodiscard]] double ScanShare(uint32_t index, uint32_t count, int value);

// The scan mode for a volume record's file-system name: FAT in any case gives 14, else 12.
[[nodiscard]] int ScanModeFor(const wchar_t* fileSystemName);

// True while the working set stays below half the physical memory (at most
// 1 GiB in a 32-bit process); above a quarter it trims the working set first.
[[nodiscard]] bool HasMemoryHeadroom();

class UndeleteSearch
{
  public:
    UndeleteSearch(const UndeleteEngineTable* table, SearchHooks hooks);

    // A whole check into a fresh tree: volumes, bins, then the sorted found list.
    // A base cancel after the volumes skips the bins and the sort.
    [[nodiscard]] std::shared_ptr<FoundTree> Run(const BinPlaces& places);

    void ScanVolumes(FoundTree& tree);
    void ScanRecycleBins(FoundTree& tree, const BinPlaces& places);

    // The engine callback; context is the search.
    static int UNDELETE_API OnEngineEvent(int event, const wchar_t* text, int value, void* context);

    [[nodiscard]] const UndeleteEngineTable* Table() const { return m_table; }
    [[nodiscard]] bool Cancelled() const { return m_cancel.load(); }
    void SetCancel(bool cancel) { m_cancel.store(cancel); }
    [[nodiscard]] bool BaseCancelled() const { return m_hooks.baseCancelled && m_hooks.baseCancelled(); }

    // Progress state shared by the check and the restore.
    void ResetProgress(ProgressMode mode);
    void SetProgressMode(ProgressMode mode) { m_mode.store(mode); }
    void SetVolumes(uint32_t index, uint32_t count);
    void SetBytesToRestore(uint64_t bytes) { m_bytesToRestore.store(bytes); }
    void AddBytesRestored(uint64_t bytes) { m_bytesRestored.fetch_add(bytes); }

  private:
    int OnProgress(int value);
    [[nodiscard]] bool MemoryHeadroom() const;
    bool AddEngineFolder(FoundTree& tree, FoundItem* parent, const UndeleteFileRecord* folder, uint32_t volumeIndex,
                         int depth);
    bool AddRecycleBinItem(FoundTree& tree, FoundItem* volume, const RecycleBinEntry& entry,
                           const std::vector<std::wstring>& folders, const std::wstring& fileName,
                           uint32_t volumeIndex);

    const UndeleteEngineTable* m_table;
    SearchHooks m_hooks;
    std::atomic<bool> m_cancel{false};
    std::atomic<ProgressMode> m_mode{ProgressMode::Idle};
    std::atomic<uint32_t> m_volumeIndex{0};
    std::atomic<uint32_t> m_volumeCount{0};
    std::atomic<uint64_t> m_bytesToRestore{0};
    std::atomic<uint64_t> m_bytesRestored{0};
};

// The engine's text copied, no further than maxChars; empty for null.
[[nodiscard]] std::wstring CopyEngineText(const wchar_t* text, size_t maxChars);
// "C:" of "C:\..."; a name without a drive letter stays whole, without its trailing backslash.
[[nodiscard]] std::wstring DrivePart(const std::wstring& volumeName);
} // namespace filerescue
