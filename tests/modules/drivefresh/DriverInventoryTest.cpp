// The device inventory: the date rule, the joins of entity and signed-driver
// rows, and the device cache's format and validity.
#include "modules/drivefresh/engine/DriverInventory.h"

#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
// The document as the updater reads its cache: from a file.
std::unique_ptr<SimpleXMLElement> Loaded(const std::string& bytes)
{
    // The folder lives only as long as this call, so the file must be fully read before the
    // return. EXPECT is used because a fatal ASSERT needs a function returning void.
    TestSupport::SandboxFolder folder;
    auto document = std::make_unique<SimpleXMLElement>();
    EXPECT_TRUE(document->LoadFromFile(CString(folder.Create(L"dudevices.log", bytes).c_str())));
    return document;
}
} // namespace

// A day above 12 cannot be a month, so the rows with day 13 and 31 cannot be read the wrong way
// round and stand at once. For day 4 or an unknown date ChooseDriverDate calls its second
// argument: a known listed date then wins, and an unknown one leaves the WMI date.
TEST(DriverInventoryTest, DateRuleTrustsLateDaysAndOtherwisePrefersTheListedDate)
{
    struct Case
    {
        const char* name;
        int64_t wmi;
        int64_t listed;
        int64_t expected;
        bool asked;
    };
    const Case cases[] = {
        {"day 13 stands unasked", Day(2020, 3, 13), Day(2020, 4, 2), Day(2020, 3, 13), false},
        {"day 31 stands unasked", Day(2019, 1, 31), kUnknownTime, Day(2019, 1, 31), false},
        // 2020-03-04 may be 2020-04-03 read the wrong way round: the listed date decides.
        {"early day, listed date of another day", Day(2020, 3, 4), Day(2020, 4, 3), Day(2020, 4, 3), true},
        {"early day, listed date the same day", Day(2020, 3, 4), Day(2020, 3, 4), Day(2020, 3, 4), true},
        {"early day, listed date of another year", Day(2020, 3, 4), Day(2018, 3, 4), Day(2018, 3, 4), true},
        {"early day, nothing listed", Day(2020, 3, 4), kUnknownTime, Day(2020, 3, 4), true},
        {"no WMI date, listed date", kUnknownTime, Day(2017, 6, 20), Day(2017, 6, 20), true},
        {"no date at all", kUnknownTime, kUnknownTime, kUnknownTime, true},
    };
    for (const Case& c : cases)
    {
        bool asked = false;
        EXPECT_EQ(ChooseDriverDate(c.wmi,
                                   [&] {
                                       asked = true;
                                       return c.listed;
                                   }),
                  c.expected)
            << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

// Of six entities two remain: ROOT\LEGACY_X is left out although it has a dated driver, of class
// LEGACYDRIVER; USB\NODRIVER has no driver row, USB\NODATE no date even after the lookup, and the
// second PCI\A repeats an id already taken. The result follows the entities' order, so PCI\A comes
// first although the driver rows begin with HDAUDIO\B.
TEST(DriverInventoryTest, JoinsRowsByDeviceIdAndKeepsOnlySignedDatedDevicesInOrder)
{
    DriverTest::SourceRows rows;
    rows.entities = {
        DriverTest::Entity(L"PCI\\A", L"  Display  ", {L"PCI\\VEN_1", L"PCI\\VEN_1&DEV_2"}),
        DriverTest::Entity(L"ROOT\\LEGACY_X", L"Legacy"),
        DriverTest::Entity(L"USB\\NODRIVER", L"No driver"),
        DriverTest::Entity(L"HDAUDIO\\B", L"Sound"),
        DriverTest::Entity(L"PCI\\A", L"Second entity of the same id"),
        DriverTest::Entity(L"USB\\NODATE", L"Undated"),
    };
    // The row pci\a carries a later date than PCI\A, which could show up in the first device if
    // ids were compared without case. UNKNOWN\Z has no entity, so it is counted but yields no
    // device.
    rows.drivers = {
        DriverTest::Driver(L"HDAUDIO\\B", L"MEDIA", Day(2019, 5, 20), L"6.0"),
        DriverTest::Driver(L"PCI\\A", L"DISPLAY", Day(2018, 2, 14), L"25.1"),
        DriverTest::Driver(L"ROOT\\LEGACY_X", L"LEGACYDRIVER", Day(2019, 5, 20)),
        DriverTest::Driver(L"USB\\NODATE", L"USB", kUnknownTime),
        DriverTest::Driver(L"pci\\a", L"DISPLAY", Day(2021, 1, 20)), // ids compare exactly
        DriverTest::Driver(L"UNKNOWN\\Z", L"SYSTEM", Day(2021, 1, 20)),
    };
    rows.listed[L"HDAUDIO\\B"] = Day(2001, 1, 1); // never asked: day 20
    InventoryCounts counts;
    std::vector<int> progress;
    std::vector<DriverDeviceRecord> devices;
    DriverTest::RowSource source(rows);
    ScanDeviceSource(source, devices, counts, [&](int percent) { progress.push_back(percent); });

    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].DeviceId, L"PCI\\A");
    EXPECT_EQ(devices[0].Name, L"Display");
    EXPECT_EQ(devices[0].Class, L"DISPLAY");
    EXPECT_EQ(devices[0].DriverVersion, L"25.1");
    EXPECT_EQ(devices[0].DriverDate, Day(2018, 2, 14));
    EXPECT_EQ(devices[0].HardwareIds, (std::vector<std::wstring>{L"PCI\\VEN_1", L"PCI\\VEN_1&DEV_2"}));
    EXPECT_EQ(devices[0].NewDriverDate, kUnknownTime);
    EXPECT_EQ(devices[1].DeviceId, L"HDAUDIO\\B");
    EXPECT_EQ(devices[1].DriverDate, Day(2019, 5, 20));
    // The source works on the rows object itself, so the lookup counter can be read here. The days
    // 14 and 20 of the other drivers stand unasked; USB\NODATE, without a WMI date, causes the one
    // call.
    EXPECT_EQ(rows.listedAsked, 1) << "only the undated driver asks SetupAPI";
    EXPECT_EQ(counts.entities, 6);
    EXPECT_EQ(counts.signedDrivers, 6);
    EXPECT_EQ(progress, (std::vector<int>{0, 30, 60}));
}

TEST(DriverInventoryTest, ASourceWithoutRowsKeepsTheEntityCountAndOneThatFailsGivesNothing)
{
    DriverTest::SourceRows rows;
    // Start values as if left by an earlier scan: a scan that reset the counts would show 0, and
    // the one stale record in devices proves that the list is cleared.
    InventoryCounts counts{4, 3};
    std::vector<DriverDeviceRecord> devices{DriverDeviceRecord{}};
    DriverTest::RowSource source(rows);
    ScanDeviceSource(source, devices, counts, [](int) {});
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(counts.entities, 4);
    EXPECT_EQ(counts.signedDrivers, 3) << "no signed-driver query without devices";

    // The source refers to rows, so the switch reaches it without building a new one.
    rows.available = false;
    ScanDeviceSource(source, devices, counts, [](int) {});
    EXPECT_TRUE(devices.empty());
}

TEST(DriverInventoryTest, DeviceCacheIsWrittenInItsFormatAndTakenOnlyWhenFreshAndOfItsVersion)
{
    // The dates are whole days in seconds: 1518566400 is 17576 times 86400. Every value goes into
    // the bytes compared with the golden file, so changing one means changing that file too.
    DriverDeviceRecord display{L"Display", L"DISPLAY", L"PCI\\A",   {L"PCI\\VEN_1", L"PCI\\VEN_1&DEV_2"},
                               1518566400, L"25.1",    kUnknownTime};
    DriverDeviceRecord sound{L"Sound", L"MEDIA", L"HDAUDIO\\B", {}, 1558310400, L"6.0", kUnknownTime};
    const int64_t written = 1797249600;
    const std::string bytes = DeviceCacheBytes({display, sound}, written);
    EXPECT_TRUE(MatchesGolden(L"drivefresh\\dudevices.log", bytes));
    const auto cache = Loaded(bytes);

    struct Case
    {
        const char* name;
        const wchar_t* time;
        const wchar_t* version;
        // A cache is fresh when its time is not before the boot, so equal seconds pass and a boot
        // one second later fails. The devices column also gives the expected return value: 0
        // stands for a refused cache.
        int64_t boot;
        size_t devices;
    };
    // The last row uses boot 0, where time 0 would pass the comparison with the boot: it is
    // refused for being 0.
    const Case cases[] = {
        {"fresh", L"1797249600", L"5", written - 60, 2},
        {"written the second of the boot", L"1797249600", L"5", written, 2},
        {"written before the boot", L"1797249600", L"5", written + 1, 0},
        {"version 4", L"1797249600", L"4", written - 60, 0},
        {"time 0", L"0", L"5", 0, 0},
    };
    for (const Case& c : cases)
    {
        SimpleXMLElement read(SimpleXMLElement::kFromText, cache->ToXML(CString(), true));
        read.SetAttribute(L"time", c.time);
        read.SetAttribute(L"version", c.version);
        std::vector<DriverDeviceRecord> devices;
        InventoryCounts counts{9, 9};
        EXPECT_EQ(ReadDeviceCache(read, c.boot, devices, counts), c.devices != 0) << c.name;
        ASSERT_EQ(devices.size(), c.devices) << c.name;
        if (c.devices == 0)
            continue;
        EXPECT_EQ(counts.entities, 2) << c.name;
        EXPECT_EQ(counts.signedDrivers, 2) << c.name;
        EXPECT_EQ(devices[0].HardwareIds, display.HardwareIds);
        EXPECT_EQ(devices[0].DriverDate, display.DriverDate);
        EXPECT_EQ(devices[1].DriverVersion, L"6.0");
        EXPECT_TRUE(devices[1].HardwareIds.empty());
    }

    // A device without a name is not taken, nor counted.
    SimpleXMLElement unnamed(SimpleXMLElement::kFromText, cache->ToXML(CString(), true));
    // Child 0 is the display device, and cap holds its name. One remaining device is enough for
    // the cache to be taken.
    unnamed.GetChild(0)->FindChild(L"cap")->SetValue(L"");
    std::vector<DriverDeviceRecord> devices;
    InventoryCounts counts;
    EXPECT_TRUE(ReadDeviceCache(unnamed, written, devices, counts));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].DeviceId, L"HDAUDIO\\B");
    EXPECT_EQ(counts.entities, 1);
}

// DeviceCacheBytes is checked against the element tree: its bytes are loaded, written again by
// ToXML and must come back byte for byte, escapes and non-ASCII characters included.
// ReadDeviceCache then shows which characters survive the trip.
TEST(DriverInventoryTest, DeviceCacheBytesAreWhatTheElementTreeWritesForThem)
{
    const std::vector<std::vector<DriverDeviceRecord>> inventories = {
        {},
        {{L"<A & 'B'>\n\t\"C\"\v\u00e9\u20ac", L"CL&SS", L"PCI\\A&1", {L"x<y", L""}, 5, L"1.0\n2", 7}},
    };
    for (const auto& devices : inventories)
    {
        const std::string bytes = DeviceCacheBytes(devices, 1797249600);
        const auto document = Loaded(bytes);
        SimpleXMLElement& read = *document;
        EXPECT_EQ(Utf8(read.ToXML(CString(), false).GetString()), bytes);
        std::vector<DriverDeviceRecord> back;
        InventoryCounts counts;
        // Boot 0 rules out a refusal for age, so the empty inventory is refused because it holds
        // no device.
        EXPECT_EQ(ReadDeviceCache(read, 0, back, counts), !devices.empty());
        if (devices.empty())
            continue;
        ASSERT_EQ(back.size(), 1u);
        // The vertical tab is not a character XML 1.0 allows and comes back as a space; the line
        // break, the tab and the quotes return unchanged.
        EXPECT_EQ(back[0].Name, L"<A & 'B'>\n\t\"C\" \u00e9\u20ac");
        EXPECT_EQ(back[0].HardwareIds, devices[0].HardwareIds);
        EXPECT_EQ(back[0].DriverVersion, L"1.0\n2");
        EXPECT_EQ(back[0].NewDriverDate, 7);
    }
}
