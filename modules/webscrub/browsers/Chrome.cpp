#include "modules/webscrub/browsers/Chrome.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "modules/webscrub/browsers/DatabaseClears.h"
#include "modules/webscrub/browsers/DatabaseCopies.h"
#include "modules/webscrub/browsers/DatabaseFiles.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include "foundation/paths/HostFiles.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <functional>
#include <vector>

namespace webscrub
{
namespace
{
constexpr wchar_t kUserDataBelowLocal[] = L"google\\chrome\\user data\\";
constexpr wchar_t kProfileFolder[] = L"default\\";
constexpr wchar_t kCopySuffix[] = L" copy";
constexpr wchar_t kOwner[] = L"Chrome";

constexpr wchar_t kSelectCookies[] = L"SELECT creation_utc, value FROM cookies";
constexpr wchar_t kSelectDownloads[] = L"SELECT target_path, referrer FROM downloads";
constexpr wchar_t kSelectAutofill[] = L"SELECT name, value, count FROM autofill";
constexpr wchar_t kSelectSearchTerms[] = L"SELECT term FROM keyword_search_terms";
constexpr wchar_t kSelectUrls[] = L"SELECT url, title FROM urls";

// Every row that names a download, a page or a visit goes with it: a row left
// pointing at a deleted one keeps the trace the user asked to remove. The
// search terms count as form history, which the user may have kept; still a
// term names the page of its search, and goes with that page whatever is
// ticked. The older layouts lack some of the tables.
const std::vector<ClearStatement> kClearCookies = {{L"DELETE FROM cookies"}};
const std::vector<ClearStatement> kClearDownloads = {
    {L"DELETE FROM downloads"},
    {L"DELETE FROM downloads_url_chains", L"downloads_url_chains"},
    {L"DELETE FROM downloads_slices", L"downloads_slices"},
    {L"DELETE FROM downloads_reroute_info", L"downloads_reroute_info"},
};
const std::vector<ClearStatement> kClearAutofill = {{L"DELETE FROM autofill"}};
const std::vector<ClearStatement> kClearSearchTerms = {{L"DELETE FROM keyword_search_terms"}};
const std::vector<ClearStatement> kClearBrowse = {
    {L"DELETE FROM urls"},
    {L"DELETE FROM keyword_search_terms WHERE url_id NOT IN (SELECT id FROM urls)", L"keyword_search_terms"},
    {L"DELETE FROM visits"},
    {L"DELETE FROM visit_source", L"visit_source"},
    {L"DELETE FROM segments", L"segments"},
    {L"DELETE FROM segment_usage", L"segment_usage"},
    {L"DELETE FROM visited_links", L"visited_links"},
    {L"DELETE FROM typed_url_sync_metadata", L"typed_url_sync_metadata"},
    {L"DELETE FROM content_annotations", L"content_annotations"},
    {L"DELETE FROM context_annotations", L"context_annotations"},
    {L"DELETE FROM clusters_and_visits", L"clusters_and_visits"},
    {L"DELETE FROM cluster_visit_duplicates", L"cluster_visit_duplicates"},
    {L"DELETE FROM cluster_keywords", L"cluster_keywords"},
    {L"DELETE FROM clusters", L"clusters"},
};

constexpr wchar_t kCacheFolderMask[] = L"*Cache*\\*";
constexpr wchar_t kCacheFileMask[] = L"*";
const std::vector<std::wstring> kCacheExclusions = {L"Default\\Pepper Data\\", L"PnaclTranslationCache"};

struct LogLines
{
    const wchar_t* fileNotFound;
    const wchar_t* exception;
    // The file's path and why it was not read.
    const wchar_t* notRead;
};
constexpr LogLines kCookiesLines = {L"Webscrub ## Chrome::GetCookiesIntern # ERROR # File not found:  %ls",
                                    L"Webscrub ## Chrome::GetCookiesIntern # ERROR # SQL Exception:  %ls",
                                    L"Webscrub ## Chrome::GetCookiesIntern # ERROR # Not read:  %ls: %ls"};
constexpr LogLines kDownloadLines = {L"Webscrub ## Chrome::GetDownloadHistoryIntern # ERROR # File not found:  %ls",
                                     L"Webscrub ## Chrome::GetDownloadHistoryIntern # ERROR # SQL Exception:  %ls",
                                     L"Webscrub ## Chrome::GetDownloadHistoryIntern # ERROR # Not read:  %ls: %ls"};
constexpr LogLines kFormLines = {L"Webscrub ## Chrome::GetFormHistoryIntern # ERROR # File not found:  %ls",
                                 L"Webscrub ## Chrome::GetFormHistoryIntern # ERROR # SQL Exception:  %ls",
                                 L"Webscrub ## Chrome::GetFormHistoryIntern # ERROR # Not read:  %ls: %ls"};
constexpr LogLines kBrowseLines = {L"Webscrub ## Chrome::GetBrowseHistoryIntern # ERROR # File not found:  %ls",
                                   L"Webscrub ## Chrome::GetBrowseHistoryIntern # ERROR # SQL Exception:  %ls",
                                   L"Webscrub ## Chrome::GetBrowseHistoryIntern # ERROR # Not read:  %ls: %ls"};
constexpr wchar_t kClearCookiesLine[] = L"Webscrub ## Chrome::ClearCookiesIntern # ERROR # SQL Exception:  %ls";
constexpr wchar_t kClearDownloadLine[] =
    L"Webscrub ## Chrome::ClearDownloadHistoryIntern # ERROR # SQL Exception:  %ls";
constexpr wchar_t kClearFormLine[] = L"Webscrub ## Chrome::ClearFormHistoryIntern # ERROR # SQL Exception:  %ls";
constexpr wchar_t kClearBrowseLine[] = L"Webscrub ## Chrome::ClearBrowseHistoryIntern # ERROR # SQL Exception:  %ls";

using RowReader = std::function<void(CppSQLite3Query& rows)>;

std::wstring LocalAppDataFolder()
{
    return std::wstring(GetSpecialFolder(CSIDL_LOCAL_APPDATA).GetString());
}

// What opening a database gave: the path of an opened read-only copy, or why
// there is none. A file that is not there is no failure: it holds nothing.
struct OpenedCopy
{
    std::wstring copy;
    bool missing = false;
    std::wstring failure;
};

OpenedCopy OpenDatabase(const std::wstring& path, const std::wstring& userDataFolder, CppSQLite3DB& db)
{
    OpenedCopy opened;
    if (path.empty() || !FileExists(CString(path.c_str())))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## CChrome::DoDatabaseQuery # ERROR # Original File not found. %ls",
                           path.c_str());
        opened.missing = true;
        return opened;
    }
    // A database reached through a link is someone else's file, and the copy
    // would hand its contents to whoever planted the link.
    if (!LiesInside(path, userDataFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## Chrome::OpenDatabase # ERROR # Skipped, resolves outside %ls: %ls",
                           userDataFolder.c_str(), path.c_str());
        opened.failure = L"it leads outside the browser's folder";
        return opened;
    }
    // A browser holding the file, or a file cut short, would only give a
    // copy that reads as fewer rows or none.
    opened.failure = DatabaseFileProblem(path);
    if (!opened.failure.empty())
        return opened;
    const std::wstring copy = SiblingPath(path, kCopySuffix);
    if (!PlaceCopy(path, copy) || !FileExists(CString(copy.c_str())))
    {
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## CChrome::DoDatabaseQuery # ERROR # Copied file not found. %ls", copy.c_str());
        opened.failure = L"no copy could be made to read (error " + std::to_wstring(error) + L")";
        return opened;
    }
    try
    {
        db.Open(copy, true);
        opened.copy = copy;
    }
    catch (const CppSQLite3Exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## Chrome::OpenDatabase # ERROR # SQL Exception:  %ls",
                           error.GetErrorMessage().c_str());
        opened.failure = error.GetErrorMessage();
        // A copy that cannot be read is no use to anyone and holds the user's data.
        DeleteFileW(copy.c_str());
    }
    return opened;
}

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Reads the rows into the list; why the database was not read whole, or empty.
std::wstring ReadDatabase(const std::wstring& path, const std::wstring& userDataFolder, const wchar_t* statement,
                          const LogLines& lines, const RowReader& read)
{
    CppSQLite3DB db;
    const OpenedCopy opened = OpenDatabase(path, userDataFolder, db);
    if (opened.missing)
    {
        CrashHandlerTraceW(TraceLevel::kError, lines.fileNotFound, path.c_str());
        return {};
    }
    if (opened.copy.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, lines.notRead, path.c_str(), opened.failure.c_str());
        return FileNameOf(path) + L": " + opened.failure;
    }
    std::wstring failure;
    try
    {
        CppSQLite3Query rows = db.ExecuteQuery(statement);
        for (; !rows.IsEnd(); rows.NextRow())
            read(rows);
        rows.Finalize();
        db.Close();
    }
    catch (const CppSQLite3Exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, lines.exception, error.GetErrorMessage().c_str());
        failure = FileNameOf(path) + L": " + error.GetErrorMessage();
    }
    try
    {
        db.Close();
    }
    catch (const CppSQLite3Exception&)
    {
    }
    DeleteFileW(opened.copy.c_str());
    return failure;
}

bool CanClear(const std::wstring& path)
{
    return !path.empty() && PathFileExistsW(path.c_str());
}
} // namespace

CChrome::CChrome() : CChrome(LocalAppDataFolder()) {}

CChrome::CChrome(const std::wstring& localAppData)
{
    if (localAppData.empty())
        return;
    std::wstring local = localAppData;
    if (local.back() != L'\\')
        local += L'\\';
    m_userDataFolder = local + kUserDataBelowLocal;
    const std::wstring profile = m_userDataFolder + kProfileFolder;
    m_historyFile = profile + L"History";
    m_cookiesFile = profile + L"Cookies";
    m_networkCookiesFile = profile + L"Network\\Cookies";
    m_webDataFile = profile + L"Web Data";
}

const std::wstring& CChrome::GetCookiesPath() const
{
    // The browser moved its cookies into Network\ and leaves no file at the old place.
    if (!m_networkCookiesFile.empty() && PathFileExistsW(m_networkCookiesFile.c_str()))
        return m_networkCookiesFile;
    return m_cookiesFile;
}

bool CChrome::IsInstalled()
{
    UniqueKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

void CChrome::GetCookiesIntern(ItemList& items)
{
    NoteReadFailure(
        ReadDatabase(GetCookiesPath(), m_userDataFolder, kSelectCookies, kCookiesLines, [&](CppSQLite3Query& rows) {
            items.emplace(rows.GetFieldText(0, L""), rows.GetFieldText(1, L""));
        }));
}

void CChrome::GetDownloadHistoryIntern(ItemList& items)
{
    NoteReadFailure(
        ReadDatabase(m_historyFile, m_userDataFolder, kSelectDownloads, kDownloadLines,
                     [&](CppSQLite3Query& rows) { items[rows.GetFieldText(0, L"")] = rows.GetFieldText(1, L""); }));
}

void CChrome::GetFormHistoryIntern(ItemList& items)
{
    NoteReadFailure(
        ReadDatabase(m_webDataFile, m_userDataFolder, kSelectAutofill, kFormLines, [&](CppSQLite3Query& rows) {
            items[rows.GetFieldText(0, L"") + L"_" + rows.GetFieldText(1, L"")] = rows.GetFieldText(2, L"");
        }));
    // Numbered so that every search term is an item of its own; an autofill key
    // always holds the "_" and so never equals a number.
    NoteReadFailure(
        ReadDatabase(m_historyFile, m_userDataFolder, kSelectSearchTerms, kFormLines, [&](CppSQLite3Query& rows) {
            items[std::to_wstring(items.size() + 1)] = rows.GetFieldText(0, L"");
        }));
}

void CChrome::GetBrowseHistoryIntern(ItemList& items)
{
    NoteReadFailure(
        ReadDatabase(m_historyFile, m_userDataFolder, kSelectUrls, kBrowseLines,
                     [&](CppSQLite3Query& rows) { items[rows.GetFieldText(0, L"")] = rows.GetFieldText(1, L""); }));
}

void CChrome::GetCacheIntern(ItemList& items)
{
    for (const std::wstring& path :
         CollectMatchingFiles(m_userDataFolder, kCacheFolderMask, kCacheFileMask, kCacheExclusions))
    {
        items.emplace(path, L"1");
    }
}

void CChrome::ClearCookiesIntern(ItemList&)
{
    const std::wstring& cookies = GetCookiesPath();
    if (CanClear(cookies))
        ClearDatabase({cookies, m_userDataFolder, kClearCookies, kOwner, kClearCookiesLine});
}

void CChrome::ClearDownloadHistoryIntern(ItemList&)
{
    if (CanClear(m_historyFile))
        ClearDatabase({m_historyFile, m_userDataFolder, kClearDownloads, kOwner, kClearDownloadLine});
}

void CChrome::ClearFormHistoryIntern(ItemList&)
{
    // Each file on its own: a profile without Web Data still has its search terms cleared.
    if (CanClear(m_webDataFile))
        ClearDatabase({m_webDataFile, m_userDataFolder, kClearAutofill, kOwner, kClearFormLine});
    if (CanClear(m_historyFile))
        ClearDatabase({m_historyFile, m_userDataFolder, kClearSearchTerms, kOwner, kClearFormLine});
}

void CChrome::ClearBrowseHistoryIntern(ItemList&)
{
    if (CanClear(m_historyFile))
        ClearDatabase({m_historyFile, m_userDataFolder, kClearBrowse, kOwner, kClearBrowseLine});
}

void CChrome::ClearCacheIntern(ItemList& items)
{
    DeleteListedFiles(items, m_userDataFolder);
}
} // namespace webscrub
