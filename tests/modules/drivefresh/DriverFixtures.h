#pragma once
// What the driver engine's tests share: a device source of rows the test
// writes, dates in local time as the engine reads them, and an updater in a
// sandbox folder with a clock and a boot time the test sets.
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "tests/support/SandboxFolder.h"

#include <ctime>
#include <map>
#include <memory>

namespace DriverTest
{
// Local midnight of a day, as the engine's dates are kept.
inline int64_t Day(int year, int month, int day)
{
    std::tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return _mktime64(&tm);
}

struct SourceRows
{
    bool available = true;
    std::vector<drivefresh::EntityRow> entities;
    std::vector<drivefresh::SignedDriverRow> drivers;
    std::map<std::wstring, int64_t> listed; // by instance id
    int made = 0;                           // sources made from these rows
    int listedAsked = 0;
};

class RowSource final : public drivefresh::IDeviceSource
{
  public:
    explicit RowSource(SourceRows& rows) : m_rows(rows) {}
    bool ReadEntities(std::vector<drivefresh::EntityRow>& rows) override
    {
        if (m_rows.available)
            rows = m_rows.entities;
        return m_rows.available;
    }
    void ReadSignedDrivers(std::vector<drivefresh::SignedDriverRow>& rows) override { rows = m_rows.drivers; }
    int64_t ListedDriverDate(const std::wstring& instanceId) override
    {
        ++m_rows.listedAsked;
        const auto found = m_rows.listed.find(instanceId);
        return found == m_rows.listed.end() ? drivefresh::kUnknownTime : found->second;
    }

  private:
    SourceRows& m_rows;
};

inline drivefresh::DeviceSourceFactory FactoryOf(SourceRows& rows)
{
    return [&rows] {
        ++rows.made;
        return std::unique_ptr<drivefresh::IDeviceSource>(std::make_unique<RowSource>(rows));
    };
}

inline drivefresh::RequestIdentity FixedIdentity()
{
    drivefresh::RequestIdentity identity;
    identity.language = L"de_DE";
    identity.ident = L"0123456789abcdef0123456789abcdef";
    identity.bits = L"64";
    identity.osVersion = L"10.0";
    identity.osName = L"Windows 10";
    identity.clientName = L"Altivo";
    identity.clientType = L"full";
    identity.clientVersion = L"3.1.0.7";
    identity.moduleVersion = L"3.1.0.9";
    identity.phash = L"p7";
    identity.manufacturer = L"Maker";
    identity.model = L"Model 5";
    return identity;
}

// A test's clock: now, and the milliseconds since the system started.
struct Clock
{
    int64_t now = Day(2026, 12, 14) + 12 * 3600;
    uint64_t ticks = 3600 * 1000; // an hour since the start
    [[nodiscard]] int64_t Boot() const { return now - static_cast<int64_t>(ticks / 1000); }
    // A restart `after` seconds from now, and `since` seconds gone since it.
    void Restart(int64_t after, int64_t since)
    {
        now += after + since;
        ticks = static_cast<uint64_t>(since) * 1000;
    }
};

inline drivefresh::DriverUpdaterSeams SeamsFor(const TestSupport::SandboxFolder& folder, SourceRows& rows, Clock& clock)
{
    drivefresh::DriverUpdaterSeams seams;
    seams.folder = folder.Path(L"driverupdate");
    seams.deviceSource = FactoryOf(rows);
    seams.now = [&clock] { return clock.now; };
    seams.tickCount = [&clock] { return clock.ticks; };
    seams.identity = FixedIdentity;
    seams.clientIdent = [] { return FixedIdentity().ident; };
    return seams;
}

inline drivefresh::EntityRow Entity(const std::wstring& id, const std::wstring& caption,
                                    std::vector<std::wstring> hardwareIds = {})
{
    return {id, caption, std::move(hardwareIds)};
}

inline drivefresh::SignedDriverRow Driver(const std::wstring& id, const std::wstring& deviceClass, int64_t date,
                                          const std::wstring& version = L"1.0")
{
    return {id, deviceClass, version, date};
}
} // namespace DriverTest
