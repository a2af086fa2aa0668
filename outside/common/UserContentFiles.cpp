#include "outside/common/UserContentFiles.h"

#include "platform/FinalPath.h"
#include "platform/Handles.h"
#include "platform/NamedMutexLock.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <vector>

namespace
{
constexpr DWORD kLongPath = 32768;

std::wstring ProgramFolder()
{
    std::vector<wchar_t> path(kLongPath);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), kLongPath);
    std::wstring folder(path.data(), n);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

bool IsRelativeFolder(const std::wstring& path)
{
    if (path.size() >= 2 && path[1] == L':')
        return false;
    return !(path.size() >= 1 && (path[0] == L'\\' || path[0] == L'/'));
}
} // namespace

std::wstring UserContentFolder()
{
    const std::wstring programFolder = ProgramFolder();
    const std::wstring cfg = programFolder + L"\\install.cfg";
    std::vector<wchar_t> value(kLongPath);
    GetPrivateProfileStringW(L"install", L"UserContentPath", L"", value.data(), kLongPath, cfg.c_str());
    std::wstring folder = value.data();
    if (folder.empty())
    {
        const DWORD n = GetTempPathW(kLongPath, value.data());
        folder.assign(value.data(), n);
    }
    else if (IsRelativeFolder(folder))
    {
        folder = programFolder + L"\\" + folder;
    }
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

namespace
{
bool IsPlainFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
} // namespace

std::wstring UserContentSubfolderOf(const std::wstring& parent, const wchar_t* name)
{
    if (parent.empty())
        return {};
    const std::wstring folder = parent + L"\\" + name;
    CreateDirectoryW(parent.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    // Elevated processes write here, where anyone may make a folder or a link
    // first: a folder that leads elsewhere is never written into.
    if (!IsPlainFolder(parent) || !IsPlainFolder(folder))
        return {};
    return folder;
}

std::wstring UserContentSubfolder(const wchar_t* name)
{
    return UserContentSubfolderOf(UserContentFolder(), name);
}

bool IsOwnFileHandle(HANDLE file, const std::wstring& path)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;
    // Where links show as plain files (Wine's file symlinks do), the file
    // opened must still be the one of that name in that folder.
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return false;
    const UniqueFileHandle folder(CreateFileW(path.substr(0, slash).c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::wstring folderPath = folder ? FinalPathOf(folder.Get()) : std::wstring();
    const std::wstring filePath = FinalPathOf(file);
    const std::wstring expected = folderPath + L"\\" + path.substr(slash + 1);
    return !folderPath.empty() &&
           CompareStringOrdinal(filePath.c_str(), static_cast<int>(filePath.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

namespace
{
constexpr DWORD kAppendLockWaitMs = 2000;

// One lock per file, shared by every process of the session that appends to it.
std::wstring AppendLockName(const std::wstring& path)
{
    uint32_t hash = 2166136261u; // FNV-1a over the upper-cased path
    for (wchar_t c : path)
    {
        hash ^= static_cast<uint32_t>(towupper(c));
        hash *= 16777619u;
    }
    wchar_t name[64];
    _snwprintf(name, 64, L"Local\\AltivoAppend-%08X", hash);
    name[63] = L'\0';
    return name;
}
} // namespace

bool AppendToFile(const std::wstring& path, const std::string& bytes)
{
    // The file's append lock for one write. An append-only handle is not
    // enough: Wine (and some network redirectors) move to the end and write in
    // two steps, so two processes can write over each other's line. A lock that
    // cannot be had in time is passed over: a line is worth more than its order.
    const CNamedMutexLock lock(AppendLockName(path), kAppendLockWaitMs);
    const UniqueFileHandle file(CreateFileW(
        path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || !IsOwnFileHandle(file.Get(), path))
        return false;
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}
