#pragma once
// The driver update engine: the machine's devices with a signed, dated
// driver, the packages the driver database offers for them, the ignore list,
// and the one installation that waits to be judged after restarts.
//
//   CDriverUpdater updater;               // loads driverupdate.log, binds the tracker
//   updater.StartCheck();                 // the check thread: devices, then the service
//   while (!updater.IsCheckDone()) Sleep(500);   // GetProgress() meanwhile
//   updater.GetPackageCount();            // the finished check's packages
//   // destruction waits for a running check, then saves the state file
//
// A check takes minutes (WMI and the web); the accessors never wait for it:
// a finished check publishes its packages and counts as one snapshot, and a
// package is named by its Id, never by a pointer into a list a later check
// replaces. The state file (ignore list, pending installation) has a lock of
// its own and is used from any thread.
#include "modules/drivefresh/engine/DeviceSource.h"
#include "modules/drivefresh/engine/DriverDatabase.h"
#include "modules/drivefresh/engine/DriverInventory.h"
#include "modules/drivefresh/engine/DriverRecords.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "platform/CriticalSection.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <windows.h>

#include <wininet.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace drivefresh
{
constexpr wchar_t kFolderName[] = L"driverupdate";
constexpr wchar_t kStateFileName[] = L"driverupdate.log";
constexpr wchar_t kDeviceCacheFileName[] = L"dudevices.log";
constexpr wchar_t kStateVersion[] = L"5";
constexpr wchar_t kAnswerCacheName[] = L"DriverUpdate";
constexpr int kAnswerCacheDays = 7;
// A recorded installation older than this is no longer judged.
constexpr int64_t kPendingWindowSeconds = 259200;

// What the updater reads from the machine; each member left empty is the real one.
struct DriverUpdaterSeams
{
    std::wstring folder;                       // <UserContentPath>\driverupdate
    DeviceSourceFactory deviceSource;          // WMI and SetupAPI
    std::function<int64_t()> now;              // seconds since 1970
    std::function<uint64_t()> tickCount;       // milliseconds since the system started
    std::wstring packagesUrl;                  // install.cfg "web" "DriverUpdateTarget"
    std::wstring feedbackUrl;                  // install.cfg "web" "DriverUpdateFeedbackTarget"
    INTERNET_PORT port = 0;                    // 0: the scheme's own
    std::function<RequestIdentity()> identity; // the running system's
    std::function<std::wstring()> clientIdent; // GetClientIdent: the feedback names no more
};

class CDriverUpdater : public ThreadParam
{
  public:
    explicit CDriverUpdater(DriverUpdaterSeams seams = {});
    ~CDriverUpdater() override;
    CDriverUpdater(const CDriverUpdater&) = delete;
    CDriverUpdater& operator=(const CDriverUpdater&) = delete;

    // False while a check runs.
    bool StartCheck();
    [[nodiscard]] bool IsCheckDone() const;
    [[nodiscard]] int GetProgress() const { return m_progress; }

    // The last finished check's results.
    [[nodiscard]] size_t GetPackageCount() const;
    [[nodiscard]] std::vector<DriverPackageRecord> GetPackages() const;
    [[nodiscard]] std::optional<DriverPackageRecord> GetPackage(size_t index) const;
    [[nodiscard]] std::optional<DriverPackageRecord> FindPackageById(int id) const;
    [[nodiscard]] int GetEntityCount() const;
    [[nodiscard]] int GetSignedDriverCount() const;
    [[nodiscard]] std::vector<DriverDeviceRecord> GetDevices() const;
    // True once this updater had an answer of the driver database: its packages are the service's word.
    [[nodiscard]] bool HasAnswer() const { return m_hasAnswer; }

    // The user confirmed the finished installation of the package on its row.
    void SetDone(int packageId, bool done);
    [[nodiscard]] bool IsDone(int packageId) const;

    // The ignore list; neither change saves the file.
    [[nodiscard]] bool IsIgnored(int packageId);
    void AddToIgnoreList(int packageId);
    void RemoveFromIgnoreList(int packageId);

    // Judges the recorded installation; false without one, or with one out of
    // the time window (record.Status 3).
    bool CheckPendingInstall(PendingInstallRecord& record);
    // Records the package's installation (null drops the record) and saves.
    void SetPendingInstall(const DriverPackageRecord* package);
    bool SaveState();

    // The check's steps, on the calling thread (the check thread runs them under its own lock).
    void ScanDevices();
    void GetDriverPackages();
    void SendInstallFeedback(const PendingInstallRecord* record);
    // The package of that Id as the service offers it now for the inventory,
    // asked without the answer cache: what is downloaded and run elevated must
    // not come from a file where standard users write. None when the service
    // offers it no more or cannot be reached.
    [[nodiscard]] std::optional<DriverPackageRecord> FetchPackage(int packageId);
    // The driver database's address: install.cfg "web" "DriverUpdateTarget", or the built-in one.
    [[nodiscard]] std::wstring PackagesEndpoint() const;

    [[nodiscard]] const std::wstring& GetFolder() const { return m_folder; }
    [[nodiscard]] const std::wstring& GetStateFile() const { return m_stateFile; }
    [[nodiscard]] const std::wstring& GetDeviceCacheFile() const { return m_deviceCacheFile; }

    // <UserContentPath>\driverupdate: the temporary folder without one; relative
    // to the program's folder without a drive.
    static std::wstring DefaultFolder();

  private:
    static DWORD __cdecl CheckThread(ThreadParam* parameter);
    void RunCheck();
    void LoadState();
    [[nodiscard]] int64_t Now() const;
    [[nodiscard]] int64_t BootTime() const;
    bool LoadDeviceCache(std::vector<DriverDeviceRecord>& devices, InventoryCounts& counts);
    void SaveDeviceCache(const std::vector<DriverDeviceRecord>& devices);
    void PublishPackages(std::vector<DriverPackageRecord> packages);
    bool WriteIcon(const std::wstring& path, const std::string& bytes) const;
    SimpleXMLElement* IgnoreElement();
    // The ignore list's entry of a package (null when none), and one set to a value; under the state lock.
    SimpleXMLElement* IgnoreEntry(int packageId);
    void SetIgnoreEntry(int packageId, const wchar_t* value);
    [[nodiscard]] std::wstring Endpoint(const wchar_t* key, const wchar_t* defaultUrl, const std::wstring& seam) const;

    DriverUpdaterSeams m_seams;
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_hasAnswer{false};
    std::wstring m_folder;
    std::wstring m_stateFile;
    std::wstring m_deviceCacheFile;
    bool m_trackerBound = false;

    // Held by a scan or a whole check: one at a time reads the devices and writes the cache.
    CCriticalSection m_checkLock;

    // The published snapshot.
    mutable CCriticalSection m_resultLock;
    std::vector<DriverDeviceRecord> m_devices;
    std::vector<DriverPackageRecord> m_packages;
    InventoryCounts m_counts;
    std::set<int> m_done;

    CCriticalSection m_stateLock;
    SimpleXMLElement m_state;
    // The ignore list's entries by name, for the element and child count they were taken from.
    std::unordered_map<std::wstring, SimpleXMLElement*> m_ignoreIndex;
    SimpleXMLElement* m_ignoreIndexed = nullptr;
    size_t m_ignoreIndexedCount = 0;

    std::unique_ptr<WorkerThread> m_thread;
};
} // namespace drivefresh
