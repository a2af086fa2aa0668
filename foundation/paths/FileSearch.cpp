/*
 * Searches a folder tree for files whose names satisfy a rule. Both searches run on ForEachEntry,
 * which lists one folder and lets the visitor's answer decide whether to go on; depth comes from
 * FindFirstMatchingFile calling itself for each subfolder. The overloads that take a text only
 * wrap it in a rule and pass it on. A folder that cannot be queried yields no entries, so it reads
 * as one without matches.
 */
#include "foundation/paths/FileSearch.h"

#include "foundation/paths/KvFileFind.h"

#include <windows.h>

#include <cwchar>

namespace
{
KvString WithoutTrailingBackslash(const KvString& folder)
{
    KvString text = folder;
    text.TrimEndChars(L"\\/");
    return text;
}

// Calls visit(entry name, is folder) for every entry but "." and "..", the
// folders that are links left out; stops when visit answers true.
template <typename Visit> void ForEachEntry(const KvString& folder, Visit visit)
{
    // A folder given as a link is not entered either.
    const DWORD attributes = GetFileAttributesW(folder.GetString());
    // Checked again at every level, since each recursive call enters through here.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return;
    KvOSAL::KvFileFind find(KvOSAL::KvPath(folder + L"\\"), L"*.*");
    for (bool more = find.HasItem(); more; more = find.FindNext())
    {
        const KvOSAL::KvFileSystemItem& item = find.GetItem();
        if (item.IsDotEntry())
            continue;
        const bool isFolder = item.IsDirectory();
        // Links to folders are dropped before the visitor sees them; a file that is a link is
        // still passed on.
        if (isFolder && item.IsReparsePoint())
            continue;
        if (visit(KvString(item.GetFindData().cFileName), isFolder))
            return;
    }
}

bool NameContains(const KvString& name, const KvString& text)
{
    return text.IsEmpty() || std::wcsstr(name.GetString(), text.GetString()) != nullptr;
}
} // namespace

KvString FindFirstMatchingFile(const KvString& folder, const FileNameMatch& matches)
{
    const KvString base = WithoutTrailingBackslash(folder);
    KvString found;
    ForEachEntry(base, [&](const KvString& name, bool isFolder) {
        const KvString path = base + L"\\" + name;
        if (isFolder)
            found = FindFirstMatchingFile(path, matches);
        else if (matches(base, name))
            found = path;
        // A subfolder without a match leaves found empty, so the listing goes on; the first match
        // ends it here and, through the same test, in every calling level.
        return !found.IsEmpty();
    });
    return found;
}

std::vector<KvString> FindFilesRecursive(const KvString& folder, const FileNameMatch& matches)
{
    const KvString base = WithoutTrailingBackslash(folder);
    std::vector<KvString> files;
    ForEachEntry(base, [&](const KvString& name, bool isFolder) {
        const KvString path = base + L"\\" + name;
        if (!isFolder)
        {
            if (matches(base, name))
                files.push_back(path);
        }
        else if (KvString below = FindFirstMatchingFile(path, matches); !below.IsEmpty())
            files.push_back(below);
        // Never stops early. With one match in the folder itself and two below a single subfolder,
        // the list gets two paths: its own and the first from below.
        return false;
    });
    return files;
}

KvString FindFirstMatchingFile(const KvString& folder, const KvString& text)
{
    // The rule holds the text by reference, which is enough because the search ends before this
    // call returns.
    return FindFirstMatchingFile(folder,
                                 [&text](const KvString&, const KvString& name) { return NameContains(name, text); });
}

std::vector<KvString> FindFilesRecursive(const KvString& folder, const KvString& text)
{
    return FindFilesRecursive(folder,
                              [&text](const KvString&, const KvString& name) { return NameContains(name, text); });
}
