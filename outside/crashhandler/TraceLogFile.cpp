#include "outside/crashhandler/TraceLogFile.h"

#include "outside/common/UserContentFiles.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
constexpr size_t kFirstFormatBuffer = 512;
constexpr size_t kMaxFormattedLine = 1 << 20; // a runaway format stops here
// The trace log rolls over to trace.log.1 at this size: a program that logs
// in a loop (or a client that keeps being refused) cannot fill the disk.
constexpr uint64_t kTraceLogCapBytes = 4 << 20;

std::wstring TraceFilePath()
{
    static std::once_flag once;
    static std::wstring path;
    std::call_once(once, [] { path = UserContentSubfolder(L"ExceptionHandlerDll") + L"\\trace.log"; });
    return path;
}
} // namespace

void AppendTraceLine(int level, const std::wstring& text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char head[96];
    snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u %5lu:%-5lu L%02d ", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId(),
             level);
    std::string line = head + ToUtf8(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    line += "\r\n";

    // Several processes (main program, tray, modules) write one log.
    AppendToCappedFile(TraceFilePath(), line, kTraceLogCapBytes);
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
