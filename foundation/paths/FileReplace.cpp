#include "foundation/paths/FileReplace.h"

#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace
{
constexpr wchar_t kTemporarySuffix[] = L".partial";
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryMs = 20;

constexpr int kFreshNameAttempts = 16;

bool WriteAll(const UniqueFileHandle& file, const std::string& bytes)
{
    if (!file)
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        // WriteFile takes at most a DWORD per call.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return FlushFileBuffers(file.Get()) != FALSE;
}

bool WriteAll(const std::wstring& path, const std::string& bytes)
{
    return WriteAll(UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr)),
                    bytes);
}

// A temporary file that did not exist before: made new, it is never a file
// another writer uses at the same time, nor a link planted under the name.
// Empty when no such file could be made.
std::wstring WriteFreshTemporary(const std::wstring& target, const std::string& bytes)
{
    static std::atomic<unsigned> s_counter{0};
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt)
    {
        const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(++s_counter) + kTemporarySuffix;
        UniqueFileHandle file(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
        {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return {};
        }
        if (WriteAll(file, bytes))
            return temporary;
        const DWORD error = GetLastError();
        file.Reset();
        DeleteFileW(temporary.c_str());
        SetLastError(error);
        return {};
    }
    return {};
}
} // namespace

bool ReplaceFileContents(const CString& path, const std::string& bytes)
{
    return ReplaceFileContents(path, bytes, nullptr);
}

bool ReplaceFileContents(const CString& path, const std::string& bytes,
                         const std::function<bool(const std::wstring& temporary)>& accept)
{
    const std::wstring target(path.GetString(), static_cast<size_t>(path.GetLength()));
    // What is read back must be the very file written: its name is fresh.
    const std::wstring temporary = accept ? WriteFreshTemporary(target, bytes) : target + kTemporarySuffix;
    if (temporary.empty() || (!accept && !WriteAll(temporary, bytes)))
    {
        const DWORD error = GetLastError();
        if (!temporary.empty())
            DeleteFileW(temporary.c_str());
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not write %ls (%lu)", target.c_str(), error);
        return false;
    }
    if (accept && !accept(temporary))
    {
        DeleteFileW(temporary.c_str());
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %ls not replaced: what was written does not read back",
                           target.c_str());
        return false;
    }
    // A reader of the old file (another process loading it) holds it for a
    // moment; the replacement waits that moment out rather than failing.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt)
    {
        if (attempt > 0)
            Sleep(kReplaceRetryMs);
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            break;
    }
    DeleteFileW(temporary.c_str());
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not write %ls (%lu)", target.c_str(), error);
    return false;
}
