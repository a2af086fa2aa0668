#include "outside/common/UserContentFiles.h"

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

std::wstring UserContentSubfolder(const wchar_t* name)
{
    const std::wstring parent = UserContentFolder();
    const std::wstring folder = parent + L"\\" + name;
    CreateDirectoryW(parent.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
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
    const UniqueFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}
