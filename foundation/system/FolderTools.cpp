/*
 * Walks folders to measure, list or clean them, makes missing folder paths and matches wildcard
 * patterns. The walks share ForEachEntry, which hands each directory entry to a visitor; the
 * visitors in SumInto, CollectInto and RemoveEmptyBelow call their own function again for
 * sub-folders that are not links. The public functions strip trailing separators and turn away
 * empty paths before a walk starts. WildcardMatch stands apart: the walks leave pattern matching
 * to Windows.
 */
#include "foundation/system/FolderTools.h"

#include "platform/Handles.h"

#include <cwctype>

namespace
{
bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(const WIN32_FIND_DATAW& found)
{
    return IsReparsePoint(found);
}

bool IsDotEntry(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

std::wstring WithoutTrailingSeparators(std::wstring path)
{
    // Keeps at least one character, so "\" stays, while "C:\" becomes "C:" and Joined puts the
    // separator back.
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

std::wstring Joined(const std::wstring& folder, const wchar_t* name)
{
    std::wstring path = WithoutTrailingSeparators(folder);
    path += L'\\';
    return path + name;
}

bool SameNameIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// Calls visit for every entry of the folder matching the pattern but "." and
// "..". Without short names and in large blocks: a walk is mostly this call.
template <typename Visit> void ForEachEntry(const std::wstring& folder, Visit visit, const wchar_t* pattern = L"*")
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileExW(Joined(folder, pattern).c_str(), FindExInfoBasic, &found,
                                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search)
        return;
    // The search call has already filled in the first entry, so it is visited before asking for
    // the next. The same structure is reused each round: a visitor must copy what it wants to
    // keep.
    do
    {
        if (!IsDotEntry(found.cFileName))
            visit(found);
    } while (FindNextFileW(search.Get(), &found));
}

void SumInto(const std::wstring& folder, uint64_t& counter, bool recursive)
{
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Without the cast
        // the shift by 32 would be undefined on a 32-bit value.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            counter += (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        else if (recursive && !IsLink(found))
            SumInto(Joined(folder, found.cFileName), counter, recursive);
    });
}

void CollectInto(FileSizeMap& sizes, const std::wstring& folder, bool recursive,
                 const std::vector<std::wstring>& skipNames)
{
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        const std::wstring path = Joined(folder, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            // A link would lead out of the folder; a path no longer than the
            // folder's cannot be below it.
            if (recursive && !IsLink(found) && path.size() > folder.size())
                CollectInto(sizes, path, recursive, skipNames);
            return;
        }
        // Reached for files only, so a folder whose name is in skipNames is still walked. The
        // return leaves just this visit, and the walk goes on with the next entry.
        for (const std::wstring& skip : skipNames)
        {
            if (SameNameIgnoringCase(skip, found.cFileName))
                return;
        }
        sizes[path] = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    });
}

// Goes down before removing, so a folder that held only empty folders is itself empty by the time
// its turn comes: for a\b\c without files, c goes first, then b, then a. The folder passed in is
// left to the caller.
void RemoveEmptyBelow(const std::wstring& folder)
{
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(found))
        {
            const std::wstring path = Joined(folder, found.cFileName);
            RemoveEmptyBelow(path);
            // Removes only an empty folder; one that holds anything stays.
            RemoveDirectoryW(path.c_str());
        }
    });
}
} // namespace

// Tries the folder itself first and climbs only when that fails. For C:\a\b\c with only C:\a
// present, the call for c recurses to make b, then makes c with the second createOnce. Every
// folder made gets the same security attributes.
bool CreateDirectoryRecursive(const std::wstring& path, SECURITY_ATTRIBUTES* security)
{
    const std::wstring folder = WithoutTrailingSeparators(path);
    if (folder.empty())
        return false;
    const auto createOnce = [&] {
        return IsFolder(folder) || CreateDirectoryW(folder.c_str(), security) || GetLastError() == ERROR_ALREADY_EXISTS;
    };
    if (createOnce())
        return true;
    const size_t separator = folder.find_last_of(L"\\/");
    // With no separator, or only a leading one, there is no parent left to make, which also ends
    // the recursion.
    if (separator == std::wstring::npos || separator == 0)
        return false;
    const std::wstring parent = folder.substr(0, separator);
    // A drive ("C:") or a share root is never made here.
    if (!IsFolder(parent) && !CreateDirectoryRecursive(parent, security))
        return false;
    return createOnce();
}

bool IsFileLocked(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        return false;
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileSizeMap CollectFileSizes(const std::wstring& folder, bool recursive, const std::vector<std::wstring>& skipNames)
{
    FileSizeMap sizes;
    // An empty path must not reach the walk: Joined would turn it into "\*", the root of the
    // current drive.
    if (!folder.empty())
        CollectInto(sizes, WithoutTrailingSeparators(folder), recursive, skipNames);
    return sizes;
}

FileSizeMap CollectFileSizes(const std::vector<std::wstring>& folders, bool recursive,
                             const std::vector<std::wstring>& skipNames)
{
    FileSizeMap sizes;
    for (const std::wstring& folder : folders)
    {
        for (auto& [path, size] : CollectFileSizes(folder, recursive, skipNames))
            sizes[path] = size;
    }
    return sizes;
}

void RemoveEmptyFolders(const std::wstring& folder)
{
    const std::wstring root = WithoutTrailingSeparators(folder);
    if (root.empty())
        return;
    // RemoveEmptyBelow tests only the entries it finds, so the starting folder needs its own link
    // test here.
    const DWORD attributes = GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    RemoveEmptyBelow(root);
    RemoveDirectoryW(root.c_str());
}

// Compares directly up to the first "*", then scans with a single resume point instead of
// recursion. Null counts as an empty text. The non-zero value has no order or meaning beyond "no
// match".
int WildcardMatch(const wchar_t* pattern, const wchar_t* text)
{
    const wchar_t* p = pattern ? pattern : L"";
    const wchar_t* t = text ? text : L"";
    while (*t != L'\0' && *p != L'*')
    {
        if (*p != *t && *p != L'?')
            return 1;
        ++p;
        ++t;
    }
    // From the first "*" on: each later "*" becomes the point to resume from
    // when the rest of the pattern fails at the current text position.
    const wchar_t* resumePattern = p;
    const wchar_t* resumeText = t;
    while (*t != L'\0')
    {
        const wchar_t c = *p;
        if (c == L'*')
        {
            ++p;
            // A "*" at the end of the pattern takes whatever text is left.
            if (*p == L'\0')
                return 0;
            // Matching first tries the "*" as an empty run at t; resumeText is the next start
            // should that fail.
            resumePattern = p;
            resumeText = t + 1;
        }
        else if (c == *t || c == L'?')
        {
            ++p;
            ++t;
        }
        else
        {
            // Lets the last "*" swallow one more character and retries. For "*.exe" and
            // "a.exe.exe" the first ".exe" matches but text remains, so the scan moves on until
            // the second one ends both.
            p = resumePattern;
            t = resumeText++;
        }
    }
    // The text is used up: leftover "*" may match nothing, but any other leftover character is
    // returned as the mismatch, as with "a?" against "a".
    while (*p == L'*')
        ++p;
    return *p;
}

void GetFolderSize(const std::wstring& folder, uint64_t& counter, bool recursive)
{
    // Summed as found: no list of the files is kept.
    if (!folder.empty())
        SumInto(WithoutTrailingSeparators(folder), counter, recursive);
}

bool IsReparsePoint(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void ForEachFolderEntry(const std::wstring& folder, const wchar_t* pattern,
                        const std::function<void(const WIN32_FIND_DATAW&)>& visit)
{
    // The pattern follows the Windows file search rules, which ignore letter case, unlike
    // WildcardMatch.
    if (!folder.empty())
        ForEachEntry(folder, visit, pattern);
}
