// The driver database's formats: both requests as the service gets them, the
// answer's packages and events, and the icons' Base64.
#include "modules/drivefresh/engine/DriverDatabase.h"

#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <map>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
// Feeds hand-written XML through the answer reader and compares the requests with golden files.
// Inventory supplies the devices for both directions: requests list them, and answers refer back
// to them by position. Package builds one XML entry, ReadAnswer wraps such entries into a whole
// answer and parses it, and Read carries the result together with the icons handed out on the way.
// Expected dates come from Day, in local time, so they hold in whatever time zone the tests run.
std::string Bytes(const SimpleXMLElement& element)
{
    return Utf8(element.ToXML(CString(), false).GetString());
}

// The position in this list is the number an answer uses in ListId and CompatibleDevices: 0 is
// Display, 1 is Sound, 2 is Network. Reordering or adding rows changes the golden request and the
// out-of-range cases, where 3 is the first invalid number.
std::vector<DriverDeviceRecord> Inventory()
{
    return {
        {L"Display", L"DISPLAY", L"PCI\\A", {L"PCI\\VEN_1", L"PCI\\VEN_1&DEV_2"}, Day(2018, 2, 14), L"25.1", -1},
        {L"Sound", L"MEDIA", L"HDAUDIO\\B", {L"HDAUDIO\\FUNC_01"}, Day(2019, 5, 20), L"6.0", -1},
        {L"Network", L"NET", L"PCI\\C", {}, Day(2020, 11, 3), L"12.7", -1},
    };
}

struct Read
{
    PackagesAnswer answer;
    // Decoded icon bytes by target path, kept in memory in place of files.
    std::map<std::wstring, std::string> icons;
};

// Takes only the inside of the answer element, so a test can pass several packages in a row or a
// Vars block. Ids in `ignored` are reported as ignored to the reader.
Read ReadAnswer(const std::wstring& packages, const std::vector<int>& ignored = {})
{
    SimpleXMLElement answer(
        SimpleXMLElement::kFromText,
        CString((L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer>\n" + packages + L"</answer>\n").c_str()));
    Read read;
    read.answer = ReadPackagesAnswer(
        answer, Inventory(), [&](int id) { return std::find(ignored.begin(), ignored.end(), id) != ignored.end(); },
        L"C:\\folder",
        [&](const std::wstring& path, const std::string& bytes) {
            read.icons[path] = bytes;
            // Reports the icon as stored, so the reader may keep its path in the package.
            return true;
        });
    return read;
}

// The id is text, so that invalid ones such as "-2" can be written too. `more` is inserted as raw
// XML, and `date` is the whole element, so an empty string leaves the date out altogether.
std::wstring Package(const std::wstring& id, const std::wstring& more,
                     const std::wstring& date = L"<Date>2024-02-29</Date>")
{
    return L"<Package><Id>" + id + L"</Id><DownloadURL>https://dl.test/" + id +
           L".exe</DownloadURL><Sha256>ab12</Sha256>" + date + more + L"</Package>\n";
}
} // namespace

TEST(DriverDatabaseTest, PackagesRequestListsTheInventoryInItsOrder)
{
    // Compares the whole serialized request, so a change to FixedIdentity, to Inventory or to the
    // element order needs a new golden file.
    EXPECT_TRUE(MatchesGolden(L"drivefresh\\packages_request.xml",
                              Bytes(*MakePackagesRequest(DriverTest::FixedIdentity(), Inventory()))));
}

TEST(DriverDatabaseTest, FeedbackGoesOnlyForAnInstalledOrFailedPackage)
{
    PendingInstallRecord record;
    record.Id = 4711;
    record.DeviceIds = {L"PCI\\A", L"HDAUDIO\\B"};
    record.Status = PendingInstallStatus::Installed;
    EXPECT_TRUE(MatchesGolden(L"drivefresh\\feedback_request.xml",
                              Bytes(*MakeFeedbackRequest(L"0123456789abcdef0123456789abcdef", record))));
    record.Status = PendingInstallStatus::Failed;
    const std::string failed = Bytes(*MakeFeedbackRequest(L"x", record));
    // A failed install is still reported, with 0 as its success value; only the two states below
    // produce no request.
    EXPECT_NE(failed.find("<InstallSuccess>0</InstallSuccess>"), std::string::npos) << failed;
    for (const PendingInstallStatus status : {PendingInstallStatus::RestartNeeded, PendingInstallStatus::Undecided})
    {
        record.Status = status;
        // Null means there is nothing to send yet, so a caller has to test the result before using
        // it.
        EXPECT_EQ(MakeFeedbackRequest(L"x", record), nullptr);
    }
}

TEST(DriverDatabaseTest, AnswerKeepsValidPackagesWithTheirDevices)
{
    struct Case
    {
        const char* name;
        std::wstring package;
        std::vector<std::wstring> devices; // ids of the package's devices; empty: dropped
        // Class of the package's first device, where ListId comes before the compatible devices.
        // In the row without ListId the compatible list starts with 2, so the class is NET
        // although device 0 matches as well.
        std::wstring className;
        // The answer's own name wins; without one, the name of the first device is taken.
        std::wstring packageName;
    };
    const Case cases[] = {
        {"ListId", Package(L"1", L"<ListId>1</ListId>"), {L"HDAUDIO\\B"}, L"MEDIA", L"Sound"},
        {"named package keeps its name",
         Package(L"2", L"<Name>Pack</Name><ListId>0</ListId>"),
         {L"PCI\\A"},
         L"DISPLAY",
         L"Pack"},
        {"compatible devices without ListId",
         Package(L"3", L"<CompatibleDevices><d>2</d><d>0</d></CompatibleDevices>"),
         {L"PCI\\C", L"PCI\\A"},
         L"NET",
         L"Network"},
        {"compatible device equal to ListId added once",
         Package(L"4", L"<ListId>0</ListId><CompatibleDevices><d>0</d><d>1</d></CompatibleDevices>"),
         {L"PCI\\A", L"HDAUDIO\\B"},
         L"DISPLAY",
         L"Display"},
        {"out-of-range list ids",
         Package(L"5", L"<ListId>3</ListId><CompatibleDevices><d>-1</d><d>7</d></CompatibleDevices>"),
         {},
         L"",
         L""},
        {"8-character date", Package(L"6", L"<ListId>0</ListId>", L"<Date>2024-2-9</Date>"), {}, L"", L""},
        {"no date", Package(L"7", L"<ListId>0</ListId>", L""), {}, L"", L""},
        {"month 13", Package(L"8", L"<ListId>0</ListId>", L"<Date>2024-13-01</Date>"), {}, L"", L""},
        {"no URL",
         L"<Package><Id>9</Id><Sha256>ab</Sha256><Date>2024-02-29</Date><ListId>0</ListId></Package>\n",
         {},
         L"",
         L""},
        {"no hash",
         L"<Package><Id>10</Id><DownloadURL>https://dl.test/x</DownloadURL><Date>2024-02-29</Date><ListId>0</ListId>"
         L"</Package>\n",
         {},
         L"",
         L""},
        {"no id",
         L"<Package><DownloadURL>u</DownloadURL><Sha256>ab</Sha256><Date>2024-02-29</Date><ListId>0</ListId>"
         L"</Package>\n",
         {},
         L"",
         L""},
        {"negative id", Package(L"-2", L"<ListId>0</ListId>"), {}, L"", L""},
        {"ignored id", Package(L"77", L"<ListId>0</ListId>"), {}, L"", L""},
    };
    for (const Case& c : cases)
    {
        // Id 77 is ignored for all rows, but only the "ignored id" row uses it.
        const Read read = ReadAnswer(c.package, {77});
        // No expected devices means the whole package must be missing; the row ends here because
        // there is no packages[0] to look at.
        if (c.devices.empty())
        {
            EXPECT_TRUE(read.answer.packages.empty()) << c.name;
            continue;
        }
        // Has to be an ASSERT: the next line indexes the vector, which would be undefined on an
        // empty one.
        ASSERT_EQ(read.answer.packages.size(), 1u) << c.name;
        const DriverPackageRecord& package = read.answer.packages[0];
        std::vector<std::wstring> ids;
        for (const DriverDeviceRecord& device : package.Devices)
        {
            ids.push_back(device.DeviceId);
            // The package's date is passed on to each of its devices as the date of the new
            // driver.
            EXPECT_EQ(device.NewDriverDate, Day(2024, 2, 29)) << c.name;
        }
        // Compares the order too: ListId 0 with compatible devices 0 and 1 must give PCI\A once,
        // then HDAUDIO\B.
        EXPECT_EQ(ids, c.devices) << c.name;
        EXPECT_EQ(package.Class, c.className) << c.name;
        EXPECT_EQ(package.Name, c.packageName) << c.name;
        EXPECT_EQ(package.Date, Day(2024, 2, 29)) << c.name;
    }
}

TEST(DriverDatabaseTest, AnOutOfRangeDateDropsOnlyItsPackage)
{
    // Packages 2, 3 and 4 carry a bad month, year and day, and stand between two good ones to show
    // that reading goes on after each. The ranges need a check of their own, because mktime would
    // quietly turn month 13 of 2024 into January 2025.
    const Read read = ReadAnswer(Package(L"1", L"<ListId>0</ListId><Size>123456789012</Size><Restarts>3</Restarts>") +
                                 Package(L"2", L"<ListId>1</ListId>", L"<Date>2024-13-01</Date>") +
                                 Package(L"3", L"<ListId>2</ListId>", L"<Date>1899-12-31</Date>") +
                                 Package(L"4", L"<ListId>2</ListId>", L"<Date>2024-01-32</Date>") +
                                 Package(L"5", L"<ListId>1</ListId>"));
    ASSERT_EQ(read.answer.packages.size(), 2u);
    EXPECT_EQ(read.answer.packages[0].Id, 1);
    // Larger than 32 bits can hold (4294967295 at most), so a narrower type on the way would cut
    // the size.
    EXPECT_EQ(read.answer.packages[0].Size, 123456789012LL);
    EXPECT_EQ(read.answer.packages[0].Restarts, 3);
    EXPECT_EQ(read.answer.packages[0].DownloadUrl, L"https://dl.test/1.exe");
    EXPECT_EQ(read.answer.packages[0].Sha256, L"ab12");
    EXPECT_EQ(read.answer.packages[1].Id, 5);
    // Package 5 names neither Restarts nor Size and so shows the defaults: one restart and -1 for
    // an unknown size.
    EXPECT_EQ(read.answer.packages[1].Restarts, 1);
    EXPECT_EQ(read.answer.packages[1].Size, -1);
}

TEST(DriverDatabaseTest, IconsAreWrittenUnderTheNumericIdOnlyWhenTheyDecodeToBytes)
{
    // The first icon ends at its padding and still yields bytes, the second starts with padding
    // and yields none, the third stops at the "=" in its middle.
    const Read read = ReadAnswer(Package(L"31", L"<ListId>0</ListId><Icon>iVBORw==garbage</Icon>") +
                                 Package(L"32", L"<ListId>0</ListId><Icon>=iVBORw</Icon>") +
                                 Package(L"33", L"<ListId>0</ListId><Icon>QUJD=QUJD</Icon>"));
    // A bad icon does not cost the package: all three stay, and 32 merely has no icon path.
    ASSERT_EQ(read.answer.packages.size(), 3u);
    EXPECT_EQ(read.answer.packages[0].IconPath, L"C:\\folder\\31.png");
    EXPECT_EQ(read.answer.packages[1].IconPath, L"");
    EXPECT_EQ(read.icons.size(), 2u);
    // The explicit length compares exactly the four decoded bytes: "iVBO" gives 89 50 4E, and "Rw"
    // gives 47.
    EXPECT_EQ(read.icons.at(L"C:\\folder\\31.png"), std::string("\x89PNG", 4));
    EXPECT_EQ(read.icons.at(L"C:\\folder\\33.png"), "ABC");
}

TEST(DriverDatabaseTest, VarsWithACategoryBecomeEvents)
{
    const Read read = ReadAnswer(L"<Vars><v><Category>STATS</Category><Action>A</Action><label>l</label>"
                                 L"<value>3</value></v><v><Action>none</Action></v>"
                                 L"<v><Category>MARKETING</Category></v></Vars>\n");
    // The middle entry has an action but no category and is dropped; the last has a category alone
    // and is kept.
    ASSERT_EQ(read.answer.events.size(), 2u);
    EXPECT_EQ(read.answer.events[0].category, L"STATS");
    EXPECT_EQ(read.answer.events[0].action, L"A");
    EXPECT_EQ(read.answer.events[0].label, L"l");
    EXPECT_EQ(read.answer.events[0].value, L"3");
    EXPECT_EQ(read.answer.events[1].category, L"MARKETING");
}

TEST(DriverDatabaseTest, Base64StopsAtPaddingOrAForeignCharacter)
{
    // A last group without padding still counts: two characters carry 12 bits and give one byte
    // ("RA" is D), three give two ("REU" is DE), and a single one has just 6 bits and gives none.
    // The expected zero byte is built with a length, since a plain literal would end at it and be
    // empty.
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"QUJDRA", "ABCD"},
        {"QUJDREU", "ABCDE"},
        {"QUJDR", "ABC"},
        {"QUJD=QUJD", "ABC"},
        {"QUJD\nQUJD", "ABC"},
        {"=QUJD", ""},
        {"+/+/", "\xfb\xff\xbf"},
        {"AA==", std::string(1, '\0')},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(DecodeBase64(text), bytes) << text;
}
