#include "modules/junksweep/data/FolderScan.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace junksweep
{
namespace
{
struct FindCloser
{
    HANDLE handle;
    ~FindCloser()
    {
        if (handle != INVALID_HANDLE_VALUE)
            FindClose(handle);
    }
};

bool IsDotEntry(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// One listed entry; its name lies in the folder's name buffer.
struct Entry
{
    size_t offset = 0;
    size_t length = 0;
    bool folder = false;
    uint64_t size = 0;
};

void Collect(const std::wstring& folder, const std::wstring& filter, bool recursive, const FoundFileSink& found)
{
    WIN32_FIND_DATAW data;
    // Basic information and large fetches: the listing itself carries every
    // size and attribute, so no file is asked a second time.
    const FindCloser find{FindFirstFileExW((folder + filter).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH)};
    if (find.handle == INVALID_HANDLE_VALUE)
        return;
    // The names share one buffer: every allocation is a round trip through the
    // heap, which costs more than the listing itself on a large tree.
    std::wstring names;
    std::vector<Entry> entries;
    do
    {
        if (IsDotEntry(data.cFileName))
            continue;
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && (!recursive || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        const size_t length = wcslen(data.cFileName);
        entries.push_back(
            {names.size(), length, isFolder, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
        names.append(data.cFileName, length);
    } while (FindNextFileW(find.handle, &data));

    // In the order the full paths sort: a sub-folder sorts as its name
    // followed by a backslash, so emitting each folder sorted, with a
    // sub-folder's files at its place, gives the whole list sorted.
    // The names are compared in a loop of our own: the library's comparison
    // is a call for every pair, which costs more than the names' few letters.
    const std::wstring_view all(names);
    const wchar_t* const text = names.data();
    std::sort(entries.begin(), entries.end(), [text](const Entry& a, const Entry& b) {
        const wchar_t* left = text + a.offset;
        const wchar_t* right = text + b.offset;
        const size_t common = std::min(a.length, b.length);
        for (size_t i = 0; i < common; ++i)
        {
            if (left[i] != right[i])
                return static_cast<unsigned short>(left[i]) < static_cast<unsigned short>(right[i]);
        }
        const auto next = [common](const wchar_t* name, const Entry& entry) -> int {
            if (common < entry.length)
                return static_cast<unsigned short>(name[common]);
            return entry.folder ? L'\\' : -1;
        };
        return next(left, a) < next(right, b);
    });
    // One text for every path of the folder: the sink copies what it keeps.
    std::wstring path;
    for (const Entry& entry : entries)
    {
        path.assign(folder).append(all.substr(entry.offset, entry.length));
        if (!entry.folder)
        {
            found(path, entry.size);
            continue;
        }
        // A sub-folder whose path is no longer than its parent's can only come
        // from a listing gone wrong; what follows it is not trusted either.
        if (path.size() <= folder.size())
            return;
        path += L'\\';
        Collect(path, filter, recursive, found);
    }
}
} // namespace

void CollectFolderFiles(const std::wstring& folder, const std::wstring& filter, bool recursive,
                        const FoundFileSink& found)
{
    Collect(folder, filter.empty() ? L"*" : filter, recursive, found);
}
} // namespace junksweep
