#include "tests/support/SandboxFolder.h"

#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include "platform/Handles.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace TestSupport
{
namespace
{
constexpr wchar_t kStem[] = L"altivo-test-";
// A parent that keeps failing to take a new folder is not one to wait on.
constexpr int kAttempts = 1000;

std::wstring TemporaryFolder()
{
    std::vector<wchar_t> temp(MAX_PATH + 1);
    return std::wstring(temp.data(), GetTempPathW(MAX_PATH + 1, temp.data()));
}

// Sandboxes may hold paths beyond MAX_PATH.
std::wstring Extended(const std::wstring& path)
{
    return path.size() > 2 && path[1] == L':' ? L"\\\\?\\" + path : path;
}

// Deletes a folder and everything below it through long paths, never
// following a junction or link out of it. (Wine's SHFileOperation must not be
// used for this: with paths beyond 260 characters it deletes files elsewhere.)
void RemoveTree(const std::wstring& folder)
{
    const std::wstring longFolder = Extended(folder);
    WIN32_FIND_DATAW found{};
    // The search ends with the if, before the folder it holds open is removed.
    if (const UniqueFindHandle search(FindFirstFileW((longFolder + L"\\*").c_str(), &found)); search)
    {
        do
        {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring longPath = longFolder + L"\\" + name;
            const bool folderEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (folderEntry && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(folder + L"\\" + name);
            else if (folderEntry)
                RemoveDirectoryW(longPath.c_str());
            else
            {
                SetFileAttributesW(longPath.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(longPath.c_str());
            }
        } while (FindNextFileW(search.Get(), &found));
    }
    RemoveDirectoryW(longFolder.c_str());
}
} // namespace

std::vector<std::wstring> EntriesOf(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    const UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find)
        return names;
    do
    {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find.Get(), &data));
    return names;
}

SandboxFolder::SandboxFolder(const std::wstring& parent)
{
    std::wstring base = parent.empty() ? TemporaryFolder() : parent;
    if (base.size() < 3 || base[1] != L':')
        throw std::runtime_error("a sandbox folder needs a full path, not \"" + Utf8(base) + "\"");
    if (base.back() != L'\\')
        base += L'\\';
    static std::atomic<int> counter{0};
    // Wine reuses process ids: a folder an earlier process left behind is
    // never taken over, only a folder this call creates.
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const std::wstring folder =
            base + kStem + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        if (CreateDirectoryW(Extended(folder).c_str(), nullptr))
        {
            m_folder = folder + L'\\';
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("no sandbox folder could be made below " + Utf8(base));
}

SandboxFolder::~SandboxFolder()
{
    RemoveTree(m_folder.substr(0, m_folder.size() - 1));
}

std::wstring SandboxFolder::Create(const std::wstring& relative, const std::string& bytes) const
{
    const size_t slash = relative.find_last_of(L'\\');
    if (slash != std::wstring::npos)
        CreateFolder(relative.substr(0, slash));
    const std::wstring path = m_folder + relative;
    WriteWholeFile(Extended(path), bytes);
    return path;
}

void SandboxFolder::Replace(const std::wstring& relative, const std::string& bytes) const
{
    // A file a program under test keeps reading (a stand-in polling its instructions) cannot be
    // replaced while that program has it open, even with delete sharing: the replace waits for the
    // read to end.
    if (!WaitFor([&] { return ReplaceWholeFile(Extended(m_folder + relative), bytes); }))
        throw std::runtime_error("a sandbox file could not be replaced");
}

std::wstring SandboxFolder::CreateFolder(const std::wstring& relative) const
{
    std::wstring path = m_folder;
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos)
            end = relative.size();
        path += relative.substr(start, end - start) + L"\\";
        CreateDirectoryW(Extended(path).c_str(), nullptr);
        start = end + 1;
    }
    return path;
}

std::wstring SandboxFolder::ShortPath(const std::wstring& relative) const
{
    std::wstring longPath = m_folder;
    std::wstring shortPath = m_folder;
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos)
            end = relative.size();
        longPath += relative.substr(start, end - start);
        WIN32_FIND_DATAW found{};
        const UniqueFindHandle search(FindFirstFileW(Extended(longPath).c_str(), &found));
        if (!search)
            return std::wstring();
        shortPath += found.cAlternateFileName[0] ? found.cAlternateFileName : found.cFileName;
        if (end < relative.size())
        {
            longPath += L'\\';
            shortPath += L'\\';
        }
        start = end + 1;
    }
    return shortPath;
}

} // namespace TestSupport
