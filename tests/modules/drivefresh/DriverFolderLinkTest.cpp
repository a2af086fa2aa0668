// The module folder lies where other users may write, and the process is
// elevated: the updater writes nothing through a link, neither into a folder
// that is one nor over a file that is one.
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "modules/drivefresh/engine/FolderFiles.h"

#include "foundation/web/DownloadedFile.h"

#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace drivefresh;

namespace
{
// Runs the updater and the file helpers against a prepared tree of links and looks at the link
// targets afterwards. The tree must exist before the tests start; each test first asserts that one
// of its files is there. "linked" is a folder link, "plain" is a real folder with links among its
// files, and "targets" holds what must stay unchanged. The tests write into "plain", so a second
// run needs the tree planted again to start from links.
const std::wstring kFixture = L"C:\\drivefresh-fixture\\";

// GetFileAttributesW describes a link itself and not its target, so a link counts as existing
// wherever it points.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Takes the fixture folder as it stands, where SeamsFor would use a sandbox. `rows` and `clock`
// are captured by reference and must outlive the updater.
DriverUpdaterSeams SeamsIn(const std::wstring& folder, DriverTest::SourceRows& rows, DriverTest::Clock& clock)
{
    DriverUpdaterSeams seams;
    seams.folder = folder;
    seams.deviceSource = DriverTest::FactoryOf(rows);
    seams.now = [&clock] { return clock.now; };
    seams.tickCount = [&clock] { return clock.ticks; };
    seams.identity = DriverTest::FixedIdentity;
    return seams;
}
} // namespace

TEST(DriverFolderLinkTest, AFolderThatIsALinkGetsNoFile)
{
    // Without the fixture, the checks for absent files further down would pass without proving
    // anything.
    ASSERT_TRUE(Exists(kFixture + L"targets\\elsewhere\\keep.txt")) << "the link fixture is not planted";
    DriverTest::SourceRows rows;
    rows.entities = {DriverTest::Entity(L"PCI\\A", L"Display")};
    rows.drivers = {DriverTest::Driver(L"PCI\\A", L"DISPLAY", DriverTest::Day(2018, 2, 14))};
    DriverTest::Clock clock;
    {
        // Lives in a scope of its own, so that anything written during its destruction is done
        // before the target folder is examined.
        CDriverUpdater updater(SeamsIn(kFixture + L"linked", rows, clock));
        updater.ScanDevices();
        updater.AddToIgnoreList(3);
        DriverPackageRecord package;
        package.Id = 3;
        updater.SetPendingInstall(&package);
        EXPECT_FALSE(updater.SaveState());
        EXPECT_FALSE(WriteFolderFile(updater.GetFolder(), updater.GetFolder() + L"\\3.png", "png"));
    }
    // Looks in the link's target, where a write through the link would have landed.
    for (const wchar_t* name : {L"driverupdate.log", L"dudevices.log", L"3.png"})
        EXPECT_FALSE(Exists(kFixture + L"targets\\elsewhere\\" + name)) << name;
    EXPECT_EQ(TestSupport::ReadWholeFile(kFixture + L"targets\\elsewhere\\keep.txt"), "behind the linked folder\n");
}

TEST(DriverFolderLinkTest, FilesThatAreLinksAreReplacedNotWrittenThrough)
{
    ASSERT_TRUE(Exists(kFixture + L"plain\\dudevices.log")) << "the link fixture is not planted";
    DriverTest::SourceRows rows;
    rows.entities = {DriverTest::Entity(L"PCI\\A", L"Display")};
    rows.drivers = {DriverTest::Driver(L"PCI\\A", L"DISPLAY", DriverTest::Day(2018, 2, 14))};
    DriverTest::Clock clock;
    CDriverUpdater updater(SeamsIn(kFixture + L"plain", rows, clock));
    updater.ScanDevices();
    // Succeeds, unlike in the linked folder: here the folder is real and only the file in it is a
    // link, which gives way to a new file.
    EXPECT_TRUE(WriteFolderFile(updater.GetFolder(), kFixture + L"plain\\501.png", "png"));
    // The targets are read directly, because reading through the folder could not tell a replaced
    // link from one that was written through.
    EXPECT_EQ(TestSupport::ReadWholeFile(kFixture + L"targets\\cache-target.txt"), "behind the device cache link\n");
    EXPECT_EQ(TestSupport::ReadWholeFile(kFixture + L"targets\\icon-target.txt"), "behind the icon link\n");
    EXPECT_EQ(TestSupport::ReadWholeFile(kFixture + L"plain\\501.png"), "png");
    // The scan still delivers its device when the cache file was a link.
    EXPECT_EQ(updater.GetDevices().size(), 1u);
}

TEST(DriverFolderLinkTest, ADownloadIsHeldOnlyAsAPlainFile)
{
    ASSERT_TRUE(Exists(kFixture + L"targets\\installer-target.exe")) << "the link fixture is not planted";
    // Shows that the target itself can be held, so the refusals below come from the kind of entry
    // and not from the file behind it.
    EXPECT_TRUE(HoldFileForReading(kFixture + L"targets\\installer-target.exe"));
    EXPECT_FALSE(HoldFileForReading(kFixture + L"held\\installer.exe")) << "a file link";
    EXPECT_FALSE(HoldFileForReading(kFixture + L"linked")) << "a folder link";
    EXPECT_FALSE(HoldFileForReading(kFixture + L"plain")) << "a folder";
}
