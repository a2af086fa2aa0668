#include "foundation/system/ModuleResources.h"

#include "foundation/paths/FileReplace.h"

#include <cstring>
#include <new>
#include <string>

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
    // Whole or not at all, by the one writer: a link planted at the name is never written through.
    if (ReplaceFileContents(CString(path), std::string(reinterpret_cast<const char*>(copy.get()), size)))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error;
}
