/*
 * Wraps the Windows calls that write restored files and that tell volumes and folders apart.
 * Creating and copying plain files fail when the target exists, so nothing already there is
 * overwritten. Encrypted files go through the raw import functions of advapi32, loaded anew for
 * each call; CanImportEncrypted tells beforehand whether the volume and the system offer them.
 */
#include "modules/filerescue/restore/RestoreFiles.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/FinalPath.h"

#include <vector>

namespace filerescue
{
namespace
{
constexpr DWORD kEncryptionFlag = FILE_SUPPORTS_ENCRYPTION;
constexpr DWORD kPathChars = 32768;

using OpenRawFunction = DWORD(WINAPI*)(LPCWSTR, ULONG, PVOID*);
using WriteRawFunction = DWORD(WINAPI*)(PFE_IMPORT_FUNC, PVOID, PVOID);
using CloseRawFunction = VOID(WINAPI*)(PVOID);
} // namespace

// The share mode of 0 keeps others from opening the file until the handle is closed.
UniqueFileHandle RestoreFiles::CreateNew(const std::wstring& path)
{
    // CREATE_NEW never opens what is there, a link included.
    return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The stream is addressed as "file:stream". CREATE_NEW tests the stream here, not the file, so a
// file that already exists is no obstacle.
UniqueFileHandle RestoreFiles::CreateStream(const std::wstring& filePath, const std::wstring& streamName)
{
    return UniqueFileHandle(CreateFileW((filePath + L":" + streamName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool RestoreFiles::CopyNew(const std::wstring& source, const std::wstring& target)
{
    return CopyFileW(source.c_str(), target.c_str(), TRUE) != FALSE;
}

namespace
{
// The library handle is kept beside the pointers because they are valid only while the library is
// loaded.
struct RawImport
{
    UniqueLibrary advapi;
    OpenRawFunction open = nullptr;
    WriteRawFunction write = nullptr;
    CloseRawFunction close = nullptr;
};

// A missing library or export shows only as a null pointer, so callers test all three before use.
RawImport LoadRawImport()
{
    RawImport functions;
    functions.advapi.Reset(LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!functions.advapi)
        return functions;
    functions.open = reinterpret_cast<OpenRawFunction>(
        reinterpret_cast<void*>(GetProcAddress(functions.advapi.Get(), "OpenEncryptedFileRawW")));
    functions.write = reinterpret_cast<WriteRawFunction>(
        reinterpret_cast<void*>(GetProcAddress(functions.advapi.Get(), "WriteEncryptedFileRaw")));
    functions.close = reinterpret_cast<CloseRawFunction>(
        reinterpret_cast<void*>(GetProcAddress(functions.advapi.Get(), "CloseEncryptedFileRaw")));
    return functions;
}
} // namespace

bool RestoreFiles::CanImportEncrypted(const std::wstring& folder)
{
    wchar_t root[MAX_PATH + 1] = {};
    DWORD flags = 0;
    if (!GetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1) ||
        !GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) || !(flags & kEncryptionFlag))
        return false;
    const RawImport functions = LoadRawImport();
    return functions.open && functions.write && functions.close;
}

DWORD RestoreFiles::ImportEncrypted(const std::wstring& path, PFE_IMPORT_FUNC import, void* context)
{
    const RawImport functions = LoadRawImport();
    if (!functions.open || !functions.write || !functions.close)
        return ERROR_PROC_NOT_FOUND;
    PVOID importContext = nullptr;
    DWORD error = functions.open(path.c_str(), CREATE_FOR_IMPORT, &importContext);
    if (error == ERROR_SUCCESS)
    {
        // The import callback supplies the data. The context is closed even after a failed write,
        // and the write's error is the one returned.
        error = functions.write(import, context, importContext);
        functions.close(importContext);
    }
    return error;
}

void RestoreFiles::RemoveUnfinished(const std::wstring& path)
{
    DeleteFileW(path.c_str());
}

// The volume GUID name is the same for a volume's drive letter and its mount folders, so two paths
// can be compared. Where there is none, as on a network share, the upper-cased root serves:
// "\\srv\share\" gives "\\SRV\SHARE\". The result is empty when the root can't be found.
std::wstring VolumeIdentityOf(const std::wstring& path)
{
    std::vector<wchar_t> root(kPathChars);
    if (!GetVolumePathNameW(path.c_str(), root.data(), kPathChars))
        return {};
    std::vector<wchar_t> name(MAX_PATH + 1);
    if (GetVolumeNameForVolumeMountPointW(root.data(), name.data(), MAX_PATH + 1))
        return name.data();
    std::wstring text = root.data();
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring FinalFolderPath(const std::wstring& folder)
{
    // Backup semantics let CreateFileW open a folder, and without FILE_FLAG_OPEN_REPARSE_POINT a
    // link is followed to its target. A path to a file, or one that can't be opened, gives the
    // empty text.
    const UniqueFileHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle || !GetFileInformationByHandle(handle.Get(), &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    std::wstring text = FinalPathOf(handle.Get());
    if (text.empty())
        return {};
    // Stops at three characters to keep a drive root: "D:\Out\" loses its last backslash, "D:\"
    // does not.
    while (text.size() > 3 && text.back() == L'\\')
        text.pop_back();
    return text;
}
} // namespace filerescue
