#include "outside/crashhandler/TraceLogFile.h"

#include "outside/common/UserContentFiles.h"
#include "outside/crashhandler/SharedLogFile.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <algorithm>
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
constexpr size_t kHeadPartChars = 48;
constexpr size_t kUtf8PerWideChar = 3; // a surrogate pair takes 4 bytes for 2 characters
constexpr ULONGLONG kFileTimePerSecond = 10'000'000;
constexpr ULONGLONG kFileTimePerMs = 10'000;

// What a thread's lines start with: the time down to its second and the
// process and thread. Formatting both anew for every line cost a third of the
// line; the time is formatted again only when its second has passed.
struct LineHead
{
    ULONGLONG second = ~0ULL;
    char time[kHeadPartChars] = {}; // "yyyy-mm-dd hh:mm:ss."
    size_t timeLength = 0;
    char thread[kHeadPartChars] = {}; // " process:thread  L"
    size_t threadLength = 0;
};
thread_local LineHead t_head;

size_t Printed(int n, size_t room)
{
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), room - 1);
}

void AppendDigits(std::string& line, unsigned value, int digits)
{
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        text[i] = static_cast<char>('0' + value % 10);
    line.append(text, static_cast<size_t>(digits));
}

// "<date> <time>.<ms> <process>:<thread> L<level> " as the line's start.
void AppendHead(std::string& line, int level)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    LineHead& head = t_head;
    if (head.second != ticks / kFileTimePerSecond)
    {
        head.second = ticks / kFileTimePerSecond;
        const ULONGLONG whole = head.second * kFileTimePerSecond;
        const FILETIME utc{static_cast<DWORD>(whole), static_cast<DWORD>(whole >> 32)};
        FILETIME local{};
        SYSTEMTIME time{};
        if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time))
            GetLocalTime(&time);
        head.timeLength = Printed(snprintf(head.time, kHeadPartChars, "%04u-%02u-%02u %02u:%02u:%02u.", time.wYear,
                                           time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond),
                                  kHeadPartChars);
    }
    if (head.threadLength == 0)
        head.threadLength =
            Printed(snprintf(head.thread, kHeadPartChars, " %5lu:%-5lu L", GetCurrentProcessId(), GetCurrentThreadId()),
                    kHeadPartChars);
    line.append(head.time, head.timeLength);
    AppendDigits(line, static_cast<unsigned>(ticks / kFileTimePerMs % 1000), 3);
    line.append(head.thread, head.threadLength);
    if (level >= 0 && level <= 99)
    {
        AppendDigits(line, static_cast<unsigned>(level), 2);
    }
    else
    {
        char text[16];
        line.append(text, Printed(snprintf(text, sizeof text, "%02d", level), sizeof text));
    }
    line += ' ';
}

// "<date> <time> <process>:<thread> L<level> <text>" with the line end.
std::string TraceLine(int level, const std::wstring& text)
{
    size_t textChars = text.size();
    while (textChars > 0 && (text[textChars - 1] == L'\n' || text[textChars - 1] == L'\r'))
        --textChars;
    std::string line;
    line.reserve(2 * kHeadPartChars + textChars * kUtf8PerWideChar + 2);
    AppendHead(line, level);
    const size_t headSize = line.size();
    line.resize(headSize + textChars * kUtf8PerWideChar);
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
    static SharedLogFile* const log = [] {
        // A folder behind a link gets no log at all rather than one somewhere else.
        const std::wstring folder = UserContentSubfolder(L"ExceptionHandlerDll", HeldChain::kSilent);
        return new SharedLogFile(folder.empty() ? std::wstring() : folder + L"\\trace.log", kTraceLogCapBytes,
                                 NoticeLine);
    }();
    return *log;
}
} // namespace

void AppendTraceLine(int level, const std::wstring& text)
{
    // Several processes (main program, tray, modules) write one log.
    (void)TraceLog().Append(TraceLine(level, text));
}

namespace
{
template <typename Char, typename Print>
std::basic_string<Char> FormatBounded(const Char* format, va_list args, Print print)
{
    // Most lines fit the first buffer, kept on the stack: a line costs no allocation for it.
    Char first[kFirstFormatBuffer];
    std::vector<Char> grown;
    Char* buffer = first;
    size_t size = kFirstFormatBuffer;
    for (;;)
    {
        va_list copy;
        va_copy(copy, args);
        const int n = print(buffer, size, format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < size)
            return std::basic_string<Char>(buffer, static_cast<size_t>(n));
        if (size >= kMaxFormattedLine)
            return std::basic_string<Char>(buffer, size - 1);
        grown.assign(size * 2, Char{});
        buffer = grown.data();
        size = grown.size();
    }
}
} // namespace

std::wstring FormatBoundedV(const wchar_t* format, va_list args)
{
    return FormatBounded(format, args, _vsnwprintf);
}

std::string FormatBoundedV(const char* format, va_list args)
{
    return FormatBounded(format, args, _vsnprintf);
}
