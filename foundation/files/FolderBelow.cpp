#include "foundation/files/FolderBelow.h"

#include "platform/FinalPath.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <cwctype>

namespace
{
// Listing access takes part in the sharing checks (an attributes-only handle
// would not), and without delete sharing nobody can open the folder to rename
// or remove it.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool IsOwnFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The folder at path opened itself, never what a link names, if it is a folder
// of its own; its final path then in finalPath.
UniqueFileHandle HoldFolder(const std::wstring& path, std::wstring& finalPath)
{
    // The entry as its folder lists it: Wine shows a link as a reparse point only there.
    if (!IsOwnFolder(GetFileAttributesW(path.c_str())))
        return UniqueFileHandle();
    UniqueFileHandle held(CreateFileW(path.c_str(), kHoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!held || !GetFileInformationByHandle(held.Get(), &info) || !IsOwnFolder(info.dwFileAttributes))
        return UniqueFileHandle();
    finalPath = FinalPathOf(held.Get());
    return finalPath.empty() ? UniqueFileHandle() : std::move(held);
}

// The name a folder's entry has in its long form.
std::wstring LongNameOf(const std::wstring& path, const std::wstring& given)
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileW(path.c_str(), &found));
    return search ? std::wstring(found.cFileName) : given;
}
} // namespace

bool FolderBelow::Make(const std::wstring& base, const std::wstring& relative)
{
    return Hold(base, relative, true);
}

bool FolderBelow::Open(const std::wstring& base, const std::wstring& relative)
{
    return Hold(base, relative, false);
}

void FolderBelow::Release()
{
    m_held.clear();
    m_path.clear();
    m_finalPath.clear();
}

bool FolderBelow::Hold(const std::wstring& base, const std::wstring& relative, bool make)
{
    Release();
    std::wstring path = base;
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    std::vector<UniqueFileHandle> held;
    std::wstring finalPath;
    std::wstring refused;
    if (make && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryW(path.c_str(), nullptr);
    UniqueFileHandle folder = path.empty() ? UniqueFileHandle() : HoldFolder(path, finalPath);
    if (!folder)
        refused = path;
    else
        held.push_back(std::move(folder));
    for (size_t start = 0; refused.empty() && start < relative.size();)
    {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos)
            end = relative.size();
        const std::wstring name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        path = WithBackslash(path) + name;
        if (name == L"." || name == L".." || name.find_first_of(L"/:") != std::wstring::npos)
        {
            refused = path;
            break;
        }
        if (make && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            CreateDirectoryW(path.c_str(), nullptr);
        // Inside the folder above it, which is held: a link (or a folder swapped
        // in since it was looked at) lies elsewhere.
        const std::wstring expected = WithBackslash(finalPath) + LongNameOf(path, name);
        folder = HoldFolder(path, finalPath);
        if (!folder || Lower(finalPath) != Lower(expected))
            refused = path;
        else
            held.push_back(std::move(folder));
    }
    if (!refused.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"ERROR: %ls is a link or no folder of its own: nothing is written there", refused.c_str());
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    m_held = std::move(held);
    m_path = WithBackslash(path);
    m_finalPath = WithBackslash(finalPath);
    SetLastError(ERROR_SUCCESS);
    return true;
}
