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

void Collect(const std::wstring& folder, const std::wstring& filter, bool recursive, std::vector<FoundFile>& out)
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
    const std::wstring_view all(names);
    std::sort(entries.begin(), entries.end(), [&all](const Entry& a, const Entry& b) {
        const std::wstring_view left = all.substr(a.offset, a.length);
        const std::wstring_view right = all.substr(b.offset, b.length);
        const size_t common = std::min(left.size(), right.size());
        const int compared = left.substr(0, common).compare(right.substr(0, common));
        if (compared != 0)
            return compared < 0;
        const auto next = [common](std::wstring_view name, bool isFolder) -> int {
            if (common < name.size())
                return static_cast<unsigned short>(name[common]);
            return isFolder ? L'\\' : -1;
        };
        return next(left, a.folder) < next(right, b.folder);
    });
    for (const Entry& entry : entries)
    {
        std::wstring path;
        path.reserve(folder.size() + entry.length + 1);
        path.append(folder).append(all.substr(entry.offset, entry.length));
        if (!entry.folder)
        {
            out.push_back({std::move(path), entry.size});
            continue;
        }
        // A sub-folder whose path is no longer than its parent's can only come
        // from a listing gone wrong; what follows it is not trusted either.
        if (path.size() <= folder.size())
            return;
        path += L'\\';
        Collect(path, filter, recursive, out);
    }
}
} // namespace

std::vector<FoundFile> CollectFolderFiles(const std::wstring& folder, const std::wstring& filter, bool recursive)
{
    std::vector<FoundFile> files;
    Collect(folder, filter.empty() ? L"*" : filter, recursive, files);
    return files;
}
} // namespace junksweep
