// The updater's calls of the driver database against the local HTTPS server:
// a recorded answer through the whole check, the answer cache, a refused
// connection, the feedback as the server received it, and the real device
// source as Wine gives it.
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "foundation/identity/TrackerBinding.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/PeripheryServer.h"

#include <gtest/gtest.h>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
// The refused-connection test relies on nothing listening on this port of the local machine.
constexpr INTERNET_PORT kRefusedPort = 1;

// One unique tag per test ties everything together: it names the answer file the server reads, the
// request URL, the request count and the file with the received request. A test writes an answer,
// makes an updater on the fixture's rows and clock, runs a check, then compares the updater's
// packages with what the server and the tracker recorded.
class DriverWebTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\driver").c_str(), nullptr);
        tag = UniqueTag(L"driver");
        // The recording tracker answers the updater's binding while the test lasts.
        trackerFolder = TestSupport::ProgramFolder() + L"fixtures\\tracker\\";
        trackerLog = trackerFolder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        // The log is named by process, not by test, so calls left by an earlier test would
        // otherwise satisfy this test's searches.
        DeleteFileW(trackerLog.c_str());
        SetTrackerLibraryFolder(trackerFolder.c_str());

        // The order matters: the answers refer to devices by position in the inventory, so PCI\A
        // is ListId 0 and HDAUDIO\B is ListId 1. Each driver row belongs to the entity with the
        // same device id.
        rows.entities = {DriverTest::Entity(L"PCI\\A", L"Display", {L"PCI\\VEN_1"}),
                         DriverTest::Entity(L"HDAUDIO\\B", L"Sound", {L"HDAUDIO\\FUNC_01"})};
        rows.drivers = {DriverTest::Driver(L"PCI\\A", L"DISPLAY", Day(2018, 2, 14)),
                        DriverTest::Driver(L"HDAUDIO\\B", L"MEDIA", Day(2019, 5, 20))};
    }
    void TearDown() override
    {
        for (const wchar_t* extension : {L".xml", L".received"})
            DeleteFileW(DriverFile(extension).c_str());
        SetTrackerLibraryFolder(L"");
        DeleteFileW(trackerLog.c_str());
    }

    std::wstring DriverFile(const wchar_t* extension) const
    {
        return TestSupport::ProgramFolder() + L"web-test\\driver\\" + tag + extension;
    }
    // Wraps the given elements in the root element and replaces the previous answer, so a test can
    // change what the service says between requests. Empty children still give a well-formed
    // answer, one that offers no packages.
    void Answer(const std::wstring& children)
    {
        TestSupport::WriteWholeFile(
            DriverFile(L".xml"),
            Utf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DriverUpdate>\n" + children + L"</DriverUpdate>\n"));
    }
    // Packages and feedback share one URL, so both kinds of request land in the same count and the
    // same received file. The updater works on the fixture's own rows, so a test that edits them
    // later changes what the next scan finds.
    std::unique_ptr<CDriverUpdater> MakeUpdater(INTERNET_PORT serverPort, const std::wstring& name = L"")
    {
        DriverUpdaterSeams seams = DriverTest::SeamsFor(sandbox, rows, clock);
        // The name goes into both the path and the tag, which keeps a second updater's requests
        // apart: tag T with name refused asks for /driver/Trefused?tag=Trefused.
        const std::wstring path = L"/driver/" + tag + name + L"?tag=" + tag + name;
        seams.packagesUrl = WebTest::Url(path.c_str()).GetString();
        seams.feedbackUrl = seams.packagesUrl;
        seams.port = serverPort;
        return std::make_unique<CDriverUpdater>(seams);
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which then runs on into
    // its own checks.
    static void RunCheck(CDriverUpdater& updater)
    {
        ASSERT_TRUE(updater.StartCheck());
        ASSERT_TRUE(TestSupport::WaitFor([&] { return updater.IsCheckDone(); }));
    }
    std::string TrackerCalls() const { return TestSupport::ReadWholeFile(trackerLog); }

    // The sandbox, rows and clock are fixture members so that they outlive the updaters, which are
    // locals of the test bodies.
    TestSupport::SandboxFolder sandbox;
    DriverTest::SourceRows rows;
    DriverTest::Clock clock;
    std::wstring tag;
    std::wstring trackerFolder;
    std::wstring trackerLog;
};

// Package 501 states its name, size, restarts and icon and points to its device with ListId 0.
// Package 502 leaves out the name and names its device through CompatibleDevices, so its name has
// to come from device 1, "Sound". The Vars entry is what should arrive at the tracker as an event.
const wchar_t kValidAnswer[] =
    L"\t<Package>\n\t\t<Id>501</Id>\n\t\t<Name>Display driver</Name>\n\t\t<DownloadURL>https://127.0.0.1/files/d.exe"
    L"</DownloadURL>\n\t\t<Sha256>00ff</Sha256>\n\t\t<Size>2048</Size>\n\t\t<Date>2024-02-29</Date>\n"
    L"\t\t<Restarts>2</Restarts>\n\t\t<Icon>iVBORw0KGgo=</Icon>\n\t\t<ListId>0</ListId>\n\t</Package>\n"
    L"\t<Package>\n\t\t<Id>502</Id>\n\t\t<DownloadURL>https://127.0.0.1/files/s.exe</DownloadURL>\n"
    L"\t\t<Sha256>00ee</Sha256>\n\t\t<Date>2024-03-01</Date>\n\t\t<CompatibleDevices>\n\t\t\t<Id>1</Id>\n"
    L"\t\t</CompatibleDevices>\n\t</Package>\n"
    L"\t<Vars>\n\t\t<Var>\n\t\t\t<Category>STATS</Category>\n\t\t\t<Action>DRIVERS</Action>\n"
    L"\t\t\t<label>seen</label>\n\t\t\t<value>2</value>\n\t\t</Var>\n\t</Vars>\n";
} // namespace

TEST_F(DriverWebTest, CheckPublishesTheAnswersPackagesAndAsksTheServiceOnceAWeekForOneInventory)
{
    Answer(kValidAnswer);
    auto updater = MakeUpdater(port);
    RunCheck(*updater);
    EXPECT_EQ(updater->GetProgress(), 100);
    // This must stop the test on a wrong count, because the lines below dereference the packages
    // they look up.
    ASSERT_EQ(updater->GetPackageCount(), 2u);
    const DriverPackageRecord display = *updater->FindPackageById(501);
    EXPECT_EQ(display.Name, L"Display driver");
    EXPECT_EQ(display.Restarts, 2);
    EXPECT_EQ(display.Devices.at(0).DeviceId, L"PCI\\A");
    EXPECT_EQ(display.IconPath, updater->GetFolder() + L"\\501.png");
    EXPECT_EQ(TestSupport::ReadWholeFile(display.IconPath), "\x89PNG\r\n\x1a\n");
    const DriverPackageRecord sound = *updater->GetPackage(1);
    EXPECT_EQ(sound.Name, L"Sound");
    EXPECT_EQ(sound.Class, L"MEDIA");
    // With two packages the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(updater->GetPackage(2).has_value());
    EXPECT_NE(TrackerCalls().find("TrackEvent STATS|DRIVERS|seen|2||0"), std::string::npos) << TrackerCalls();

    // What the service got is the inventory's request.
    const std::string received = TestSupport::ReadWholeFile(DriverFile(L".received"));
    EXPECT_NE(received.find("<HardwareID>HDAUDIO\\FUNC_01</HardwareID>"), std::string::npos) << received;
    EXPECT_NE(received.find("<ListId>1</ListId>"), std::string::npos) << received;

    // Both marks are set between the checks: 501 must come back still done, and 502 must drop out,
    // which leaves one package of the two in the same cached answer.
    updater->SetDone(501, true);
    updater->AddToIgnoreList(502);
    RunCheck(*updater);
    EXPECT_EQ(CountedRequests(tag, port), 1) << "the same inventory within 7 days comes from the cache";
    ASSERT_EQ(updater->GetPackageCount(), 1u) << "the ignored package is left out";
    EXPECT_TRUE(updater->GetPackage(0)->Done) << "done is kept by id across checks";

    ASSERT_TRUE(updater->SaveState());
    EXPECT_NE(TestSupport::ReadWholeFile(updater->GetStateFile()).find("firstdone = \"1\""), std::string::npos);
}

TEST_F(DriverWebTest, AFailedRequestKeepsTheEarlierPackagesAndARefusedConnectionIsReported)
{
    Answer(kValidAnswer);
    auto updater = MakeUpdater(port);
    RunCheck(*updater);
    ASSERT_EQ(updater->GetPackageCount(), 2u);

    // Another inventory after a restart, and the service has no answer for it.
    DeleteFileW(DriverFile(L".xml").c_str());
    // One changed driver date makes a different inventory, so the answer stored for the first one
    // no longer applies and a second request goes out.
    rows.drivers[0].DriverDate = Day(2018, 3, 14);
    clock.Restart(60, 30);
    TestSupport::TraceLogWatch log;
    RunCheck(*updater);
    EXPECT_EQ(CountedRequests(tag, port), 2);
    // These are the two packages of the first check, since the second one got no answer to replace
    // them with.
    EXPECT_EQ(updater->GetPackageCount(), 2u);
    EXPECT_TRUE(log.Contains(L"DU ### Error connecting: MFC #")) << log.NewText();
    // The deleted answer file makes the server reply with HTTP status 404: the connection itself
    // worked, so no CRASH event may follow.
    EXPECT_TRUE(log.Contains(L", XMLCom #404")) << log.NewText();
    EXPECT_EQ(TrackerCalls().find("CRASH"), std::string::npos) << "only a failed connection is tracked";

    auto refused = MakeUpdater(kRefusedPort, L"refused");
    // The two steps are called directly, without StartCheck. The scan comes first because the
    // request is built from the inventory it leaves.
    refused->ScanDevices();
    refused->GetDriverPackages();
    EXPECT_EQ(refused->GetPackageCount(), 0u);
    EXPECT_NE(TrackerCalls().find("TrackEvent CRASH|DRIVERUPDATE_SERVERANSWER_ERROR_CONNECT|CODE: "), std::string::npos)
        << TrackerCalls();
    EXPECT_TRUE(log.Contains(L", XMLCom #3")) << log.NewText();
}

TEST_F(DriverWebTest, FeedbackReachesTheServiceOnlyForAJudgedInstallation)
{
    // Gives the server a valid reply for the feedback requests, which go to the same URL as the
    // package requests.
    Answer(L"");
    auto updater = MakeUpdater(port);
    PendingInstallRecord record;
    record.Id = 4711;
    record.DeviceIds = {L"PCI\\A"};
    // An installation that still waits for a restart has no outcome yet, so neither it nor a null
    // record may cause a request.
    record.Status = PendingInstallStatus::RestartNeeded;
    updater->SendInstallFeedback(&record);
    updater->SendInstallFeedback(nullptr);
    EXPECT_EQ(CountedRequests(tag, port), 0);

    record.Status = PendingInstallStatus::Failed;
    updater->SendInstallFeedback(&record);
    // The identical record is sent twice on purpose: a cached answer would leave the count at 1.
    updater->SendInstallFeedback(&record);
    EXPECT_EQ(CountedRequests(tag, port), 2) << "feedback is never answered from the cache";
    const std::string received = TestSupport::ReadWholeFile(DriverFile(L".received"));
    EXPECT_NE(received.find("<InstallSuccess>0</InstallSuccess>"), std::string::npos) << received;
    EXPECT_NE(received.find("<HardwareId>PCI\\A</HardwareId>"), std::string::npos) << received;
}

TEST_F(DriverWebTest, ADownloadTakesThePackageAsTheServiceOffersItNowNotFromTheCache)
{
    Answer(kValidAnswer);
    auto updater = MakeUpdater(port);
    RunCheck(*updater);
    ASSERT_EQ(updater->FindPackageById(501)->Sha256, L"00ff");

    // The answer cache now holds what the service no longer says.
    std::wstring moved = kValidAnswer;
    // Both searches hit package 501 because it comes first. The old address has 29 characters and
    // the old hash 4, and each replacement is as long as what it replaces.
    moved.replace(moved.find(L"https://127.0.0.1/files/d.exe"), 29, L"https://127.0.0.1/files/e.exe");
    moved.replace(moved.find(L"00ff"), 4, L"11aa");
    Answer(moved);
    // The inventory is unchanged, so this check makes no request and still shows the old hash
    // although the service already says 11aa.
    RunCheck(*updater);
    EXPECT_EQ(updater->FindPackageById(501)->Sha256, L"00ff") << "the check reads the cached answer";

    const std::optional<DriverPackageRecord> fetched = updater->FetchPackage(501);
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->DownloadUrl, L"https://127.0.0.1/files/e.exe");
    EXPECT_EQ(fetched->Sha256, L"11aa");
    EXPECT_EQ(fetched->Size, 2048);
    // The first check made one request and FetchPackage the other; the second check came from the
    // cache.
    EXPECT_EQ(CountedRequests(tag, port), 2);

    EXPECT_FALSE(updater->FetchPackage(503).has_value()) << "a package no longer offered";
    // Without the file the server has nothing to offer. The result must be empty even though 501
    // is still in the answer cache and in the updater's list.
    DeleteFileW(DriverFile(L".xml").c_str());
    EXPECT_FALSE(updater->FetchPackage(501).has_value()) << "no answer";
}

// Wine lists Plug and Play entities but no signed-driver rows: the inventory
// is empty, and the empty cache it leaves is not taken by the next scan.
TEST(DriverSystemSourceTest, WineGivesEntitiesButNoSignedDriversSoTheInventoryIsEmpty)
{
    TestSupport::SandboxFolder sandbox;
    DriverUpdaterSeams seams;
    // Only the folder is replaced; the other seams keep their defaults, so the scan reads the
    // devices of the system it runs on.
    seams.folder = sandbox.Path(L"driverupdate");
    CDriverUpdater updater(seams);
    updater.ScanDevices();
    EXPECT_TRUE(updater.GetDevices().empty());
    // Entities were found, so the empty inventory comes from the missing driver rows and not from
    // a failed device query.
    EXPECT_GT(updater.GetEntityCount(), 0);
    EXPECT_EQ(updater.GetSignedDriverCount(), 0);
    SimpleXMLElement cache;
    // The cache file is written even for an empty inventory, with its version but without child
    // elements.
    ASSERT_TRUE(cache.LoadFromFile(CString(updater.GetDeviceCacheFile().c_str())));
    EXPECT_EQ(cache.GetChildCount(), 0u);
    EXPECT_EQ(cache.GetAttribute(L"version"), L"5");
}
