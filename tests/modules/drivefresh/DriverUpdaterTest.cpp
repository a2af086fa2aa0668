// The updater on a sandbox folder: scans through the device cache, the state
// file and the judgement of a recorded installation over restarts.
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
// Checks the updater against made-up device rows, a clock the tests move by hand and a throwaway
// folder. The fixture hands these three to the updaters it makes, so what one updater leaves in
// the folder is what the next one finds; that is how the tests play a new run of the program. Both
// the device cache and a recorded installation are judged by whether the system has started since
// they were written. The tests therefore scan or record first, then move the clock, then ask
// again.
class DriverUpdaterTest : public ::testing::Test
{
  protected:
    // The display stands first in both lists. The table of recorded installations changes
    // drivers[0] and relies on that row being PCI\A.
    DriverUpdaterTest()
    {
        rows.entities = {DriverTest::Entity(L"PCI\\A", L"Display", {L"PCI\\VEN_1"}),
                         DriverTest::Entity(L"HDAUDIO\\B", L"Sound")};
        rows.drivers = {DriverTest::Driver(L"PCI\\A", L"DISPLAY", Day(2018, 2, 14)),
                        DriverTest::Driver(L"HDAUDIO\\B", L"MEDIA", Day(2019, 5, 20))};
    }
    // The updater sees later changes to the fixture's rows and clock, so a test may clear rows or
    // move the clock after this call. Updaters made one after another share one state file.
    std::unique_ptr<CDriverUpdater> MakeUpdater()
    {
        return std::make_unique<CDriverUpdater>(DriverTest::SeamsFor(sandbox, rows, clock));
    }
    std::string StateBytes() const
    {
        return TestSupport::ReadWholeFile(sandbox.Path(L"driverupdate\\driverupdate.log"));
    }

    // Each pair gives a device id and the driver date it has at the time of recording. The device
    // need not be among the fixture's rows.
    static DriverPackageRecord PackageFor(int id, const std::wstring& name, int restarts,
                                          const std::vector<std::pair<std::wstring, int64_t>>& devices)
    {
        DriverPackageRecord package;
        package.Id = id;
        package.Name = name;
        package.Date = Day(2024, 2, 29);
        package.Restarts = restarts;
        for (const auto& [deviceId, date] : devices)
        {
            DriverDeviceRecord device;
            device.DeviceId = deviceId;
            device.DriverDate = date;
            // All devices are promised the package's own date, 2024-02-29. A device whose driver
            // later shows that date counts as updated.
            device.NewDriverDate = package.Date;
            package.Devices.push_back(device);
        }
        return package;
    }

    TestSupport::SandboxFolder sandbox;
    DriverTest::SourceRows rows;
    DriverTest::Clock clock;
};
} // namespace

TEST_F(DriverUpdaterTest, ASecondScanBeforeTheNextStartReadsTheCache)
{
    auto updater = MakeUpdater();
    updater->ScanDevices();
    EXPECT_EQ(rows.made, 1);
    ASSERT_EQ(updater->GetDevices().size(), 2u);

    rows.entities.clear(); // a source asked again would now give nothing
    clock.now += 600;
    // Seconds in now and milliseconds in ticks both advance by ten minutes, so the start of the
    // system worked out from them stays put and the cache is still younger than it.
    clock.ticks += 600 * 1000;
    updater->ScanDevices();
    EXPECT_EQ(rows.made, 1);
    EXPECT_EQ(updater->GetDevices().size(), 2u);
    EXPECT_EQ(updater->GetEntityCount(), 2);
    EXPECT_EQ(updater->GetSignedDriverCount(), 2);

    clock.Restart(60, 30);
    updater->ScanDevices();
    EXPECT_EQ(rows.made, 2) << "a cache written before the start is not taken";
    // The driver rows are still there, but without entity rows they make no device.
    EXPECT_TRUE(updater->GetDevices().empty());
    EXPECT_EQ(updater->GetEntityCount(), 2) << "no entity row leaves the count";

    // The empty inventory was written, and is not taken either.
    EXPECT_NE(GetFileAttributesW(updater->GetDeviceCacheFile().c_str()), INVALID_FILE_ATTRIBUTES);
    // No restart lies between this scan and the last, so age alone would let the cache pass. It is
    // refused because it holds no device, and the source is asked a third time.
    updater->ScanDevices();
    EXPECT_EQ(rows.made, 3);
}

TEST_F(DriverUpdaterTest, StateFileKeepsTheIgnoreListAndTheLatestRecordedInstallation)
{
    {
        auto updater = MakeUpdater();
        updater->ScanDevices();
        updater->AddToIgnoreList(7);
        updater->AddToIgnoreList(9);
        updater->RemoveFromIgnoreList(9);
        EXPECT_TRUE(updater->IsIgnored(7));
        EXPECT_FALSE(updater->IsIgnored(9));
        EXPECT_FALSE(updater->IsIgnored(8));

        const DriverPackageRecord first = PackageFor(11, L"First", 1, {{L"PCI\\A", Day(2018, 2, 14)}});
        updater->SetPendingInstall(&first);
        EXPECT_EQ(GetFileAttributesW(updater->GetDeviceCacheFile().c_str()), INVALID_FILE_ATTRIBUTES)
            << "recording an installation drops the device cache";
        // Two minutes pass so that the two recordings do not share a time.
        clock.now += 120;
        const DriverPackageRecord second =
            PackageFor(12, L"Second", 3, {{L"HDAUDIO\\B", Day(2019, 5, 20)}, {L"USB\\C", Day(2017, 1, 2)}});
        updater->SetPendingInstall(&second);
    }
    // The updater has been destroyed by now, so this compares what reached the disk and not what
    // an object still holds.
    EXPECT_TRUE(MatchesGolden(L"drivefresh\\driverupdate.log", StateBytes()));

    auto reloaded = MakeUpdater();
    EXPECT_TRUE(reloaded->IsIgnored(7));
    // A null package clears the recorded installation and leaves the ignore list in place.
    reloaded->SetPendingInstall(nullptr);
    EXPECT_EQ(StateBytes().find("<active>"), std::string::npos);
    EXPECT_NE(StateBytes().find("<Ignore>"), std::string::npos);
}

TEST_F(DriverUpdaterTest, AStateFileOfAnotherVersionIsEmptiedAndFirstdoneIsKept)
{
    sandbox.Create(L"driverupdate\\driverupdate.log",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<driverupdate version = \"4\" >\n\t<Ignore>0"
                   "\n\t\t<5>1</5>\n\t</Ignore>\n</driverupdate>\n");
    // The temporary updater is gone at the end of this statement. The file is read after that, and
    // making the updater was enough to empty it.
    EXPECT_FALSE(MakeUpdater()->IsIgnored(5));
    EXPECT_EQ(StateBytes().find("<5>"), std::string::npos);

    // The root and the list are spelled with other capitals here. They are still recognised, and
    // the file is written back in the updater's own spelling.
    sandbox.Create(L"driverupdate\\driverupdate.log",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DriverUpdate version = \"5\" firstdone = \"1\" >\n"
                   "\t<ignore>0\n\t\t<5>1</5>\n\t</ignore>\n</DriverUpdate>\n");
    EXPECT_TRUE(MakeUpdater()->IsIgnored(5));
    EXPECT_NE(StateBytes().find("<driverupdate version = \"5\"  firstdone = \"1\" >"), std::string::npos)
        << StateBytes();
}

// The entries are found by name: of two entries of one id the first counts,
// as before, and a change reaches the file whether the entry was loaded or new.
TEST_F(DriverUpdaterTest, TheIgnoreListReadsItsFirstEntryOfAnIdAndKeepsChanges)
{
    // Id 5 appears twice, first with 0 and then with 1. The first entry decides, so 5 starts out
    // not ignored although the second entry would say otherwise.
    sandbox.Create(L"driverupdate\\driverupdate.log",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<driverupdate version = \"5\" >\n\t<Ignore>0"
                   "\n\t\t<5>0</5>\n\t\t<5>1</5>\n\t\t<6>1</6>\n\t</Ignore>\n</driverupdate>\n");
    {
        auto updater = MakeUpdater();
        EXPECT_FALSE(updater->IsIgnored(5));
        EXPECT_TRUE(updater->IsIgnored(6));
        updater->AddToIgnoreList(5);
        updater->RemoveFromIgnoreList(6);
        updater->AddToIgnoreList(7);
        EXPECT_TRUE(updater->IsIgnored(5));
        EXPECT_FALSE(updater->IsIgnored(6));
        EXPECT_TRUE(updater->IsIgnored(7));
    }
    // A fresh updater again reads the first entry of 5, so the change made above must have gone
    // into that one. Had it gone into the second, 5 would come back as not ignored.
    auto reloaded = MakeUpdater();
    EXPECT_TRUE(reloaded->IsIgnored(5));
    EXPECT_FALSE(reloaded->IsIgnored(6));
    EXPECT_TRUE(reloaded->IsIgnored(7));
    EXPECT_FALSE(reloaded->IsIgnored(8));
}

TEST_F(DriverUpdaterTest, PendingInstallationIsJudgedOverTimeRestartsAndDriverDates)
{
    constexpr int64_t kDay = 86400;
    // The two ages place recording and system start on one time line: recordedAgo greater than
    // bootAgo means the system has started since the installation was recorded.
    struct Case
    {
        const char* name;
        int64_t recordedAgo; // seconds before now the installation was recorded
        int64_t bootAgo;     // seconds before now the system started
        int restarts;
        int64_t displayDate; // the display's driver date now
        bool result;
        PendingInstallStatus status;
        int restartsLeft; // ttr afterwards
    };
    // A driver with the new date settles the matter at once, with or without a restart. Otherwise
    // a restart uses up one cycle: with 2 recorded, the first check after it reports RestartNeeded
    // and leaves 1; with 1 recorded it reports Failed and the 1 stays in the file. The limit is 3
    // * 86400 = 259200 seconds: at exactly that age the installation is still judged, one second
    // later it is Undecided. A recording time in the future can confirm an installation but not
    // fail it.
    const Case cases[] = {
        {"newer driver", 600, 3600, 1, Day(2024, 2, 29), true, PendingInstallStatus::Installed, 1},
        {"newer driver after a restart", 3600, 600, 3, Day(2024, 2, 29), true, PendingInstallStatus::Installed, 3},
        {"no restart yet", 600, 3600, 1, Day(2018, 2, 14), true, PendingInstallStatus::RestartNeeded, 1},
        {"restarted, cycles left", 3600, 600, 2, Day(2018, 2, 14), true, PendingInstallStatus::RestartNeeded, 1},
        {"restarted, no cycle left", 3600, 600, 1, Day(2018, 2, 14), true, PendingInstallStatus::Failed, 1},
        {"over three days ago", 3 * kDay + 1, 600, 3, Day(2018, 2, 14), false, PendingInstallStatus::Undecided, 3},
        {"exactly three days ago", 3 * kDay, 600, 1, Day(2018, 2, 14), true, PendingInstallStatus::Failed, 1},
        {"in the future", -60, 600, 3, Day(2024, 2, 29), true, PendingInstallStatus::Installed, 3},
        {"in the future, no newer driver", -60, 600, 3, Day(2018, 2, 14), false, PendingInstallStatus::Undecided, 3},
    };
    for (const Case& c : cases)
    {
        // A folder, clock and rows of its own keep one case's state file and ignore list from
        // reaching the next.
        TestSupport::SandboxFolder folder;
        DriverTest::Clock caseClock;
        DriverTest::SourceRows caseRows = rows;
        caseRows.drivers[0].DriverDate = c.displayDate;
        auto seams = DriverTest::SeamsFor(folder, caseRows, caseClock);
        CDriverUpdater updater(seams);
        // The recorded id is in lower case while the row says PCI\A, so devices must be matched
        // without regard to case. USB\GONE has no row and stands for a device no longer present.
        const DriverPackageRecord package = PackageFor(
            21, L"Display driver", c.restarts, {{L"pci\\a", Day(2018, 2, 14)}, {L"USB\\GONE", Day(2018, 1, 1)}});
        // The recording takes its time from the clock, so the clock goes back for the call and
        // returns afterwards. A negative recordedAgo puts the recording after the present.
        caseClock.now -= c.recordedAgo;
        updater.SetPendingInstall(&package);
        caseClock.now += c.recordedAgo;
        caseClock.ticks = static_cast<uint64_t>(c.bootAgo) * 1000;

        PendingInstallRecord record;
        // The result is false just for the Undecided cases; a failed installation still returns
        // true.
        EXPECT_EQ(updater.CheckPendingInstall(record), c.result) << c.name;
        EXPECT_EQ(record.Status, c.status) << c.name;
        EXPECT_EQ(record.Id, 21) << c.name;
        EXPECT_EQ(record.Name, L"Display driver") << c.name;
        EXPECT_EQ(record.TotalRestarts, c.restarts) << c.name;
        EXPECT_EQ(record.DeviceIds, std::vector<std::wstring>{L"pci\\a"}) << c.name << ": only present devices";
        // An installation found to have worked puts its package on the ignore list; the other
        // outcomes leave it off.
        EXPECT_EQ(updater.IsIgnored(21), c.status == PendingInstallStatus::Installed) << c.name;
        const std::string state = TestSupport::ReadWholeFile(folder.Path(L"driverupdate\\driverupdate.log"));
        EXPECT_NE(state.find("<ttr>" + std::to_string(c.restartsLeft) + "</ttr>"), std::string::npos) << c.name << "\n"
                                                                                                      << state;
    }

    // The fixture's own folder has had no installation recorded in it, since the cases used
    // theirs.
    PendingInstallRecord none;
    EXPECT_FALSE(MakeUpdater()->CheckPendingInstall(none));
    EXPECT_EQ(none.Status, PendingInstallStatus::Undecided);
}

TEST_F(DriverUpdaterTest, ThreeRestartCyclesReportRestartTwiceThenFailure)
{
    auto updater = MakeUpdater();
    const DriverPackageRecord package = PackageFor(30, L"Chipset", 3, {{L"PCI\\A", Day(2018, 2, 14)}});
    updater->SetPendingInstall(&package);
    std::vector<PendingInstallStatus> seen;
    // The three recorded cycles run 3, 2, 1: the first two restarts each use one up and ask for
    // another, and the third finds the last one and reports failure.
    for (int restart = 0; restart < 3; ++restart)
    {
        clock.Restart(300, 120);
        PendingInstallRecord record;
        EXPECT_TRUE(updater->CheckPendingInstall(record));
        seen.push_back(record.Status);
        // A second look within the same start changes nothing.
        PendingInstallRecord again;
        // If a second look counted as a restart, the first round would already take the cycles
        // from 3 to 1 and the second round would report failure too early.
        EXPECT_TRUE(updater->CheckPendingInstall(again));
        EXPECT_EQ(again.Status, record.Status == PendingInstallStatus::Failed ? PendingInstallStatus::Failed
                                                                              : PendingInstallStatus::RestartNeeded);
    }
    EXPECT_EQ(seen,
              (std::vector<PendingInstallStatus>{PendingInstallStatus::RestartNeeded,
                                                 PendingInstallStatus::RestartNeeded, PendingInstallStatus::Failed}));
}
