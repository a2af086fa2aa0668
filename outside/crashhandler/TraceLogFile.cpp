#include "TraceLogFile.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
constexpr size_t kFirstFormatBuffer = 512;
constexpr size_t kMaxFormattedLine = 1 << 20; // a runaway format stops here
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

std::wstring TraceFilePath()
{
    static std::once_flag once;
    static std::wstring path;
    std::call_once(once, [] {
        const std::wstring folder = UserContentFolder() + L"\\ExceptionHandlerDll";
        CreateDirectoryW(UserContentFolder().c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        path = folder + L"\\trace.log";
    });
    return path;
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
} // namespace

void AppendTraceLine(int level, const std::wstring& text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char head[96];
    snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u %5lu:%-5lu L%02d ", now.wYear, now.wMonth,
             now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId(),
             GetCurrentThreadId(), level);
    std::string line = head + ToUtf8(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    line += "\r\n";

    // Append-only handle: each WriteFile lands whole at the end, even with
    // several processes (main program, tray, modules) writing one log.
    HANDLE file = CreateFileW(TraceFilePath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring FormatBoundedV(const wchar_t* format, va_list args)
{
    std::vector<wchar_t> buffer(kFirstFormatBuffer);
    for (;;)
    {
        va_list copy;
        va_copy(copy, args);
        const int n = _vsnwprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
            return std::wstring(buffer.data(), n);
        if (buffer.size() >= kMaxFormattedLine)
            return std::wstring(buffer.data(), buffer.size() - 1);
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

std::string FormatBoundedV(const char* format, va_list args)
{
    std::vector<char> buffer(kFirstFormatBuffer);
    for (;;)
    {
        va_list copy;
        va_copy(copy, args);
        const int n = _vsnprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), n);
        if (buffer.size() >= kMaxFormattedLine)
            return std::string(buffer.data(), buffer.size() - 1);
        buffer.assign(buffer.size() * 2, '\0');
    }
}
