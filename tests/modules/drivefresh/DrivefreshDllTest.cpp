// The driver update module through its DLL's entry points, in a fixture
// installation with the shipped texts, a fresh device cache (no WMI), the
// recording tracker and the local HTTPS server as the driver database.
#include "modules/drivefresh/engine/DriverInventory.h"

#include "tests/foundation/WebTestServer.h"
#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/tray/PeripheryServer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
// Handed to the module as its uptime, which fixes the boot time at now - 3600 for the completion
// check.
constexpr int64_t kUptimeSeconds = 3600;

// Each test gets its own installation and a unique tag. The tag names the answer file, the request
// URLs and the files of received requests, so tests sharing one server folder do not meet.
// Settings reach the host program through install.cfg and through environment variables set in
// this process.
class DrivefreshDllTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\driver").c_str(), nullptr);
        // Needed before Configure, which writes the tag into both URLs.
        tag = UniqueTag(L"drivefresh");
        install.AddFile(L"drivefresh_host.exe", L"drivefresh_host.exe");
        install.AddFile(L"testdata\\Drivefresh\\Drivefresh.dll", L"modules\\Drivefresh\\Drivefresh.dll");
        install.AddFile(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
        install.AddFile(L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
        install.AddFile(L"fixtures\\drivefresh\\Texts.ini", L"language\\Texts.ini");
        Configure(port);
        now = static_cast<int64_t>(_time64(nullptr));
        // A package's ListId is the position in this list: 0 is the display, 1 the sound and 2 the
        // network device. All three dates are older than the packages' 29 February 2024.
        const std::vector<DriverDeviceRecord> devices = {
            {L"Display", L"DISPLAY", L"PCI\\A", {L"PCI\\VEN_1"}, Day(2018, 2, 14), L"25.1", -1},
            {L"Sound", L"MEDIA", L"HDAUDIO\\B", {L"HDAUDIO\\FUNC_01"}, Day(2019, 5, 20), L"6.0", -1},
            {L"Network", L"NET", L"PCI\\C", {}, Day(2020, 11, 3), L"12.7", -1},
        };
        std::filesystem::create_directories(install.PathOf(L"user\\driverupdate"));
        TestSupport::WriteWholeFile(install.PathOf(L"user\\driverupdate\\dudevices.log"),
                                    DeviceCacheBytes(devices, now));
        SetEnvironmentVariableW(L"ALTIVO_DRIVEFRESH_UPTIME_MS", std::to_wstring(kUptimeSeconds * 1000).c_str());
    }
    void TearDown() override
    {
        for (const std::wstring& name : {tag + L".xml", tag + L".received", tag + L"fb.received"})
            DeleteFileW(DriverFolder(name).c_str());
        // A null value removes the variable; it belongs to the whole test process and would
        // otherwise carry over into later tests.
        SetEnvironmentVariableW(L"ALTIVO_DRIVEFRESH_PORT", nullptr);
        SetEnvironmentVariableW(L"ALTIVO_DRIVEFRESH_UPTIME_MS", nullptr);
    }

    // Run this again after changing the tag or the port, as both are copied into the settings
    // here. Feedback goes to the tag with fb added, which keeps its requests apart from those for
    // packages.
    void Configure(INTERNET_PORT serverPort)
    {
        SetEnvironmentVariableW(L"ALTIVO_DRIVEFRESH_PORT", std::to_wstring(serverPort).c_str());
        install.WriteText(
            L"install.cfg",
            L"[install]\r\nUserContentPath=user\\\r\n[web]\r\nDriverUpdateTarget=" +
                std::wstring(WebTest::Url((L"/driver/" + tag + L"?tag=" + tag).c_str()).GetString()) +
                L"\r\nDriverUpdateFeedbackTarget=" +
                std::wstring(WebTest::Url((L"/driver/" + tag + L"fb?tag=" + tag + L"fb").c_str()).GetString()) +
                L"\r\n");
    }
    static std::wstring DriverFolder(const std::wstring& name)
    {
        return TestSupport::ProgramFolder() + L"web-test\\driver\\" + name;
    }
    // Replaces the whole answer for the current tag; an empty string gives a valid document
    // without packages.
    void Answer(const std::wstring& packages) const
    {
        TestSupport::WriteWholeFile(
            DriverFolder(tag + L".xml"),
            Utf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DriverUpdate>\n" + packages + L"</DriverUpdate>\n"));
    }
    // An empty name leaves the element out altogether, so a test can also offer a package without
    // one.
    static std::wstring Package(int id, int listId, const std::wstring& name = L"")
    {
        return L"<Package><Id>" + std::to_wstring(id) + L"</Id>" +
               (name.empty() ? L"" : L"<Name>" + name + L"</Name>") + L"<DownloadURL>https://dl.test/" +
               std::to_wstring(id) + L".exe</DownloadURL><Sha256>00ff</Sha256><Date>2024-02-29</Date><ListId>" +
               std::to_wstring(listId) + L"</ListId></Package>\n";
    }
    std::wstring Host(const std::vector<std::wstring>& commands) const
    {
        return install.Run(L"drivefresh_host.exe", commands);
    }
    // Every tracker call the installation's programs made.
    std::string TrackerCalls() const
    {
        // Directory order is not defined, so the joined text suits searching but says nothing
        // about order between files.
        std::string calls;
        for (const auto& entry : std::filesystem::directory_iterator(install.Root()))
            if (entry.path().filename().wstring().rfind(L"tracker-calls-", 0) == 0)
                calls += TestSupport::ReadWholeFile(entry.path().wstring());
        return calls;
    }
    std::string StateFile() const
    {
        return TestSupport::ReadWholeFile(install.PathOf(L"user\\driverupdate\\driverupdate.log"));
    }
    // Writes the state file as if package 77 had been started for device PCI\A at the time
    // recorded. The date 1709164800 is 29 February 2024 in UTC, and displayDateThen is the
    // device's driver date at that moment, which the check can compare with the device cache. No
    // tabs or line ends may be dropped lightly, as the text imitates the module's own layout.
    void RecordInstallation(int64_t recorded, int restartsLeft, int64_t displayDateThen)
    {
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<driverupdate version = \"5\" >\n\t<active>1\n"
            "\t\t<pid>77</pid>\n\t\t<name>Display driver</name>\n\t\t<ddate>1709164800</ddate>\n\t\t<idate>" +
            std::to_string(recorded) + "</idate>\n\t\t<ttr>" + std::to_string(restartsLeft) + "</ttr>\n\t\t<tttr>" +
            std::to_string(restartsLeft) +
            "</tttr>\n\t\t<devs>0\n\t\t\t<dev>0\n\t\t\t\t<id>PCI\\A</id>\n\t\t\t\t<odate>" +
            std::to_string(displayDateThen) +
            "</odate>\n\t\t\t\t<ndate>1709164800</ndate>\n\t\t\t</dev>\n\t\t</devs>\n\t</active>\n</driverupdate>\n";
        TestSupport::WriteWholeFile(install.PathOf(L"user\\driverupdate\\driverupdate.log"), text);
    }

    InstallFixture install;
    std::wstring tag;
    int64_t now = 0;
};
} // namespace

TEST_F(DrivefreshDllTest, CheckResultFollowsTheOfferedPackages)
{
    // One package for each of the three devices, which is where the 3 in the text and in the
    // tracked event comes from.
    Answer(Package(1, 0) + Package(2, 1) + Package(3, 2));
    std::wstring output = Host({L"check", L"-1"});
    SCOPED_TRACE(Ascii(output));
    EXPECT_EQ(LineField(output, L"state"), L"1");
    EXPECT_EQ(LineField(output, L"level"), L"100.000000");
    EXPECT_EQ(LineField(output, L"text"), L"3");
    EXPECT_EQ(LineField(output, L"description"), L"Newer drivers are available for some of your devices.");
    EXPECT_NE(TrackerCalls().find("TrackEvent STATS|MARKETING|DRIVERS_FOUND|3||0"), std::string::npos)
        << TrackerCalls();

    // A new answer for another inventory: nothing offered.
    TestSupport::WriteWholeFile(
        install.PathOf(L"user\\driverupdate\\dudevices.log"),
        DeviceCacheBytes({{L"Display", L"DISPLAY", L"PCI\\A", {}, Day(2024, 3, 1), L"26", -1}}, now));
    Answer(L"");
    output = Host({L"check", L"-1"});
    EXPECT_EQ(LineField(output, L"level"), L"0.000000") << Ascii(output);
    EXPECT_EQ(LineField(output, L"text"), L"0");
    EXPECT_EQ(LineField(output, L"description"), L"Your drivers are up to date.");
    // One request for each check: the second one, with its changed inventory, was not served from
    // the first answer.
    EXPECT_EQ(CountedRequests(tag, port), 2);
}

TEST_F(DrivefreshDllTest, AnUnreachableServiceWithoutAnEarlierAnswerIsNotTheAllClear)
{
    // Port 1 is expected to have no listener, so the connection fails.
    Configure(1);
    const std::wstring output = Host({L"check", L"-1"});
    EXPECT_EQ(LineField(output, L"level"), L"0.000000") << Ascii(output);
    // The level is 0 here just as for current drivers, so only the description tells the two
    // results apart.
    EXPECT_EQ(LineField(output, L"description"), L"Could not check your drivers.");
    // The search stops before the code itself, which depends on how the connection failed.
    EXPECT_NE(TrackerCalls().find("TrackEvent CRASH|DRIVERUPDATE_SERVERANSWER_ERROR_CONNECT|CODE: "), std::string::npos)
        << TrackerCalls();
}

// The order of the answer decides, not that of the devices: package 1 is skipped as a network
// driver and package 2 wins, although package 3 serves the display, the first device in the list.
TEST_F(DrivefreshDllTest, FlagsThreeNameTheFirstDisplayOrMediaPackage)
{
    // Package 2 is for the sound device (MEDIA), package 1 for the network.
    Answer(Package(1, 2) + Package(2, 1, L"Sound driver") + Package(3, 0));
    std::wstring output = Host({L"check", L"3"});
    EXPECT_EQ(LineField(output, L"level"), L"100.000000") << Ascii(output);
    // Four fields joined by ###: name, download URL, package id and the date in seconds.
    EXPECT_EQ(LineField(output, L"text"),
              L"Sound driver###https://dl.test/2.exe###2###" + std::to_wstring(Day(2024, 2, 29)));

    // Configure and Answer both build on the tag, so they have to follow its change.
    tag += L"n";
    Configure(port);
    Answer(Package(1, 2));
    output = Host({L"check", L"3"});
    EXPECT_EQ(LineField(output, L"level"), L"0.000000") << Ascii(output);
    EXPECT_EQ(LineField(output, L"text"), L"");
}

TEST_F(DrivefreshDllTest, CompletionCheckJudgesTheRecordedInstallation)
{
    // Lies between the recorded times: now - 60 is after the boot, boot - 600 before it.
    const int64_t boot = now - kUptimeSeconds;
    struct Case
    {
        const char* name;
        int64_t recorded;
        int restartsLeft;
        int64_t displayDateThen;
        const wchar_t* level;
        const wchar_t* text;
        const char* feedback; // InstallSuccess the service got; null: no feedback
        const char* event;    // the tracked action; null: none
        // Whether the active record survives the check; a verdict of installed or failed removes
        // it.
        bool recordKept;
        // Whether the state file ends up with the entry for package 77.
        bool ignored;
    };
    // The cached display date is 14 February 2018. The first case recorded 2017, so the driver has
    // changed and counts as installed. In the others the date is unchanged and time decides:
    // recorded before the boot, 4200 seconds ago, it failed; recorded 60 seconds ago, after the
    // boot, it still needs the restart; recorded four days ago, it gets no verdict and the record
    // stays.
    const Case cases[] = {
        {"installed", now - 60, 1, Day(2017, 1, 20), L"100.000000", L"The driver Display driver was installed.", "1",
         "DRIVER_INSTALL_SUCCESS_YES", false, true},
        {"failed", boot - 600, 1, Day(2018, 2, 14), L"100.000000", L"The driver Display driver could not be installed.",
         "0", "DRIVER_INSTALL_SUCCESS_NO", false, false},
        {"restart needed", now - 60, 1, Day(2018, 2, 14), L"100.000000",
         L"Restart your PC to finish installing the driver Display driver.", nullptr, nullptr, true, true},
        {"undecided", now - 4 * 86400, 1, Day(2018, 2, 14), L"0.000000", L"", nullptr, nullptr, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, feedback from an earlier case would be read as this one's.
        DeleteFileW(DriverFolder(tag + L"fb.received").c_str());
        RecordInstallation(c.recorded, c.restartsLeft, c.displayDateThen);
        const std::wstring output = Host({L"check", L"2"});
        EXPECT_EQ(LineField(output, L"level"), c.level) << Ascii(output);
        EXPECT_EQ(LineField(output, L"text"), c.text);
        const std::string received = TestSupport::ReadWholeFile(DriverFolder(tag + L"fb.received"));
        if (c.feedback == nullptr)
            EXPECT_TRUE(received.empty()) << received;
        else
        {
            EXPECT_NE(received.find(std::string("<InstallSuccess>") + c.feedback + "</InstallSuccess>"),
                      std::string::npos)
                << received;
            EXPECT_NE(received.find("<HardwareId>PCI\\A</HardwareId>"), std::string::npos) << received;
        }
        const std::string calls = TrackerCalls();
        // Both actions are looked up each time: the expected one must be the first MODULES event,
        // and the other must be absent, as both are when the case expects none.
        for (const char* action : {"DRIVER_INSTALL_SUCCESS_YES", "DRIVER_INSTALL_SUCCESS_NO"})
            EXPECT_EQ(calls.find(std::string("TrackEvent MODULES|") + action + "|77: Display driver||"),
                      c.event != nullptr && std::string(action) == c.event ? calls.find("TrackEvent MODULES")
                                                                           : std::string::npos)
                << calls;
        const std::string state = StateFile();
        EXPECT_EQ(state.find("<active>") != std::string::npos, c.recordKept) << state;
        EXPECT_EQ(state.find("<77>1</77>") != std::string::npos, c.ignored) << state;
        // TrackerCalls joins every such file in the installation, so the next case must start
        // without them.
        for (const auto& entry : std::filesystem::directory_iterator(install.Root()))
            if (entry.path().filename().wstring().rfind(L"tracker-calls-", 0) == 0)
                std::filesystem::remove(entry.path());
    }

    // Without a recorded installation nothing changes.
    DeleteFileW(install.PathOf(L"user\\driverupdate\\driverupdate.log").c_str());
    const std::wstring output = Host({L"check", L"2"});
    EXPECT_EQ(LineField(output, L"state"), L"1") << Ascii(output);
    EXPECT_EQ(LineField(output, L"level"), L"0.000000");
    EXPECT_EQ(LineField(output, L"text"), L"");
}

TEST_F(DrivefreshDllTest, ResolveRecordsThePackageWithThatId)
{
    // The wanted package is second and has the higher id, so taking the first one, or going by
    // position, would record the wrong driver.
    Answer(Package(5, 1) + Package(9, 0, L"Display driver"));
    // All commands go to one run of the host, with the check first, so that resolve has packages
    // to look through.
    const std::wstring output = Host({L"check", L"-1", L"resolve", L"9", L"resolve", L"1"});
    EXPECT_EQ(LineField(output, L"resolved", 1), L"1") << Ascii(output);
    const std::string state = StateFile();
    EXPECT_NE(state.find("<pid>9</pid>"), std::string::npos) << state;
    EXPECT_NE(state.find("<name>Display driver</name>"), std::string::npos) << state;
    // Package 9 has ListId 0, so the record must name the display device.
    EXPECT_NE(state.find("<id>PCI\\A</id>"), std::string::npos) << state;
}
