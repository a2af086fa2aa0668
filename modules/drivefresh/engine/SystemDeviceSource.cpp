// The real device source. Under Wine the signed-driver class has no rows, so
// only the entity query and this file's plumbing run in the tests; the date
// rule and the joins behind it are tested through rows of the tests' own.
#include "modules/drivefresh/engine/DeviceSource.h"

#include "foundation/identity/WmiConnection.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <setupapi.h>

#include <ctime>

namespace drivefresh
{
namespace
{
constexpr int kMinimumYear = 1900;

// Local time of a FILETIME in seconds; 0 for a year before 1900, as the dates of unset drivers read.
int64_t LocalSeconds(const FILETIME& fileTime)
{
    FILETIME local = {};
    SYSTEMTIME parts = {};
    // A date that Windows cannot convert is unknown, which is kept apart from the 0 of an unset
    // one. A FILETIME of all zeros lies in 1601 and so takes the 0 path below.
    if (!FileTimeToLocalFileTime(&fileTime, &local) || !FileTimeToSystemTime(&local, &parts))
        return kUnknownTime;
    if (parts.wYear < kMinimumYear)
        return 0;
    std::tm tm = {};
    // tm counts years from 1900 and months from 0: 15 March 2021 becomes year 121, month 2, day
    // 15.
    tm.tm_year = parts.wYear - kMinimumYear;
    tm.tm_mon = parts.wMonth - 1;
    tm.tm_mday = parts.wDay;
    tm.tm_hour = parts.wHour;
    tm.tm_min = parts.wMinute;
    tm.tm_sec = parts.wSecond;
    // -1 lets _mktime64 work out for itself whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    const int64_t seconds = _mktime64(&tm);
    // _mktime64 returns -1 for times before 1970, so a date from 1900 up to then ends as unknown,
    // not as 0.
    return seconds < 0 ? kUnknownTime : seconds;
}

// Owns a SetupAPI device set for one device. Open must have succeeded before LatestDate is called,
// and it is meant to be called once per object, because the destructor releases a single device.
// Copying is forbidden since two owners would destroy the same set.
class DeviceInfoList
{
  public:
    DeviceInfoList() : m_set(SetupDiCreateDeviceInfoList(nullptr, nullptr)) {}
    ~DeviceInfoList()
    {
        if (m_set == INVALID_HANDLE_VALUE)
            return;
        // Released from the inside out: the driver list, the device it belongs to, then the set.
        // m_hasDevice is also true when only the building of the driver list failed, so the opened
        // device is still removed.
        if (m_hasDevice)
        {
            SetupDiDestroyDriverInfoList(m_set, &m_device, SPDIT_COMPATDRIVER);
            SetupDiDeleteDeviceInfo(m_set, &m_device);
        }
        SetupDiDestroyDeviceInfoList(m_set);
    }
    DeviceInfoList(const DeviceInfoList&) = delete;
    DeviceInfoList& operator=(const DeviceInfoList&) = delete;

    bool Open(const std::wstring& instanceId)
    {
        if (m_set == INVALID_HANDLE_VALUE)
            return false;
        // SetupAPI checks cbSize to recognise the structure and refuses the call without it; the
        // two driver structures below need it for the same reason.
        m_device.cbSize = sizeof(m_device);
        m_hasDevice = SetupDiOpenDeviceInfoW(m_set, instanceId.c_str(), nullptr, 0, &m_device) != FALSE;
        return m_hasDevice && SetupDiBuildDriverInfoList(m_set, &m_device, SPDIT_COMPATDRIVER);
    }

    int64_t LatestDate()
    {
        int64_t latest = kUnknownTime;
        SP_DRVINFO_DATA_W driver = {};
        driver.cbSize = sizeof(driver);
        // The loop ends when SetupAPI has no entry at the index. A device without compatible
        // drivers never enters it and keeps kUnknownTime.
        for (DWORD index = 0; SetupDiEnumDriverInfoW(m_set, &m_device, SPDIT_COMPATDRIVER, index, &driver); ++index)
        {
            // The selected driver is the one installed; the list only says there is one to ask for.
            SP_DRVINFO_DATA_W selected = {};
            selected.cbSize = sizeof(selected);
            if (!SetupDiGetSelectedDriverW(m_set, &m_device, &selected))
                continue;
            const int64_t date = LocalSeconds(selected.DriverDate);
            if (date > latest)
                latest = date;
        }
        return latest;
    }

  private:
    HDEVINFO m_set;
    SP_DEVINFO_DATA m_device = {};
    bool m_hasDevice = false;
};

std::wstring Text(const WmiRow& row, const wchar_t* name)
{
    return row.GetValueText(name).GetString();
}

// Reads the device rows through one WMI connection, which lives as long as the object; the listed
// driver date comes from SetupAPI and does not need that connection.
class SystemDeviceSource final : public IDeviceSource
{
  public:
    // False means that WMI itself is not available. A query that fails on a working connection
    // still returns true and adds no rows.
    bool ReadEntities(std::vector<EntityRow>& rows) override
    {
        if (!m_wmi.IsConnected())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DU ### WMI not available");
            return false;
        }
        std::vector<WmiRow> found;
        if (!m_wmi.Query(L"SELECT * FROM Win32_PNPEntity", &found))
            return true;
        rows.reserve(found.size());
        for (const WmiRow& row : found)
        {
            EntityRow entity;
            entity.DeviceId = Text(row, L"DeviceID");
            entity.Caption = Text(row, L"Caption");
            std::vector<CString> ids;
            // HardwareID is a list of strings in WMI. A device without it keeps an empty list and
            // is still passed on.
            if (row.GetValueStrings(L"HardwareID", &ids))
                for (const CString& id : ids)
                    entity.HardwareIds.emplace_back(id.GetString());
            rows.push_back(std::move(entity));
        }
        return true;
    }

    // Has no return value: if the query fails, the rows stay as the caller gave them. A missing
    // connection is reported by ReadEntities.
    void ReadSignedDrivers(std::vector<SignedDriverRow>& rows) override
    {
        std::vector<WmiRow> found;
        if (!m_wmi.Query(L"SELECT * FROM Win32_PNPSignedDriver", &found))
            return;
        rows.reserve(found.size());
        for (const WmiRow& row : found)
        {
            SignedDriverRow driver;
            driver.DeviceId = Text(row, L"DeviceID");
            driver.DeviceClass = Text(row, L"DeviceClass");
            driver.DriverVersion = Text(row, L"DriverVersion");
            // Read into a local, so a row without a readable date keeps the record's default
            // value.
            int64_t date = 0;
            if (row.GetValueTime(L"DriverDate", &date))
                driver.DriverDate = date;
            rows.push_back(std::move(driver));
        }
    }

    // Builds a new list for each call. LatestDate runs before the list goes out of scope, so the
    // handles are released on return, whether or not the device could be opened.
    int64_t ListedDriverDate(const std::wstring& instanceId) override
    {
        DeviceInfoList list;
        return list.Open(instanceId) ? list.LatestDate() : kUnknownTime;
    }

  private:
    CWmiConnection m_wmi;
};
} // namespace

// Each call makes a source with a connection of its own. ScanDevices asks for one only when the
// cache did not serve, and drops it when the scan is over.
std::unique_ptr<IDeviceSource> MakeSystemDeviceSource()
{
    return std::make_unique<SystemDeviceSource>();
}
} // namespace drivefresh
