// The state file driverupdate.log: the ignore list and the one recorded
// installation, judged after restarts.
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "modules/drivefresh/engine/FolderFiles.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace drivefresh
{
namespace
{
constexpr wchar_t kRootName[] = L"driverupdate";
constexpr wchar_t kIgnoreName[] = L"Ignore";
constexpr wchar_t kActiveName[] = L"active";
constexpr wchar_t kDevicesName[] = L"devs";

// The value serves only a newly added child; one that exists keeps its own.
SimpleXMLElement* FindOrAdd(SimpleXMLElement& parent, const wchar_t* name, const wchar_t* value)
{
    SimpleXMLElement* child = parent.FindChild(name);
    return child ? child : parent.AddChild(name, value);
}

std::wstring IdName(int id)
{
    return std::to_wstring(id);
}

// Tells a missing child from one holding 0; value is left alone when the child is missing.
bool ChildInt64(SimpleXMLElement& parent, const wchar_t* name, int64_t& value)
{
    SimpleXMLElement* child = parent.FindChild(name);
    if (child == nullptr)
        return false;
    value = child->GetValueInt64();
    return true;
}
} // namespace

void CDriverUpdater::LoadState()
{
    CSingleLock lock(m_stateLock);
    // A state of another version is dropped whole, ignore list and recorded installation included,
    // rather than read under the wrong rules.
    if (GetFileAttributesW(m_stateFile.c_str()) != INVALID_FILE_ATTRIBUTES &&
        m_state.LoadFromFile(CString(m_stateFile.c_str())) && m_state.GetAttribute(L"version") != kStateVersion)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"DU ### state file of version %ls emptied",
                           m_state.GetAttribute(L"version").GetString());
        m_state.Clear();
    }
    // Done on every path, so that a state that was emptied or had no file also gets its root name.
    m_state.SetName(kRootName);
    // Set only when it differs: a re-set attribute moves to the end, and the file should read as it was.
    if (m_state.GetAttribute(L"version") != kStateVersion)
        m_state.SetAttribute(L"version", kStateVersion);
}

bool CDriverUpdater::SaveState()
{
    // Held while the document is written, so that no other holder of the lock changes the tree
    // halfway through.
    CSingleLock lock(m_stateLock);
    return SaveFolderDocument(m_folder, m_stateFile, m_state);
}

// Adds the list when it is missing, so even a plain lookup can change m_state; the callers hold
// m_stateLock.
SimpleXMLElement* CDriverUpdater::IgnoreElement()
{
    return FindOrAdd(m_state, kIgnoreName, L"0");
}

// Every package of an answer asks for its entry: a search through the list
// for each made a long list quadratic, so the entries are found by name.
SimpleXMLElement* CDriverUpdater::IgnoreEntry(int packageId)
{
    SimpleXMLElement* ignore = IgnoreElement();
    // The index holds pointers into m_state, so it is rebuilt when the list element or its number
    // of entries differs from what was indexed. Code that changes the list elsewhere must alter
    // one of the two or clear the index.
    if (ignore != m_ignoreIndexed || ignore->GetChildCount() != m_ignoreIndexedCount)
    {
        m_ignoreIndex.clear();
        for (size_t index = 0; index < ignore->GetChildCount(); ++index)
        {
            SimpleXMLElement* entry = ignore->GetChild(index);
            // The first of a name, as a search finds it. An id's name has no
            // letters, so a name that differs only in case never stands for one.
            m_ignoreIndex.emplace(entry->GetName().GetString(), entry);
        }
        m_ignoreIndexed = ignore;
        m_ignoreIndexedCount = ignore->GetChildCount();
    }
    const auto found = m_ignoreIndex.find(IdName(packageId));
    return found == m_ignoreIndex.end() ? nullptr : found->second;
}

void CDriverUpdater::SetIgnoreEntry(int packageId, const wchar_t* value)
{
    // This lookup also brings m_ignoreIndexed up to date, which the AddChild below relies on.
    if (SimpleXMLElement* entry = IgnoreEntry(packageId))
    {
        entry->SetValue(value);
        return;
    }
    const std::wstring name = IdName(packageId);
    m_ignoreIndex.emplace(name, m_ignoreIndexed->AddChild(name.c_str(), value));
    // Keeps the count in step with the list: after a sixth entry both say 6, and the next lookup
    // does not rebuild the index.
    ++m_ignoreIndexedCount;
}

bool CDriverUpdater::IsIgnored(int packageId)
{
    CSingleLock lock(m_stateLock);
    SimpleXMLElement* entry = IgnoreEntry(packageId);
    // A missing entry and one set back to "0" both count as not ignored.
    return entry != nullptr && entry->GetValueInt() == 1;
}

// Changes the state in memory only; it reaches the file with the next save.
void CDriverUpdater::AddToIgnoreList(int packageId)
{
    CSingleLock lock(m_stateLock);
    SetIgnoreEntry(packageId, L"1");
}

void CDriverUpdater::RemoveFromIgnoreList(int packageId)
{
    CSingleLock lock(m_stateLock);
    // The entry stays with "0": the package was seen and taken back.
    SetIgnoreEntry(packageId, L"0");
}

// Records the package as the one installation to be judged later by CheckPendingInstall; null
// forgets the recorded one. Either way the state is saved.
void CDriverUpdater::SetPendingInstall(const DriverPackageRecord* package)
{
    {
        CSingleLock lock(m_stateLock);
        if (package != nullptr)
        {
            SimpleXMLElement* active = FindOrAdd(m_state, kActiveName, L"1");
            active->AddChild(L"pid", package->Id, true);
            active->AddChild(L"name", package->Name.c_str(), true);
            active->AddChild(L"ddate", static_cast<LONGLONG>(package->Date), true);
            active->AddChild(L"idate", static_cast<LONGLONG>(Now()), true);
            // Both start at the package's number of restarts: CheckPendingInstall counts "ttr"
            // down, while "tttr" keeps the total it reports.
            active->AddChild(L"ttr", package->Restarts, true);
            active->AddChild(L"tttr", package->Restarts, true);
            // The devices of the installation just recorded judge it; those of an earlier one would judge it wrongly.
            active->RemoveChild(kDevicesName);
            SimpleXMLElement* devices = active->AddChild(kDevicesName, L"0");
            for (const DriverDeviceRecord& device : package->Devices)
            {
                SimpleXMLElement* entry = devices->AddChild(L"dev", L"0");
                entry->AddChild(L"id", device.DeviceId.c_str());
                // The driver date before the installation; CheckPendingInstall looks for a newer
                // one on the same device.
                entry->AddChild(L"odate", static_cast<LONGLONG>(device.DriverDate));
                entry->AddChild(L"ndate", static_cast<LONGLONG>(device.NewDriverDate));
            }
        }
        else
            m_state.RemoveChild(kActiveName);
    }
    // The next check must read the devices afresh to see the new driver.
    if (package != nullptr)
        DeleteFolderFile(m_folder, m_deviceCacheFile);
    SaveState();
}

// Judges the recorded installation by driver dates first, then by time and restarts. False means
// that nothing is recorded or that the record is outside its time window; true leaves the verdict
// in record.Status. Fields without a recorded value stay as the caller passed them, the status
// included.
bool CDriverUpdater::CheckPendingInstall(PendingInstallRecord& record)
{
    std::vector<std::wstring> recordedIds;
    std::vector<int64_t> recordedDates;
    bool hasDevices = false;
    {
        // Covers only the copying of the recorded values, so the device scan further down runs
        // without this lock.
        CSingleLock lock(m_stateLock);
        SimpleXMLElement* active = m_state.FindChild(kActiveName);
        if (active == nullptr)
            return false;
        if (SimpleXMLElement* name = active->FindChild(L"name"))
            record.Name = name->GetValue().GetString();
        if (SimpleXMLElement* id = active->FindChild(L"pid"))
            record.Id = id->GetValueInt();
        if (SimpleXMLElement* total = active->FindChild(L"tttr"))
            record.TotalRestarts = total->GetValueInt();
        if (SimpleXMLElement* devices = active->FindChild(kDevicesName))
        {
            hasDevices = true;
            for (size_t index = 0; index < devices->GetChildCount(); ++index)
            {
                SimpleXMLElement& device = *devices->GetChild(index);
                SimpleXMLElement* id = device.FindChild(L"id");
                if (id == nullptr)
                    continue;
                recordedIds.emplace_back(id->GetValue().GetString());
                int64_t date = 0;
                if (ChildInt64(device, L"odate", date))
                    recordedDates.push_back(date);
            }
        }
    }
    if (hasDevices)
        record.DeviceIds.clear();
    // The two lists are matched by index. An entry without "odate" adds an id but no date, so
    // three ids with two dates could pair wrongly, and the comparison is skipped.
    if (!recordedDates.empty() && recordedDates.size() == recordedIds.size())
    {
        std::vector<DriverDeviceRecord> devices = GetDevices();
        if (devices.empty())
        {
            ScanDevices();
            devices = GetDevices();
        }
        // Failed stands unless a device proves otherwise, also when none of the recorded devices
        // is present any more.
        record.Status = PendingInstallStatus::Failed;
        for (const DriverDeviceRecord& device : devices)
            for (size_t i = 0; i < recordedIds.size(); ++i)
                if (_wcsicmp(device.DeviceId.c_str(), recordedIds[i].c_str()) == 0)
                {
                    record.DeviceIds.push_back(recordedIds[i]);
                    // One device with a newer date is enough. With a recorded date of 1000, a
                    // driver still at 1000 leaves Failed and one at 1001 gives Installed.
                    if (device.DriverDate > recordedDates[i])
                        record.Status = PendingInstallStatus::Installed;
                }
    }
    if (record.Status == PendingInstallStatus::Installed)
    {
        // From here on IsIgnored answers true for the installed package.
        AddToIgnoreList(record.Id);
        return true;
    }

    const int64_t now = Now();
    const int64_t boot = BootTime();
    CSingleLock lock(m_stateLock);
    // Looked up again because the lock was released in between and the record may have been
    // removed since.
    SimpleXMLElement* active = m_state.FindChild(kActiveName);
    if (active == nullptr)
        return false;
    SimpleXMLElement* restartsLeft = active->FindChild(L"ttr");
    // A count of 1 means that the restart already made was the last one expected.
    const bool cyclesLeft = restartsLeft != nullptr && restartsLeft->GetValueInt() > 1;
    int64_t installed = 0;
    // Without an installation time neither the window nor the boot time can be tested, so the
    // remaining count alone decides and is not lowered.
    if (!ChildInt64(*active, L"idate", installed))
    {
        if (cyclesLeft)
            record.Status = PendingInstallStatus::RestartNeeded;
        return true;
    }
    // Covers a clock set back since the installation as well as a record that is too old; a Failed
    // from the date comparison is withdrawn.
    if (installed > now || installed < now - kPendingWindowSeconds)
    {
        record.Status = PendingInstallStatus::Undecided;
        return false;
    }
    // The system has not started since the installation, so an unchanged driver date proves
    // nothing yet.
    if (installed > boot)
    {
        record.Status = PendingInstallStatus::RestartNeeded;
        return true;
    }
    if (cyclesLeft)
    {
        // For a package with two restarts, the check after the first finds 2, stores 1 and asks
        // for another; after the second it finds 1 and the verdict from the dates stands.
        restartsLeft->SetValue(restartsLeft->GetValueInt() - 1);
        // The new time lies after the last start, so further checks before the next restart end at
        // the boot comparison above and do not lower the count again.
        active->AddChild(L"idate", static_cast<LONGLONG>(now), true);
        // Written at once, as the lowered count has to outlast the restart now asked for; a failed
        // write is only logged.
        if (!SaveFolderDocument(m_folder, m_stateFile, m_state))
            CrashHandlerTraceW(TraceLevel::kWarning, L"DU ### state file not written: %ls", m_stateFile.c_str());
        record.Status = PendingInstallStatus::RestartNeeded;
    }
    return true;
}
} // namespace drivefresh
