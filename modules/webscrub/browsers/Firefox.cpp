/*
 * Picks one Firefox profile on construction, then lists or clears its cookies, downloads, form
 * entries, history and cache files. The constructor stores the profile, cache and allowed folders;
 * the listing and clearing methods rely on them and do nothing where the folder they need is
 * empty. A database is listed through ReadDatabase, which checks where the path leads and whether
 * the file is whole before running a SELECT, and cleared by handing a statement list to
 * ClearDatabase. Places are selected and deleted by shared conditions, so editing one changes both
 * the count and the clear.
 */
#include "modules/webscrub/browsers/Firefox.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "modules/webscrub/browsers/DatabaseClears.h"
#include "modules/webscrub/browsers/DatabaseFiles.h"
#include "modules/webscrub/browsers/FirefoxProfiles.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/RelativeProfilePath.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <vector>

namespace webscrub
{
namespace
{
constexpr wchar_t kFirefoxBelowAppData[] = L"mozilla\\firefox\\";
constexpr wchar_t kOwner[] = L"Firefox";
constexpr wchar_t kClearLine[] = L"Webscrub ## Firefox::ClearDatabase # ERROR # SQL Exception:  %ls";

constexpr wchar_t kCookiesFile[] = L"cookies.sqlite";
constexpr wchar_t kDownloadsFile[] = L"downloads.sqlite";
constexpr wchar_t kFormHistoryFile[] = L"formhistory.sqlite";
constexpr wchar_t kPlacesFile[] = L"places.sqlite";

// Keyed by id, so cookies of the same name on different sites count separately.
constexpr wchar_t kSelectCookies[] = L"SELECT id, name FROM moz_cookies";
// Keyed by name: two downloads of the same name become one item, with the source read last.
constexpr wchar_t kSelectDownloads[] = L"SELECT name, source FROM moz_downloads";
// Each row is one entry the browser offers back (a value typed into a field,
// many to a field name), and the clear deletes every row: each one counts.
constexpr wchar_t kSelectFormHistory[] = L"SELECT id, value FROM moz_formhistory";

// A place is the user's while a bookmark or a keyword names it (foreign_count
// counts both); only the others are history.
const std::wstring kUnkeptPlace = L"foreign_count = 0 AND id NOT IN (SELECT fk FROM moz_bookmarks WHERE fk NOT NULL) "
                                  L"AND id NOT IN (SELECT place_id FROM moz_keywords WHERE place_id NOT NULL)";
// The browser has written downloads into places since it left downloads.sqlite:
// a download visit (type 7) on the source's place, and annotations with the target file.
const std::wstring kDownloadAnnotations =
    L"(SELECT id FROM moz_anno_attributes WHERE name IN ('downloads/destinationFileURI', 'downloads/metaData'))";
// The outer parentheses are needed because other conditions are joined on with AND, which binds
// tighter than OR: without them, a place with a download visit would match whether or not a
// bookmark keeps it.
const std::wstring kDownloadPlace = L"(id IN (SELECT place_id FROM moz_historyvisits WHERE visit_type = 7) OR id IN "
                                    L"(SELECT place_id FROM moz_annos WHERE anno_attribute_id IN " +
                                    kDownloadAnnotations + L"))";

// Uses the same condition as kClearPlaces, so the rows listed are the rows deleted. The NOT NULL
// filters inside it matter: a single NULL in a NOT IN list keeps the test from ever being true,
// and no history would be found.
const std::wstring kSelectPlaces = L"SELECT url, title FROM moz_places WHERE " + kUnkeptPlace;
// Bookmarked places are listed too: the clear keeps such a place but still removes its download
// visits and annotations, after which it no longer matches.
const std::wstring kSelectDownloadPlaces = L"SELECT url, title FROM moz_places WHERE " + kDownloadPlace;

// What pointed at a deleted place or visit goes with it.
const std::vector<ClearStatement> kPlacesLeftovers = {
    {L"DELETE FROM moz_historyvisits WHERE place_id NOT IN (SELECT id FROM moz_places)"},
    {L"DELETE FROM moz_annos WHERE place_id NOT IN (SELECT id FROM moz_places)"},
    {L"DELETE FROM moz_inputhistory WHERE place_id NOT IN (SELECT id FROM moz_places)", L"moz_inputhistory"},
    {L"DELETE FROM moz_places_metadata WHERE place_id NOT IN (SELECT id FROM moz_places) "
     L"OR referrer_place_id NOT IN (SELECT id FROM moz_places)",
     L"moz_places_metadata"},
    {L"DELETE FROM moz_places_extra WHERE place_id NOT IN (SELECT id FROM moz_places)", L"moz_places_extra"},
    {L"DELETE FROM moz_historyvisits_extra WHERE visit_id NOT IN (SELECT id FROM moz_historyvisits)",
     L"moz_historyvisits_extra"},
    // A site no place is on any more is itself a trace of the visit.
    {L"DELETE FROM moz_origins WHERE id NOT IN (SELECT origin_id FROM moz_places WHERE origin_id NOT NULL)",
     L"moz_origins"},
};

// Appends the cleanup after the given statements, since it looks for rows whose place or visit is
// already gone. The order inside the list counts as well: visits go before
// moz_historyvisits_extra, which is compared with the visits that remain. Both this list and the
// conditions must be defined above the constants built from them, as they are initialized in file
// order.
std::vector<ClearStatement> WithLeftovers(std::vector<ClearStatement> statements)
{
    statements.insert(statements.end(), kPlacesLeftovers.begin(), kPlacesLeftovers.end());
    return statements;
}

const std::vector<ClearStatement> kClearCookies = {{L"DELETE FROM moz_cookies"}};
const std::vector<ClearStatement> kClearDownloads = {{L"DELETE FROM moz_downloads"}};
const std::vector<ClearStatement> kClearFormHistory = {
    {L"DELETE FROM moz_formhistory"},
    {L"DELETE FROM moz_history_to_sources", L"moz_history_to_sources"},
    {L"DELETE FROM moz_sources", L"moz_sources"},
};
// A place that a bookmark or keyword keeps also keeps its visits, because the leftovers remove
// only visits without a place.
const std::vector<ClearStatement> kClearPlaces = WithLeftovers({{L"DELETE FROM moz_places WHERE " + kUnkeptPlace}});
// The place itself goes only when nothing else keeps it: a bookmark, a
// keyword, a visit of another kind or an annotation of its own.
const std::vector<ClearStatement> kClearDownloadPlaces = WithLeftovers({
    {L"DELETE FROM moz_places WHERE " + kDownloadPlace + L" AND " + kUnkeptPlace +
     L" AND id NOT IN (SELECT place_id FROM moz_historyvisits WHERE visit_type <> 7) "
     L"AND id NOT IN (SELECT place_id FROM moz_annos WHERE anno_attribute_id NOT IN " +
     kDownloadAnnotations + L")"},
    {L"DELETE FROM moz_historyvisits WHERE visit_type = 7"},
    {L"DELETE FROM moz_annos WHERE anno_attribute_id IN " + kDownloadAnnotations},
});
} // namespace

CFirefox::CFirefox()
    : CFirefox(KnownFolder(CSIDL_APPDATA), KnownFolder(CSIDL_LOCAL_APPDATA), KnownFolder(CSIDL_PROFILE))
{
}

// Each early return leaves m_profileFolder and m_cacheFolder empty, which is how the other methods
// recognize that there is no profile.
CFirefox::CFirefox(const std::wstring& roamingAppData, const std::wstring& localAppData, const std::wstring& userFolder)
{
    if (roamingAppData.empty())
        return;
    m_firefoxFolder = WithBackslash(roamingAppData) + kFirefoxBelowAppData;
    // Without a local folder a relative profile gets no cache folder, and its cache is then
    // neither listed nor cleared.
    const std::wstring localFirefox =
        localAppData.empty() ? std::wstring() : WithBackslash(localAppData) + kFirefoxBelowAppData;
    const FirefoxProfile profile = ChooseFirefoxProfile(m_firefoxFolder, localFirefox, userFolder);
    if (profile.folder.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## Firefox::CFirefox # ERROR # No profile: %ls",
                           profile.reason.c_str());
        return;
    }
    m_profileFolder = profile.folder;
    m_cacheFolder = profile.cacheFolder;
    // For a relative profile this is the whole Firefox folder, for an absolute one the profile
    // itself. Databases must resolve inside it.
    m_allowedFolder = profile.allowedFolder;
    CrashHandlerTraceW(TraceLevel::kInfo, L"Webscrub ## Firefox::CFirefox # Profile %ls, as %ls",
                       m_profileFolder.c_str(), profile.reason.c_str());
}

bool CFirefox::MakeRelativeProfilePath(const std::wstring& value, std::wstring& relative)
{
    // The leading :: reaches the free function; without it the method would call itself.
    return ::MakeRelativeProfilePath(value, relative);
}

bool CFirefox::IsInstalled()
{
    // Independent of the profile: this can be true while no profile was accepted.
    return MachineKeyExists(kAppPathsKey);
}

std::wstring CFirefox::DatabasePath(const wchar_t* file) const
{
    if (m_profileFolder.empty())
        return std::wstring();
    const std::wstring path = m_profileFolder + file;
    return PathFileExistsW(path.c_str()) ? path : std::wstring();
}

// Adds the first two columns of each row to items as key and value. A missing file counts as
// nothing to list and is passed over silently; a path leading outside, a damaged file or an SQL
// error is traced and reported through NoteReadFailure.
void CFirefox::ReadDatabase(const wchar_t* file, const wchar_t* statement, bool firstValueKept, ItemList& items)
{
    const std::wstring path = DatabasePath(file);
    if (path.empty())
        return;
    // A database reached through a link is someone else's file.
    if (!LiesInside(path, m_allowedFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## Firefox::ReadDatabase # ERROR # Skipped, resolves outside %ls: %ls",
                           m_allowedFolder.c_str(), path.c_str());
        NoteReadFailure(std::wstring(file) + L" leads outside the profile");
        return;
    }
    const std::wstring problem = DatabaseFileProblem(path);
    if (!problem.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## Firefox::ReadDatabase # ERROR # Not read, %ls: %ls",
                           problem.c_str(), path.c_str());
        NoteReadFailure(std::wstring(file) + L": " + problem);
        return;
    }
    try
    {
        CppSQLite3DB db;
        db.Open(path, true);
        CppSQLite3Query rows = db.ExecuteQuery(statement);
        for (; !rows.IsEnd(); rows.NextRow())
        {
            std::wstring key = rows.GetFieldText(0, L"");
            std::wstring value = rows.GetFieldText(1, L"");
            // When a key repeats, emplace keeps the first value and the assignment keeps the last.
            if (firstValueKept)
                items.emplace(std::move(key), std::move(value));
            else
                items[std::move(key)] = std::move(value);
        }
        // The statement is finished before its connection closes, since sqlite3_close refuses a
        // connection with open statements.
        rows.Finalize();
        db.Close();
    }
    catch (const CppSQLite3Exception& error)
    {
        // A database the running browser locks, or another schema: not read
        // whole, and the trace says why.
        CrashHandlerTraceW(TraceLevel::kWarning, L"Webscrub ## Firefox::ReadDatabase # ERROR # %ls: %ls", path.c_str(),
                           error.GetErrorMessage().c_str());
        // Rows read before the error stay in items, so this note is what marks the list as
        // incomplete.
        NoteReadFailure(std::wstring(file) + L": " + error.GetErrorMessage());
    }
}

void CFirefox::ClearDatabaseFile(const wchar_t* file, const std::vector<ClearStatement>& statements)
{
    const std::wstring path = DatabasePath(file);
    if (!path.empty())
        ClearDatabase({path, m_allowedFolder, statements, kOwner, kClearLine});
}

// Both listing and clearing downloads ask this, so they work on the same database. The file's
// presence decides, even if it has no rows.
bool CFirefox::HasOwnDownloadsFile() const
{
    return !DatabasePath(kDownloadsFile).empty();
}

void CFirefox::GetCookiesIntern(ItemList& items)
{
    ReadDatabase(kCookiesFile, kSelectCookies, true, items);
}

void CFirefox::GetDownloadHistoryIntern(ItemList& items)
{
    if (HasOwnDownloadsFile())
        ReadDatabase(kDownloadsFile, kSelectDownloads, false, items);
    else
        ReadDatabase(kPlacesFile, kSelectDownloadPlaces.c_str(), false, items);
}

void CFirefox::GetFormHistoryIntern(ItemList& items)
{
    ReadDatabase(kFormHistoryFile, kSelectFormHistory, false, items);
}

void CFirefox::GetBrowseHistoryIntern(ItemList& items)
{
    ReadDatabase(kPlacesFile, kSelectPlaces.c_str(), false, items);
}

void CFirefox::GetCacheIntern(ItemList& items)
{
    if (m_cacheFolder.empty())
        return;
    for (const std::wstring& path : CollectMatchingFiles(m_cacheFolder, L"*", L"*", {}))
        items.emplace(path, std::wstring());
}

// The list is ignored here and in the other database clears: the statements delete whatever
// matches at that moment, including rows added since the listing.
void CFirefox::ClearCookiesIntern(ItemList&)
{
    ClearDatabaseFile(kCookiesFile, kClearCookies);
}

void CFirefox::ClearDownloadHistoryIntern(ItemList&)
{
    if (HasOwnDownloadsFile())
        ClearDatabaseFile(kDownloadsFile, kClearDownloads);
    else
        ClearDatabaseFile(kPlacesFile, kClearDownloadPlaces);
}

void CFirefox::ClearFormHistoryIntern(ItemList&)
{
    ClearDatabaseFile(kFormHistoryFile, kClearFormHistory);
}

void CFirefox::ClearBrowseHistoryIntern(ItemList&)
{
    ClearDatabaseFile(kPlacesFile, kClearPlaces);
}

// Unlike the databases, the cache is cleared from the list, so files that GetCacheIntern did not
// put there are not handed over for deletion.
void CFirefox::ClearCacheIntern(ItemList& items)
{
    if (!m_cacheFolder.empty())
        DeleteListedFiles(items, m_cacheFolder);
}
} // namespace webscrub
