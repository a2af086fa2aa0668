#include "modules/webscrub/browsers/Firefox.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "modules/webscrub/browsers/DatabaseCopies.h"
#include "modules/webscrub/ini/KVIniFile.h"
#include "modules/webscrub/sqlite/CppSQLite3.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include "foundation/paths/HostFiles.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

namespace webscrub
{
namespace
{
constexpr wchar_t kFirefoxBelowAppData[] = L"mozilla\\firefox\\";
constexpr wchar_t kProfileList[] = L"profiles.ini";
constexpr wchar_t kProfileSectionPrefix[] = L"Profile";
constexpr wchar_t kProfilePathKey[] = L"path";
constexpr wchar_t kCacheBelowProfile[] = L"cache2\\entries\\";
constexpr wchar_t kOwner[] = L"Firefox";

constexpr wchar_t kCookiesFile[] = L"cookies.sqlite";
constexpr wchar_t kDownloadsFile[] = L"downloads.sqlite";
constexpr wchar_t kFormHistoryFile[] = L"formhistory.sqlite";
constexpr wchar_t kPlacesFile[] = L"places.sqlite";

constexpr wchar_t kSelectCookies[] = L"SELECT id, name FROM moz_cookies";
constexpr wchar_t kSelectDownloads[] = L"SELECT name, source FROM moz_downloads";
constexpr wchar_t kSelectFormHistory[] = L"SELECT fieldname, value FROM moz_formhistory";
// A bookmarked place is the user's bookmark, not history.
constexpr wchar_t kSelectPlaces[] =
    L"SELECT url, title FROM moz_places WHERE id NOT IN "
    L"(SELECT moz_bookmarks.fk FROM moz_bookmarks WHERE moz_bookmarks.fk==moz_places.id)";
constexpr wchar_t kClearCookies[] = L"DELETE FROM moz_cookies";
constexpr wchar_t kClearDownloads[] = L"DELETE FROM moz_downloads";
constexpr wchar_t kClearFormHistory[] = L"DELETE FROM moz_formhistory";
constexpr wchar_t kClearPlaces[] =
    L"DELETE FROM moz_places WHERE id NOT IN "
    L"(SELECT moz_bookmarks.fk FROM moz_bookmarks WHERE moz_bookmarks.fk==moz_places.id)";

// The path key of the first section whose name begins with "Profile"; empty
// when the file is missing or no section qualifies.
std::wstring ReadProfilePathValue(const std::wstring& profileList)
{
    if (!PathFileExistsW(profileList.c_str()))
        return std::wstring();
    // Includes are read only from the file's own folder (the INI library's rule).
    CKVIniFile ini(profileList.c_str(), 0, nullptr);
    if (!ini.IsLoaded())
        return std::wstring();
    std::wstring value;
    CStringArray sections;
    if (ini.GetSectionNames(sections))
    {
        for (INT_PTR index = 0; index < sections.GetSize(); ++index)
        {
            const CString name = sections.GetAt(index);
            if (wcsncmp(name.GetString(), kProfileSectionPrefix, wcslen(kProfileSectionPrefix)) == 0)
            {
                value = ini.GetString(name.GetString(), kProfilePathKey, L"").GetString();
                break;
            }
        }
    }
    ini.Close();
    return value;
}
} // namespace

CFirefox::CFirefox() : CFirefox(KnownFolder(CSIDL_APPDATA), KnownFolder(CSIDL_LOCAL_APPDATA)) {}

CFirefox::CFirefox(const std::wstring& roamingAppData, const std::wstring& localAppData)
{
    if (roamingAppData.empty())
        return;
    m_firefoxFolder = WithBackslash(roamingAppData) + kFirefoxBelowAppData;
    const std::wstring value = ReadProfilePathValue(m_firefoxFolder + kProfileList);
    std::wstring relative;
    if (!MakeRelativeProfilePath(value, relative))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## Firefox::CFirefox # ERROR # Profile path refused: %ls",
                           value.c_str());
        return;
    }
    m_profileFolder = m_firefoxFolder + relative;
    // The disk cache mirrors the profile's place below the local folder.
    if (!localAppData.empty())
        m_cacheFolder = WithBackslash(localAppData) + kFirefoxBelowAppData + relative + kCacheBelowProfile;
}

bool CFirefox::MakeRelativeProfilePath(const std::wstring& value, std::wstring& relative)
{
    relative.clear();
    std::wstring made;
    std::wstring text = value;
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    // A drive, a stream or a share: never below the Firefox folder.
    if (text.find(L':') != std::wstring::npos || (!text.empty() && text.front() == L'\\'))
        return false;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t stop = text.find(L'\\', start);
        if (stop == std::wstring::npos)
            stop = text.size();
        const std::wstring step = text.substr(start, stop - start);
        if (step == L"..")
            return false;
        // Trailing dots and blanks are dropped by the file system, so "..." or ". ." climb too.
        const size_t kept = step.find_last_not_of(L". ");
        if (!step.empty() && kept == std::wstring::npos && step != L".")
            return false;
        if (!step.empty() && step != L".")
            made += step + L"\\";
        start = stop + 1;
    }
    relative = made;
    return true;
}

bool CFirefox::IsInstalled()
{
    return MachineKeyExists(kAppPathsKey);
}

void CFirefox::ReadDatabase(const wchar_t* file, const wchar_t* statement, bool firstValueKept, ItemList& items) const
{
    if (m_profileFolder.empty())
        return;
    const std::wstring path = m_profileFolder + file;
    if (!PathFileExistsW(path.c_str()))
        return;
    // A database reached through a link is someone else's file.
    if (!LiesInside(path, m_firefoxFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Webscrub ## Firefox::ReadDatabase # ERROR # Skipped, resolves outside %ls: %ls",
                           m_firefoxFolder.c_str(), path.c_str());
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
            if (firstValueKept)
                items.emplace(std::move(key), std::move(value));
            else
                items[std::move(key)] = std::move(value);
        }
        rows.Finalize();
        db.Close();
    }
    catch (const CppSQLite3Exception&)
    {
        // A locked database or another schema: fewer items, as the browser itself would show.
    }
}

void CFirefox::ClearDatabase(const wchar_t* file, const wchar_t* statement) const
{
    if (m_profileFolder.empty())
        return;
    const std::wstring path = m_profileFolder + file;
    if (!PathFileExistsW(path.c_str()))
        return;
    ClearDatabaseWithBackup(path, m_firefoxFolder, {statement}, kOwner, nullptr);
}

void CFirefox::GetCookiesIntern(ItemList& items)
{
    ReadDatabase(kCookiesFile, kSelectCookies, true, items);
}

void CFirefox::GetDownloadHistoryIntern(ItemList& items)
{
    ReadDatabase(kDownloadsFile, kSelectDownloads, false, items);
}

void CFirefox::GetFormHistoryIntern(ItemList& items)
{
    ReadDatabase(kFormHistoryFile, kSelectFormHistory, false, items);
}

void CFirefox::GetBrowseHistoryIntern(ItemList& items)
{
    ReadDatabase(kPlacesFile, kSelectPlaces, false, items);
}

void CFirefox::GetCacheIntern(ItemList& items)
{
    if (m_cacheFolder.empty())
        return;
    for (const std::wstring& path : CollectMatchingFiles(m_cacheFolder, L"*", L"*", {}))
        items.emplace(path, std::wstring());
}

void CFirefox::ClearCookiesIntern(ItemList&)
{
    ClearDatabase(kCookiesFile, kClearCookies);
}

void CFirefox::ClearDownloadHistoryIntern(ItemList&)
{
    ClearDatabase(kDownloadsFile, kClearDownloads);
}

void CFirefox::ClearFormHistoryIntern(ItemList&)
{
    ClearDatabase(kFormHistoryFile, kClearFormHistory);
}

void CFirefox::ClearBrowseHistoryIntern(ItemList&)
{
    ClearDatabase(kPlacesFile, kClearPlaces);
}

void CFirefox::ClearCacheIntern(ItemList& items)
{
    if (!m_cacheFolder.empty())
        DeleteListedFiles(items, m_cacheFolder);
}
} // namespace webscrub
