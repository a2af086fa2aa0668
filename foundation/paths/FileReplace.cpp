#include "foundation/paths/FileReplace.h"

#include "platform/DataFolderDoor.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <vector>

namespace
{
constexpr int kFreshNameAttempts = 3;
constexpr int kRenameAttempts = 10;
constexpr DWORD kRenameRetryMs = 20;
// ReadFile and WriteFile take at most a DWORD per call.
constexpr size_t kChunkBytes = 1u << 30;
constexpr int kGuidChars = 40;

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool SamePath(const std::wstring& found, const std::wstring& expected)
{
    return !found.empty() && Lower(found) == Lower(expected);
}

// "~<GUID>.tmp": a name nobody could plant beforehand, and none a reader of the folder searches for.
std::wstring FreshName()
{
    GUID guid{};
    wchar_t text[kGuidChars] = {};
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, static_cast<int>(std::size(text))) == 0)
        return {};
    std::wstring name = text;
    name.erase(std::remove_if(name.begin(), name.end(), [](wchar_t c) { return c == L'{' || c == L'}'; }), name.end());
    return L"~" + name + L".tmp";
}

// Removes the file the handle holds, whatever it is called by now.
void DiscardThroughHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)))
        CrashHandlerTraceW(TraceLevel::kWarning, L"a temporary file was not removed (%lu)", GetLastError());
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size() - done, kChunkBytes));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return FlushFileBuffers(file) != FALSE;
}

// The whole file from its start, through the handle that wrote it: what lies
// on the disk, and nothing another opening could have put there.
bool ReadBack(HANDLE file, std::string& bytes)
{
    LARGE_INTEGER size{};
    LARGE_INTEGER start{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size())
    {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size() - done, kChunkBytes));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + done, chunk, &read, nullptr) || read == 0)
            return false;
        done += read;
    }
    return true;
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length ? GetFullPathNameW(path.c_str(), length, full.data(), nullptr) : 0;
    full.resize(written < length ? written : 0);
    return full;
}

// The folder chain is held through the door from the anchor down, so no step
// can be moved or swapped while the temporary file is made, written and
// renamed relative to the held folder; the target is touched only by that
// rename, the last step.
bool ReplaceHeld(const std::wstring& target, const std::wstring& finalTarget, const std::string& bytes,
                 const WrittenFileCheck& accept)
{
    const std::wstring folder = FolderOf(target);
    if (folder.empty() || folder.size() == target.size())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not write %ls: no full path", target.c_str());
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    const std::wstring name = target.substr(folder.size());
    HeldChain chain;
    if (!chain.Hold(folder, HeldChain::kOpen))
    {
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not write %ls (%lu)", target.c_str(), error);
        SetLastError(error);
        return false;
    }
    if (!finalTarget.empty() && !SamePath(chain.FinalPath() + name, finalTarget))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %ls not written: its folder lies at %ls", target.c_str(),
                           chain.FinalPath().c_str());
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    UniqueFileHandle file;
    for (int attempt = 0; attempt < kFreshNameAttempts && !file; ++attempt)
    {
        const std::wstring fresh = FreshName();
        if (fresh.empty())
            break;
        // Made new, never opened: a link or file someone planted under this name makes it fail.
        file = chain.Open(fresh, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW);
    }
    DWORD error = GetLastError();
    if (!file)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not write %ls: no temporary file beside it (%lu)",
                           target.c_str(), error);
        SetLastError(error);
        return false;
    }
    // Every failure from here on leaves the target as it was and removes what was written.
    const auto fail = [&file](DWORD why) {
        DiscardThroughHandle(file.Get());
        SetLastError(why);
        return false;
    };
    if (!WriteAll(file.Get(), bytes))
    {
        error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not write %ls (%lu)", target.c_str(), error);
        return fail(error);
    }
    std::string written;
    if (accept && (!ReadBack(file.Get(), written) || !accept(written)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %ls not replaced: what was written does not read back",
                           target.c_str());
        return fail(ERROR_INVALID_DATA);
    }
    // A reader of the old file (another process loading it) holds it for a
    // moment; the replacement waits that moment out rather than failing.
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt)
    {
        if (attempt > 0)
            Sleep(kRenameRetryMs);
        if (chain.Rename(file.Get(), name, true))
            return true;
        error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            break;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not write %ls (%lu)", target.c_str(), error);
    return fail(error);
}
} // namespace

bool ReplaceFileContents(const CString& path, const std::string& bytes)
{
    return ReplaceFileContents(path, bytes, nullptr);
}

bool ReplaceFileContents(const CString& path, const std::string& bytes, const WrittenFileCheck& accept)
{
    return ReplaceHeld(FullPath(std::wstring(path.GetString(), static_cast<size_t>(path.GetLength()))), std::wstring(),
                       bytes, accept);
}

bool ReplaceFileAt(const std::wstring& target, const std::wstring& finalTarget, const std::string& bytes,
                   const WrittenFileCheck& accept)
{
    return ReplaceHeld(target, finalTarget, bytes, accept);
}

bool CopyFileContents(const std::wstring& source, const std::wstring& target)
{
    const UniqueFileHandle file(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file || !ReadBack(file.Get(), bytes))
        return false;
    return ReplaceFileContents(CString(target.c_str()), bytes);
}
