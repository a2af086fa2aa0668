// The Firefox back-end on a profile planted below C:\webscrub-browsers\:
// where profiles.ini may send it, the key rules of each database, clearing of
// exactly the asked rows and files, and decoys (some behind links planted
// from the Linux side) that stay byte for byte.
#include "modules/webscrub/browsers/Firefox.h"

#include "tests/modules/webscrub/ProfileFiles.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

using namespace webscrub;

namespace
{
using webscrub::CFirefox;
using webscrub::ItemList;
using namespace WebscrubTests;

// Paths in this file are joined by plain concatenation, so each folder string, this one included,
// must end in a backslash. The fixture works directly below this root; the path tests use
// subfolders of it.
constexpr wchar_t kRoot[] = L"C:\\webscrub-browsers\\";
// Lies beside the root, not below it, so a read or delete can get here only by following a link.
constexpr wchar_t kDecoyFolder[] = L"C:\\webscrub-browsers-decoy\\";

std::wstring Roaming(const std::wstring& root)
{
    return root + L"Roaming\\";
}

std::wstring Local(const std::wstring& root)
{
    return root + L"Local\\";
}

std::wstring FirefoxFolder(const std::wstring& root)
{
    return Roaming(root) + L"mozilla\\firefox\\";
}

// ASSERT_TRUE returns only from this helper, not from its caller, and needs a void return type. A
// failed write is still recorded as a fatal failure of the running test.
void PlantProfileList(const std::wstring& root, const std::string& text)
{
    ASSERT_TRUE(WriteBytes(FirefoxFolder(root) + L"profiles.ini", text));
}

// The rows are chosen so that rows and expected items differ: three cookie rows give 2 items,
// three downloads give 2, four places give 2, while four form entries stay 4.
void PlantDatabases(const std::wstring& profile)
{
    // The id is deliberately not a primary key, as the value 1 is stored twice; a unique key would
    // refuse the second row.
    ASSERT_TRUE(MakeDatabase(profile + L"cookies.sqlite",
                             {L"CREATE TABLE moz_cookies (id INTEGER, name TEXT, host TEXT)",
                              L"INSERT INTO moz_cookies VALUES (1, 'first', 'a.test'), (1, 'second', 'a.test'), "
                              L"(2, 'third', 'b.test')"}));
    // One file name with two sources, to show which row wins when the name is the key.
    ASSERT_TRUE(MakeDatabase(profile + L"downloads.sqlite",
                             {L"CREATE TABLE moz_downloads (id INTEGER PRIMARY KEY, name TEXT, source TEXT)",
                              L"INSERT INTO moz_downloads (name, source) VALUES ('f.zip', 'http://1'), "
                              L"('f.zip', 'http://2'), ('g.zip', 'http://3')"}));
    // SQLite numbers these rows 1 to 4 in insertion order, so the entry with value 'c' has id 3,
    // which the count test looks up.
    ASSERT_TRUE(MakeDatabase(profile + L"formhistory.sqlite",
                             {L"CREATE TABLE moz_formhistory (id INTEGER PRIMARY KEY, fieldname TEXT, value TEXT)",
                              L"INSERT INTO moz_formhistory (fieldname, value) VALUES ('q', 'a'), ('q', 'b'), "
                              L"('q', 'c'), ('email', 'me@a.test')"}));
    // Place 3 is bookmarked; a bookmark folder has no place at all.
    ASSERT_TRUE(MakeDatabase(profile + L"places.sqlite",
                             {L"CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT, title TEXT, "
                              L"foreign_count INTEGER DEFAULT 0 NOT NULL)",
                              L"CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, fk INTEGER, title TEXT)",
                              L"CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY, keyword TEXT, place_id INTEGER)",
                              L"CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, place_id INTEGER)",
                              L"CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER)",
                              L"INSERT INTO moz_places VALUES (1, 'http://a.test/', 'A', 0), (2, 'http://b.test/', "
                              L"NULL, 0), (3, 'http://kept.test/', 'Kept', 1), (4, 'http://a.test/', 'A again', 0)",
                              L"INSERT INTO moz_bookmarks VALUES (1, 3, 'Kept'), (2, NULL, 'Menu')"}));
}

// Results of the deletes are ignored, as a setup that stopped early may have planted only some of
// the files.
void RemoveDatabases(const std::wstring& profile)
{
    for (const wchar_t* file : {L"cookies.sqlite", L"downloads.sqlite", L"formhistory.sqlite", L"places.sqlite"})
        DeleteFileW((profile + file).c_str());
}

// Adds up listed items, not table rows. For the fixture's profile that is 2 cookies, 2 downloads,
// 4 form entries, 2 places and 2 cache files, so 12, or 14 with the planted links. Passing true
// asks for a fresh read instead of the cached list.
int CountAll(CFirefox& firefox)
{
    return static_cast<int>(firefox.GetCookies(true).size() + firefox.GetDownloadHistory(true).size() +
                            firefox.GetFormHistory(true).size() + firefox.GetBrowseHistory(true).size() +
                            firefox.GetCache(true).size());
}

// Covers the same five categories as CountAll, so a count taken after it speaks for each clear
// made here.
void ClearAll(CFirefox& firefox)
{
    firefox.ClearCookies();
    firefox.ClearDownloadHistory();
    firefox.ClearFormHistory();
    firefox.ClearBrowseHistory();
    firefox.ClearCache();
}

TEST(FirefoxProfilePathTest, RelativePathsOnly)
{
    // Accepted values come back with backslashes, without "." parts and with one closing
    // backslash; an empty value stays empty and is still accepted. Refused are drive letters,
    // rooted and server paths, a colon anywhere, and parts made of two or three dots.
    const struct
    {
        const wchar_t* value;
        bool accepted;
        const wchar_t* relative;
    } cases[] = {
        {L"Profiles/abc.default", true, L"Profiles\\abc.default\\"},
        {L"Profiles\\abc.default\\", true, L"Profiles\\abc.default\\"},
        {L"./Profiles/./abc.default", true, L"Profiles\\abc.default\\"},
        {L"", true, L""},
        {L"Profiles/Roaming.default", true, L"Profiles\\Roaming.default\\"},
        {L"C:/Users/me/Profiles/abc", false, L""},
        {L"C:Profiles", false, L""},
        {L"/Profiles/abc", false, L""},
        {L"\\\\server\\share\\abc", false, L""},
        {L"Profiles/../../../decoy", false, L""},
        {L"..", false, L""},
        {L"Profiles/.../x", false, L""},
        {L"Profiles/abc:stream", false, L""},
    };
    for (const auto& c : cases)
    {
        // Starts from a marker so that a refusal must actively empty the output; a value left
        // untouched would fail the comparison below.
        std::wstring relative = L"unset";
        EXPECT_EQ(CFirefox::MakeRelativeProfilePath(c.value, relative), c.accepted) << c.value;
        EXPECT_EQ(relative, c.relative) << c.value;
    }
}

// Each case has a root of its own, as the INI cache keeps a file's content by its path.
TEST(FirefoxProfilePathTest, TheFirstProfileSectionDecidesAndARefusedPathReadsNothing)
{
    // Both refused cases aim here. The climbing path starts in
    // paths\climbing\Roaming\mozilla\firefox\, and its four ".." steps go up to paths\, from where
    // "escape" leads to this folder.
    const std::wstring escape = std::wstring(kRoot) + L"paths\\escape\\";
    // In the "order" case the lower-case [profile9] does not count and [Profile1] wins over
    // [Profile0] because it stands first in the file, not by its number. Without any profile
    // section the Firefox folder itself is the profile, hence the empty string there.
    const struct
    {
        const wchar_t* name;
        std::string list;
        const wchar_t* profileBelowFirefox; // null: refused
    } cases[] = {
        {L"relative",
         "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\n"
         "IsRelative=1\r\nPath=Profiles/abc.default\r\n",
         L"Profiles\\abc.default\\"},
        {L"order",
         "[General]\r\nVersion=2\r\n[profile9]\r\nPath=lower\r\n[Profile1]\r\n"
         "Path=Profiles/one\r\n[Profile0]\r\nPath=Profiles/zero\r\n",
         L"Profiles\\one\\"},
        {L"nosection", "[General]\r\nStartWithLastProfile=1\r\n[Install1]\r\nLocked=1\r\n", L""},
        {L"absolute", "[Profile0]\r\nIsRelative=0\r\nPath=C:\\webscrub-browsers\\paths\\escape\r\n", nullptr},
        {L"climbing", "[Profile0]\r\nPath=../../../../escape\r\n", nullptr},
    };
    // A readable database with one row must exist at the target; otherwise a count of zero would
    // prove nothing about the refusal.
    ASSERT_TRUE(MakeDatabase(escape + L"cookies.sqlite", {L"CREATE TABLE moz_cookies (id INTEGER, name TEXT)",
                                                          L"INSERT INTO moz_cookies VALUES (1, 'outside')"}));
    for (const auto& c : cases)
    {
        const std::wstring root = std::wstring(kRoot) + L"paths\\" + c.name + L"\\";
        PlantProfileList(root, c.list);
        CFirefox firefox(Roaming(root), Local(root));
        if (!c.profileBelowFirefox)
        {
            EXPECT_EQ(firefox.GetProfileFolder(), L"") << c.name;
            EXPECT_EQ(firefox.GetCacheFolder(), L"") << c.name;
            EXPECT_EQ(CountAll(firefox), 0) << c.name;
            // The clears run on a refused profile too; whether they reached the outside database
            // shows in the row count after the loop.
            ClearAll(firefox);
            continue;
        }
        EXPECT_EQ(firefox.GetProfileFolder(), FirefoxFolder(root) + c.profileBelowFirefox) << c.name;
        // The cache lies under the local root at the same relative path as the profile, then in
        // cache2\entries.
        EXPECT_EQ(firefox.GetCacheFolder(),
                  Local(root) + L"mozilla\\firefox\\" + c.profileBelowFirefox + L"cache2\\entries\\")
            << c.name;
        // Nothing is planted in the profiles of this table.
        EXPECT_EQ(CountAll(firefox), 0) << c.name;
    }
    // Checked once after the loop, so it covers the reads and clears of both refused cases.
    EXPECT_EQ(Rows(escape + L"cookies.sqlite", L"moz_cookies"), 1);

    // With empty roots there must be no profile at all, rather than a path that would resolve
    // against the current folder.
    CFirefox nowhere{std::wstring(), std::wstring()};
    EXPECT_EQ(nowhere.GetProfileFolder(), L"");
    EXPECT_EQ(CountAll(nowhere), 0);
}

// Gives each test a freshly planted profile and a back-end pointed at it. The bytes of files that
// must survive are recorded before the test body runs, and tests compare them at their end through
// ExpectDecoysUnchanged.
class FirefoxProfileTest : public ::testing::Test
{
  protected:
    // A fatal failure here, or in a helper it calls, makes googletest skip the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        PlantProfileList(kRoot, "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\n"
                                "IsRelative=1\r\nPath=Profiles/abc.default\r\n");
        m_firefox = std::make_unique<CFirefox>(Roaming(kRoot), Local(kRoot));
        m_profile = m_firefox->GetProfileFolder();
        m_cache = m_firefox->GetCacheFolder();
        // Pins the folder before anything is planted in it, since the databases go wherever the
        // object under test says its profile is.
        ASSERT_EQ(m_profile, FirefoxFolder(kRoot) + L"Profiles\\abc.default\\");
        PlantDatabases(m_profile);
        // One file directly in the cache folder and one in a subfolder, so listing and clearing
        // both have to descend.
        for (const wchar_t* file : {L"0A1B2C", L"doomed\\3D4E5F"})
        {
            ASSERT_TRUE(WriteBytes(m_cache + file, "cached"));
            m_cacheFiles.push_back(m_cache + file);
        }
        // Beside the cache and the databases, and behind the planted links.
        ASSERT_TRUE(WriteBytes(m_profile + L"key4.db", "keys"));
        // Only cache2\entries counts as cache; this file and the index next to the entries folder
        // sit close by and must survive a clear.
        ASSERT_TRUE(WriteBytes(Local(kRoot) + L"mozilla\\firefox\\Profiles\\abc.default\\startupCache\\s.bin", "s"));
        ASSERT_TRUE(WriteBytes(Local(kRoot) + L"mozilla\\firefox\\Profiles\\abc.default\\cache2\\index", "i"));
        m_decoys = {m_profile + L"key4.db",
                    Local(kRoot) + L"mozilla\\firefox\\Profiles\\abc.default\\startupCache\\s.bin",
                    Local(kRoot) + L"mozilla\\firefox\\Profiles\\abc.default\\cache2\\index"};
        // The decoy file's presence stands for the links themselves. Without them the tests still
        // run, with smaller expected lists, except the one that needs a linked profile.
        m_linksPlanted = Exists(std::wstring(kDecoyFolder) + L"files\\keep.bin");
        if (m_linksPlanted)
        {
            m_decoys.push_back(std::wstring(kDecoyFolder) + L"files\\keep.bin");
            m_decoys.push_back(std::wstring(kDecoyFolder) + L"keep-file.bin");
        }
        // Must come after the last decoy is added to the list: one added later would be compared
        // with an empty string.
        for (const std::wstring& decoy : m_decoys)
            m_decoyBytes[decoy] = ReadBytes(decoy);
    }

    // Removes the databases and the cache files only; profiles.ini and the decoys inside the root
    // stay on disk.
    void TearDown() override
    {
        RemoveDatabases(m_profile);
        for (const std::wstring& file : m_cacheFiles)
            DeleteFileW(file.c_str());
    }

    // Besides the decoys, this checks that no backup copy of a database is left behind in the
    // profile.
    void ExpectDecoysUnchanged()
    {
        for (const std::wstring& decoy : m_decoys)
            EXPECT_EQ(ReadBytes(decoy), m_decoyBytes[decoy]) << decoy;
        for (const wchar_t* backup : {L"cookies backup.sqlite", L"downloads backup.sqlite",
                                      L"formhistory backup.sqlite", L"places backup.sqlite"})
            EXPECT_FALSE(Exists(m_profile + backup)) << backup;
    }

    std::unique_ptr<CFirefox> m_firefox;
    std::wstring m_profile;
    std::wstring m_cache;
    bool m_linksPlanted = false;
    // Full paths of the planted cache files: the keys expected in the cache list, and what
    // TearDown deletes.
    std::vector<std::wstring> m_cacheFiles;
    std::vector<std::wstring> m_decoys;
    // Content of each decoy as SetUp found it, keyed by full path.
    std::map<std::wstring, std::string> m_decoyBytes;
};

TEST_F(FirefoxProfileTest, CountsFollowTheKeyRules)
{
    const ItemList cookies = m_firefox->GetCookies(true);
    ASSERT_EQ(cookies.size(), 2u);
    // Two rows share id 1, and the first one read keeps its name.
    EXPECT_EQ(cookies.at(L"1"), L"first");
    const ItemList downloads = m_firefox->GetDownloadHistory(true);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads.at(L"f.zip"), L"http://2");
    const ItemList forms = m_firefox->GetFormHistory(true);
    ASSERT_EQ(forms.size(), 4u) << "every entry, three of them for one field name";
    EXPECT_EQ(forms.at(L"3"), L"c");
    const ItemList places = m_firefox->GetBrowseHistory(true);
    // Four rows become two items: places 1 and 4 share a URL, place 2 counts despite its NULL
    // title, and the bookmarked place 3 is left out.
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places.at(L"http://a.test/"), L"A again");
    EXPECT_EQ(places.count(L"http://kept.test/"), 0u) << "a bookmarked place is no history";

    const ItemList cache = m_firefox->GetCache(true);
    std::vector<std::wstring> expected = m_cacheFiles;
    if (m_linksPlanted)
    {
        // Entries behind links are listed under their path inside the cache, not under the path
        // they resolve to.
        expected.push_back(m_cache + L"Linked\\keep.bin");
        expected.push_back(m_cache + L"linked-file");
    }
    // Equal sizes plus each expected path found once mean the list holds nothing else.
    EXPECT_EQ(cache.size(), expected.size());
    for (const std::wstring& file : expected)
        EXPECT_EQ(cache.count(file), 1u) << file;
    ExpectDecoysUnchanged();
}

TEST_F(FirefoxProfileTest, ClearingRemovesExactlyTheCountedRowsAndFiles)
{
    // Guards against a pass on an empty profile, where each zero below would hold without any
    // clearing.
    ASSERT_GT(CountAll(*m_firefox), 0);
    ClearAll(*m_firefox);
    EXPECT_EQ(m_firefox->GetCookies(true).size(), 0u);
    EXPECT_EQ(m_firefox->GetDownloadHistory(true).size(), 0u);
    EXPECT_EQ(m_firefox->GetFormHistory(true).size(), 0u);
    // Must hold despite the bookmark whose fk is NULL. In SQL, "id NOT IN" a list containing NULL
    // is never true, so a delete written that way would remove nothing.
    EXPECT_EQ(m_firefox->GetBrowseHistory(true).size(), 0u);
    EXPECT_EQ(Rows(m_profile + L"places.sqlite", L"moz_places"), 1) << "the bookmarked place stays";
    EXPECT_EQ(Rows(m_profile + L"places.sqlite", L"moz_bookmarks"), 2);
    for (const std::wstring& file : m_cacheFiles)
        EXPECT_FALSE(Exists(file)) << file;
    // What lies behind a link is listed but never deleted.
    EXPECT_EQ(m_firefox->GetCache(true).size(), m_linksPlanted ? 2u : 0u);
    ExpectDecoysUnchanged();
}

// A modern places database has triggers that call the browser's own functions:
// the delete fails as a whole, and the count after it says so.
TEST_F(FirefoxProfileTest, AFailingDeleteLeavesTheRowsAndTheCountShowsThem)
{
    // SQLite accepts the trigger without looking up the function, and fails with an unknown
    // function only when a delete on the table is prepared.
    RunSql(m_profile + L"places.sqlite", {L"CREATE TRIGGER moz_places_afterdelete AFTER DELETE ON moz_places "
                                          L"BEGIN SELECT store_last_removed_place(OLD.id); END"});
    // Taken after the trigger is added, as that changes the file too.
    const std::string before = ReadBytes(m_profile + L"places.sqlite");
    ASSERT_EQ(m_firefox->GetBrowseHistory(true).size(), 2u);
    m_firefox->ClearBrowseHistory();
    EXPECT_EQ(m_firefox->GetBrowseHistory(true).size(), 2u);
    // Comparing bytes is stricter than the count: it also rules out a partial delete or any other
    // write to the file.
    EXPECT_EQ(ReadBytes(m_profile + L"places.sqlite"), before);
    ExpectDecoysUnchanged();
}

// A database the running browser holds, locks or a failed disk cut short is
// "not read" with its reason, never an empty category, and reads again whole
// once it is free.
TEST_F(FirefoxProfileTest, AnUnreadableDatabaseIsNotedWithItsReason)
{
    // The reason is only the start of the expected text, so details that follow it, as after "cut
    // short: ", may vary.
    const struct
    {
        const wchar_t* file;
        webscrub::Category category;
        Unreadable how;
        const wchar_t* reason;
    } cases[] = {
        {L"places.sqlite", webscrub::kBrowseHistory, Unreadable::Held, L"places.sqlite: held open by another program"},
        {L"formhistory.sqlite", webscrub::kFormHistory, Unreadable::Locked, L"formhistory.sqlite: SQLITE_BUSY"},
        {L"cookies.sqlite", webscrub::kCookies, Unreadable::CutShort, L"cookies.sqlite: cut short: "},
    };
    for (const auto& c : cases)
    {
        // The full count from a good read, compared again once the database is free; it must not
        // be zero, or an empty result would look like a failure.
        const size_t whole = m_firefox->Read(c.category, true).items.size();
        ASSERT_GT(whole, 0u) << NameOf(c.how);
        {
            TestSupport::TraceLogWatch log;
            // Lives only to the end of this block, so the read after the block meets the database
            // free again.
            const UnreadableDatabase unreadable(m_profile + c.file, c.how);
            const CategoryRead read = m_firefox->Read(c.category, true);
            EXPECT_TRUE(read.items.empty()) << NameOf(c.how);
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(read.failure.rfind(c.reason, 0), 0u) << NameOf(c.how) << ": " << Utf8(read.failure);
            EXPECT_TRUE(log.Contains(L"Webscrub ## Firefox::ReadDatabase # ERROR # ")) << NameOf(c.how);
            // Passing false takes the kept result, which must carry the reason along with the
            // empty list.
            EXPECT_EQ(m_firefox->Read(c.category, false).failure, read.failure) << "kept with the cached list";
        }
        // A fresh read must replace the kept failure as well as the items.
        const CategoryRead again = m_firefox->Read(c.category, true);
        EXPECT_EQ(again.items.size(), whole) << NameOf(c.how);
        EXPECT_EQ(again.failure, L"") << NameOf(c.how);
    }
    ExpectDecoysUnchanged();
}

TEST_F(FirefoxProfileTest, AProfileFolderThatIsALinkIsNeitherReadNorCleared)
{
    if (!m_linksPlanted)
        GTEST_SKIP() << "the links are planted from the Linux side by the test fixture";
    // Lies behind the link that stands in for the profile folder, and holds a row that would show
    // up if the link were followed.
    const std::wstring decoyDb = std::wstring(kDecoyFolder) + L"profile\\cookies.sqlite";
    ASSERT_TRUE(MakeDatabase(decoyDb, {L"CREATE TABLE moz_cookies (id INTEGER, name TEXT)",
                                       L"INSERT INTO moz_cookies VALUES (1, 'decoy')"}));
    const std::string before = ReadBytes(decoyDb);
    // A root of its own, so the INI content cached for the fixture's profiles.ini is not used
    // here.
    const std::wstring root = std::wstring(kRoot) + L"linked\\";
    TestSupport::TraceLogWatch log;
    PlantProfileList(root, "[Profile0]\r\nPath=Profiles/linked.default\r\n");
    CFirefox linked(Roaming(root), Local(root));
    EXPECT_EQ(linked.GetCookies(true).size(), 0u);
    linked.ClearCookies();
    EXPECT_EQ(ReadBytes(decoyDb), before);
    EXPECT_TRUE(log.Contains(L"Webscrub ## Firefox::ReadDatabase # ERROR # Skipped, resolves outside "));
    // Outside the folders TearDown knows, so the test removes it itself.
    DeleteFileW(decoyDb.c_str());
}
} // namespace
