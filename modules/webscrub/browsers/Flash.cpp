/*
 * Lists the files the Flash plug-in stored below the user's roaming folder and deletes them on
 * request, leaving the player's settings file out of both. The constructor fixes both paths; with
 * no roaming folder they stay empty, and reading and clearing do nothing.
 */
#include "modules/webscrub/browsers/Flash.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "platform/Handles.h"

#include "foundation/paths/HostFiles.h"

#include <shlobj.h>
#include <windows.h>

#include <iterator>

namespace webscrub
{
namespace
{
constexpr wchar_t kItemValue[] = L"1";
constexpr wchar_t kFlashBelowRoaming[] = L"macromedia\\flash player\\";
constexpr wchar_t kSettingsBelowFlash[] = L"macromedia.com\\support\\flashplayer\\sys\\settings.sol";

} // namespace

CFlash::CFlash() : CFlash(KnownFolder(CSIDL_APPDATA)) {}

CFlash::CFlash(const std::wstring& roamingAppData)
{
    if (roamingAppData.empty())
        return;
    m_flashFolder = WithBackslash(roamingAppData) + kFlashBelowRoaming;
    m_settingsFile = m_flashFolder + kSettingsBelowFlash;
}

bool CFlash::IsInstalled()
{
    return MachineKeyExists(kRegistryKey);
}

void CFlash::GetBrowseHistoryIntern(ItemList& items)
{
    if (m_flashFolder.empty())
        return;
    // The path is the key and the value a mere marker, so clearing needs the keys alone.
    for (const std::wstring& path : CollectMatchingFiles(m_flashFolder, L"*", L"*", {}))
    {
        // The player's own settings are no trace of browsing.
        if (!SameText(path, m_settingsFile))
            items.emplace(path, kItemValue);
    }
}

void CFlash::ClearBrowseHistoryIntern(ItemList& items)
{
    if (m_flashFolder.empty())
        return;
    // Works on a copy, because items is the cached list, which a clear leaves as it was read.
    ItemList deletable = items;
    for (auto it = deletable.begin(); it != deletable.end();)
        it = SameText(it->first, m_settingsFile) ? deletable.erase(it) : std::next(it);
    DeleteListedFilesAndEmptiedFolders(deletable, m_flashFolder);
}

} // namespace webscrub
