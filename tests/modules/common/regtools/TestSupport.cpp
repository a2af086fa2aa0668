/*
 * Gives tests short-lived folders, registry keys and environment values, along with helpers that
 * read and write whole files. Each sandbox object takes its name from one shared counter, does its
 * setup in the constructor and undoes it in the destructor, so its scope sets how long the state
 * lasts. Folder paths carry a trailing backslash throughout, and the helpers join names to them
 * without adding one. Registry calls open their key anew each time, so a sandbox keeps only a path
 * and no open handle.
 */
#include "tests/modules/common/regtools/TestSupport.h"
#include "platform/Handles.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

namespace regtools_test
{
namespace
{
// Atomic, so that sandboxes made on several threads still draw different numbers.
std::atomic<int> s_counter{0};

// The process id keeps test programs running side by side apart, the counter keeps names within
// one process apart: the first call in process 812 gives "stem-812-1".
std::wstring UniqueName(const wchar_t* stem)
{
    return std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_counter);
}

// Needs the trailing backslash, since the search pattern and the child paths are appended
// directly. Contents go first because RemoveDirectoryW only removes an empty folder.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry{};
    const UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &entry));
    if (find.IsValid())
    {
        do
        {
            const std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the same folder again or climb into
            // its parent.
            if (name == L"." || name == L"..")
            {
                continue;
            }
            const std::wstring path = folder + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            {
                RemoveTree(path + L"\\");
            }
            else
            {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find.Get(), &entry));
    }
    RemoveDirectoryW(folder.c_str());
}

// Sandboxes may hold paths beyond MAX_PATH.
std::wstring Extended(const std::wstring& path)
{
    // Only drive paths get the prefix: "C:\a" becomes "\\?\C:\a", while a network or relative path
    // is returned as it came.
    return path.size() > 2 && path[1] == L':' ? L"\\\\?\\" + path : path;
}

} // namespace

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // The + 1 keeps the backslash itself; with no backslash, npos + 1 wraps to 0 and the result is
    // empty.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring TestDataPath(const wchar_t* relative)
{
    return ProgramFolder() + L"testdata\\" + relative;
}

// Binary mode keeps line ends and byte counts as they are on disk. A file that cannot be opened
// reads as an empty string, just like an empty file.
std::string ReadWholeFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::wstring& path, const std::string& content)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << content;
}

SandboxFolder::SandboxFolder(const std::wstring& base)
{
    std::wstring parent = base;
    if (parent.empty())
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        parent = temp;
    }
    if (parent.back() != L'\\')
    {
        parent += L'\\';
    }
    m_path = parent + UniqueName(L"altivo-regtools") + L"\\";
    // Creates one level only, so a base given by the caller must already exist.
    CreateDirectoryW(m_path.c_str(), nullptr);
}

SandboxFolder::~SandboxFolder()
{
    RemoveTree(Extended(m_path));
}

std::wstring SandboxFolder::Create(const std::wstring& relative, const std::string& content)
{
    const std::wstring path = m_path + relative;
    const size_t slash = path.find_last_of(L'\\');
    // m_path ends in a backslash at size() - 1, so a last backslash at or past size() belongs to
    // the relative part. "a\b.txt" needs folder "a" first; "b.txt" needs none.
    if (slash >= m_path.size())
    {
        CreateFolder(path.substr(m_path.size(), slash - m_path.size()));
    }
    WriteWholeFile(path, content);
    return path;
}

// Builds the path one level at a time, since CreateDirectoryW makes no parents: "a\b" creates "a\"
// and then "a\b\". A level that already exists merely fails to be created and the walk goes on.
std::wstring SandboxFolder::CreateFolder(const std::wstring& relative)
{
    std::wstring path = m_path;
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos)
        {
            end = relative.size();
        }
        path += relative.substr(start, end - start) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
        start = end + 1;
    }
    return path;
}

RegistrySandbox::RegistrySandbox() : m_path(L"Software\\" + UniqueName(L"AltivoRegtoolsTest"))
{
    UniqueKey key;
    RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                    key.Receive(), nullptr);
}

RegistrySandbox::~RegistrySandbox()
{
    // The Wow6432Node child holds the 32-bit view; in the 64-bit view it is an
    // ordinary sub-key, so one tree deletion removes both.
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.Receive()) ==
        ERROR_SUCCESS)
    {
        // With a null sub-key this empties the key but leaves the key itself, which
        // RegDeleteKeyExW can remove only once it has no sub-keys.
        RegDeleteTreeW(key.Get(), nullptr);
    }
    RegDeleteKeyExW(HKEY_CURRENT_USER, m_path.c_str(), KEY_WOW64_64KEY, 0);
}

bool RegistrySandbox::CreateKey(const std::wstring& relative, REGSAM view) const
{
    UniqueKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Below(relative).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                        key.Receive(), nullptr) != ERROR_SUCCESS)
    {
        return false;
    }
    return true;
}

bool RegistrySandbox::SetValue(const std::wstring& relative, const wchar_t* name, DWORD type, const void* data,
                               DWORD bytes, REGSAM view) const
{
    UniqueKey key;
    // Below would leave a trailing backslash for an empty name, so an empty name addresses the
    // sandbox key itself.
    const std::wstring path = relative.empty() ? m_path : Below(relative);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.Receive(),
                        nullptr) != ERROR_SUCCESS)
    {
        return false;
    }
    const LSTATUS status = RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), bytes);
    return status == ERROR_SUCCESS;
}

bool RegistrySandbox::SetString(const std::wstring& relative, const wchar_t* name, const std::wstring& text, DWORD type,
                                REGSAM view) const
{
    // The size is in bytes and includes the terminating null: "abc" is stored as (3 + 1) * 2 = 8
    // bytes.
    return SetValue(relative, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), view);
}

bool RegistrySandbox::KeyExists(const std::wstring& relative, REGSAM view) const
{
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Below(relative).c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
    {
        return false;
    }
    return true;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_name(name)
{
    std::vector<wchar_t> previous(32768);
    // A result of 0 counts as no earlier value, and the destructor then removes the variable by
    // passing null.
    m_hadPrevious = GetEnvironmentVariableW(name, previous.data(), static_cast<DWORD>(previous.size())) > 0;
    m_previous = previous.data();
    SetEnvironmentVariableW(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    SetEnvironmentVariableW(m_name.c_str(), m_hadPrevious ? m_previous.c_str() : nullptr);
}

} // namespace regtools_test
