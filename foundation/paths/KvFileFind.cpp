#include "foundation/paths/KvFileFind.h"

#include <shlwapi.h>

#include <cwctype>

namespace KvOSAL
{
namespace
{
bool IsDotName(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// A name the platform's own path handling would change: trailing white space
// is dropped by it, and a colon, backslash or slash would name another file
// (a stream, a sub-folder). Such entries cannot be reached by their path, so
// the walk passes them over rather than hand out a path to something else.
bool IsReachableName(const wchar_t* name)
{
    const size_t length = wcslen(name);
    if (length > 0 && iswspace(name[length - 1]))
        return false;
    return wcspbrk(name, L":\\/") == nullptr;
}

bool PassesEntryFilter(const WIN32_FIND_DATAW& entry)
{
    return IsDotName(entry.cFileName) || IsReachableName(entry.cFileName);
}
} // namespace

KvFileFind::KvFileFind(const KvPath& folder, const KvString& pattern) : m_searchPath(folder)
{
    m_item.Refresh();

    KvPath search(m_searchPath);
    if (IsFolderPath(search))
        search.SetFileName(pattern);
    WIN32_FIND_DATAW entry{};
    const HANDLE handle = FindFirstFileW(search.GetPath(), &entry);
    m_lastError = GetLastError();
    if (handle == INVALID_HANDLE_VALUE)
        return;
    m_search.Reset(handle);
    if (PassesEntryFilter(entry))
    {
        TakeEntry(entry);
        m_hasItem = true;
        return;
    }
    (void)FindNext();
}

bool KvFileFind::FindNext()
{
    while (m_search)
    {
        WIN32_FIND_DATAW entry{};
        const BOOL found = FindNextFileW(m_search.Get(), &entry);
        m_lastError = GetLastError();
        if (!found)
        {
            m_hasItem = false;
            return false;
        }
        if (PassesEntryFilter(entry))
        {
            TakeEntry(entry);
            m_hasItem = true;
            return true;
        }
    }
    return false;
}

void KvFileFind::TakeEntry(const WIN32_FIND_DATAW& entry)
{
    // Joined as text, never re-split into title and extension: a name such as
    // "x." or "." must come out as the folder listed it.
    KvString text = m_searchPath.GetFolder();
    text += entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        text += L"\\";
    m_item.m_path = KvPath(text);
    m_item.m_findData = entry;
    m_item.m_exists = true;
}
} // namespace KvOSAL
