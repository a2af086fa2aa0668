#include "tests/foundation/SystemTestSupport.h"

#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <vector>

namespace SystemTest
{
namespace
{
constexpr DWORD kLongPath = 32768;

LONGLONG FileSizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Where the trace-log library writes: ExceptionHandlerDll\trace.log in the
// user content folder of the program's install.cfg, else the temporary folder.
std::wstring TraceLogPath()
{
    std::vector<wchar_t> value(kLongPath);
    GetPrivateProfileStringW(L"install", L"UserContentPath", L"", value.data(), kLongPath,
                             (ProgramFolder() + L"install.cfg").c_str());
    std::wstring folder = value.data();
    if (folder.empty())
        folder.assign(value.data(), GetTempPathW(kLongPath, value.data()));
    else if (!(folder.size() > 1 && folder[1] == L':') && folder[0] != L'\\')
        folder = ProgramFolder() + folder;
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + L"ExceptionHandlerDll\\trace.log";
}

// Deletes a folder and everything below it through long paths, never
// following a junction or link out of it. (Wine's SHFileOperation must not be
// used for this: with paths beyond 260 characters it deletes files elsewhere.)
void RemoveTree(const std::wstring& folder)
{
    const std::wstring longFolder = L"\\\\?\\" + folder;
    WIN32_FIND_DATAW found{};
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

std::wstring ProgramFolder()
{
    std::vector<wchar_t> path(kLongPath);
    std::wstring program(path.data(), GetModuleFileNameW(nullptr, path.data(), kLongPath));
    return program.substr(0, program.find_last_of(L'\\') + 1);
}

SandboxFolder::SandboxFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    m_folder = std::wstring(temp) + L"altivo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(InterlockedIncrement(&counter));
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_folder += L'\\';
}

SandboxFolder::~SandboxFolder()
{
    // Only ever a folder this object made below the temporary folder.
    if (m_folder.find(L"\\altivo-test-") != std::wstring::npos && m_folder.size() > 3 && m_folder[1] == L':')
        RemoveTree(m_folder.substr(0, m_folder.size() - 1));
}

TraceLogWatch::TraceLogWatch() : m_path(TraceLogPath()), m_startSize(FileSizeOf(m_path)) {}

std::wstring TraceLogWatch::NewText() const
{
    const UniqueFileHandle file(CreateFileW(m_path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    LARGE_INTEGER offset{};
    offset.QuadPart = m_startSize;
    SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN);
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

bool TraceLogWatch::Contains(const std::wstring& text) const
{
    return NewText().find(text) != std::wstring::npos;
}

OSVERSIONINFOEXW RunningVersion()
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    static constinit LazyFunction<RtlGetVersionFunction> s_rtlGetVersion{L"ntdll.dll", "RtlGetVersion"};
    const auto rtlGetVersion = s_rtlGetVersion.Get();
    if (rtlGetVersion)
        rtlGetVersion(&version);
    return version;
}

bool ReadRawValue(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view, DWORD& type,
                  std::vector<BYTE>& data)
{
    UniqueKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    bool read = RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    data.assign(size, 0);
    return read && RegQueryValueExW(key.Get(), name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

std::wstring ReadWideFile(const std::wstring& path)
{
    const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    std::wstring text;
    wchar_t chunk[1024];
    DWORD read = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read / sizeof(wchar_t));
    return text;
}

bool WaitForFile(const std::wstring& path, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (ReadWideFile(path).empty())
    {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}
} // namespace SystemTest
