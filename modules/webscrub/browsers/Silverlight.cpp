/*
 * Treats the files in Silverlight's isolated storage as cookies: lists them, and deletes them with
 * the folders this empties. The constructor picks one storage folder, from the local folder or
 * else from LocalLow beside it; when neither is found the path stays empty and reading and
 * clearing do nothing.
 */
#include "modules/webscrub/browsers/Silverlight.h"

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
constexpr wchar_t kStorageBelowLocal[] = L"Microsoft\\Silverlight\\is\\";
constexpr wchar_t kStorageBelowLocalLow[] = L"LocalLow\\Microsoft\\Silverlight\\is\\";

// The folder above a folder text ("C:\\a\\b\\" gives "C:\\a\\"); empty at the root.
std::wstring ParentFolder(const std::wstring& folder)
{
    if (folder.size() < 2)
        return std::wstring();
    // The search starts before the trailing backslash: "C:\a\b\" has 7 characters, so it begins at
    // index 5 and finds the backslash at 4. For "C:\" it begins at the colon and finds none.
    const size_t slash = folder.find_last_of(L'\\', folder.size() - 2);
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}
} // namespace

CSilverlight::CSilverlight() : CSilverlight(KnownFolder(CSIDL_LOCAL_APPDATA)) {}

CSilverlight::CSilverlight(const std::wstring& localAppData)
{
    if (localAppData.empty())
        return;
    const std::wstring local = WithBackslash(localAppData);
    if (FileExists(CString((local + kStorageBelowLocal).c_str())))
    {
        m_storageFolder = local + kStorageBelowLocal;
        return;
    }
    const std::wstring parent = ParentFolder(local);
    if (!parent.empty() && FileExists(CString((parent + kStorageBelowLocalLow).c_str())))
        m_storageFolder = parent + kStorageBelowLocalLow;
}

bool CSilverlight::IsInstalled()
{
    return MachineKeyExists(kRegistryKey);
}

void CSilverlight::GetCookiesIntern(ItemList& items)
{
    if (m_storageFolder.empty())
        return;
    for (const std::wstring& path : CollectMatchingFiles(m_storageFolder, L"*", L"*", {}))
        items.emplace(path, kItemValue);
}

void CSilverlight::ClearCookiesIntern(ItemList& items)
{
    if (m_storageFolder.empty())
        return;
    DeleteListedFilesAndEmptiedFolders(items, m_storageFolder);
    // Only an emptied storage folder goes, and never a link standing in its place.
    const DWORD attributes = GetFileAttributesW(m_storageFolder.c_str());
    // RemoveDirectoryW fails on a folder that still holds anything, so files that could not be
    // deleted keep it in place.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        RemoveDirectoryW(m_storageFolder.c_str());
}
} // namespace webscrub
