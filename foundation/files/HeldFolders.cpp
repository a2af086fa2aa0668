#include "foundation/files/HeldFolders.h"

#include <windows.h>

namespace
{
constexpr size_t kDriveRootLength = 3; // "X:\"

bool IsDriveRootForm(const std::wstring& path)
{
    return path.size() >= kDriveRootLength && path[1] == L':' && path[2] == L'\\' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// The folder opened itself, never what a link names. Listing access takes part
// in the sharing checks (an attributes-only handle would not), and without delete
// sharing nobody can open the folder to rename or delete it.
UniqueFileHandle HoldOne(const std::wstring& folder)
{
    UniqueFileHandle held(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held)
        return held;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(held.Get(), &info))
        return UniqueFileHandle();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return UniqueFileHandle();
    }
    return held;
}
} // namespace

bool HeldFolders::Hold(const std::wstring& folderPath)
{
    Release();
    if (!IsDriveRootForm(folderPath))
    {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    std::vector<UniqueFileHandle> held;
    size_t start = kDriveRootLength;
    while (start < folderPath.size())
    {
        size_t end = folderPath.find(L'\\', start);
        if (end == std::wstring::npos)
            end = folderPath.size();
        const std::wstring step = folderPath.substr(start, end - start);
        if (step == L"." || step == L"..")
        {
            SetLastError(ERROR_BAD_PATHNAME);
            return false;
        }
        // Doubled backslashes name no folder of their own: the system reads them as one.
        if (step.empty())
        {
            start = end + 1;
            continue;
        }
        UniqueFileHandle folder = HoldOne(folderPath.substr(0, end));
        if (!folder)
            return false;
        held.push_back(std::move(folder));
        start = end + 1;
    }
    m_folders = std::move(held);
    SetLastError(ERROR_SUCCESS);
    return true;
}
