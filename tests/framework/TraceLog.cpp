/*
 * Lets a test read just the part of the crash handler's log that was written after a certain
 * moment. The constructor notes the file's size, and NewText later reads from that offset to the
 * end. Both work out the path anew, so install.cfg and the temporary folder setting must stay the
 * same between them.
 */
#include "TraceLog.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace
{
constexpr DWORD kLongPath = 32768;

// trace.log lies in ExceptionHandlerDll of the user content folder: [install]
// UserContentPath of install.cfg beside the program, else the temporary folder.
std::wstring TraceLogPath()
{
    std::vector<wchar_t> buffer(kLongPath);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), kLongPath);
    std::wstring programFolder(buffer.data(), n);
    // Drops the program's file name and the backslash before it.
    programFolder.resize(programFolder.find_last_of(L'\\'));
    // The empty default makes a missing file, section or key look like an empty setting, which
    // selects the temporary folder below.
    GetPrivateProfileStringW(L"install", L"UserContentPath", L"", buffer.data(), kLongPath,
                             (programFolder + L"\\install.cfg").c_str());
    std::wstring folder = buffer.data();
    if (folder.empty())
        folder.assign(buffer.data(), GetTempPathW(kLongPath, buffer.data()));
    else if (folder.size() < 2 || (folder[1] != L':' && folder[0] != L'\\'))
        folder = programFolder + L"\\" + folder;
    // GetTempPathW ends its path with a backslash and a configured folder may too; without this
    // the join would double it.
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder + L"\\ExceptionHandlerDll\\trace.log";
}

struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// Gives 0 when the file can't be queried, so a log first created during the test is read from its
// beginning.
unsigned long long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
} // namespace

TraceLogWatch::TraceLogWatch() : m_start(FileSize(TraceLogPath())) {}

std::string TraceLogWatch::NewText() const
{
    // Sharing read, write and delete lets the open succeed while another process still has the log
    // open for writing.
    HANDLE opened =
        CreateFileW(TraceLogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return {};
    const std::unique_ptr<void, HandleCloser> file(opened);
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(m_start);
    if (!SetFilePointerEx(opened, offset, nullptr, FILE_BEGIN))
        return {};
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count ends the loop as well
    // as a failure.
    while (ReadFile(opened, chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read);
    return text;
}
