#pragma once
// The undelete module object. Its check finds deleted files, on the volumes
// through the outside recovery engine and in the caller's own recycle bins, on
// the worker "CFilerescueCheckModule::CheckThreadProc" under a watchdog, and
// publishes the fresh tree at its end. Its resolve writes the files chosen on
// the page into a target folder on another volume, never over a file.
//
//   CFilerescueCheckModule* module = new CFilerescueCheckModule(seams);  // one per CreateInstanceOfModule
//   module->SetPageOpen(true);                     // the page, when its window exists
//   module->ExecuteCheck(nullptr, 0, flags);        // level min(n, 100), "n files"
//   std::shared_ptr<FoundTree> tree = module->Found();  // the page keeps what it shows
//   module->SetTargetFolder(folder); module->SetRestoreList(items, tree);
//   module->ExecuteResolve(flags);                 // OnRestoreFinished(all restored, count)
//
// Check and resolve always run in the calling process: the page reads the tree
// there, and a tray instance without a page would scan for nobody. Without
// administrator rights no volume opens, so only the bins are read.
#include "framework/gui/GUIModule.h"
#include "modules/filerescue/engine/UndeleteSearch.h"
#include "modules/filerescue/module/FilerescueHost.h"
#include "modules/filerescue/page/PageSeams.h"
#include "modules/filerescue/restore/RestoreFiles.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace filerescue
{
constexpr wchar_t kIdentifier[] = L"Filerescue";

// Everything the DLL decides for its object, in one place, so that a test copy
// of the DLL builds the same object on fixtures.
struct ModuleSeams
{
    std::wstring enginePath; // empty: modules\common\undelete.dll beside the module's folder
    std::function<BinPlaces()> binPlaces;
    std::function<bool()> isElevated;
    // The identity of the volume holding a path; VolumeIdentityOf when unset.
    std::function<std::wstring(const std::wstring&)> volumeIdentity;
    // Milliseconds for the watchdog; GetTickCount64 when unset.
    std::function<uint64_t()> clock;
    std::shared_ptr<RestoreFiles> files;
    // What the page asks of the user and the volumes around a restore.
    PageSeams page;
};

class CFilerescueCheckModule : public CGUIModule
{
  public:
    static constexpr uint64_t kWatchdogMinutes = 120;
    static constexpr DWORD kWatchdogPollMs = 250;

    explicit CFilerescueCheckModule(ModuleSeams seams);
    ~CFilerescueCheckModule() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;
    void UpdateResult() override {}
    CZoCtrl* CreateGUICtrl() override;
    void DestroyGUICtrl() override;

    // For the page.
    void SetPageOpen(bool open) { m_pageOpen.store(open); }
    void SetPageHost(IFilerescueHost* host);
    void SetTargetFolder(const std::wstring& folder);
    // The items must belong to tree, which the restore keeps alive while it runs.
    void SetRestoreList(const std::vector<FoundItem*>& items, std::shared_ptr<FoundTree> tree);
    [[nodiscard]] std::shared_ptr<FoundTree> Found() const;
    [[nodiscard]] std::vector<std::wstring> GetVolumeNames() const;
    void RunRestore();

  private:
    static DWORD __cdecl CheckThreadProc(ThreadParam* parameter);
    void ShowFound(size_t count);
    bool ReportSearchProgress(double percent);
    [[nodiscard]] uint64_t NowMs() const;
    [[nodiscard]] bool IsElevated() const;
    [[nodiscard]] std::wstring VolumeIdentity(const std::wstring& path) const;

    // Restore, in FilerescueCheckModule.Restore.cpp.
    [[nodiscard]] bool RestoreItems(const std::wstring& target, const std::vector<FoundItem*>& items);
    void RestoreEngineItems(const std::wstring& target, const std::vector<FoundItem*>& items);
    // Writes the record's file into folder under its name or the next free one.
    [[nodiscard]] bool RestoreFile(const UndeleteFileRecord& record, const std::wstring& folder,
                                   const std::wstring& name, void* volume);
    [[nodiscard]] bool WriteStreams(const UndeleteFileRecord& record, const std::wstring& path, HANDLE file,
                                    void* volume);
    [[nodiscard]] bool WriteRawCopy(void* raw, HANDLE file);
    [[nodiscard]] bool RestoreCancelled() const;
    [[nodiscard]] bool CopyBinItem(const std::wstring& target, FoundItem& item);
    [[nodiscard]] bool TargetIsOnASourceVolume(const std::wstring& target, const std::vector<FoundItem*>& items) const;

    ModuleSeams m_seams;
    std::unique_ptr<UndeleteEngineBinding> m_engine;
    std::unique_ptr<UndeleteSearch> m_search;
    std::shared_ptr<RestoreFiles> m_files;

    mutable std::mutex m_lock;
    std::shared_ptr<FoundTree> m_found;
    std::shared_ptr<FoundTree> m_checking; // the tree the running check builds
    std::wstring m_targetFolder;
    std::vector<FoundItem*> m_restoreList;
    std::shared_ptr<FoundTree> m_restoreTree;
    IFilerescueHost* m_pageHost = nullptr;

    std::atomic<bool> m_pageOpen{false};
    bool m_error = false;
    int m_restoredCount = 0;
};

// Reads a FoundItem's GetVolumeRoot as a drive root: "C:" gives "C:\".
[[nodiscard]] std::wstring DriveRootOf(const std::wstring& volumeRoot);
// The record of name below folder along the folder names, listed like the check
// lists (state 1 or 2, first stream above 0) and of the listed size; a file
// met earlier in the walk wins over one deeper down.
[[nodiscard]] const UndeleteFileRecord* FindEngineRecord(const std::wstring& name, const UndeleteFileRecord* folder,
                                                         std::vector<std::wstring> folders, int64_t size);
} // namespace filerescue
