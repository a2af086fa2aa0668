#include "modules/netboost/engine/SettingFileReplace.h"

#include "modules/netboost/engine/SettingFiles.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace netboost
{
namespace
{
constexpr int kFreshNameAttempts = 3;
constexpr int kRenameAttempts = 10;
constexpr DWORD kRenameRetryMs = 20;
// WriteFile takes at most a DWORD per call.
constexpr size_t kWriteChunkBytes = 1u << 30;
constexpr int kGuidChars = 40;

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// "~<GUID>.tmp": a name nobody could plant beforehand, and none a setting searches for.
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

bool SamePath(const std::wstring& found, const std::wstring& expected)
{
    return !found.empty() && LowerText(found) == LowerText(expected);
}

// Removes the file the handle holds, whatever it is called by now.
void DiscardThroughHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)))
        CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # temporary setting file not removed (%lu)",
                           GetLastError());
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const DWORD chunk = static_cast<DWORD>(std::min(bytes.size() - done, kWriteChunkBytes));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return FlushFileBuffers(file) != FALSE;
}

// The file the handle holds takes the target's name: no other file can be
// renamed in its stead, whatever was swapped in since it was made.
bool RenameThroughHandle(HANDLE file, const std::wstring& target, DWORD& error)
{
    // The name is followed by a terminator (the buffer is zeroed), as the system's path parsing wants.
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    error = ERROR_SUCCESS;
    // A reader of the old file (the browser, another process of ours) holds it
    // for a moment; the replacement waits that moment out rather than failing.
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt)
    {
        if (attempt > 0)
            Sleep(kRenameRetryMs);
        if (SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
            return true;
        error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            break;
    }
    return false;
}
} // namespace

bool ReplaceSettingFile(const std::wstring& target, const std::wstring& finalTarget, const std::string& bytes)
{
    const std::wstring folder = FolderOf(target);
    const std::wstring finalFolder = FolderOf(finalTarget);
    if (folder.empty() || finalFolder.empty())
        return false;
    UniqueFileHandle file;
    std::wstring name;
    for (int attempt = 0; attempt < kFreshNameAttempts && !file; ++attempt)
    {
        name = FreshName();
        if (name.empty())
            break;
        // Created new, never opened: a link or file someone planted under this name makes it fail.
        file.Reset(CreateFileW((folder + name).c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    }
    if (!file)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # no temporary file beside %ls (%lu), not written",
                           target.c_str(), GetLastError());
        return false;
    }
    // The folder may have become a link since the target was checked.
    const std::wstring made = FinalPathOf(file.Get());
    if (!SamePath(made, finalFolder + name))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # temporary file for %ls lies at %ls, not written",
                           target.c_str(), made.c_str());
        DiscardThroughHandle(file.Get());
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    if (!WriteAll(file.Get(), bytes) || !RenameThroughHandle(file.Get(), target, error))
    {
        if (error == ERROR_SUCCESS)
            error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # %ls not written (%lu)", target.c_str(), error);
        DiscardThroughHandle(file.Get());
        return false;
    }
    const std::wstring landed = FinalPathOf(file.Get());
    if (!SamePath(landed, finalTarget))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # ERROR # the new %ls ended at %ls", target.c_str(),
                           landed.c_str());
        return false;
    }
    return true;
}
} // namespace netboost
