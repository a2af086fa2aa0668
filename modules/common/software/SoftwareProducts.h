#pragma once
// The database of the programs installed on the machine, kept across runs in
// the store file softwareproducts.log with each program's service ids and the
// user's marks. One instance per process is owned by the Softrefresh module
// object and lent to the uninstall manager.
//
//   CSoftwareProducts products(folder);   // empty: UserContentPath\softwareproducts
//   products.StartSoftwareUpdate();       // the update worker: refresh, then the service
//   while (!products.AreWorkersIdle()) Sleep(100);   // GetProgress() meanwhile
//   products.GetUpdateCount();
//   // destruction stops the workers (5 s each), then saves the store
//
// Two processes use one store (the main program, and the tray running a
// check): loads and saves take one named mutex, a save writes the file whole
// and first takes in the marks of the file on disk that this instance did not
// change. A store file that exists but cannot be read makes the instance
// read-only: it is never written over.
#include "modules/common/software/ProgramFolders.h"
#include "modules/common/software/SoftwareProductRecord.h"
#include "modules/common/software/StoreFiles.h"
#include "modules/common/software/StoreIndex.h"
#include "modules/common/software/UninstallKeys.h"

#include "foundation/web/ZoSimpleXMLHTTPComunicator.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include "platform/CriticalSection.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace software
{
constexpr wchar_t kStoreFolderName[] = L"softwareproducts";
constexpr wchar_t kStoreFileName[] = L"softwareproducts.log";
constexpr wchar_t kStoreVersion[] = L"55";
constexpr DWORD kWorkerStopMilliseconds = WorkerThread::kLongStopMilliseconds;

// Outcome of the last service request.
namespace WebState
{
constexpr int kSuccess = 0;
constexpr int kRequestFailed = 1;
constexpr int kNoConnection = 2;
constexpr int kNoSoftwares = 3;
// No request was made yet.
constexpr int kNotAsked = -1;

// Only an answer that listed the programs checked anything: after any other
// outcome a module says it could not check, never that all is well.
[[nodiscard]] constexpr bool IsAnswered(int state)
{
    return state == kSuccess;
}
// The description of such a result, in each module's own section of the texts.
constexpr wchar_t kNotCheckedDescriptionId[] = L"IDS_RESULT_DESCRIPTION_NOCHECK";
} // namespace WebState

// FindProductIdByPath without a store file to look in.
constexpr int kNoStoreToSearch = -99;
constexpr int kNoProductFound = -1;

class CSoftwareProducts;
class StoreIconListing;
// Test copies of the module only: stands in for the whole update request, fills
// the update list and answers a WebState. Without one the service is asked.
using UpdateService = std::function<int(CSoftwareProducts&)>;

// Where the service's requests go: empty URLs are install.cfg's (section "web")
// or the coded defaults; the port travels apart from the URL (0: the scheme's).
struct ServiceEndpoints
{
    std::wstring updateUrl;
    std::wstring feedbackUrl;
    std::wstring gamesUrl;
    std::wstring uninstallInfoUrl;
    std::wstring uninstallFeedbackUrl;
    INTERNET_PORT port = 0;
};

// The outcome of confirming an installed update.
enum class InstallConfirmation
{
    Succeeded,
    Failed,
    Unknown, // no record of the program any more: nothing can be judged, nothing is reported
};

class CSoftwareProducts : public ThreadParam
{
  public:
    // folder may be null or name a missing folder: then the user content folder's.
    explicit CSoftwareProducts(const wchar_t* storeFolder);
    ~CSoftwareProducts() override;
    CSoftwareProducts(const CSoftwareProducts&) = delete;
    CSoftwareProducts& operator=(const CSoftwareProducts&) = delete;

    // Loads the store, scans once per instance and saves; true when the scan ran.
    bool RefreshSoftwareProductsSync();
    // False while any worker runs.
    bool StartSoftwareUpdate();
    [[nodiscard]] bool AreWorkersIdle() const;
    [[nodiscard]] int GetProgress() const { return m_progress; }
    [[nodiscard]] int GetWebState() const { return m_webState; }
    // The WebState of the last uninstall information request alone; kNotAsked before the first.
    [[nodiscard]] int GetUninstallInfoState() const { return m_uninstallInfoState; }
    [[nodiscard]] bool HasStoreFile() const;
    void SetReadOnly(bool readOnly) { m_storeReadOnly = readOnly; }
    [[nodiscard]] bool IsReadOnly() const { return m_storeReadOnly; }
    void SetUpdateService(UpdateService service) { m_updateService = std::move(service); }
    void SetServiceEndpoints(ServiceEndpoints endpoints) { m_endpoints = std::move(endpoints); }

    // The id of the stored program whose folder holds the path, its icon (not
    // "NON") and name; kNoProductFound, or kNoStoreToSearch while the default
    // store file cannot be loaded (tried again on the next call).
    static int FindProductIdByPath(const std::wstring& path, std::wstring& iconPath, std::wstring& name);

    // The number of programs a scan of the Uninstall keys finds now, by a
    // temporary instance that neither loads nor writes the store.
    static int CountKnownProducts();
    static int CountKnownProducts(const UninstallKeyMap& keys);
    // Where the scan opens the Uninstall keys (tests: sandbox keys).
    void SetUninstallKeyMap(UninstallKeyMap keys) { m_uninstallKeys = std::move(keys); }
    [[nodiscard]] const UninstallKeyMap& GetUninstallKeyMap() const { return m_uninstallKeys; }
    // Tests: runs inside each record's build once its key is marked, so a hook
    // that throws stands for a build that fails.
    void SetBuildHook(std::function<void(const RegKeyCandidate&)> hook) { m_buildHook = std::move(hook); }
    // The system folders the folder guesses are measured against; without
    // them each scan takes the system's own (tests: sandbox folders).
    void SetReferenceFolders(ReferenceFolders folders)
    {
        m_injectedFolders = std::make_unique<ReferenceFolders>(std::move(folders));
    }
    // The larger of the key's EstimatedSize and the size of the program's folder, in bytes.
    [[nodiscard]] int64_t GetProductSize(const SoftwareProductRecord& record) const;
    // The number of programs this instance's scan found; -1 before its first scan.
    [[nodiscard]] int ScannedProductCount() const;
    // The records of the last scan, in scan order.
    [[nodiscard]] std::vector<SoftwareProductRecord> CopyProducts();

    // The checks a key must pass to become a candidate; opens the key into candidate.Key.
    [[nodiscard]] bool VerifyRegKey(RegKeyCandidate& candidate);
    // The record of a key (fresh: without the store's values), or none for a
    // key that does not open or has no usable display name.
    [[nodiscard]] std::unique_ptr<SoftwareProductRecord> BuildSoftwareFromRegKey(RegKeyCandidate& candidate,
                                                                                 bool fresh);

    // The update request of the update worker: the records' service values
    // from the answer, then both lists rebuilt whatever the outcome.
    void CheckSoftwareUpdate();
    // The count getters rebuild both lists first when a mark or a confirmed
    // install changed them; the entry getters copy what the last build gave.
    [[nodiscard]] int GetUpdateCount();
    [[nodiscard]] bool GetUpdateEntry(int index, SoftwareUpdateEntry& entry) const;
    [[nodiscard]] int GetIgnoredCount();
    [[nodiscard]] bool GetIgnoredEntry(int index, IgnoredSoftwareEntry& entry) const;
    void BuildUpdateList();
    // Test copies of the module only: the list their stand-in service found.
    void SetUpdateList(std::vector<SoftwareUpdateEntry> entries);
    // The games lookup on the games worker (no host starts it yet); false while any worker runs.
    bool StartGamesLookup();
    void GetGames();
    // The games list: every program by name, empty until a lookup ended.
    void BuildGamesList();
    [[nodiscard]] int GetGamesCount() const;
    [[nodiscard]] bool GetGameEntry(int index, GameEntry& entry) const;
    // Rereads the program's Uninstall key after its update ran and tells the
    // feedback service whether the installed version changed.
    InstallConfirmation ConfirmInstalledUpdate(const SoftwareUpdateEntry& entry);

    // --- The uninstall list, for the uninstall manager ---
    //   products.StartUninstallInformation();          // the service's view of every program, then the list
    //   products.NoteUninstallStarting(entry.ProductKey);   // before its uninstaller runs
    //   ... the uninstaller runs ...
    //   products.ClearMissingFolders(entry);            // its leftover key goes, missing folders are emptied
    //   products.StartUninstallFeedback();              // the ids of the programs removed since the last send
    //   products.RefreshAfterUninstall();               // removed programs leave the list
    // The uninstall information worker; false while any worker runs.
    bool StartUninstallInformation();
    // Its body: the request, the categories from the answer and local facts, then the list, whatever the outcome.
    void GetUninstallInformations();
    // Programs by category from high to low, then by name; a first build marks nothing new.
    void BuildUninstallList();
    [[nodiscard]] int GetUninstallCount() const;
    [[nodiscard]] bool GetUninstallEntry(int index, UninstallEntry& entry) const;
    [[nodiscard]] std::vector<UninstallEntry> CopyUninstallList() const;
    // The uninstaller of this program is about to run in this process: only
    // such a program's leftover Uninstall key may be deleted.
    void NoteUninstallStarting(const std::wstring& productKey);
    // True when nothing remains to be done for the entry's key: its program
    // is gone (the key no longer opens, or, for a program uninstalled now,
    // its leftover key was backed up and deleted). The entry's and record's
    // ProductKey are then emptied and its service id kept for the feedback.
    // False while the program is still installed, the key cannot go, or a worker runs.
    [[nodiscard]] bool DeleteLeftoverUninstallKey(UninstallEntry& entry);
    // True when the program is gone and none of its three folders is left;
    // folders that no longer exist are emptied in the entry.
    [[nodiscard]] bool ClearMissingFolders(UninstallEntry& entry);
    // Removed programs leave the records, antivirus categories are counted
    // again and the list rebuilt. False (nothing changed) while a worker runs.
    bool RefreshAfterUninstall();
    // Sends the ids of the programs removed since the last send on a worker;
    // false when there is nothing to send or the last send still runs.
    bool StartUninstallFeedback();
    // A copy of the record with that ProductKey (compared with case); false when there is none.
    [[nodiscard]] bool FindProductByKey(const std::wstring& productKey, SoftwareProductRecord* copy);
    // The service ids of removed programs not sent yet.
    [[nodiscard]] std::vector<int> PendingUninstalledIds() const;

    // The store. Loads and saves are whole-file and take the store mutex.
    void LoadStoreFile();
    void SaveStoreFile();
    // Takes the stored values of the record's program; false when it has none to give.
    bool ReadProductFromStore(SoftwareProductRecord* record);
    // True when the store's element of the program changed.
    bool WriteProductToStore(const SoftwareProductRecord* record);
    void AddProduct(std::unique_ptr<SoftwareProductRecord> record);
    [[nodiscard]] const std::wstring& GetStoreFolder() const { return m_storeFolder; }
    [[nodiscard]] const std::wstring& GetStoreFile() const { return m_storeFile; }
    [[nodiscard]] bool IsServerVersionUnknown() const { return m_serverVersionUnknown; }

    // Marks of the store; an empty key does nothing.
    [[nodiscard]] bool IsScanIgnored(const std::wstring& productKey);
    void MarkScanIgnored(const std::wstring& productKey);
    void ClearScanIgnored(const std::wstring& productKey);
    void SetUserIgnore(const std::wstring& productKey);
    void ClearUserIgnore(const std::wstring& productKey);
    [[nodiscard]] bool IsUserIgnored(const std::wstring& productKey);
    [[nodiscard]] bool IsUserUninstallIgnored(const std::wstring& productKey);
    void AddUserUninstallIgnore(const std::wstring& productKey);

    // The default store folder: UserContentPath (the temporary folder without
    // one; relative to the host program's folder without a drive) and softwareproducts.
    static std::wstring DefaultStoreFolder();
    // The database makes its folder one level deep: a module object first makes the user content folder above it.
    static void CreateUserContentFolder();

  private:
    static DWORD __cdecl SoftwareUpdateThread(ThreadParam* parameter);
    static DWORD __cdecl UninstallInfoThread(ThreadParam* parameter);
    static DWORD __cdecl GamesThread(ThreadParam* parameter);
    static DWORD __cdecl UninstallFeedbackThread(ThreadParam* parameter);

    // Both lists from the records, under the list lock.
    void BuildListsLocked();
    // What differs between the service's requests.
    struct ServiceCall
    {
        const wchar_t* cacheName;
        const wchar_t* connectAction; // the usage event of a refused connection
        const wchar_t* answerAction;  // the usage event of an answer without Softwares
    };
    // Posts the request (once more when the service answered without Softwares
    // to an instance that never learnt its version) and takes in the server's
    // version; null after a failure, which has set the WebState and its event.
    std::unique_ptr<SimpleXMLElement> PostServiceRequest(const std::wstring& url, const SimpleXMLElement& request,
                                                         const ServiceCall& call);
    void ReportMissingSoftwares(const ServiceCall& call);
    // Positions of the records by DisplayName, ordinal without case: the records themselves never move.
    [[nodiscard]] std::vector<size_t> NameOrder() const;
    void SendServerFeedback(const SoftwareProductRecord& record, bool success);
    // Sends and forgets the ids gathered so far; timeoutMs 0: the web layer's own time-outs.
    void SendUninstallFeedback(DWORD timeoutMs);
    SoftwareProductRecord* FindRecordByKey(const std::wstring& productKey);
    // Exports the key to the backup folder, then deletes it; false when either fails.
    bool BackupAndDeleteKey(const SoftwareProductRecord& record);
    void BuildUninstallListLocked();
    [[nodiscard]] std::wstring ServiceUrl(const wchar_t* key, const wchar_t* defaultUrl,
                                          const std::wstring& override) const;

    // Replaces the records by those of the Uninstall keys, with the store's values.
    bool ScanUninstallRegistry();
    // BuildSoftwareFromRegKey from the open key on; false for no record. Throws what its steps throw.
    bool FillFromRegKey(SoftwareProductRecord& record, HKEY key, const RegKeyCandidate& candidate, bool fromStore,
                        const SoftwareProductRecord& before);
    void ResetStore();
    // The marks of the file on disk that this instance did not set, and programs it does not hold.
    void MergeDiskStore();
    [[nodiscard]] bool ReadMark(const wchar_t* section, const std::wstring& productKey);
    // True when a mark written since the last load or save differs from the file's.
    [[nodiscard]] bool MarksChangedSinceStored();
    // The store's top-level children and the marks of its mark sections, found through an index.
    void RebuildStoreIndex();
    SimpleXMLElement* FindStoreChild(SimpleXMLElement& parent, const std::wstring& name);
    // The child of that name holding the value alone (children it held are dropped), made when missing.
    SimpleXMLElement* AddStoreChild(SimpleXMLElement& parent, const std::wstring& name, const CString& value);
    SimpleXMLElement* AddSection(const std::wstring& section);
    void WriteMark(const wchar_t* section, const std::wstring& productKey, bool value);

    std::atomic<bool> m_scanned{false};
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_storeDirty{false};
    std::atomic<bool> m_storeReadOnly{false};
    std::wstring m_storeVersion;
    std::wstring m_storeFolder;
    std::wstring m_storeFile;
    SimpleXMLElement m_store;
    // The store file as this instance last read or wrote it: a save merges it in again only when it changed since.
    FileStamp m_storeStamp;
    StoreIndex m_storeIndex;
    bool m_storeIndexValid = false;
    std::atomic<bool> m_updateListDirty{false};
    std::wstring m_serverVersion;
    mutable CCriticalSection m_uninstalledLock;
    std::vector<int> m_uninstalledIds;        // under m_uninstalledLock
    std::set<std::wstring> m_uninstallingNow; // under m_uninstalledLock
    std::vector<UninstallEntry> m_uninstallList;
    std::vector<std::unique_ptr<SoftwareProductRecord>> m_products;
    std::vector<SoftwareUpdateEntry> m_updateList;
    std::vector<IgnoredSoftwareEntry> m_ignoredList;
    bool m_serverVersionUnknown = true;
    std::atomic<int> m_webState{WebState::kSuccess};
    std::atomic<int> m_uninstallInfoState{WebState::kNotAsked};
    bool m_serverReached = false;
    mutable CCriticalSection m_listLock;
    mutable CCriticalSection m_uninstallListLock;
    std::vector<GameEntry> m_gamesList;
    CCriticalSection m_refreshLock;
    std::unique_ptr<WorkerThread> m_updateWorker;
    std::unique_ptr<WorkerThread> m_uninstallInfoWorker;
    std::unique_ptr<WorkerThread> m_gamesWorker;
    std::unique_ptr<WorkerThread> m_feedbackWorker;

    UpdateService m_updateService;
    ServiceEndpoints m_endpoints;
    UninstallKeyMap m_uninstallKeys;
    std::unique_ptr<ReferenceFolders> m_injectedFolders;
    // The folders of the scan running, taken once at its start.
    ReferenceFolders m_folders;
    // The store folder's icons as the scan running found them at its start.
    std::unique_ptr<StoreIconListing> m_storeIcons;
    std::function<void(const RegKeyCandidate&)> m_buildHook;
    // Marks this instance set: (section, key in lower case); the disk's others are merged in at a save.
    std::unordered_set<MarkName, MarkNameHash> m_changedMarks;
    // The marks written since the last load or save, with their values in the file then (none: absent).
    std::unordered_map<MarkName, std::optional<std::wstring>, MarkNameHash> m_marksAsStored;
};
} // namespace software
