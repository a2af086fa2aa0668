// The Chrome back-end on a profile planted in the prefix's own local
// application data folder: exact counts, the repeated-key rules, clearing of
// exactly what was asked, and decoys that stay byte for byte.
#include "modules/webscrub/browsers/BrowserList.h"
#include "modules/webscrub/browsers/Chrome.h"
#include "modules/webscrub/module/WebscrubCheckModule.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"
#include "tests/modules/webscrub/ProfileFiles.h"

#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace webscrub;

namespace
{
using webscrub::CChrome;
using webscrub::ItemList;
using namespace WebscrubTests;

// Each test runs on a freshly planted profile. SetUp writes the databases, cache files and
// look-alikes, and TearDown removes the databases, any copies or backups, and the cache files. The
// planted rows repeat keys on purpose, so a table's row count and the number of items read from it
// differ: three cookie rows give two items, four urls rows give three. When changing a row here,
// recount both numbers in the tests below.
class ChromeProfileTest : public ::testing::Test
{
  protected:
    // The order matters: the databases must be gone before the CREATE TABLE statements run, and
    // the decoys' bytes can only be recorded once every file is written.
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a path
        // built from an empty folder name.
        ASSERT_FALSE(LocalAppData().empty());
        m_chrome = std::make_unique<CChrome>(LocalAppData());
        m_userData = m_chrome->GetUserDataFolder();
        m_profile = m_userData + L"Default\\";
        MakeFolders(m_profile);
        // Databases left by an interrupted run go first, because a plain CREATE TABLE fails when
        // the table already exists.
        for (const wchar_t* database : {L"History", L"Cookies", L"Web Data", L"Login Data"})
            Remove(m_profile + database);

        RunSql(m_chrome->GetHistoryPath(),
               {L"CREATE TABLE urls (id INTEGER PRIMARY KEY, url TEXT, title TEXT)",
                L"CREATE TABLE visits (id INTEGER PRIMARY KEY, url INTEGER, visit_time INTEGER)",
                L"CREATE TABLE downloads (id INTEGER PRIMARY KEY, target_path TEXT, referrer TEXT)",
                L"CREATE TABLE segments (id INTEGER PRIMARY KEY, name TEXT, url_id INTEGER)",
                L"CREATE TABLE keyword_search_terms (keyword_id INTEGER, url_id INTEGER, term TEXT)",
                L"CREATE TABLE meta (key TEXT, value TEXT)",
                L"INSERT INTO urls (url, title) VALUES ('http://a.test/', 'A'), ('http://b.test/', NULL), "
                L"('http://c.test/', 'C'), ('http://a.test/', 'A again')",
                L"INSERT INTO visits (url, visit_time) VALUES (1, 1), (2, 2), (3, 3)",
                L"INSERT INTO downloads (target_path, referrer) VALUES ('C:\\d\\one.zip', 'r1'), "
                L"('C:\\d\\two.zip', 'r2'), ('C:\\d\\one.zip', 'r3')",
                L"INSERT INTO segments (name, url_id) VALUES ('http://a.test/', 1), ('http://c.test/', 3)",
                L"INSERT INTO keyword_search_terms VALUES (1, 1, 'weather'), (1, 2, 'weather'), (1, 3, 'news')",
                L"INSERT INTO meta VALUES ('version', '42')"});
        // Two of the three rows share creation_utc 100, which is the item key, so a read yields
        // two items while the table holds three rows.
        RunSql(m_chrome->GetCookiesPath(),
               {L"CREATE TABLE cookies (creation_utc INTEGER, host_key TEXT, name TEXT, value TEXT)",
                L"CREATE TABLE meta (key TEXT, value TEXT)",
                L"INSERT INTO cookies VALUES (100, 'a.test', 'n', 'first'), (100, 'a.test', 'm', 'second'), "
                L"(200, 'b.test', 'n', 'third')",
                L"INSERT INTO meta VALUES ('version', '7')"});
        // The two email rows have the same name and value and differ only in count, so they fold
        // into one item. With the city row that makes two autofill items, and the three search
        // terms from History bring form history to five.
        RunSql(m_chrome->GetWebDataPath(),
               {L"CREATE TABLE autofill (name TEXT, value TEXT, value_lower TEXT, count INTEGER)",
                L"CREATE TABLE keywords (id INTEGER, short_name TEXT)",
                L"INSERT INTO autofill VALUES ('email', 'me@a.test', 'me@a.test', 3), "
                L"('email', 'me@a.test', 'me@a.test', 9), ('city', 'Town', 'town', 1)",
                L"INSERT INTO keywords VALUES (1, 'Search')"});
        // Saved logins belong to none of the cleared categories, so this database serves as a
        // decoy, compared both by bytes and by rows.
        RunSql(m_profile + L"Login Data", {L"CREATE TABLE logins (origin_url TEXT, password_value BLOB)",
                                           L"INSERT INTO logins VALUES ('http://a.test/', x'0102')"});

        // These files must be listed as cache and be gone after a clear. They cover nested folders
        // and one folder beside Default, not only the profile's own Cache.
        for (const wchar_t* file : {L"Default\\Cache\\data_0", L"Default\\Cache\\data_1",
                                    L"Default\\Code Cache\\js\\index", L"ShaderCache\\GPUCache\\data_0"})
        {
            Write(m_userData + file, "cached");
            m_cacheFiles.push_back(m_userData + file);
        }
        // The paths look like cache by name or place but must be left alone, which catches a match
        // on "Cache" or "cache" that is too broad.
        for (const wchar_t* file :
             {L"Default\\Bookmarks", L"Default\\Pepper Data\\Shockwave Flash\\CacheWritableAdobeRoot\\s.sol",
              L"Default\\PnaclTranslationCache\\index", L"component_crx_cache\\data_0"})
        {
            Write(m_userData + file, "keep me");
        }
        m_decoys = {m_profile + L"Bookmarks", m_profile + L"Login Data",
                    m_profile + L"Pepper Data\\Shockwave Flash\\CacheWritableAdobeRoot\\s.sol",
                    m_profile + L"PnaclTranslationCache\\index", m_userData + L"component_crx_cache\\data_0"};
        // Nothing here creates this file: it exists only where the link was planted beforehand.
        // Tests ask Exists(m_linked) and adjust what they expect, so they also run without the
        // link.
        m_linked = m_profile + L"Cache\\Linked\\keep.bin";
        if (Exists(m_linked))
            m_decoys.push_back(m_linked);
        // The snapshot is taken last, when all decoys have their final contents.
        // ExpectDecoysUnchanged compares against it.
        for (const std::wstring& decoy : m_decoys)
            m_decoyBytes[decoy] = ReadBytes(decoy);
    }

    void TearDown() override
    {
        // Copies and backups are listed beside the databases so that a test which failed midway
        // does not leave one behind to upset ExpectNoCopies in the next. Names that do not exist
        // do no harm, since the result of the delete is ignored.
        for (const wchar_t* database :
             {L"History", L"Cookies", L"Web Data", L"Login Data", L"History copy", L"Cookies copy", L"Web Data copy",
              L"History backup", L"Cookies backup", L"Web Data backup"})
        {
            Remove(m_profile + database);
        }
        for (const std::wstring& file : m_cacheFiles)
            Remove(file);
        // Some tests give the list a raw pointer to m_chrome. The reset has to happen here, while
        // that object still exists, because the unique_ptr destroys it only after TearDown
        // returns.
        webscrub::CBrowserList::GetInstance().ResetForTests();
    }

    // ASSERT_TRUE returns from this helper alone, so SetUp carries on after a failed write. The
    // failure is still fatal for the test, and its body is then skipped.
    static void Write(const std::wstring& path, const std::string& bytes)
    {
        ASSERT_TRUE(WriteBytes(path, bytes)) << path;
    }

    // Only plain files: never through the planted link.
    static void Remove(const std::wstring& path) { DeleteFileW(path.c_str()); }

    // Call this once locks and holds on the databases are released, since it opens all four of
    // them to count rows.
    void ExpectDecoysUnchanged()
    {
        for (const std::wstring& decoy : m_decoys)
            EXPECT_EQ(ReadBytes(decoy), m_decoyBytes[decoy]) << decoy;
        // The cleared databases are rewritten by a clear, so their bytes cannot be compared. One
        // untouched table in each is counted instead, to show that only the requested tables were
        // emptied.
        EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"meta"), 1);
        EXPECT_EQ(Rows(m_chrome->GetCookiesPath(), L"meta"), 1);
        EXPECT_EQ(Rows(m_chrome->GetWebDataPath(), L"keywords"), 1);
        EXPECT_EQ(Rows(m_profile + L"Login Data", L"logins"), 1);
    }

    // Covers both kinds of leftover: the "copy" files made for reading and the "backup" files made
    // before clearing. It is called after failed reads and clears too, as those must tidy up as
    // well.
    void ExpectNoCopies()
    {
        for (const wchar_t* copy : {L"History copy", L"Cookies copy", L"Web Data copy", L"History backup",
                                    L"Cookies backup", L"Web Data backup"})
            EXPECT_FALSE(Exists(m_profile + copy)) << copy;
    }

    // Built anew for each test, so nothing read by one test is remembered in the next.
    std::unique_ptr<CChrome> m_chrome;
    // Ends with a backslash, as does m_profile, so file names are appended directly.
    std::wstring m_userData;
    std::wstring m_profile;
    std::wstring m_linked;
    // Files that a cache clear must delete. m_linked is kept out of this list, because it is
    // listed as cache but must survive.
    std::vector<std::wstring> m_cacheFiles;
    std::vector<std::wstring> m_decoys;
    // Contents of each decoy as SetUp left it, keyed by its full path.
    std::map<std::wstring, std::string> m_decoyBytes;
};

// When a key repeats, the categories differ in which value stays, and these expectations pin that
// down for each one.
TEST_F(ChromeProfileTest, CountsFollowTheKeyRules)
{
    const ItemList cookies = m_chrome->GetCookies(true);
    ASSERT_EQ(cookies.size(), 2u);
    // For cookies the first row wins: key 100 occurs with 'first' and then 'second', and 'first'
    // stays.
    EXPECT_EQ(cookies.at(L"100"), L"first");
    const ItemList downloads = m_chrome->GetDownloadHistory(true);
    ASSERT_EQ(downloads.size(), 2u);
    // For downloads the later row wins: one.zip comes with r1 and then r3, and r3 stays.
    EXPECT_EQ(downloads.at(L"C:\\d\\one.zip"), L"r3");
    const ItemList forms = m_chrome->GetFormHistory(true);
    ASSERT_EQ(forms.size(), 5u);
    // The rows with counts 3 and 9 share the key made from name, underscore and value, and 9 is
    // what remains.
    EXPECT_EQ(forms.at(L"email_me@a.test"), L"9");
    // Search terms have running numbers as keys, going on from the two autofill items: 3, 4 and 5.
    // That is why the repeated 'weather' is counted twice and 'news' sits at 5.
    EXPECT_EQ(forms.at(L"3"), L"weather");
    EXPECT_EQ(forms.at(L"5"), L"news");
    const ItemList urls = m_chrome->GetBrowseHistory(true);
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls.at(L"http://a.test/"), L"A again");
    // A NULL title is read as an empty string, and the page is still counted.
    EXPECT_EQ(urls.at(L"http://b.test/"), L"");

    const ItemList cache = m_chrome->GetCache(true);
    std::vector<std::wstring> expected = m_cacheFiles;
    // Listing does reach the file behind the link, although clearing refuses to delete it, so it
    // belongs in the expected set when present.
    if (Exists(m_linked))
        expected.push_back(m_linked);
    // Equal sizes together with a hit for each expected path prove the two sets are the same, so
    // an extra file would fail here as well.
    EXPECT_EQ(cache.size(), expected.size());
    for (const std::wstring& file : expected)
        EXPECT_EQ(cache.count(file), 1u) << file;
    ExpectNoCopies();
}

// A missing database must cost only its own items. Each case checks the item count together with
// the logged message, so an empty result cannot pass without a trace of its cause.
TEST_F(ChromeProfileTest, MissingFilesAreLoggedAndYieldNothing)
{
    TestSupport::TraceLogWatch log;
    DeleteFileW(m_chrome->GetWebDataPath().c_str());
    // Form history draws on two databases. With Web Data gone, the two autofill items drop out of
    // the five and the three search terms from History remain.
    EXPECT_EQ(m_chrome->GetFormHistory(true).size(), 3u) << "the search terms are still read";
    EXPECT_TRUE(log.Contains(L"Webscrub ## Chrome::GetFormHistoryIntern # ERROR # File not found:  " +
                             m_chrome->GetWebDataPath()));

    // An empty base folder stands for a browser without any profile: reads return nothing and log
    // the error instead of throwing.
    CChrome nowhere{std::wstring()};
    EXPECT_EQ(nowhere.GetCookies(true).size(), 0u);
    EXPECT_EQ(nowhere.GetCache(true).size(), 0u);
    EXPECT_TRUE(log.Contains(L"Webscrub ## CChrome::DoDatabaseQuery # ERROR # Original File not found. "));
    EXPECT_TRUE(log.Contains(L"Webscrub ## Chrome::GetCookiesIntern # ERROR # File not found:  "));
}

TEST_F(ChromeProfileTest, ClearingEmptiesEveryCategoryAndNothingElse)
{
    TestSupport::TraceLogWatch log;
    using Getter = ItemList (CChrome::*)(bool);
    using Clearer = void (CChrome::*)();
    // Pairing each getter with its clearer lets one loop treat the five categories alike. A new
    // category needs a row here and a matching zero check below.
    const std::pair<Getter, Clearer> categories[] = {
        {&CChrome::GetCookies, &CChrome::ClearCookies},
        {&CChrome::GetDownloadHistory, &CChrome::ClearDownloadHistory},
        {&CChrome::GetFormHistory, &CChrome::ClearFormHistory},
        {&CChrome::GetBrowseHistory, &CChrome::ClearBrowseHistory},
        {&CChrome::GetCache, &CChrome::ClearCache},
    };
    for (const auto& [get, clear] : categories)
    {
        // The items must be there before the clear, otherwise the zero counts afterwards would
        // prove nothing.
        ASSERT_GT(((*m_chrome).*get)(true).size(), 0u);
        ((*m_chrome).*clear)();
    }
    EXPECT_EQ(m_chrome->GetCookies(true).size(), 0u);
    EXPECT_EQ(m_chrome->GetDownloadHistory(true).size(), 0u);
    EXPECT_EQ(m_chrome->GetFormHistory(true).size(), 0u);
    EXPECT_EQ(m_chrome->GetBrowseHistory(true).size(), 0u);
    // No getter returns visits or segments, so only a direct count shows that they went with the
    // browse history.
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"visits"), 0);
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"segments"), 0);
    for (const std::wstring& file : m_cacheFiles)
        EXPECT_FALSE(Exists(file)) << file;
    if (Exists(m_linked))
    {
        // The cache still reads as one item after the clear, because the linked file is listed but
        // resolves outside the folder and is therefore skipped.
        EXPECT_EQ(m_chrome->GetCache(true).size(), 1u) << "the file behind the link stays";
        EXPECT_TRUE(log.Contains(L"Skipped, resolves outside"));
    }
    ExpectDecoysUnchanged();
    ExpectNoCopies();
}

TEST_F(ChromeProfileTest, ModuleClearsOnlyTheTickedCategories)
{
    // With the planted browser as the only entry, it is always index 0 in the details, and the run
    // stays away from any other browser's data.
    webscrub::CBrowserList::GetInstance().ReplaceForTests({m_chrome.get()});
    // Empty details are stored under the module's identifier before the module exists and again
    // after it is gone, so the test neither starts from earlier ticks nor leaves its own behind.
    CCheckDetails().Save(webscrub::kIdentifier);
    {
        CWebscrubCheckModule module;
        module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        CCheckDetails& details = module.GetDetails();
        // Parent -1 counts the top level, which is one row per browser. The categories are the
        // children of row 0.
        ASSERT_EQ(details.GetCount(-1, false), 1);
        // Cookies, form history (unticked), cache, downloads, browse history.
        const std::wstring counts[] = {L"2", L"5", std::to_wstring(m_chrome->GetCache(false).size()), L"2", L"3"};
        // The details show items, not table rows, hence 2 downloads where the table has 3. The
        // cache figure is asked from the browser, as it depends on whether the link was planted.
        for (int sub = 0; sub < 5; ++sub)
            EXPECT_EQ(details.GetAdditional(0, sub, false), counts[sub]) << sub;
        details.SetActive(false, 0, 3, false); // keep the downloads
        module.ExecuteResolve(kDefaultRunFlags);
        // Cleared categories drop to 0 while the two that were not ticked keep the counts from the
        // check.
        EXPECT_EQ(details.GetAdditional(0, 0, false), L"0");
        EXPECT_EQ(details.GetAdditional(0, 1, false), L"5");
        EXPECT_EQ(details.GetAdditional(0, 3, false), L"2");
        EXPECT_EQ(details.GetAdditional(0, 4, false), L"0");
    }
    CCheckDetails().Save(webscrub::kIdentifier);
    EXPECT_EQ(Rows(m_chrome->GetCookiesPath(), L"cookies"), 0);
    // The raw tables hold 3 rows each for downloads and autofill, repeats included, so this shows
    // that no row was lost, even one hidden behind a repeated key.
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"downloads"), 3);
    EXPECT_EQ(Rows(m_chrome->GetWebDataPath(), L"autofill"), 3);
    // The search terms are form history, kept; but each named a page of the
    // deleted history, and goes with it.
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"keyword_search_terms"), 0);
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"urls"), 0);
    // The visited sites' segments go with the browse history, not with the kept downloads.
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"segments"), 0);
    ExpectDecoysUnchanged();
    ExpectNoCopies();
}

TEST_F(ChromeProfileTest, LockedDatabasesAreLoggedNeverFatal)
{
    TestSupport::TraceLogWatch log;
    // A copy another program holds cannot be made or opened: no items.
    const std::wstring copy = m_profile + L"History copy";
    // Share mode 0 keeps everyone else from opening the file until the handle is closed, which
    // blocks the very name the read copy needs.
    HANDLE held = CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(m_chrome->GetBrowseHistory(true).size(), 0u);
    // The handle must be closed before the DeleteFileW below, which would fail on a file opened
    // without delete sharing.
    CloseHandle(held);
    // The held copy may be noticed at different steps, so any one of the three messages is
    // accepted.
    EXPECT_TRUE(log.Contains(L"Webscrub ## Chrome::OpenDatabase # ERROR # SQL Exception:  ") ||
                log.Contains(L"Webscrub ## Chrome::GetBrowseHistoryIntern # ERROR # SQL Exception:  ") ||
                log.Contains(L"Webscrub ## CChrome::DoDatabaseQuery # ERROR # Copied file not found. "));
    DeleteFileW(copy.c_str());

    // A database another connection holds locked is left as it is.
    ASSERT_EQ(m_chrome->GetCookies(true).size(), 2u);
    CppSQLite3DB holder;
    holder.Open(m_chrome->GetCookiesPath());
    // An exclusive transaction keeps other connections from writing, so the clear ends in
    // SQLITE_BUSY, code 5, which must be logged and not thrown to the caller.
    holder.ExecuteStatement(L"BEGIN EXCLUSIVE");
    m_chrome->ClearCookies();
    EXPECT_TRUE(log.Contains(L"Webscrub ## Chrome::ClearCookiesIntern # ERROR # SQL Exception:  SQLITE_BUSY[5]"));
    holder.ExecuteStatement(L"ROLLBACK");
    holder.Close();
    // Both items are still there once the lock is gone, so the failed clear removed nothing.
    EXPECT_EQ(m_chrome->GetCookies(true).size(), 2u);
}

// A database in write-ahead mode keeps its latest commits in its log, where a
// copy of the file alone would miss them: the log is emptied into the file
// before the backup, and while a reader keeps it from being emptied, there is
// no whole backup, so nothing is cleared.
TEST_F(ChromeProfileTest, ADatabaseInWriteAheadModeIsBackedUpWithItsLogOrNotCleared)
{
    TestSupport::TraceLogWatch log;
    const std::wstring cookies = m_chrome->GetCookiesPath();
    CppSQLite3DB browser;
    browser.Open(cookies);
    ASSERT_EQ(browser.ExecuteStatement(L"PRAGMA journal_mode = WAL"), 0);
    // With automatic checkpoints off, the next insert stays in the log and does not reach the
    // database file by itself.
    ASSERT_EQ(browser.ExecuteStatement(L"PRAGMA wal_autocheckpoint = 0"), 0);
    ASSERT_EQ(browser.ExecuteStatement(L"INSERT INTO cookies VALUES (300, 'c.test', 'n', 'in the log only')"), 0);
    // Three planted rows plus the new one. Rows opens its own connection, which reads the log too;
    // as browser stays open, closing that second connection does not empty the log.
    ASSERT_EQ(Rows(cookies, L"cookies"), 4);

    ASSERT_EQ(browser.ExecuteStatement(L"BEGIN"), 0);
    // BEGIN alone takes no lock in SQLite; the read starts with this query. Leaving it unfinished
    // keeps a reader on the log, so the log cannot be fully emptied.
    CppSQLite3Query reading = browser.ExecuteQuery(L"SELECT count(*) FROM cookies");
    ASSERT_GT(m_chrome->GetCookies(true).size(), 0u);
    m_chrome->ClearCookies();
    EXPECT_TRUE(log.Contains(
        L"Webscrub ## Chrome::ClearDatabase # ERROR # No backup, not cleared (its log is in use): " + cookies));
    EXPECT_EQ(Rows(cookies, L"cookies"), 4);
    // The query is finalized before the COMMIT because a statement still being read would keep the
    // read open, and the second clear would be refused like the first.
    reading.Finalize();
    ASSERT_EQ(browser.ExecuteStatement(L"COMMIT"), 0);

    ASSERT_GT(m_chrome->GetCookies(true).size(), 0u);
    m_chrome->ClearCookies();
    EXPECT_EQ(Rows(cookies, L"cookies"), 0);
    browser.Close();
    // Closing the last connection moves whatever is left in the log into the file. Counting again
    // shows that this does not bring the cleared rows back.
    EXPECT_EQ(Rows(cookies, L"cookies"), 0);
    ExpectDecoysUnchanged();
    ExpectNoCopies();
}

// A database the running browser holds, or a file cut short, is "not read"
// with its reason: the trace never says "File not found" for a file that is
// there, and no copy is left. Under an exclusive SQLite lock the copy still
// reads whole, as the lock leaves the file's bytes readable.
TEST_F(ChromeProfileTest, AnUnreadableDatabaseIsNotedWithItsReason)
{
    // The reason is matched as a prefix, so any detail that follows it is free to vary.
    const struct
    {
        std::wstring path;
        webscrub::Category category;
        Unreadable how;
        const wchar_t* reason; // null: read whole
    } cases[] = {
        {m_chrome->GetHistoryPath(), webscrub::kBrowseHistory, Unreadable::Held,
         L"History: held open by another program"},
        {m_chrome->GetCookiesPath(), webscrub::kCookies, Unreadable::CutShort, L"Cookies: cut short: "},
        {m_chrome->GetWebDataPath(), webscrub::kFormHistory, Unreadable::Held,
         L"Web Data: held open by another program"},
        {m_chrome->GetHistoryPath(), webscrub::kDownloadHistory, Unreadable::Locked, nullptr},
    };
    for (const auto& c : cases)
    {
        // The count from an undisturbed read is the yardstick, both for the locked case and for
        // the read after the database is released.
        const size_t whole = m_chrome->Read(c.category, true).items.size();
        ASSERT_GT(whole, 0u) << NameOf(c.how);
        {
            TestSupport::TraceLogWatch log;
            // The database is unreadable only as long as this object lives. The inner block ends
            // its life before the second read, which must be whole again.
            const UnreadableDatabase unreadable(c.path, c.how);
            const CategoryRead read = m_chrome->Read(c.category, true);
            if (!c.reason)
            {
                EXPECT_EQ(read.items.size(), whole) << NameOf(c.how);
                EXPECT_EQ(read.failure, L"") << NameOf(c.how);
                continue;
            }
            // Form history still has its search terms from History.
            EXPECT_EQ(read.items.size(), c.category == webscrub::kFormHistory ? 3u : 0u) << NameOf(c.how);
            // rfind with position 0 can match only at the start, so this is a test for the prefix.
            EXPECT_EQ(read.failure.rfind(c.reason, 0), 0u) << NameOf(c.how) << ": " << Utf8(read.failure);
            EXPECT_FALSE(log.Contains(L"File not found:  " + c.path)) << log.NewText();
            EXPECT_TRUE(log.Contains(L" # ERROR # Not read:  " + c.path + L": ")) << log.NewText();
        }
        const CategoryRead again = m_chrome->Read(c.category, true);
        EXPECT_EQ(again.items.size(), whole) << NameOf(c.how);
        EXPECT_EQ(again.failure, L"") << NameOf(c.how);
    }
    ExpectDecoysUnchanged();
    ExpectNoCopies();
}

// What the user sees of a database the running browser holds: the categories
// in it could not be read, nothing of them is cleared, and the check says it
// was incomplete rather than that the browser keeps no traces.
TEST_F(ChromeProfileTest, AHeldDatabaseMakesTheCheckIncomplete)
{
    webscrub::CBrowserList::GetInstance().ReplaceForTests({m_chrome.get()});
    CCheckDetails().Save(webscrub::kIdentifier);
    // Without the cache files, and with two databases held, little is left that could be reported
    // as found, so the description has to come from the failed reads.
    for (const std::wstring& file : m_cacheFiles)
        Remove(file);
    // Taken before the hold, to compare the whole file afterwards: a resolve must not even rewrite
    // a database it could not read.
    const std::string history = ReadBytes(m_chrome->GetHistoryPath());
    {
        // Both holds are declared before the module and so outlive it. They are released at the
        // end of the block, before the files are read again below.
        const UnreadableDatabase cookies(m_chrome->GetCookiesPath(), Unreadable::Held);
        const UnreadableDatabase held(m_chrome->GetHistoryPath(), Unreadable::Held);
        CWebscrubCheckModule module;
        module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        CCheckDetails& details = module.GetDetails();
        // Categories that could not be read still get their rows; they are not left out.
        ASSERT_EQ(details.GetCount(0, false), 5);
        for (int sub : {0, 3, 4}) // cookies, downloads, browse history
        {
            // The failure text stands where the item count would be.
            EXPECT_EQ(details.GetAdditional(0, sub, false).rfind(L"IDS_STRING_NOT_READ: ", 0), 0u)
                << sub << ": " << Utf8(details.GetAdditional(0, sub, false));
        }
        wchar_t description[256] = {};
        module.GetResultDescription(description, 256, kModuleItself);
        EXPECT_STREQ(description, L"IDS_STRING_RESULT_DESCRIPTION_INCOMPLETE");
        EXPECT_GT(module.GetResultLevel(kModuleItself), 0.0);
        // Resolving must not turn the result into a success, so the description is asked for again
        // and has to be the same.
        module.ExecuteResolve(kDefaultRunFlags);
        // The comma expression first refills the buffer and then hands it to the comparison.
        EXPECT_STREQ((module.GetResultDescription(description, 256, kModuleItself), description),
                     L"IDS_STRING_RESULT_DESCRIPTION_INCOMPLETE");
    }
    CCheckDetails().Save(webscrub::kIdentifier);
    EXPECT_EQ(ReadBytes(m_chrome->GetHistoryPath()), history);
    EXPECT_EQ(Rows(m_chrome->GetCookiesPath(), L"cookies"), 3);
    ExpectDecoysUnchanged();
    ExpectNoCopies();
}

// The resolve's report beside a held History: it names the ticked categories that could not be read,
// with the reason the check showed, beside what was cleared, and does not end as the all-clear.
TEST_F(ChromeProfileTest, TheReportNamesWhatCouldNotBeReadBesideWhatWasCleared)
{
    webscrub::CBrowserList::GetInstance().ReplaceForTests({m_chrome.get()});
    CCheckDetails().Save(webscrub::kIdentifier);
    std::string report;
    {
        // Only History is held, so cookies can be cleared in the same run and both outcomes appear
        // in one report.
        const UnreadableDatabase held(m_chrome->GetHistoryPath(), Unreadable::Held);
        CWebscrubCheckModule module;
        module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        const std::wstring downloads = module.GetDetails().GetAdditional(0, 3, false);
        ASSERT_EQ(downloads.rfind(L"IDS_STRING_NOT_READ: ", 0), 0u) << Utf8(downloads);
        module.ExecuteResolve(kDefaultRunFlags);
        const std::wstring path = module.GetReportFilePath().GetString();
        ASSERT_FALSE(path.empty()) << "no report logger";
        // The report is read and deleted while the module is still alive, then examined after the
        // block, when History is released.
        report = ReadBytes(path);
        DeleteFileW(path.c_str());
    }
    CCheckDetails().Save(webscrub::kIdentifier);
    EXPECT_EQ(Rows(m_chrome->GetCookiesPath(), L"cookies"), 0) << "the readable database was cleared";
    // The 2 counts items, not the three rows deleted, because two cookies share a key.
    EXPECT_NE(report.find("  IDS_REPORT_CLEARCOOKIES 2 Google Chrome\r\n"), std::string::npos) << report;
    // Form history also reads from History, but it is not ticked, so no line is expected for it
    // here.
    for (const char* category : {"IDS_STRING_DOWNLOAD_HISTORY", "IDS_STRING_BROWSE_HISTORY"})
    {
        const std::string line =
            std::string("  IDS_REPORT_NOT_READ Google Chrome ") + category + " IDS_STRING_NOT_READ: History: ";
        EXPECT_NE(report.find(line), std::string::npos) << category << ":\n" << report;
    }
    EXPECT_NE(report.find("  IDS_REPORT_RESULT_INCOMPLETE\r\n"), std::string::npos) << report;
    // The line break is part of the pattern, so the longer IDS_REPORT_RESULT_INCOMPLETE cannot
    // match by accident.
    EXPECT_EQ(report.find("  IDS_REPORT_RESULT\r\n"), std::string::npos) << report;
    ExpectDecoysUnchanged();
    ExpectNoCopies();
}

// Another program's open write transaction on History: the check reads it whole, but every clear of it
// fails busy. The report names what was not cleared with the reason instead of claiming 0 removed, and
// does not end as the all-clear; what was read stays in the details.
TEST_F(ChromeProfileTest, TheReportNamesADatabaseThatWasReadButNotCleared)
{
    webscrub::CBrowserList::GetInstance().ReplaceForTests({m_chrome.get()});
    CCheckDetails().Save(webscrub::kIdentifier);
    std::string report;
    {
        CppSQLite3DB writer;
        writer.Open(m_chrome->GetHistoryPath());
        // BEGIN IMMEDIATE takes the write lock at once but lets others go on reading, which gives
        // exactly this mix: the check succeeds and the clear does not.
        ASSERT_EQ(writer.ExecuteStatement(L"BEGIN IMMEDIATE"), 0);
        ASSERT_EQ(writer.ExecuteStatement(L"INSERT INTO meta VALUES ('pending', '1')"), 0);
        CWebscrubCheckModule module;
        module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        CCheckDetails& details = module.GetDetails();
        ASSERT_EQ(details.GetAdditional(0, 3, false), L"2") << "the downloads were read";
        ASSERT_EQ(details.GetAdditional(0, 4, false), L"3") << "the visited pages were read";
        module.ExecuteResolve(kDefaultRunFlags);
        // The counts must stay as read, since a 0 here would claim a removal that did not happen.
        EXPECT_EQ(details.GetAdditional(0, 3, false), L"2");
        EXPECT_EQ(details.GetAdditional(0, 4, false), L"3");
        const std::wstring path = module.GetReportFilePath().GetString();
        ASSERT_FALSE(path.empty()) << "no report logger";
        report = ReadBytes(path);
        DeleteFileW(path.c_str());
        // Rolling back drops the 'pending' row, so meta is back to the single row that
        // ExpectDecoysUnchanged requires.
        ASSERT_EQ(writer.ExecuteStatement(L"ROLLBACK"), 0);
        writer.Close();
    }
    CCheckDetails().Save(webscrub::kIdentifier);
    EXPECT_EQ(Rows(m_chrome->GetCookiesPath(), L"cookies"), 0) << "the database beside it was cleared";
    // All raw rows are still there, 3 downloads and 4 urls, against the 2 and 3 items shown in the
    // details.
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"downloads"), 3);
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"urls"), 4);
    EXPECT_NE(report.find("  IDS_REPORT_CLEARCOOKIES 2 Google Chrome\r\n"), std::string::npos) << report;
    for (const char* category : {"IDS_STRING_DOWNLOAD_HISTORY", "IDS_STRING_BROWSE_HISTORY"})
    {
        const std::string line = std::string("  IDS_REPORT_NOT_CLEARED Google Chrome ") + category +
                                 " History: in use by another program (SQLITE_BUSY)\r\n";
        EXPECT_NE(report.find(line), std::string::npos) << category << ":\n" << report;
    }
    // Neither category may also have a line saying it was cleared, not even one with a count of 0.
    EXPECT_EQ(report.find("IDS_REPORT_DOWNLOADHISTORY"), std::string::npos) << report;
    EXPECT_EQ(report.find("IDS_REPORT_BROWSERHISTORY"), std::string::npos) << report;
    EXPECT_NE(report.find("  IDS_REPORT_RESULT_INCOMPLETE\r\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("  IDS_REPORT_RESULT\r\n"), std::string::npos) << report;
    ExpectDecoysUnchanged();
    ExpectNoCopies();
}

TEST_F(ChromeProfileTest, InstalledWithItsAppPathsKey)
{
    HKEY key = nullptr;
    // Remembers whether the key was there already, so the test deletes only a key that it created
    // itself.
    const bool existed = RegOpenKeyExW(HKEY_LOCAL_MACHINE, CChrome::kAppPathsKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key)
        RegCloseKey(key);
    if (!existed)
    {
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CChrome::kAppPathsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    EXPECT_TRUE(m_chrome->IsInstalled());
    webscrub::CBrowserList& list = webscrub::CBrowserList::GetInstance();
    // The list is reset with the key in place, so the lookups below run against a list that is not
    // left over from before.
    list.ResetForTests();
    // The lookups use other letter case than the names, "google chrome" and "CHROME.EXE", and both
    // must lead to the same browser object.
    ASSERT_NE(list.FindByName(L"google chrome"), nullptr);
    EXPECT_EQ(list.FindByExeName(L"CHROME.EXE"), list.FindByName(L"Google Chrome"));
    if (!existed)
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, CChrome::kAppPathsKey);
}
} // namespace
