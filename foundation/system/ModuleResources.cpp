#include "foundation/system/ModuleResources.h"

#include "platform/Handles.h"

#include <cstring>
#include <new>

namespace
{
// Zero bytes after the copy, enough to end it as a text of any character width.
constexpr DWORD kTerminatorBytes = 32;
} // namespace

std::unique_ptr<BYTE[]> LoadResourceCopy(HMODULE module, DWORD& size, const wchar_t* name, const wchar_t* type)
{
    size = 0;
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr)
        return nullptr;
    const DWORD bytes = SizeofResource(module, found);
    const HGLOBAL loaded = bytes > 0 ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr)
        return nullptr;
    const size_t padded = static_cast<size_t>(bytes) + kTerminatorBytes;
    std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[2 * padded]);
    if (!copy)
        return nullptr;
    std::memset(copy.get(), 0, padded);
    std::memcpy(copy.get(), data, bytes);
    size = bytes;
    return copy;
}

DWORD ExtractResourceToFile(HMODULE module, WORD id, const wchar_t* path, const wchar_t* type)
{
    DWORD size = 0;
    const std::unique_ptr<BYTE[]> copy = LoadResourceCopy(module, size, MAKEINTRESOURCEW(id), type);
    if (!copy)
        return kMissingResourceError;
    UniqueFileHandle file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(file.Get(), copy.get(), size, &written, nullptr))
        error = GetLastError();
    else if (written != size)
        error = ERROR_WRITE_FAULT;
    else if (!FlushFileBuffers(file.Get()))
        error = GetLastError();
    if (error == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    // Closed first: a file still open is only marked for deletion.
    file.Reset();
    DeleteFileW(path);
    return error;
}
