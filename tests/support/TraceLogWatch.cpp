/*
 * Remembers the trace log's path and size when the watch is made, and later reads what was
 * appended since. NewText does the reading, and the searches call it anew each time, so an answer
 * reflects the log at that moment. The watch must therefore exist before the action it observes.
 */
#include "tests/support/TraceLogWatch.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include "platform/Handles.h"

#include <vector>

namespace TestSupport
{
namespace
{
constexpr DWORD kLongPath = 32768;

// A file that does not exist counts as 0 bytes, so a log first created after the watch is read
// from its beginning.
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
    // A path with a drive or a leading backslash stands as it is; any other is taken below the
    // program folder, so "user" becomes ProgramFolder() followed by "user\".
    std::wstring folder = value.data();
    if (folder.empty())
        folder.assign(value.data(), GetTempPathW(kLongPath, value.data()));
    else if (!(folder.size() > 1 && folder[1] == L':') && folder[0] != L'\\')
        folder = ProgramFolder() + folder;
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + L"ExceptionHandlerDll\\trace.log";
}
} // namespace

// The class declares m_path first, so it is ready when the size is measured from it.
TraceLogWatch::TraceLogWatch() : m_path(TraceLogPath()), m_startSize(FileSizeOf(m_path)) {}

// The bytes of the file from offset on; nothing when it cannot be read.
static std::string BytesFrom(const std::wstring& path, LONGLONG from)
{
    const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    LARGE_INTEGER offset{};
    offset.QuadPart = from;
    SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN);
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    return bytes;
}

// With a start size of 1000 and a log now 200 bytes long, this joins trace.log.1 from byte 1000 on
// with all 200 bytes of trace.log.
std::wstring TraceLogWatch::NewText() const
{
    // A log smaller than at the start has rolled over: the start lies in the previous file.
    if (FileSizeOf(m_path) < m_startSize)
        return FromUtf8(BytesFrom(m_path + L".1", m_startSize) + BytesFrom(m_path, 0));
    return FromUtf8(BytesFrom(m_path, m_startSize));
}

bool TraceLogWatch::Contains(const std::wstring& text) const
{
    return NewText().find(text) != std::wstring::npos;
}

bool TraceLogWatch::OwnLinesContain(const std::wstring& text) const
{
    return OwnLinesWith(text) > 0;
}

size_t TraceLogWatch::OwnLinesWith(const std::wstring& text) const
{
    size_t count = 0;
    // A line reads "<date> <time>  <process>:<thread>  <level> <text>".
    const std::wstring own = L"  " + std::to_wstring(GetCurrentProcessId()) + L":";
    const std::wstring lines = NewText();
    for (size_t start = 0; start < lines.size();)
    {
        size_t end = lines.find(L'\n', start);
        if (end == std::wstring::npos)
            end = lines.size();
        const std::wstring line = lines.substr(start, end - start);
        // The two spaces before and the colon after keep process 12 from matching 312 or 123. The
        // match must begin within the first 32 characters, so the same digits quoted later in a
        // message do not make the line count.
        const size_t process = line.find(own);
        if (process != std::wstring::npos && process < 32 && line.find(text) != std::wstring::npos)
            ++count;
        start = end + 1;
    }
    return count;
}
} // namespace TestSupport
