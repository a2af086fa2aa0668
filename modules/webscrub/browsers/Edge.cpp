/*
 * Sorts the files of the Edge package folder into categories by mask and deletes the ones a caller
 * hands back. Each listing method that does work runs Collect with its own masks and adds the
 * paths to the item list; the matching clear passes such a list to Delete. Clears work from the
 * list alone, so it has to be filled first. The shared state is m_packageFolder, set once in the
 * constructor; while it is empty, IsInstalled is false and Delete does nothing.
 */
#include "modules/webscrub/browsers/Edge.h"

#include "modules/webscrub/browsers/BrowserFiles.h"

#include "foundation/paths/HostFiles.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace webscrub
{
namespace
{
constexpr wchar_t kPackageBelowLocal[] = L"Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\";
constexpr wchar_t kItemValue[] = L"1";
constexpr wchar_t kDownloadHistoryText[] = L"downloadhistory";

struct Collection
{
    const wchar_t* folderMask;
    const wchar_t* fileMask;
    std::vector<std::wstring> exclusions;
};

const Collection kCookieFiles = {L"*Cookies\\*", L"*.txt", {L"desktop.ini"}};
const Collection kDownloadFiles = {L"*DownloadHistory\\*", L"*", {L"desktop.ini"}};
const Collection kHistoryFiles = {L"*History\\*", L"*", {L"desktop.ini"}};
const Collection kCacheFiles = {L"*Cache\\*",
                                L"*",
                                {L"desktop.ini", L"CryptnetUrlCache", L"IECompat", L"IEFlipArea", L"IEFlipAhead",
                                 L"IEBingPageData", L"User\\Default"}};

std::vector<std::wstring> Collect(const std::wstring& package, const Collection& collection)
{
    return CollectMatchingFiles(package, collection.folderMask, collection.fileMask, collection.exclusions);
}

// The path is the key and the value is a mere marker; a path already in the list keeps its entry.
void Insert(const std::vector<std::wstring>& paths, ItemList& items)
{
    for (const std::wstring& path : paths)
        items.emplace(path, kItemValue);
}
} // namespace

CEdge::CEdge() : CEdge(KnownFolder(CSIDL_LOCAL_APPDATA)) {}

CEdge::CEdge(const std::wstring& localAppData)
{
    if (localAppData.empty())
        return;
    // The constant ends in a backslash, so the stored folder does too.
    m_packageFolder = WithBackslash(localAppData) + kPackageBelowLocal;
}

bool CEdge::IsInstalled()
{
    return !m_packageFolder.empty() && PathFileExistsW(m_packageFolder.c_str());
}

void CEdge::GetCookiesIntern(ItemList& items)
{
    Insert(Collect(m_packageFolder, kCookieFiles), items);
}

void CEdge::GetDownloadHistoryIntern(ItemList& items)
{
    Insert(Collect(m_packageFolder, kDownloadFiles), items);
}

void CEdge::GetBrowseHistoryIntern(ItemList& items)
{
    for (std::wstring path : Collect(m_packageFolder, kHistoryFiles))
    {
        // Lower case makes the search below blind to case, as kDownloadHistoryText is lower case
        // itself. The lowered path is also what gets stored, so these keys can differ in case from
        // the names on disk.
        std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return std::towlower(c); });
        // "*History\*" also matches the download history, which is its own category.
        if (path.find(kDownloadHistoryText) == std::wstring::npos)
            items.emplace(path, kItemValue);
    }
}

void CEdge::GetCacheIntern(ItemList& items)
{
    Insert(Collect(m_packageFolder, kCacheFiles), items);
}

// The package folder goes along with the list as the folder the deletion is meant for.
void CEdge::Delete(const ItemList& items) const
{
    if (!m_packageFolder.empty())
        DeleteListedFiles(items, m_packageFolder);
}

void CEdge::ClearCookiesIntern(ItemList& items)
{
    Delete(items);
}

void CEdge::ClearDownloadHistoryIntern(ItemList& items)
{
    Delete(items);
}

void CEdge::ClearBrowseHistoryIntern(ItemList& items)
{
    Delete(items);
}

void CEdge::ClearCacheIntern(ItemList& items)
{
    Delete(items);
}
} // namespace webscrub
