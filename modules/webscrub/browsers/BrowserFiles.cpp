/*
 * Finds files by masks and deletes listed files, as long as they resolve to a place inside an
 * allowed folder. Collecting works on path text alone, while deleting resolves the links of both
 * the folder and the file and compares the final paths. The variant that also clears folders sends
 * its files one by one through the plain deletion, then climbs from each deleted file towards the
 * root.
 */
#include "modules/webscrub/browsers/BrowserFiles.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/FinalPath.h"
#include "platform/Handles.h"

#include "foundation/paths/HostFiles.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace webscrub
{
namespace
{
// The directory of a full path without its drive ("C:\a\b\f" gives "\a\b\").
std::wstring FolderPart(const std::wstring& fullPath)
{
    const size_t lastSlash = fullPath.find_last_of(L'\\');
    std::wstring folder = lastSlash == std::wstring::npos ? std::wstring() : fullPath.substr(0, lastSlash + 1);
    if (folder.size() >= 2 && folder[1] == L':')
        folder.erase(0, 2);
    return folder;
}

// Adds the matching files of one folder and then of its subfolders. The folder must end in a
// backslash, since names are appended to it directly.
void Walk(const std::wstring& folder, const std::wstring& folderMask, const std::wstring& fileMask,
          const std::vector<std::wstring>& exclusions, std::vector<std::wstring>& found)
{
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // Subfolders are gathered first and walked after FindClose, so the recursion holds no search
    // handle open per level.
    std::vector<std::wstring> subFolders;
    do
    {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            // The masks are not applied to directories, because a folder that does not match may
            // hold deeper ones that do.
            subFolders.push_back(path + L"\\");
            continue;
        }
        if (!MatchesMask(FolderPart(path), folderMask) || !MatchesMask(name, fileMask))
            continue;
        const bool excluded = std::any_of(exclusions.begin(), exclusions.end(), [&](const std::wstring& text) {
            // An empty text is found in every path, so without this test one empty exclusion would
            // drop all files.
            return !text.empty() && path.find(text) != std::wstring::npos;
        });
        if (!excluded)
            found.push_back(path);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    for (const std::wstring& sub : subFolders)
        Walk(sub, folderMask, fileMask, exclusions, found);
}

// Changes character by character and keeps the length, which IsInside relies on when it compares
// sizes.
std::wstring Lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

UniqueHandle OpenForQuery(const std::wstring& path, DWORD access, DWORD flags)
{
    // CreateFileW opens a directory only with the backup flag, and the callers pass folders as
    // well as files. Sharing read, write and delete lets the open succeed beside other users of
    // the file that share in turn.
    UniqueHandle handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    return handle;
}

// The folder's final path, but only when it is the folder itself: a root that
// is a link, or lies below one, would make its target's files count as inside.
std::wstring OwnFinalFolder(const std::wstring& folder)
{
    const std::wstring finalFolder = ResolveFinalPath(folder);
    if (finalFolder.empty() || Lowered(WithBackslash(finalFolder)) != Lowered(WithBackslash(folder)))
        return std::wstring();
    return finalFolder;
}

// An empty path on either side counts as outside, so whatever could not be resolved is not
// deleted.
bool IsInside(const std::wstring& finalPath, const std::wstring& finalFolder)
{
    if (finalPath.empty() || finalFolder.empty())
        return false;
    // The closing backslash keeps a sibling out: "C:\a\bc\f" does not start with "C:\a\b\".
    const std::wstring folder = Lowered(WithBackslash(finalFolder));
    return Lowered(finalPath).rfind(folder, 0) == 0 && finalPath.size() > folder.size();
}
} // namespace

std::wstring KnownFolder(int csidl)
{
    return std::wstring(GetSpecialFolder(csidl).GetString());
}

bool MachineKeyExists(const wchar_t* path)
{
    UniqueKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

bool MatchesMask(const std::wstring& text, const std::wstring& mask)
{
    // Greedy matching with one back-track point: linear for the masks in use.
    size_t t = 0;
    size_t m = 0;
    size_t starMask = std::wstring::npos;
    size_t starText = 0;
    while (t < text.size())
    {
        // With the mask "*ab" and the text "aab", the star first takes nothing and "a" matches,
        // but "b" fails on the second "a". The search goes back, lets the star take one character,
        // and then matches "ab" to the end.
        if (m < mask.size() && (mask[m] == L'?' || mask[m] == text[t]))
        {
            ++t;
            ++m;
        }
        else if (m < mask.size() && mask[m] == L'*')
        {
            starMask = m++;
            starText = t;
        }
        else if (starMask != std::wstring::npos)
        {
            // The latest star takes one character more and the rest of the mask is tried again
            // from there. Earlier stars need no second try.
            m = starMask + 1;
            t = ++starText;
        }
        else
        {
            return false;
        }
    }
    // The text is used up, so what is left of the mask may be stars alone: "ab" matches "ab**" but
    // not "ab?".
    while (m < mask.size() && mask[m] == L'*')
        ++m;
    return m == mask.size();
}

std::vector<std::wstring> CollectMatchingFiles(const std::wstring& root, const std::wstring& folderMask,
                                               const std::wstring& fileMask,
                                               const std::vector<std::wstring>& exclusions)
{
    std::vector<std::wstring> found;
    if (root.empty())
        return found;
    Walk(WithBackslash(root), folderMask, fileMask, exclusions, found);
    // The search returns names in an order that depends on the file system; sorting makes the
    // result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

std::wstring ResolveFinalPath(const std::wstring& path)
{
    // No reparse flag is passed, so the open follows links and the handle belongs to the final
    // target.
    UniqueHandle handle = OpenForQuery(path, FILE_READ_ATTRIBUTES, 0);
    if (!handle)
        return std::wstring();
    return FinalPathOf(handle.Get());
}

bool LiesInside(const std::wstring& path, const std::wstring& folder)
{
    return IsInside(ResolveFinalPath(path), OwnFinalFolder(folder));
}

size_t DeleteListedFiles(const ItemList& items, const std::wstring& allowedFolder)
{
    // Resolved once for the whole list. When it comes back empty, IsInside refuses every file
    // below.
    const std::wstring finalFolder = OwnFinalFolder(allowedFolder);
    size_t deleted = 0;
    for (const auto& item : items)
    {
        const std::wstring& path = item.first;
        // The check and the deletion go through one handle, so nothing can swap
        // a link in between; the file's own link, if any, is what gets removed.
        UniqueHandle handle = OpenForQuery(path, DELETE | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
        if (!handle)
            continue;
        const std::wstring finalPath = FinalPathOf(handle.Get());
        if (!IsInside(finalPath, finalFolder))
        {
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Webscrub ## DeleteListedFiles # ERROR # Skipped, resolves outside %ls: %ls -> %ls",
                               allowedFolder.c_str(), path.c_str(), finalPath.c_str());
            continue;
        }
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        // The file is marked here and goes away once its handles are closed. This one closes at
        // the end of the loop's pass, so the caller can then try to remove the folder.
        if (SetFileInformationByHandle(handle.Get(), FileDispositionInfo, &disposition, sizeof(disposition)))
            ++deleted;
    }
    return deleted;
}

size_t DeleteListedFilesAndEmptiedFolders(const ItemList& items, const std::wstring& root)
{
    // Counted in characters, not folder levels: below the root "C:\r\" with 5 characters,
    // "C:\r\a\" has 7 and stays, while "C:\r\ab\" has 8 and may go.
    constexpr size_t kMinimumDepth = 2;
    const std::wstring rootFolder = WithBackslash(root);
    size_t deleted = 0;
    for (const auto& item : items)
    {
        // One file per call ties the climb to that file's own deletion: a file that was skipped or
        // failed leaves its folders untouched.
        if (DeleteListedFiles(ItemList{item}, rootFolder) == 0)
            continue;
        ++deleted;
        const size_t slash = item.first.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            continue;
        std::wstring folder = item.first.substr(0, slash + 1);
        // The length test comes first, so the folder has at least as many characters as the
        // comparison reads. The comparison ignores case and ends the climb for a path that does
        // not begin with the root.
        while (folder.size() > rootFolder.size() + kMinimumDepth &&
               CompareStringOrdinal(folder.c_str(), static_cast<int>(rootFolder.size()), rootFolder.c_str(),
                                    static_cast<int>(rootFolder.size()), TRUE) == CSTR_EQUAL)
        {
            // Removing a link would remove the link only, but it also means the
            // folders above it are not what was listed.
            const DWORD attributes = GetFileAttributesW(folder.c_str());
            // RemoveDirectoryW fails on a folder that still holds something, which is the usual
            // end of the climb.
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                !RemoveDirectoryW(folder.c_str()))
                break;
            // Starting two from the end skips the closing backslash: "C:\r\ab\c\" is cut to
            // "C:\r\ab\".
            const size_t parent = folder.find_last_of(L'\\', folder.size() - 2);
            if (parent == std::wstring::npos)
                break;
            folder.resize(parent + 1);
        }
    }
    return deleted;
}
} // namespace webscrub
