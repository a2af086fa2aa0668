/*
 * Appends to and reads small text files in the folder of the DLL this code is linked into, with
 * UTF-16 in memory and UTF-8 on disk. The public calls build their path through BesideThisDll and
 * keep no handle open between calls, so a test can change the files meanwhile. Failures are not
 * reported: a lost log line is dropped, and an unreadable file reads as empty.
 */
#include "modules/outside/common/StandInLog.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace
{
constexpr DWORD kPathChars = 32768;
std::mutex g_logLock;

std::wstring BesideThisDll(const wchar_t* fileName)
{
    // The function's own address finds the module that contains it; a null module would give the
    // host program's path instead.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&BesideThisDll), &self))
        return {};
    std::wstring path(kPathChars, L'\0');
    path.resize(GetModuleFileNameW(self, path.data(), kPathChars));
    // Keeps the backslash: C:\T\a.dll becomes C:\T\. Without one, npos + 1 wraps to 0 and the bare
    // file name remains.
    path.resize(path.find_last_of(L'\\') + 1);
    return path + fileName;
}

std::string Utf8(const std::wstring& text)
{
    // WideCharToMultiByte treats a source length of 0 as an error.
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}
} // namespace

void AppendStandInLog(const wchar_t* fileName, const std::wstring& line)
{
    const std::lock_guard<std::mutex> hold(g_logLock);
    // Append access without write access puts each write at the current end of the file, even when
    // another process also appends.
    const HANDLE file =
        CreateFileW(BesideThisDll(fileName).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const std::string bytes = Utf8(line) + "\r\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring ReadStandInFile(const wchar_t* fileName)
{
    const HANDLE file = CreateFileW(BesideThisDll(fileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    // An empty file skips the read and leaves through the read == 0 test below.
    const bool ok = bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read == 0)
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(read), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(read), text.data(), size);
    return text;
}

bool StandInFileExists(const wchar_t* fileName)
{
    return GetFileAttributesW(BesideThisDll(fileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}
