#include "foundation/paths/FileReplace.h"

#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>

namespace
{
constexpr wchar_t kTemporarySuffix[] = L".partial";
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryMs = 20;

bool WriteAll(const std::wstring& path, const std::string& bytes)
{
    const UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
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
} // namespace

bool ReplaceFileContents(const CString& path, const std::string& bytes)
{
    return ReplaceFileContents(path, bytes, nullptr);
}

bool ReplaceFileContents(const CString& path, const std::string& bytes,
                         const std::function<bool(const std::wstring& temporary)>& accept)
{
    const std::wstring target(path.GetString(), static_cast<size_t>(path.GetLength()));
    const std::wstring temporary = target + kTemporarySuffix;
    if (!WriteAll(temporary, bytes))
    {
        const DWORD error = GetLastError();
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
