/*
 * Lists the files of three Internet Explorer folders as one cache category, and clears them
 * together with the system's URL cache and history. The system's own interfaces go first, then the
 * listed files are deleted folder by folder, and the URL cache is purged again at the end.
 * PurgeInternetCache uses no member, so it can run without an object.
 */
#include "modules/webscrub/browsers/InternetExplorer.h"

#include "modules/webscrub/browsers/BrowserFiles.h"

#include "foundation/paths/HostFiles.h"

#include <objbase.h>
#include <shlobj.h>
#include <urlhist.h>
#include <windows.h>
#include <wininet.h>

namespace webscrub
{
namespace
{
constexpr DWORD kFirstEntryBufferBytes = 4096;
constexpr wchar_t kDesktopIni[] = L"desktop.ini";
constexpr GUID kUrlHistoryClass = {0x3C374A40, 0xBAE4, 0x11CF, {0xBF, 0x7D, 0x00, 0xAA, 0x00, 0x69, 0x46, 0xEE}};
constexpr GUID kUrlHistoryStg2 = {0xAFA0DC11, 0xC313, 0x11D0, {0x83, 0x1A, 0x00, 0xC0, 0x4F, 0xD5, 0xAE, 0x38}};

std::wstring FileName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    // "C:\a\desktop.ini" gives "desktop.ini"; a text without a backslash comes back whole.
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder)
{
    // The path must be longer than the folder, so the folder itself does not match. The trailing
    // backslash the constructor adds keeps "C:\a\" from matching "C:\ab\x".
    return path.size() > folder.size() &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// The history object answers E_NOTIMPL on some systems; the other steps go on regardless.
void ClearUrlHistory()
{
    const HRESULT initialised = CoInitialize(nullptr);
    IUrlHistoryStg2* history = nullptr;
    if (SUCCEEDED(CoCreateInstance(kUrlHistoryClass, nullptr, CLSCTX_INPROC_SERVER, kUrlHistoryStg2,
                                   reinterpret_cast<void**>(&history))) &&
        history)
    {
        (void)history->ClearHistory();
        history->Release();
    }
    // CoUninitialize must balance each successful CoInitialize, including S_FALSE on a thread
    // already initialised; after a failure it would undo someone else's initialisation.
    if (SUCCEEDED(initialised))
        CoUninitialize();
}
} // namespace

CInternetExplorer::CInternetExplorer()
    : CInternetExplorer(KnownFolder(CSIDL_COOKIES), KnownFolder(CSIDL_HISTORY), KnownFolder(CSIDL_INTERNET_CACHE))
{
}

CInternetExplorer::CInternetExplorer(const std::wstring& cookies, const std::wstring& history,
                                     const std::wstring& internetCache)
{
    for (const std::wstring& folder : {cookies, history, internetCache})
    {
        if (!folder.empty())
            m_folders.push_back(WithBackslash(folder));
    }
}

void CInternetExplorer::GetCacheIntern(ItemList& items)
{
    for (const std::wstring& folder : m_folders)
    {
        for (const std::wstring& path : CollectMatchingFiles(folder, L"*", L"*", {}))
        {
            // Being keyed by path, a file reached through two of the folders is listed once.
            if (!SameText(FileName(path), kDesktopIni))
                items.emplace(path, std::wstring());
        }
    }
}

void CInternetExplorer::ClearCacheIntern(ItemList& items)
{
    PurgeInternetCache();
    PurgeInternetCache();
    ClearUrlHistory();
    // Each file only inside the folder it was found in, never through a link.
    for (const std::wstring& folder : m_folders)
    {
        ItemList inFolder;
        for (const auto& item : items)
        {
            if (StartsWithFolder(item.first, folder))
                inFolder.insert(item);
        }
        DeleteListedFiles(inFolder, folder);
    }
    PurgeInternetCache();
    PurgeInternetCache();
}

size_t CInternetExplorer::PurgeInternetCache()
{
    std::vector<BYTE> buffer(kFirstEntryBufferBytes);
    // The pointer is fetched anew on each use, because resizing the buffer may move it.
    auto entry = [&buffer] { return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data()); };
    DWORD size = static_cast<DWORD>(buffer.size());
    HANDLE find = FindFirstUrlCacheEntryW(nullptr, entry(), &size);
    // On this error the call has written the number of bytes needed into size, so one retry with a
    // buffer of that size follows. An empty cache also gives no handle and ends with 0.
    if (!find && GetLastError() == ERROR_INSUFFICIENT_BUFFER)
    {
        buffer.resize(size);
        size = static_cast<DWORD>(buffer.size());
        find = FindFirstUrlCacheEntryW(nullptr, entry(), &size);
    }
    if (!find)
        return 0;
    size_t deleted = 0;
    for (;;)
    {
        // The browser's cookie entries are the user's logins, not cache.
        if ((entry()->CacheEntryType & COOKIE_CACHE_ENTRY) == 0 && entry()->lpszSourceUrlName &&
            DeleteUrlCacheEntryW(entry()->lpszSourceUrlName))
            ++deleted;
        // The call overwrites size, so the full capacity is set again before each step.
        size = static_cast<DWORD>(buffer.size());
        if (FindNextUrlCacheEntryW(find, entry(), &size))
            continue;
        // Any other error ends the walk, among them the normal one for no more entries. An entry
        // of 6000 bytes, say, does not fit the first 4096: the buffer grows to 6000 and the same
        // entry is asked for again.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        buffer.resize(size);
        size = static_cast<DWORD>(buffer.size());
        if (!FindNextUrlCacheEntryW(find, entry(), &size))
            break;
    }
    FindCloseUrlCache(find);
    return deleted;
}
} // namespace webscrub
