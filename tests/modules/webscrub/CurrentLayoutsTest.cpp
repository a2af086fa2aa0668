// The Chrome and Firefox back-ends on profiles built from the browsers' own
// database layouts (schemas/*.sql): counts equal what plain SQL counts, a
// clear of all categories at once leaves no row pointing at a deleted one,
// and what the user keeps (bookmarks, keywords, logins, search engines, meta
// rows, user_version, the other profile) stays as it was.
#include "modules/webscrub/browsers/Chrome.h"
#include "modules/webscrub/browsers/Firefox.h"

#include "tests/modules/webscrub/ProfileFiles.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <string>
#include <vector>

namespace
{
using webscrub::CChrome;
using webscrub::CFirefox;
using namespace WebscrubTests;

// The absolute cases of TheProfileTheBrowserStartsWith spell this folder out inside their ini
// text, so a new root has to be changed there as well.
constexpr wchar_t kRoot[] = L"C:\\webscrub-layouts\\";

const std::vector<webscrub::Category> kDatabaseCategories = {webscrub::kCookies, webscrub::kFormHistory,
                                                             webscrub::kDownloadHistory, webscrub::kBrowseHistory};

// With a length of -1 the size includes the closing zero, so L"ab" gives 3 bytes and the last
// resize cuts them to 2. If the conversion fails, size is 0, one byte is reserved and cut again,
// and the result is empty.
std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

// The first column of the query's rows joined by "|"; "(error)" when it fails.
std::string Query(const std::wstring& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string joined;
    // Read-only and without the create flag: a missing file is an error and not a new empty
    // database, and a check cannot alter a file whose bytes are compared later.
    if (sqlite3_open_v2(Utf8(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return "(error)";
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return "(error)";
    }
    bool first = true;
    // The ids 2, 3 and 7 read as "2|3|7". No rows give an empty string, and a NULL column shows as
    // NULL, since std::string must not be built from a null pointer.
    while (sqlite3_step(statement) == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        joined += (first ? "" : "|") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        first = false;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return joined;
}

// No row or a failed query becomes the largest size_t, so a comparison with 0 or with a real
// number of items fails instead of passing by chance.
size_t Count(const std::wstring& path, const std::string& sql)
{
    const std::string text = Query(path, sql);
    return text.empty() || text == "(error)" ? static_cast<size_t>(-1) : std::stoul(text);
}

bool HasTable(const std::wstring& path, const std::string& table)
{
    return Query(path, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'") == "1";
}

// Every row of the table in a fixed order, for a before-and-after comparison.
std::string Dump(const std::wstring& path, const std::string& table, const std::string& columns)
{
    return Query(path, "SELECT quote(" + columns + ") FROM " + table + " ORDER BY rowid");
}

// In SQL, || with a NULL operand is NULL, which would hide the other columns of that row from the
// comparison. A NULL sync_guid therefore becomes an empty text, and a NULL fk below becomes '-'.
const std::string kEngineColumns = "id || short_name || keyword || url || ifnull(sync_guid, '')";
const std::string kBookmarkColumns = "id || type || ifnull(fk, '-') || parent || position || title || guid || "
                                     "lastModified || syncStatus || syncChangeCounter";

struct Reference
{
    std::wstring path;
    std::string table;    // empty: only the file's user_version, meta and soundness
    std::string dangling; // SQL that counts rows pointing at a missing row
};

// metaBefore has to be queried before the clear. It is used only where a table named meta exists:
// the Firefox callers pass an empty text, and moz_meta is compared in ExpectKeptAsItWas.
void ExpectSoundAndUnchanged(const std::wstring& path, const std::string& metaBefore, const std::string& versionBefore)
{
    EXPECT_EQ(Query(path, "PRAGMA integrity_check"), "ok") << Utf8(path);
    EXPECT_EQ(Query(path, "PRAGMA user_version"), versionBefore) << Utf8(path);
    if (HasTable(path, "meta"))
    {
        EXPECT_EQ(Query(path, "SELECT key || '=' || value FROM meta ORDER BY key"), metaBefore) << Utf8(path);
    }
}

// A row pointing at a deleted one, per table; only tables the layout has.
void ExpectNothingDangling(const std::vector<Reference>& references)
{
    for (const Reference& reference : references)
    {
        // Without this, a query on a table the layout lacks would fail to prepare, and Count's
        // error value would be reported as dangling rows.
        if (!HasTable(reference.path, reference.table))
            continue;
        // NOT IN is true for every row when the inner select is empty: with urls empty, a single
        // visit left behind counts as 1.
        EXPECT_EQ(Count(reference.path, reference.dangling), 0u) << reference.table << ": " << reference.dangling;
    }
}

struct ChromeLayout
{
    const wchar_t* name;
    const wchar_t* history;
    const wchar_t* cookies;
    const wchar_t* cookiesFile; // below the profile
    const wchar_t* webData;
};

const ChromeLayout kChromeLayouts[] = {
    {L"current", L"chrome-history-70.sql", L"chrome-cookies-20.sql", L"Network\\Cookies", L"chrome-webdata-160.sql"},
    {L"older", L"chrome-history-32.sql", L"chrome-cookies-9.sql", L"Cookies", L"chrome-webdata-78.sql"},
};

// Each round plants its databases, takes the expected numbers and the snapshots with plain SQL,
// lets the back-end count and clear, then reads the files again. Numbers and snapshots have to be
// taken before ClearTogether.
TEST(CurrentLayoutsTest, ChromeBothLayoutsCountedAndClearedWithNothingLeftPointingAtDeletedRows)
{
    for (const ChromeLayout& layout : kChromeLayouts)
    {
        SCOPED_TRACE(Utf8(layout.name));
        const std::wstring local = std::wstring(kRoot) + L"chrome-" + layout.name + L"\\";
        CChrome chrome(local);
        const std::wstring profile = chrome.GetUserDataFolder() + L"default\\";
        const std::wstring history = profile + L"History";
        const std::wstring cookies = profile + layout.cookiesFile;
        const std::wstring webData = profile + L"Web Data";
        const std::wstring logins = profile + L"Login Data";
        BuildFromSchema(history, layout.history);
        BuildFromSchema(cookies, layout.cookies);
        BuildFromSchema(webData, layout.webData);
        BuildFromSchema(logins, L"chrome-logindata-43.sql");
        ASSERT_TRUE(WriteBytes(chrome.GetUserDataFolder() + L"Local State", "{\"profile\":{}}"));
        ASSERT_EQ(chrome.GetCookiesPath(), cookies);

        // Neighbours of the cleared files that hold none of the cleared categories. They can be
        // compared byte for byte, unlike Web Data, which loses its autofill rows but keeps its
        // keywords.
        const std::vector<std::wstring> decoys = {logins, chrome.GetUserDataFolder() + L"Local State"};
        std::vector<std::string> decoyBytes;
        for (const std::wstring& decoy : decoys)
            decoyBytes.push_back(ReadBytes(decoy));
        const std::string historyMeta = Query(history, "SELECT key || '=' || value FROM meta ORDER BY key");
        const std::string cookiesMeta = Query(cookies, "SELECT key || '=' || value FROM meta ORDER BY key");
        const std::string webDataMeta = Query(webData, "SELECT key || '=' || value FROM meta ORDER BY key");
        const std::string searchEngines = Dump(webData, "keywords", kEngineColumns);

        // Items are keyed, so rows with the same key become one item and the SQL has to count
        // distinct keys: three downloads to one target_path are one item, not three.
        const size_t cookieCount = Count(cookies, "SELECT count(DISTINCT creation_utc) FROM cookies");
        const size_t downloadCount = Count(history, "SELECT count(DISTINCT target_path) FROM downloads");
        // Form history comes from two files. Autofill rows count by name and value together, so
        // email_a and email_b are two; the search terms in History are added row by row. Clearing
        // it therefore changes History as well as Web Data.
        const size_t formCount = Count(webData, "SELECT count(DISTINCT name || '_' || value) FROM autofill") +
                                 Count(history, "SELECT count(*) FROM keyword_search_terms");
        const size_t browseCount = Count(history, "SELECT count(DISTINCT url) FROM urls");
        // An empty table would let the zero checks after the clear pass without anything having
        // been deleted.
        for (size_t expected : {cookieCount, downloadCount, formCount, browseCount})
            ASSERT_GT(expected, 0u);
        EXPECT_EQ(chrome.GetCookies(true).size(), cookieCount);
        EXPECT_EQ(chrome.GetDownloadHistory(true).size(), downloadCount);
        EXPECT_EQ(chrome.GetFormHistory(true).size(), formCount);
        EXPECT_EQ(chrome.GetBrowseHistory(true).size(), browseCount);

        chrome.ClearTogether(kDatabaseCategories);

        EXPECT_EQ(chrome.GetCookies(true).size(), 0u);
        EXPECT_EQ(chrome.GetDownloadHistory(true).size(), 0u);
        EXPECT_EQ(chrome.GetFormHistory(true).size(), 0u);
        EXPECT_EQ(chrome.GetBrowseHistory(true).size(), 0u);
        // The references form chains, and each link is checked on its own: segment_usage points at
        // segments, which point at urls, and visit_source points at visits, which point at urls. A
        // clear that stopped at urls would leave rows one or two steps away.
        ExpectNothingDangling({
            {history, "downloads_url_chains",
             "SELECT count(*) FROM downloads_url_chains WHERE id NOT IN (SELECT id FROM downloads)"},
            {history, "downloads_slices",
             "SELECT count(*) FROM downloads_slices WHERE download_id NOT IN (SELECT id FROM downloads)"},
            {history, "downloads_reroute_info",
             "SELECT count(*) FROM downloads_reroute_info WHERE download_id NOT IN (SELECT id FROM downloads)"},
            {history, "visits", "SELECT count(*) FROM visits WHERE url NOT IN (SELECT id FROM urls)"},
            {history, "visit_source", "SELECT count(*) FROM visit_source WHERE id NOT IN (SELECT id FROM visits)"},
            {history, "segments", "SELECT count(*) FROM segments WHERE url_id NOT IN (SELECT id FROM urls)"},
            {history, "segment_usage",
             "SELECT count(*) FROM segment_usage WHERE segment_id NOT IN (SELECT id FROM segments)"},
            {history, "keyword_search_terms",
             "SELECT count(*) FROM keyword_search_terms WHERE url_id NOT IN (SELECT id FROM urls)"},
            {history, "content_annotations",
             "SELECT count(*) FROM content_annotations WHERE visit_id NOT IN (SELECT id FROM visits)"},
            {history, "context_annotations",
             "SELECT count(*) FROM context_annotations WHERE visit_id NOT IN (SELECT id FROM visits)"},
            {history, "clusters_and_visits",
             "SELECT count(*) FROM clusters_and_visits WHERE visit_id NOT IN (SELECT id FROM visits)"},
            {history, "cluster_visit_duplicates",
             "SELECT count(*) FROM cluster_visit_duplicates WHERE visit_id NOT IN (SELECT id FROM visits)"},
            {history, "visited_links",
             "SELECT count(*) FROM visited_links WHERE link_url_id NOT IN (SELECT id FROM urls)"},
            {history, "typed_url_sync_metadata",
             "SELECT count(*) FROM typed_url_sync_metadata WHERE storage_key NOT IN (SELECT id FROM urls)"},
        });
        ExpectSoundAndUnchanged(history, historyMeta, "0");
        ExpectSoundAndUnchanged(cookies, cookiesMeta, "0");
        ExpectSoundAndUnchanged(webData, webDataMeta, "0");
        EXPECT_EQ(Dump(webData, "keywords", kEngineColumns), searchEngines);
        // The rows of typed_url_sync_metadata above go with their urls, but the single row of this
        // table has to outlast the clear.
        if (HasTable(history, "history_sync_metadata"))
        {
            EXPECT_EQ(Count(history, "SELECT count(*) FROM history_sync_metadata"), 1u);
        }
        for (size_t i = 0; i < decoys.size(); ++i)
            EXPECT_EQ(ReadBytes(decoys[i]), decoyBytes[i]) << Utf8(decoys[i]);
        for (const std::wstring& leftover : {profile + L"History backup", profile + L"History copy",
                                             profile + L"Web Data backup", cookies + L" backup", cookies + L" copy"})
            EXPECT_FALSE(Exists(leftover)) << Utf8(leftover);
    }
}

// The categories of one file share its transaction but not their fate: a
// category whose delete fails is taken back alone and logged.
TEST(CurrentLayoutsTest, AFailingCategoryLeavesTheOthersOfItsFileClearedAndAFileWhoseClearsAllFailAsItWas)
{
    // Only History is planted, so three categories meet in one file: browse history, downloads and
    // the search terms of the form history. Cookies and Web Data do not exist here, and that must
    // not stop the others from being cleared.
    const std::wstring local = std::wstring(kRoot) + L"chrome-failing\\";
    CChrome chrome(local);
    const std::wstring history = chrome.GetUserDataFolder() + L"default\\History";
    BuildFromSchema(history, L"chrome-history-70.sql");
    // Opened for writing, unlike in Query, because the trigger has to be stored. SQLite accepts a
    // trigger that names an unknown function and complains only once a delete on urls is prepared.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Utf8(history).c_str(), &db), SQLITE_OK);
    // A function only the browser has: the delete of urls fails here.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER urls_guard AFTER DELETE ON urls BEGIN SELECT browser_only(OLD.id); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const size_t urls = Count(history, "SELECT count(*) FROM urls");
    // Each of the three needs something to lose, or the zero counts below would prove nothing.
    ASSERT_GT(chrome.GetBrowseHistory(true).size(), 0u);
    ASSERT_GT(chrome.GetDownloadHistory(true).size(), 0u);
    ASSERT_GT(chrome.GetFormHistory(true).size(), 0u);
    TestSupport::TraceLogWatch log;

    chrome.ClearTogether(kDatabaseCategories);

    EXPECT_TRUE(log.Contains(L"Webscrub ## Chrome::ClearBrowseHistoryIntern # ERROR # SQL Exception:  "));
    EXPECT_EQ(Count(history, "SELECT count(*) FROM urls"), urls);
    // visits and segment_usage belong to the browse category as well. Rows left in them show that
    // the whole category was taken back, not just the failed statement on urls.
    EXPECT_GT(Count(history, "SELECT count(*) FROM visits"), 0u);
    EXPECT_GT(Count(history, "SELECT count(*) FROM segment_usage"), 0u);
    // Downloads and search terms were deleted in the same transaction and stay deleted. The search
    // terms point at urls that are still there, but their clear belongs to the form history and
    // does not depend on the browse clear.
    EXPECT_EQ(Count(history, "SELECT count(*) FROM downloads"), 0u);
    EXPECT_EQ(Count(history, "SELECT count(*) FROM downloads_url_chains"), 0u);
    EXPECT_EQ(Count(history, "SELECT count(*) FROM keyword_search_terms"), 0u);
    EXPECT_EQ(Query(history, "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(Exists(history + L" backup"));

    // A file whose every clear fails is left byte for byte, and the backup,
    // copied while the statements ran, does not stay behind.
    ASSERT_GT(chrome.GetBrowseHistory(true).size(), 0u);
    // Read after the first clear, which did change the file. Equal bytes say more than equal row
    // counts: neither a page nor the header was rewritten.
    const auto before = ReadBytes(history);
    chrome.ClearTogether({webscrub::kBrowseHistory});
    EXPECT_EQ(ReadBytes(history), before);
    EXPECT_FALSE(Exists(history + L" backup"));
}

// A profile list as Firefox 67 and later write it: the install section names
// the profile in use, while Default=1 still marks an old, empty one.
constexpr char kProfilesIni[] = "[Install308046B0AF4A39CB]\r\nDefault=Profiles/xyz.default-release\r\nLocked=1\r\n\r\n"
                                "[Profile1]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/abc.default\r\n"
                                "Default=1\r\n\r\n"
                                "[Profile0]\r\nName=default-release\r\nIsRelative=1\r\n"
                                "Path=Profiles/xyz.default-release\r\n\r\n"
                                "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n";
// The section name here lacks the Install prefix that profiles.ini puts before it. Both files name
// the same profile; the log line expected below shows that profiles.ini decided.
constexpr char kInstallsIni[] = "[308046B0AF4A39CB]\r\nDefault=Profiles/xyz.default-release\r\nLocked=1\r\n";

// Plant stands in for SetUp because each test names its own folder. A test calls Plant first,
// clears through m_firefox and ends with ExpectKeptAsItWas, which compares with the snapshots
// Plant took.
class FirefoxCurrentProfile : public ::testing::Test
{
  protected:
    void Plant(const std::wstring& name)
    {
        m_root = std::wstring(kRoot) + L"firefox-" + name + L"\\";
        const std::wstring firefox = m_root + L"Roaming\\mozilla\\firefox\\";
        ASSERT_TRUE(WriteBytes(firefox + L"profiles.ini", kProfilesIni));
        ASSERT_TRUE(WriteBytes(firefox + L"installs.ini", kInstallsIni));
        m_profile = firefox + L"Profiles\\xyz.default-release\\";
        m_oldProfileFile = firefox + L"Profiles\\abc.default\\times.json";
        ASSERT_TRUE(WriteBytes(m_oldProfileFile, "{\"created\":1500000000000}"));
        m_places = m_profile + L"places.sqlite";
        m_cookies = m_profile + L"cookies.sqlite";
        m_forms = m_profile + L"formhistory.sqlite";
        BuildFromSchema(m_places, L"firefox-places-78.sql");
        BuildFromSchema(m_cookies, L"firefox-cookies-14.sql");
        BuildFromSchema(m_forms, L"firefox-formhistory-5.sql");
        ASSERT_TRUE(WriteBytes(m_profile + L"key4.db", "keys"));
        // Taken before the back-end exists, so even a change made by its constructor would show.
        m_bookmarks = Dump(m_places, "moz_bookmarks", kBookmarkColumns);
        m_keywords = Dump(m_places, "moz_keywords", "id || keyword || place_id");
        m_meta = Query(m_places, "SELECT key || '=' || value FROM moz_meta ORDER BY key");
        // Made last, because the constructor picks the profile from the ini files and they have to
        // be on disk by now. The assertion ensures that counts and clears work on the profile
        // planted above and not on abc.default.
        m_firefox = std::make_unique<CFirefox>(m_root + L"Roaming\\", m_root + L"Local\\");
        ASSERT_EQ(m_firefox->GetProfileFolder(), m_profile);
    }

    void ExpectKeptAsItWas()
    {
        EXPECT_EQ(Dump(m_places, "moz_bookmarks", kBookmarkColumns), m_bookmarks);
        EXPECT_EQ(Dump(m_places, "moz_keywords", "id || keyword || place_id"), m_keywords);
        EXPECT_EQ(Query(m_places, "SELECT key || '=' || value FROM moz_meta ORDER BY key"), m_meta);
        EXPECT_EQ(ReadBytes(m_profile + L"key4.db"), "keys");
        EXPECT_EQ(ReadBytes(m_oldProfileFile), "{\"created\":1500000000000}");
        ExpectSoundAndUnchanged(m_places, "", "78");
        ExpectSoundAndUnchanged(m_cookies, "", "14");
        ExpectSoundAndUnchanged(m_forms, "", "5");
        // The user's places and the counts that say what keeps them.
        EXPECT_EQ(Query(m_places, "SELECT id FROM moz_places WHERE id IN (2, 3, 7) ORDER BY id"), "2|3|7");
        // A place's foreign_count has to equal the bookmarks plus the keywords that point at it:
        // one bookmark and one keyword make 2. The outer query counts the places where the two
        // differ, so a clear that changed one side alone gives more than 0.
        EXPECT_EQ(Count(m_places, "SELECT count(*) FROM moz_places p WHERE foreign_count <> "
                                  "(SELECT count(*) FROM moz_bookmarks WHERE fk = p.id) + "
                                  "(SELECT count(*) FROM moz_keywords WHERE place_id = p.id)"),
                  0u);
        // moz_places is checked in both directions: nothing may point at a missing place, and no
        // remaining place may lose its origin. A NULL referrer_place_id is not counted, because
        // NULL NOT IN a filled list is NULL, not true.
        ExpectNothingDangling({
            {m_places, "moz_historyvisits",
             "SELECT count(*) FROM moz_historyvisits WHERE place_id NOT IN (SELECT id FROM moz_places)"},
            {m_places, "moz_annos", "SELECT count(*) FROM moz_annos WHERE place_id NOT IN (SELECT id FROM moz_places)"},
            {m_places, "moz_inputhistory",
             "SELECT count(*) FROM moz_inputhistory WHERE place_id NOT IN (SELECT id FROM moz_places)"},
            {m_places, "moz_places_metadata",
             "SELECT count(*) FROM moz_places_metadata WHERE place_id NOT IN (SELECT id FROM moz_places) OR "
             "referrer_place_id NOT IN (SELECT id FROM moz_places)"},
            {m_places, "moz_places_extra",
             "SELECT count(*) FROM moz_places_extra WHERE place_id NOT IN (SELECT id FROM moz_places)"},
            {m_places, "moz_historyvisits_extra",
             "SELECT count(*) FROM moz_historyvisits_extra WHERE visit_id NOT IN (SELECT id FROM moz_historyvisits)"},
            {m_places, "moz_bookmarks",
             "SELECT count(*) FROM moz_bookmarks WHERE fk NOT NULL AND fk NOT IN (SELECT id FROM moz_places)"},
            {m_places, "moz_keywords",
             "SELECT count(*) FROM moz_keywords WHERE place_id NOT IN (SELECT id FROM moz_places)"},
            {m_places, "moz_places",
             "SELECT count(*) FROM moz_places WHERE origin_id NOT IN (SELECT id FROM moz_origins)"},
            {m_forms, "moz_history_to_sources",
             "SELECT count(*) FROM moz_history_to_sources WHERE history_id NOT IN (SELECT id FROM moz_formhistory)"},
        });
        for (const wchar_t* backup : {L"places backup.sqlite", L"cookies backup.sqlite", L"formhistory backup.sqlite"})
            EXPECT_FALSE(Exists(m_profile + backup)) << Utf8(backup);
    }

    std::wstring m_root;
    std::wstring m_profile;
    std::wstring m_places;
    std::wstring m_cookies;
    std::wstring m_forms;
    std::wstring m_oldProfileFile;
    std::string m_bookmarks;
    std::string m_keywords;
    std::string m_meta;
    std::unique_ptr<CFirefox> m_firefox;
};

TEST_F(FirefoxCurrentProfile, TheInstalledProfileIsCountedAndClearedAsAWhole)
{
    // Has to exist before Plant, because the expected line is written by the CFirefox constructor,
    // which Plant calls.
    TestSupport::TraceLogWatch log;
    Plant(L"whole");
    EXPECT_TRUE(log.Contains(L"Webscrub ## Firefox::CFirefox # Profile " + m_profile +
                             L", as Default of [Install308046B0AF4A39CB] in profiles.ini"));

    // A place counts as a download in two ways: through a visit of type 7, or through an
    // annotation whose attribute name starts with downloads/. A place with both still counts once,
    // as the OR is applied to the place.
    const size_t downloads =
        Count(m_places, "SELECT count(*) FROM moz_places WHERE id IN (SELECT place_id FROM moz_historyvisits WHERE "
                        "visit_type = 7) OR id IN (SELECT place_id FROM moz_annos a JOIN moz_anno_attributes n ON "
                        "n.id = a.anno_attribute_id WHERE n.name LIKE 'downloads/%')");
    // Places kept by a bookmark or a keyword are left out. The fk NOT NULL filter is needed:
    // bookmark rows such as folders have no fk, and one NULL in the list would keep NOT IN from
    // ever being true, making the count 0.
    const size_t browse = Count(m_places, "SELECT count(DISTINCT url) FROM moz_places WHERE id NOT IN (SELECT fk FROM "
                                          "moz_bookmarks WHERE fk NOT NULL) AND id NOT IN (SELECT place_id FROM "
                                          "moz_keywords)");
    // Fixed numbers for the planted rows, so that the SQL above and the back-end cannot both be
    // wrong in the same way unnoticed.
    EXPECT_EQ(downloads, 4u);
    EXPECT_EQ(browse, 5u);
    EXPECT_EQ(m_firefox->GetCookies(true).size(), Count(m_cookies, "SELECT count(DISTINCT id) FROM moz_cookies"));
    EXPECT_EQ(m_firefox->GetFormHistory(true).size(), Count(m_forms, "SELECT count(*) FROM moz_formhistory"));
    EXPECT_EQ(m_firefox->GetDownloadHistory(true).size(), downloads);
    EXPECT_EQ(m_firefox->GetBrowseHistory(true).size(), browse);

    m_firefox->ClearTogether(kDatabaseCategories);

    EXPECT_EQ(m_firefox->GetCookies(true).size(), 0u);
    EXPECT_EQ(m_firefox->GetFormHistory(true).size(), 0u);
    EXPECT_EQ(m_firefox->GetDownloadHistory(true).size(), 0u);
    EXPECT_EQ(m_firefox->GetBrowseHistory(true).size(), 0u);
    // Only the user's places stay, with their own visits and annotation.
    EXPECT_EQ(Query(m_places, "SELECT id FROM moz_places ORDER BY id"), "2|3|7");
    EXPECT_EQ(Query(m_places, "SELECT id FROM moz_historyvisits ORDER BY id"), "4|5");
    EXPECT_EQ(Query(m_places, "SELECT id FROM moz_annos ORDER BY id"), "7");
    EXPECT_EQ(Query(m_places, "SELECT id FROM moz_places_metadata ORDER BY id"), "3");
    EXPECT_EQ(Count(m_forms, "SELECT count(*) FROM moz_sources"), 0u);
    ExpectKeptAsItWas();
}

// Downloads alone: the download visits and annotations go, and a place only
// when nothing else keeps it.
TEST_F(FirefoxCurrentProfile, ADownloadClearKeepsPlacesThatSomethingElseKeeps)
{
    Plant(L"downloads");
    ASSERT_EQ(m_firefox->GetDownloadHistory(true).size(), 4u);
    m_firefox->ClearDownloadHistory();
    EXPECT_EQ(m_firefox->GetDownloadHistory(true).size(), 0u);
    // 4 and 6 were only downloads; 5 was a redirect, 7 is bookmarked, 8 was visited.
    EXPECT_EQ(Query(m_places, "SELECT id FROM moz_places ORDER BY id"), "1|2|3|5|7|8");
    EXPECT_EQ(Count(m_places, "SELECT count(*) FROM moz_historyvisits WHERE visit_type = 7"), 0u);
    EXPECT_EQ(Query(m_places, "SELECT id FROM moz_historyvisits ORDER BY id"), "1|2|3|4|5|7|10");
    EXPECT_EQ(Query(m_places, "SELECT id FROM moz_annos ORDER BY id"), "7");
    // Typed input stays with the places that stay; no row may name 4 or 6, which are gone.
    EXPECT_EQ(Query(m_places, "SELECT place_id || ':' || input FROM moz_inputhistory ORDER BY place_id"),
              "1:art|2:book|8:pap");
    // Five before the clear, less 4 and 6. Of the places left, 2, 3 and 7 are the user's and do
    // not count, so 1, 5 and 8 remain.
    EXPECT_EQ(m_firefox->GetBrowseHistory(true).size(), 3u);
    ExpectKeptAsItWas();
}

// Each case writes its ini files, builds a CFirefox and checks the logged reason and both folders.
// The order of choice is an install section of profiles.ini, then installs.ini, then Default=1,
// then the first profile.
TEST(FirefoxProfileChoiceTest, TheProfileTheBrowserStartsWith)
{
    const std::wstring userFolder = std::wstring(kRoot) + L"choice\\";
    // The cases set rival hints against each other: in installs-ini the old profile has Default=1
    // and still loses, in default-flag the marked second profile beats the first, and in first
    // Profile3 wins over Profile0 because the order in the file counts, not the number.
    const struct
    {
        const wchar_t* name;
        std::string profiles;
        std::string installs; // empty: no installs.ini
        std::wstring profile; // below the Firefox folder, or absolute; empty: refused
        const wchar_t* reason;
    } cases[] = {
        {L"install", kProfilesIni, "", L"Profiles\\xyz.default-release\\",
         L"Default of [Install308046B0AF4A39CB] in profiles.ini"},
        {L"installs-ini", "[Profile0]\r\nPath=Profiles/old\r\nDefault=1\r\n[Profile1]\r\nPath=Profiles/new\r\n",
         "[ABCDEF]\r\nDefault=Profiles/new\r\n", L"Profiles\\new\\", L"Default of [ABCDEF] in installs.ini"},
        {L"default-flag", "[Profile0]\r\nPath=Profiles/first\r\n[Profile1]\r\nPath=Profiles/marked\r\nDefault=1\r\n",
         "", L"Profiles\\marked\\", L"[Profile1] is marked Default=1"},
        {L"first",
         "[General]\r\nVersion=2\r\n[Profile3]\r\nPath=Profiles/three\r\n[Profile0]\r\nPath=Profiles/zero\r\n", "",
         L"Profiles\\three\\", L"[Profile3] is the first profile"},
        {L"absolute",
         "[Install1]\r\nDefault=C:\\webscrub-layouts\\choice\\absolute\\Mine\r\n[Profile0]\r\nIsRelative=0\r\n"
         "Path=C:\\webscrub-layouts\\choice\\absolute\\Mine\r\n",
         "", userFolder + L"absolute\\Mine\\", L"Default of [Install1] in profiles.ini"},
        {L"absolute-outside", "[Profile0]\r\nIsRelative=0\r\nPath=C:\\webscrub-layouts\\elsewhere\r\n", "", L"",
         L"refused, the absolute path is missing or outside the user's folder"},
        {L"climbing", "[Install1]\r\nDefault=../../../x\r\n", "", L"", L"refused, the relative path leaves"},
    };
    // The profile of the absolute case is given a real folder. The folder elsewhere exists too, so
    // absolute-outside is refused for lying outside userFolder and not for being missing.
    ASSERT_TRUE(WriteBytes(userFolder + L"absolute\\Mine\\times.json", "{}"));
    ASSERT_TRUE(WriteBytes(std::wstring(kRoot) + L"elsewhere\\times.json", "{}"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Utf8(c.name));
        const std::wstring root = userFolder + c.name + L"-root\\";
        const std::wstring firefox = root + L"Roaming\\mozilla\\firefox\\";
        ASSERT_TRUE(WriteBytes(firefox + L"profiles.ini", c.profiles));
        if (!c.installs.empty())
        {
            ASSERT_TRUE(WriteBytes(firefox + L"installs.ini", c.installs));
        }
        TestSupport::TraceLogWatch log;
        // The third argument is the folder that an absolute profile path has to lie in.
        CFirefox chosen(root + L"Roaming\\", root + L"Local\\", userFolder);
        EXPECT_TRUE(log.Contains(c.reason));
        if (c.profile.empty())
        {
            EXPECT_EQ(chosen.GetProfileFolder(), L"");
            EXPECT_EQ(chosen.GetCacheFolder(), L"");
        }
        else if (c.profile[1] == L':')
        {
            // A colon at index 1 marks a drive path; the empty text was handled before, so the
            // index is valid here. Such a profile has its cache inside itself.
            EXPECT_EQ(chosen.GetProfileFolder(), c.profile);
            EXPECT_EQ(chosen.GetCacheFolder(), c.profile + L"cache2\\entries\\");
        }
        else
        {
            EXPECT_EQ(chosen.GetProfileFolder(), firefox + c.profile);
            EXPECT_EQ(chosen.GetCacheFolder(), root + L"Local\\mozilla\\firefox\\" + c.profile + L"cache2\\entries\\");
        }
    }
}
} // namespace
