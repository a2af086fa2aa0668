/*
 * Converts wide text to bytes and back, and moves whole files in and out of memory byte for byte.
 * Both file readers share one open and one read loop, where a failed open reads as an empty
 * string. ReplaceWholeFile goes through a second file and a rename, and TreeBytes collects a
 * folder's content by way of EntriesOf and ReadWholeFile.
 */
#include "tests/support/TextBytes.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/SlowWaits.h"

#include "foundation/text/TextConversion.h"
#include "platform/Handles.h"

#include <windows.h>

#include <atomic>
#include <vector>

std::string Utf8(const std::wstring& text)
{
    return TextToUtf8(CString(text.data(), static_cast<int>(text.size())));
}

std::wstring FromUtf8(const std::string& bytes)
{
    const CString text = Utf8BytesToText(bytes.data(), static_cast<int>(bytes.size()));
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Works per UTF-16 unit, so é gives one '?' while a character stored as a surrogate pair gives
// two.
std::string Ascii(const std::wstring& text)
{
    std::string ascii;
    for (wchar_t c : text)
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
    return ascii;
}

namespace TestSupport
{
namespace
{
// Shared for writing too: a process under test may still hold its log open.
UniqueFileHandle OpenToRead(const std::wstring& path)
{
    return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadAll(const UniqueFileHandle& file)
{
    std::string bytes;
    if (!file)
        return bytes;
    char chunk[4096];
    DWORD read = 0;
    // The end of the file is a successful read of zero bytes; a failing read ends the loop too and
    // keeps what came before.
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    return bytes;
}
} // namespace

std::string ReadWholeFile(const std::wstring& path)
{
    return ReadAll(OpenToRead(path));
}

std::string ReadLogWhenFree(const std::wstring& path)
{
    constexpr DWORD kPauseMs = 5;
    const ULONGLONG start = GetTickCount64();
    for (;;)
    {
        const UniqueFileHandle file = OpenToRead(path);
        // Taken right after the open, before another call can overwrite it. Only a sharing
        // violation is retried; a missing file goes straight to ReadAll and answers empty.
        const DWORD error = file ? ERROR_SUCCESS : GetLastError();
        if (error != ERROR_SHARING_VIOLATION || GetTickCount64() - start >= kHangGuardMs)
            return ReadAll(file);
        Sleep(kPauseMs);
    }
}

void WriteWholeFile(const std::wstring& path, const std::string& bytes)
{
    const UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool ReplaceWholeFile(const std::wstring& path, const std::string& bytes)
{
    // A name of this call alone, made new: nothing another writer left there is taken over or deleted.
    static std::atomic<unsigned> s_calls{0};
    // Beside the target, since this rename cannot cross volumes: the first call in process 1234
    // for a.ini writes a.ini.1234-1.next.
    const std::wstring next =
        path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_calls) + L".next";
    {
        const UniqueFileHandle file(
            CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        DWORD written = 0;
        if (!bytes.empty() &&
            (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
             written != bytes.size()))
        {
            DeleteFileW(next.c_str());
            return false;
        }
    }
    // The block above has closed the new file by now; it was opened without sharing, so a rename
    // with the handle still open would be refused.
    if (MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileW(next.c_str());
    return false;
}

std::map<std::wstring, std::string> TreeBytes(const std::wstring& folder)
{
    std::map<std::wstring, std::string> entries;
    // Folders still to list, each with its backslash because names are appended directly. The map
    // sorts by path, so the visiting order does not show in the result.
    std::vector<std::wstring> pending{folder};
    while (!pending.empty())
    {
        const std::wstring current = pending.back();
        pending.pop_back();
        for (const std::wstring& name : EntriesOf(current))
        {
            const std::wstring path = current + name;
            if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            {
                // Indexing alone makes the entry with an empty string, so an empty folder still
                // shows up.
                entries[path + L"\\"];
                pending.push_back(path + L"\\");
            }
            else
            {
                entries[path] = ReadWholeFile(path);
            }
        }
    }
    return entries;
}
} // namespace TestSupport
