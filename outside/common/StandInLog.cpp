/*
 * Sends a line to the trace log and, when the named environment variable is set, also to that file
 * as UTF-8, reading the variable afresh on each call.
 */
#include "outside/common/StandInLog.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

#include <mutex>

namespace
{
// The file the variable names; empty when it is not set.
std::wstring CallLogPath(const wchar_t* pathVariable)
{
    const DWORD needed = GetEnvironmentVariableW(pathVariable, nullptr, 0);
    if (needed == 0)
        return {};
    std::wstring path(needed, L'\0');
    // The sizing call counts the terminating null and this one does not: for a value of 8
    // characters needed is 9 and length 8. A value that grew in between returns at least needed,
    // and the path comes out empty.
    const DWORD length = GetEnvironmentVariableW(pathVariable, path.data(), needed);
    path.resize(length < needed ? length : 0);
    return path;
}
} // namespace

void StandInLogLine(const wchar_t* title, const wchar_t* pathVariable, const std::wstring& line)
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"%ls ## %ls", title, line.c_str());
    const std::wstring file = CallLogPath(pathVariable);
    if (file.empty())
        return;
    const std::wstring text = line + L"\n";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    // Keeps lines from several threads apart. Between processes, FILE_APPEND_DATA without general
    // write access makes the system place each write at the end of the file.
    static std::mutex s_lock;
    std::lock_guard<std::mutex> lock(s_lock);
    const UniqueFileHandle out(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (out)
        WriteFile(out.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
