// settings.xml as the host keeps it: a damaged file is kept aside byte for
// byte and a fresh one used, a profile out of range changes nothing.
#include "modules/outside/vidazuzevudiruv/HostSettings.h"
#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"

#include "tests/modules/outside/vidazuzevudiruv/HostFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace vidazuzevudiruv;

namespace
{
// Binary on both the reading and the writing side, so line ends are not translated and comparisons
// are byte for byte. A missing file reads as an empty string.
std::string Bytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << bytes;
}
} // namespace

TEST(HostSettings, ADamagedFileIsKeptAsideAndTheHostStartsOnAFreshOne)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Each case fails at a different point: no markup at all, well-formed XML lacking the settings
    // element, no bytes, and a tag that breaks off. The length 26 in the first counts the
    // literal's closing zero, so a zero byte is in the file too.
    const Case cases[] = {
        {"not XML", std::string("\x01\x02 this is no document \xff\xfe", 26)},
        {"no settings element",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement>\n\t<profile>1</profile>\n"
         "</SimpleXMLElement>\n"},
        {"empty", ""},
        {"cut short", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement>\n\t<sett"},
    };
    for (const Case& test : cases)
    {
        HostFixture fixture;
        Write(fixture.SettingsPath(), test.bytes);
        TestSupport::TraceLogWatch trace;
        {
            // The inner scope ends the host before the folder is searched. Three running tasks
            // show that the damage did not keep any of them from starting.
            VidaRaridHost host(fixture.Seams());
            host.Start(fixture.InstallFolder());
            EXPECT_EQ(host.RunningTasks().size(), 3u) << test.name;
        }
        EXPECT_TRUE(trace.OwnLinesContain(L"is damaged: kept as")) << test.name;
        const std::wstring folder = fixture.SettingsPath().substr(0, fixture.SettingsPath().rfind(L'\\') + 1);
        std::wstring aside;
        for (const std::wstring& entry : TestSupport::EntriesOf(folder))
        {
            // A search from the end limited to position 0 matches only at the start of the name;
            // what follows the prefix is left open.
            if (entry.rfind(L"settings.xml.damaged-", 0) == 0)
                aside = folder + entry;
        }
        ASSERT_FALSE(aside.empty()) << test.name;
        EXPECT_EQ(Bytes(aside), test.bytes) << test.name;
        // Opened after the host has gone, so these values come from the file it left behind and
        // not from its memory.
        HostSettings settings(fixture.SettingsPath());
        EXPECT_EQ(settings.Choice(L"NoticeVidaRarid").automodePossible, true) << test.name;
        EXPECT_EQ(settings.Profile(), kDefaultProfile) << test.name;
    }
}

TEST(HostSettings, AProfileOutOfRangeChangesNothingAndAStoredOneOutOfRangeReadsAsWarn)
{
    TestSupport::SandboxFolder sandbox;
    HostSettings settings(sandbox.Path(L"settings.xml"));
    // Storing a profile first gives the file contents to compare, and a value that differs from
    // the warn profile expected at the end.
    ASSERT_TRUE(settings.SetProfile(kProfileOff));
    const std::string before = Bytes(settings.Path());
    // -1 and 3 are tried as well as the far-off 1000, so a bound that is wrong by one shows up.
    for (int profile : {-1, 3, 1000})
        EXPECT_FALSE(settings.SetProfile(profile)) << profile;
    EXPECT_EQ(Bytes(settings.Path()), before);
    EXPECT_EQ(settings.Profile(), kProfileOff);

    // Written straight to the file, since SetProfile refuses such a value. The same settings
    // object must then see the new contents.
    Write(settings.Path(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement>\n\t<profile>7</profile>\n"
                           "\t<settings>\n\t</settings>\n</SimpleXMLElement>\n");
    EXPECT_EQ(settings.Profile(), kProfileWarn);
}

// The tray writes settings.xml elevated, below the shared data folder where
// anyone may make a folder first: with a link at the settings folder, or at the
// user content folder above it, the host leaves what lies behind it alone (a
// file that turns every task off), says so, and runs on the defaults.
TEST(HostSettings, ALinkFromTheUserContentFolderDownIsLeftAloneAndTheDefaultsHold)
{
    // The links and the files behind them must exist beside the test programs beforehand; nothing
    // here creates them.
    const std::wstring tree = TestSupport::ProgramFolder() + L"vidararid-links\\";
    // In the first case the settings folder itself is the link, in the second the content folder
    // above it is, so the path behind still carries the settings folder's name.
    const struct
    {
        const wchar_t* content;
        const wchar_t* behind;
    } cases[] = {
        {L"content", L"other\\"},
        {L"linkedcontent", L"otherroot\\VidaZuzevUdiruvCheckModule\\"},
    };
    for (const auto& c : cases)
    {
        const std::wstring path = tree + c.content + L"\\VidaZuzevUdiruvCheckModule\\settings.xml";
        const std::string before = Bytes(tree + c.behind + L"settings.xml");
        ASSERT_FALSE(before.empty()) << "the tree is planted";
        TestSupport::TraceLogWatch trace;
        HostFixture fixture;
        HostSeams seams = fixture.Seams();
        // Only the settings path is redirected; the modules still come from the fixture's own
        // installation.
        seams.settingsPath = path;
        {
            VidaRaridHost host(seams);
            host.Start(fixture.InstallFolder());
            EXPECT_EQ(host.RunningTasks().size(), 3u) << c.content << ": the defaults let every task watch";
        }
        HostSettings settings(path);
        // Writing through the link has to fail as well as reading, and the profile must stay at
        // the default afterwards.
        EXPECT_FALSE(settings.SetProfile(kProfileScan)) << c.content;
        EXPECT_EQ(settings.Profile(), kDefaultProfile) << c.content;
        EXPECT_EQ(Bytes(tree + c.behind + L"settings.xml"), before) << c.content;
        // One entry means the planted settings.xml is still alone: no damaged copy or other new
        // file was put beside it.
        EXPECT_EQ(TestSupport::EntriesOf(tree + c.behind).size(), 1u) << c.content;
        EXPECT_TRUE(trace.OwnLinesContain(L"lies behind a link")) << c.content;
    }
}
