// The event history file: counts across runs and processes, the legacy file,
// and files that cannot be read.
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include "tracker/classic/EventHistory.h"

#include <gtest/gtest.h>

#include <string>

using namespace tracker;

namespace
{
// The two keys differ in their first character. This one starts with a digit, which strict XML
// does not allow in an element name, while kKeyB starts with a letter.
constexpr wchar_t kKeyA[] = L"130471d79901d8599d369b83dfea945c";
constexpr wchar_t kKeyB[] = L"cb9b16e024073c8c7a81e42be75b3779";

// True for a folder as well as a file. Any failure of the call reads as absent, not only a missing
// path.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

// Count returns twice the new total less one, while CountOf returns the plain total. In the third
// run the stored 2 becomes 3 and Count gives 5; afterwards CountOf gives 3.
TEST(EventHistory, CountsGrowAsOddNumbersAcrossRuns)
{
    TestSupport::SandboxFolder folder;
    for (const long long expected : {1, 3, 5})
    {
        // A new object for each run, so an earlier total can only arrive through the file that
        // Save wrote.
        EventHistory history(folder.Path());
        history.Load();
        EXPECT_EQ(history.Count(kKeyA), expected);
        history.Save();
    }
    EventHistory history(folder.Path());
    history.Load();
    EXPECT_EQ(history.CountOf(kKeyA), 3);
    EXPECT_EQ(history.Count(kKeyB), 1);
    history.Uncount(kKeyB);
    history.Save();
    EventHistory reread(folder.Path());
    reread.Load();
    EXPECT_EQ(reread.CountOf(kKeyB), 0) << "a count taken back is not saved";
}

TEST(EventHistory, TwoProcessesMerge)
{
    TestSupport::SandboxFolder folder;
    EventHistory first(folder.Path());
    EventHistory second(folder.Path());
    // Both load before either saves, so each starts from nothing and counts 1. The second Save has
    // to add its own count to what the first one wrote: 1 + 1 = 2. Writing only its own total
    // would leave 1.
    first.Load();
    second.Load();
    EXPECT_EQ(first.Count(kKeyA), 1);
    EXPECT_EQ(second.Count(kKeyA), 1);
    first.Save();
    second.Save();
    EventHistory merged(folder.Path());
    merged.Load();
    EXPECT_EQ(merged.CountOf(kKeyA), 2);
}

TEST(EventHistory, LegacyFileIsTakenOverThenDeleted)
{
    TestSupport::SandboxFolder folder;
    TestSupport::WriteWholeFile(folder.Path(L"statbeacon.dat"),
                                Utf8(std::wstring(L"[HISTORY]\r\nCOUNT=3\r\nFP0=") + kKeyA + L"\r\nC0=4\r\nFP1=" +
                                     kKeyB + L"\r\nC1=0\r\nFP2=not-a-key\r\nC2=9\r\n"));
    {
        // Save is not called here, so the takeover must be complete by the time this object is
        // gone.
        EventHistory history(folder.Path());
        history.Load();
        EXPECT_EQ(history.CountOf(kKeyA), 4);
        EXPECT_EQ(history.CountOf(kKeyB), 0) << "a count of 0 is skipped";
    }
    EXPECT_FALSE(Exists(folder.Path(L"statbeacon.dat")));
    EventHistory reread(folder.Path());
    reread.Load();
    EXPECT_EQ(reread.CountOf(kKeyA), 4) << "taken over even by a run that counts nothing";
}

TEST(EventHistory, TheLegacyFileIsReadByWhatItHoldsWhateverItsCountSays)
{
    const std::wstring a(kKeyA);
    const std::wstring b(kKeyB);
    // COUNT is an upper bound for the index, not a number of entries to expect. COUNT=9 admits
    // indexes 0 to 8 and so leaves out FP9, while 2147483647 admits it despite the gap after FP0.
    // A missing COUNT admits none.
    const struct
    {
        const char* name;
        std::wstring lines;
        long long countA;
        long long countB;
    } cases[] = {
        {"a count of 2^31 - 1 over two entries",
         L"COUNT=2147483647\r\nFP0=" + a + L"\r\nC0=4\r\nFP9=" + b + L"\r\nC9=2\r\n", 4, 2},
        {"an entry at or past the count is not one", L"COUNT=9\r\nFP0=" + a + L"\r\nC0=4\r\nFP9=" + b + L"\r\nC9=2\r\n",
         4, 0},
        {"no count", L"FP0=" + a + L"\r\nC0=4\r\n", 0, 0},
        {"names in any case and order, blanks around", L"c1 = 3\r\nfp1 = " + a + L"\r\ncount=2\r\n", 3, 0},
        {"the first of a name counts", L"COUNT=1\r\nFP0=" + a + L"\r\nFP0=" + b + L"\r\nC0=5\r\nC0=7\r\n", 5, 0},
        {"an index with a leading zero is not one", L"COUNT=5\r\nFP01=" + a + L"\r\nC01=4\r\n", 0, 0},
        {"a count without its key", L"COUNT=5\r\nC0=4\r\nFP1=" + b + L"\r\nC1=1\r\n", 0, 1},
    };
    for (const auto& c : cases)
    {
        TestSupport::SandboxFolder folder;
        TestSupport::WriteWholeFile(folder.Path(L"statbeacon.dat"),
                                    Utf8(L"[HISTORY]\r\n" + c.lines + L"[OTHER]\r\nC0=8\r\n"));
        EventHistory history(folder.Path());
        history.Load();
        EXPECT_EQ(history.CountOf(kKeyA), c.countA) << c.name;
        EXPECT_EQ(history.CountOf(kKeyB), c.countB) << c.name;
        // The legacy file goes even in the cases where no entry was taken from it.
        EXPECT_FALSE(Exists(folder.Path(L"statbeacon.dat"))) << c.name;
    }
}

TEST(EventHistory, AnUnreadableFileIsLoggedAndSetAside)
{
    // Three ways to fail: no XML at all, a file cut off inside a tag, and well-formed XML whose
    // root element is a different one.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", "\x01\x02 not xml at all"},
        {"truncated", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement>\n\t<130471d7"},
        {"foreign root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Other><a>1</a></Other>\n"},
    };
    for (const auto& c : cases)
    {
        TestSupport::SandboxFolder folder;
        TestSupport::WriteWholeFile(folder.Path(L"statbeacon.xml"), c.bytes);
        const TestSupport::TraceLogWatch log;
        EventHistory history(folder.Path());
        history.Load();
        EXPECT_TRUE(log.OwnLinesContain(L"statbeacon.xml cannot be read")) << c.name;
        // A result of 1 shows that the history starts empty after the failed read and can still
        // count.
        EXPECT_EQ(history.Count(kKeyA), 1) << c.name;
        history.Save();
        // The unreadable bytes must survive unchanged under the new name, even after Save has
        // written a fresh statbeacon.xml.
        EXPECT_EQ(TestSupport::ReadWholeFile(folder.Path(L"statbeacon.xml.corrupt")), c.bytes) << c.name;
        EventHistory reread(folder.Path());
        reread.Load();
        EXPECT_EQ(reread.CountOf(kKeyA), 1) << c.name;
    }
}
