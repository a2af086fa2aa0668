#include "modules/junksweep/data/FolderScan.h"

#include <windows.h>

#include <algorithm>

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

void Collect(const std::wstring& folder, const std::wstring& filter, bool recursive, std::vector<FoundFile>& out)
{
    WIN32_FIND_DATAW data;
    // Basic information and large fetches: the listing itself carries every
    // size and attribute, so no file is asked a second time.
    const FindCloser find{FindFirstFileExW((folder + filter).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH)};
    if (find.handle == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (IsDotEntry(data.cFileName))
            continue;
        std::wstring path = folder + data.cFileName;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        {
            out.push_back({std::move(path), (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
            continue;
        }
        if (!recursive || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // A sub-folder whose path is no longer than its parent's can only come
        // from a listing gone wrong; what follows it is not trusted either.
        if (path.size() <= folder.size())
            return;
        Collect(path + L"\\", filter, recursive, out);
    } while (FindNextFileW(find.handle, &data));
}
} // namespace

std::vector<FoundFile> CollectFolderFiles(const std::wstring& folder, const std::wstring& filter, bool recursive)
{
    std::vector<FoundFile> files;
    Collect(folder, filter.empty() ? L"*" : filter, recursive, files);
    std::sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
    return files;
}
