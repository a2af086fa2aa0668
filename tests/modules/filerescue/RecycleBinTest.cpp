/*
 * Tests the readers of the recycle bin's index formats, first on bytes in memory and then over a
 * planted folder tree. The first two tests build records with the BinFixture helpers and hand them
 * straight to ParseDollarI and ParseInfo2, checking both the fields and the reason given for a
 * refusal. The last test writes bins of both schemes below kFixtureDrive, points BinPlaces at that
 * folder as if it were a drive, and compares what ReadRecycleBins lists with a golden file. It
 * relies on links planted beforehand in the folder of kOwnSid.
 */
#include "modules/filerescue/engine/RecycleBin.h"
#include "tests/modules/filerescue/BinFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace filerescue;
using namespace binfixture;

namespace
{
constexpr uint64_t kTime = 133000000000000000ull;
// Wine's user; the planted links sit in this SID's folder (fixtures/links.txt).
constexpr wchar_t kOwnSid[] = L"S-1-5-21-0-0-0-1000";
// The trailing backslash is needed: Write appends relative paths directly, and the listing cuts
// exactly this many characters off each source path.
constexpr wchar_t kFixtureDrive[] = L"C:\\filerescue-fixture\\drive\\";

void Write(const std::wstring& relative, const std::string& bytes)
{
    // The search starts at index 3, behind "C:\", so the drive root itself is not created. Each
    // later backslash ends one parent folder, made from the outside in because CreateDirectoryW
    // makes a single level. Its result is ignored, since folders left by an earlier call already
    // exist.
    const std::wstring path = kFixtureDrive + relative;
    for (size_t slash = path.find(L'\\', 3); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    TestSupport::WriteWholeFile(path, bytes);
}
} // namespace

TEST(RecycleBin, IndexFilesOfBothVersionsAreReadAndAnythingElseIsRefused)
{
    const std::wstring former = L"C:\\Users\\Ann\\report.txt";
    // A version 1 index is a fixed block of 544 bytes: 543 are refused below, while these 600 are
    // accepted and the tail is ignored.
    std::string longer = DollarIVersion1(5, kTime, former);
    longer.resize(600);
    // The last two arguments of DollarIVersion2 override the version and the stored path length.
    // The former path has 23 characters, so a length of 400 points far past the end. Cutting at 28
    // bytes leaves the fixed header with no path behind it.
    const struct
    {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"version 1", DollarIVersion1(5, kTime, former), true},
        {"version 1 with bytes behind its block", longer, true},
        {"version 1 one byte short", DollarIVersion1(5, kTime, former).substr(0, 543), false},
        {"version 2", DollarIVersion2(5, kTime, former), true},
        {"version 2 length past the end", DollarIVersion2(5, kTime, former, 2, 400), false},
        {"version 2 length 0", DollarIVersion2(5, kTime, former, 2, 0x0).substr(0, 28), false},
        {"version 3", DollarIVersion2(5, kTime, former, 3), false},
        {"header only", std::string(20, '\0'), false},
        {"negative size", DollarIVersion2(-1, kTime, former), false},
    };
    for (const auto& c : cases)
    {
        std::string why;
        const std::optional<DollarIRecord> record = ParseDollarI(c.bytes, why);
        // Asserted rather than expected, because the checks below dereference the record.
        ASSERT_EQ(record.has_value(), c.valid) << c.what << ": " << why;
        if (!c.valid)
        {
            // A refusal has to say why; the wording is left open here.
            EXPECT_FALSE(why.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(record->formerPath, former) << c.what;
        EXPECT_EQ(record->size, 5) << c.what;
        EXPECT_EQ(record->time, kTime) << c.what;
    }
}

TEST(RecycleBin, Info2RecordsNameTheirBinFileWithTheFormerExtensionAndTheLaterRecordWins)
{
    // A row holds former path, record number, drive number, deletion time and size. The first and
    // third rows share a path, so four rows give three records.
    const std::vector<Info2Row> rows = {
        {"C:\\Old\\notes.txt", 1, 2, kTime, 10},
        {"C:\\x\\README", 5, 2, kTime, 3},
        {"C:\\Old\\notes.txt", 3, 2, kTime + 1, 11},
        {"A:\\floppy.doc", 7, 0, kTime, -1},
    };
    std::string why;
    const auto records = ParseInfo2(Info2(800, rows), why);
    EXPECT_EQ(why, "");
    ASSERT_EQ(records.size(), 3u);
    // The name is "D", the drive letter counted from a (2 is c), the record number and the former
    // extension: drive 2, number 3 and ".txt" give Dc3.txt. Size and time must come from the same
    // later row.
    EXPECT_EQ(records.at(L"C:\\Old\\notes.txt").binFileName, L"Dc3.txt");
    EXPECT_EQ(records.at(L"C:\\Old\\notes.txt").size, 11);
    EXPECT_EQ(records.at(L"C:\\Old\\notes.txt").time, kTime + 1);
    // Without a former extension nothing follows the number.
    EXPECT_EQ(records.at(L"C:\\x\\README").binFileName, L"Dc5");
    // The size is a signed 32-bit field.
    EXPECT_EQ(records.at(L"A:\\floppy.doc").binFileName, L"Da7.doc");
    EXPECT_EQ(records.at(L"A:\\floppy.doc").size, -1);

    // These sizes are written as the file's record size, and each one makes the parser refuse the
    // whole file rather than single rows.
    for (const int16_t size : {int16_t(0), int16_t(100), int16_t(-1)})
    {
        EXPECT_TRUE(ParseInfo2(Info2(size, rows), why).empty()) << size;
        EXPECT_NE(why.find("record size"), std::string::npos) << size;
    }
    EXPECT_TRUE(ParseInfo2(std::string(10, '\0'), why).empty());
}

// The fixture drive holds the caller's own bins of both schemes beside decoys:
// another user's folder, index files without partner, short, of version 3 or
// with a length past their end, a partner that is a link, and a linked folder.
TEST(RecycleBin, OnlyTheCallersOwnBinsAreListedAndNoLinkIsEntered)
{
    // The planted links lie in this SID's folder. Under another user the link decoys would not be
    // in the bin that is read, so the test stops here.
    ASSERT_EQ(BinPlaces::OfThisProcess().userSid, kOwnSid);
    const std::wstring own = std::wstring(L"$Recycle.Bin\\") + kOwnSid + L"\\";
    Write(own + L"$IAAA111.txt", DollarIVersion1(5, kTime, L"C:\\Users\\Ann\\Documents\\report.txt"));
    Write(own + L"$RAAA111.txt", "hello");
    Write(own + L"$IBBB222.jpg", DollarIVersion2(7, kTime + 1, L"C:\\Users\\Ann\\Pictures\\Beach.jpg"));
    Write(own + L"$RBBB222.jpg", "picture");
    // A deleted folder: its $R partner is a directory, and the recorded 7 is the sum of its files,
    // 3 and 4 bytes.
    Write(own + L"$ICCC333", DollarIVersion2(7, kTime + 2, L"C:\\Users\\Ann\\Old"));
    Write(own + L"$RCCC333\\a.mp3", "abc");
    Write(own + L"$RCCC333\\sub\\b.txt", "abcd");
    // From here on come the decoys. This index has no $R file beside it.
    Write(own + L"$IDDD444.txt", DollarIVersion1(1, kTime, L"C:\\decoy\\emptied.txt"));
    Write(own + L"$IEEE555.txt", DollarIVersion1(1, kTime, L"C:\\decoy\\short.txt").substr(0, 100));
    Write(own + L"$REEE555.txt", "x");
    Write(own + L"$IFFF666.txt", DollarIVersion2(1, kTime, L"C:\\decoy\\version3.txt", 3));
    Write(own + L"$RFFF666.txt", "x");
    Write(own + L"$IGGG777.txt", DollarIVersion2(1, kTime, L"C:\\decoy\\pastend.txt", 2, 4000));
    Write(own + L"$RGGG777.txt", "x");
    // Its $R partner is one of the planted links, so it is not written here.
    Write(own + L"$IHHH888", DollarIVersion1(1, kTime, L"C:\\decoy\\linkedpartner"));
    Write(L"$Recycle.Bin\\S-1-5-21-9-9-9-1001\\$IXXX000.txt", DollarIVersion1(1, kTime, L"C:\\decoy\\other.txt"));
    Write(L"$Recycle.Bin\\S-1-5-21-9-9-9-1001\\$RXXX000.txt", "x");
    // This index lies outside the fixture drive and can be reached only through the linked folder,
    // so it bypasses Write, which would prefix the drive.
    TestSupport::WriteWholeFile(L"C:\\filerescue-fixture\\decoys\\linked\\$IZZZ999.txt",
                                DollarIVersion1(1, kTime, L"C:\\decoy\\behindlink.txt"));

    const std::wstring older = std::wstring(L"RECYCLER\\") + kOwnSid + L"\\";
    // Numbers 1 and 3 share a former path, number 4 came from D: (drive 3, hence Dd4.bin), number
    // 5 has no file on disk, and number 6 is a folder.
    Write(older + L"INFO2", Info2(800, {{"C:\\Old\\notes.txt", 1, 2, kTime + 3, 10},
                                        {"C:\\Old\\notes.txt", 3, 2, kTime + 4, 11},
                                        {"D:\\Data\\x.bin", 4, 3, kTime + 5, 4},
                                        {"C:\\Gone\\missing.txt", 5, 2, kTime, 1},
                                        {"C:\\OldDir", 6, 2, kTime + 6, 0}}));
    Write(older + L"Dc1.txt", "first notes");
    Write(older + L"Dc3.txt", "later notes");
    Write(older + L"Dd4.bin", "data");
    Write(older + L"Dc6\\f.txt", "folder file");
    Write(std::wstring(L"RECYCLER\\S-1-5-21-9-9-9-1001\\INFO2"), Info2(800, {{"C:\\decoy\\x.txt", 1, 2, kTime, 1}}));
    Write(std::wstring(L"RECYCLER\\S-1-5-21-9-9-9-1001\\Dc1.txt"), "x");
    // A record size of 100 is refused, so the Dc1.txt beside it has no usable record.
    Write(L"Recycled\\INFO2", Info2(100, {{"C:\\decoy\\shortrecords.txt", 1, 2, kTime, 1}}));
    Write(L"Recycled\\Dc1.txt", "x");

    BinPlaces places;
    places.driveRoots = {kFixtureDrive};
    places.userSid = kOwnSid;
    std::string listing;
    // The drive prefix is cut off to keep the golden lines relative. Lines follow the iteration
    // order of the result, so a change of order fails the comparison too.
    for (const auto& [key, entry] : ReadRecycleBins(places))
        listing += Utf8(entry.sourcePath.substr(wcslen(kFixtureDrive)) + L" | " + entry.formerPath + L" | " +
                        std::to_wstring(entry.size) + L" | " + std::to_wstring(entry.time)) +
                   "\n";
    EXPECT_TRUE(MatchesGolden(L"filerescue\\bin-entries.txt", listing));
}
