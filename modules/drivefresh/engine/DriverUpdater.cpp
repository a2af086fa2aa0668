// The updater's life, its check thread and the published results.
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "modules/drivefresh/engine/FolderFiles.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/system/ServiceSettings.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <ctime>

namespace drivefresh
{
namespace
{
constexpr int kProgressDone = 100;
constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr DWORD kFatalCode = 1;

// Turns a found package into a copy with its Done mark, or into nothing for a null pointer.
// Callers hold m_resultLock, since both the package and the set belong to the snapshot; the copy
// stays valid after the lock is gone. The mark comes from the set on each read, so it survives a
// new list: Id 5 marked done is still done when a later check offers 5 again.
template <typename Found> std::optional<DriverPackageRecord> WithDone(const Found& found, const std::set<int>& done)
{
    if (!found)
        return std::nullopt;
    DriverPackageRecord package = *found;
    package.Done = done.count(package.Id) != 0;
    return package;
}
} // namespace

// No separator is put between the two parts, so the user content folder has to bring its own at
// the end.
std::wstring CDriverUpdater::DefaultFolder()
{
    return std::wstring(GetUserContentFolder().GetString()) + kFolderName;
}

// Fills each empty function seam with the real system's, so the other methods call them without a
// test. The folder comes next because both file paths are built from it, and LoadState runs last,
// when the state file's path is known. The thread object is made here, but a check begins only
// with StartCheck.
CDriverUpdater::CDriverUpdater(DriverUpdaterSeams seams) : m_seams(std::move(seams)), m_state(L"driverupdate", L"")
{
    if (!m_seams.deviceSource)
        m_seams.deviceSource = MakeSystemDeviceSource;
    if (!m_seams.now)
        m_seams.now = [] { return static_cast<int64_t>(_time64(nullptr)); };
    if (!m_seams.tickCount)
        m_seams.tickCount = [] { return static_cast<uint64_t>(GetTickCount64()); };
    if (!m_seams.identity)
        m_seams.identity = CurrentRequestIdentity;
    if (!m_seams.clientIdent)
        m_seams.clientIdent = [] { return std::wstring(GetClientIdent(CString()).GetString()); };
    m_trackerBound = BindTracker(KvString(), 0, KvString(), 0);

    m_folder = m_seams.folder.empty() ? DefaultFolder() : m_seams.folder;
    // The file names are joined with a backslash of their own, so trailing separators go first:
    // "D:\data\driverupdate\\" becomes "D:\data\driverupdate".
    while (!m_folder.empty() && (m_folder.back() == L'\\' || m_folder.back() == L'/'))
        m_folder.pop_back();
    // One level only: a user content folder that is missing is not made here.
    (void)MakeOneFolder(m_folder.c_str());
    m_stateFile = m_folder + L"\\" + kStateFileName;
    m_deviceCacheFile = m_folder + L"\\" + kDeviceCacheFileName;

    m_thread = std::make_unique<WorkerThread>(&CDriverUpdater::CheckThread, this, CrashHandlerThreadFilter,
                                              "CDriverUpdater::_initThreadProc");
    LoadState();
}

CDriverUpdater::~CDriverUpdater()
{
    try
    {
        SaveState();
        // The check thread works on this object's members, so it must have ended before they are
        // destroyed.
        if (m_thread->IsRunning())
            m_thread->StopAndWait();
        m_thread.reset();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### ERROR the updater did not end cleanly");
    }
    // Stands outside the try block so that the constructor's BindTracker is matched even when the
    // shutdown threw; an exception must not leave a destructor.
    UnbindTracker();
}

bool CDriverUpdater::StartCheck()
{
    if (m_thread->IsRunning())
        return false;
    // Reset before the thread starts, or a caller polling at once could still read the 100 of the
    // previous check.
    m_progress = 0;
    return m_thread->Start();
}

// Also true before the first check, so it means "no check is running" and not "there are results";
// HasAnswer() tells about those.
bool CDriverUpdater::IsCheckDone() const
{
    return m_thread && !m_thread->IsRunning();
}

// The thread hands back the object as its ThreadParam base, and the cast recovers the updater. The
// exit code is 1 when the parameter is no updater and 0 otherwise, even after a check that failed
// inside RunCheck.
DWORD CDriverUpdater::CheckThread(ThreadParam* parameter)
{
    auto* updater = dynamic_cast<CDriverUpdater*>(parameter);
    if (updater == nullptr)
        return 1;
    updater->RunCheck();
    return 0;
}

void CDriverUpdater::RunCheck()
{
    // Held across both steps. ScanDevices takes the same lock again on this thread, so it has to
    // be a lock that its owner may enter twice.
    CSingleLock lock(m_checkLock);
    m_progress = 0;
    try
    {
        ScanDevices();
        GetDriverPackages();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### CHECK DRIVERS FATAL EXCEPTION %d", kFatalCode);
        // An exception must not leave the thread function. The packages are emptied so that an
        // older list does not pass for this check's result; devices already published by
        // ScanDevices stay.
        PublishPackages({});
    }
    m_progress = kProgressDone;
}

int64_t CDriverUpdater::Now() const
{
    return m_seams.now();
}

int64_t CDriverUpdater::BootTime() const
{
    // Seconds since the start taken up to the next whole one, so the boot never lies after a cache of that second.
    const uint64_t ticks = m_seams.tickCount();
    // Adding 999 before the division rounds up: 5200 ms gives 6199 / 1000 = 6 seconds and 5000 ms
    // gives 5. With Now() at 1000 the boot time is then 994 or 995.
    const int64_t seconds = static_cast<int64_t>((ticks + kMillisecondsPerSecond - 1) / kMillisecondsPerSecond);
    return Now() - seconds;
}

// Takes the inventory from the cache file if that still holds, otherwise from the device source,
// and then writes a new cache. The slow work runs on local variables with m_resultLock free, so
// the accessors do not wait for it.
void CDriverUpdater::ScanDevices()
{
    CSingleLock lock(m_checkLock);
    std::vector<DriverDeviceRecord> devices;
    InventoryCounts counts;
    {
        CSingleLock result(m_resultLock);
        // Starts from the published counts, so a value that neither the cache nor the scan sets
        // keeps its earlier number.
        counts = m_counts;
    }
    if (!LoadDeviceCache(devices, counts))
    {
        std::unique_ptr<IDeviceSource> source = m_seams.deviceSource();
        ScanDeviceSource(*source, devices, counts, [this](int percent) { m_progress = percent; });
        SaveDeviceCache(devices);
    }
    // Devices and counts change under one lock, so a reader never meets the list of one scan with
    // a half-replaced set from another.
    CSingleLock result(m_resultLock);
    m_devices = std::move(devices);
    m_counts = counts;
}

// Gives false for a missing or unreadable file and for a cache that ReadDeviceCache refuses, and
// the caller then scans. The boot time is passed so that the cache can be judged against the last
// system start.
bool CDriverUpdater::LoadDeviceCache(std::vector<DriverDeviceRecord>& devices, InventoryCounts& counts)
{
    SimpleXMLElement cache;
    if (GetFileAttributesW(m_deviceCacheFile.c_str()) == INVALID_FILE_ATTRIBUTES ||
        !cache.LoadFromFile(CString(m_deviceCacheFile.c_str())))
        return false;
    // Read into a local first, so a refused cache leaves the caller's counts unchanged.
    InventoryCounts cached;
    if (!ReadDeviceCache(cache, BootTime(), devices, cached))
        return false;
    counts = cached;
    return true;
}

void CDriverUpdater::SaveDeviceCache(const std::vector<DriverDeviceRecord>& devices)
{
    // A failed write is only logged: the scanned devices are published all the same, and just the
    // shortcut for the next scan is lost.
    if (!WriteFolderFile(m_folder, m_deviceCacheFile, DeviceCacheBytes(devices, Now())))
        CrashHandlerTraceW(TraceLevel::kWarning, L"DU ### device cache not written: %ls", m_deviceCacheFile.c_str());
}

void CDriverUpdater::PublishPackages(std::vector<DriverPackageRecord> packages)
{
    CSingleLock result(m_resultLock);
    m_packages = std::move(packages);
}

size_t CDriverUpdater::GetPackageCount() const
{
    CSingleLock result(m_resultLock);
    return m_packages.size();
}

std::vector<DriverPackageRecord> CDriverUpdater::GetPackages() const
{
    CSingleLock result(m_resultLock);
    std::vector<DriverPackageRecord> packages = m_packages;
    for (DriverPackageRecord& package : packages)
        package.Done = m_done.count(package.Id) != 0;
    return packages;
}

// The index counts in the list as it is now. A check may replace the list after GetPackageCount(),
// so an index past the end gives no package instead of an error.
std::optional<DriverPackageRecord> CDriverUpdater::GetPackage(size_t index) const
{
    CSingleLock result(m_resultLock);
    return WithDone(index < m_packages.size() ? &m_packages[index] : nullptr, m_done);
}

// The pointer into m_packages is used only while the lock is held, and the caller receives a copy.
// With duplicate Ids the first one is returned.
std::optional<DriverPackageRecord> CDriverUpdater::FindPackageById(int id) const
{
    CSingleLock result(m_resultLock);
    const DriverPackageRecord* found = nullptr;
    for (const DriverPackageRecord& package : m_packages)
        if (package.Id == id)
        {
            found = &package;
            break;
        }
    return WithDone(found, m_done);
}

int CDriverUpdater::GetEntityCount() const
{
    CSingleLock result(m_resultLock);
    return m_counts.entities;
}

int CDriverUpdater::GetSignedDriverCount() const
{
    CSingleLock result(m_resultLock);
    return m_counts.signedDrivers;
}

std::vector<DriverDeviceRecord> CDriverUpdater::GetDevices() const
{
    CSingleLock result(m_resultLock);
    return m_devices;
}

// The marks live in a set of their own, so the Id need not be in the current list. Setting or
// clearing a mark twice changes nothing.
void CDriverUpdater::SetDone(int packageId, bool done)
{
    CSingleLock result(m_resultLock);
    if (done)
        m_done.insert(packageId);
    else
        m_done.erase(packageId);
}

bool CDriverUpdater::IsDone(int packageId) const
{
    CSingleLock result(m_resultLock);
    return m_done.count(packageId) != 0;
}
} // namespace drivefresh
