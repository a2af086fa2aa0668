#include "outside/crashhandler/TraceLogFile.h"

#include "outside/common/UserContentFiles.h"
#include "outside/crashhandler/SharedLogFile.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace
{
constexpr size_t kFirstFormatBuffer = 512;
constexpr size_t kMaxFormattedLine = 1 << 20; // a runaway format stops here
// The trace log rolls over to trace.log.1 at this size: a program that logs
// in a loop (or a client that keeps being refused) cannot fill the disk.
constexpr uint64_t kTraceLogCapBytes = 4 << 20;
constexpr size_t kHeadChars = 96;
constexpr size_t kUtf8PerWideChar = 3; // a surrogate pair takes 4 bytes for 2 characters

// "<date> <time> <process>:<thread> L<level> <text>" with the line end.
std::string TraceLine(int level, const std::wstring& text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char head[kHeadChars];
    const int headBytes = snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u.%03u %5lu:%-5lu L%02d ", now.wYear,
                                   now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                                   GetCurrentProcessId(), GetCurrentThreadId(), level);
    size_t textChars = text.size();
    while (textChars > 0 && (text[textChars - 1] == L'\n' || text[textChars - 1] == L'\r'))
        --textChars;
    const size_t headSize = headBytes > 0 ? static_cast<size_t>(headBytes) : 0;
    std::string line(head, headSize);
    line.resize(headSize + textChars * kUtf8PerWideChar + 2);
    const int textBytes =
        textChars == 0
            ? 0
            : WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(textChars), line.data() + headSize,
                                  static_cast<int>(textChars * kUtf8PerWideChar), nullptr, nullptr);
    line.resize(headSize + static_cast<size_t>(textBytes > 0 ? textBytes : 0));
    line += "\r\n";
    return line;
}

std::string NoticeLine(const std::wstring& text)
{
    return TraceLine(TraceLevel::kError, text);
}

// One per process, opened at its first line and never closed: a line written
// while the process ends (by another library's clean-up) still lands, and the
// system closes the handle.
SharedLogFile& TraceLog()
{
    static SharedLogFile* const log =
        new SharedLogFile(UserContentSubfolder(L"ExceptionHandlerDll") + L"\\trace.log", kTraceLogCapBytes, NoticeLine);
    return *log;
}
} // namespace

void AppendTraceLine(int level, const std::wstring& text)
{
    // Several processes (main program, tray, modules) write one log.
    (void)TraceLog().Append(TraceLine(level, text));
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
