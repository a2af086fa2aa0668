/*
 * Counts the files below a folder and, when asked, sums their sizes, by a depth-first recursion
 * that takes everything from the directory listing.
 */
#include "bench/common/FolderBench.h"

#include <windows.h>

namespace bench
{
size_t RawFolderWalk(const std::wstring& folder, uint64_t* bytes)
{
    size_t files = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    // A folder that cannot be listed adds 0, and the walk goes on with its siblings.
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do
    {
        const std::wstring name = data.cFileName;
        // Without this the walk would enter the same folder and its parent again and again.
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            files += RawFolderWalk(folder + name + L"\\", bytes);
            continue;
        }
        ++files;
        // The size comes in two 32-bit halves: high 1 and low 0 is 4 GB.
        if (bytes != nullptr)
            *bytes += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return files;
}
} // namespace bench
