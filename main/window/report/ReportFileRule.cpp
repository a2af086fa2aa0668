#include "main/window/report/ReportFileRule.h"

#include "main/window/settings/DialogServices.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <string>
#include <vector>

namespace
{
std::wstring FullPath(const wchar_t* path)
{
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = GetFullPathNameW(path, needed + 1, buffer.data(), nullptr);
    return length == 0 || length > needed ? std::wstring() : std::wstring(buffer.data(), length);
}
} // namespace

bool IsOpenableReportFile(const KvString& path, const KvString& userContentFolder)
{
    if (path.IsEmpty() || userContentFolder.IsEmpty())
        return false;
    std::wstring folder = FullPath(userContentFolder.GetString());
    if (folder.empty())
        return false;
    if (folder.back() != L'\\')
        folder += L'\\';
    folder += L"reports\\";
    // The full path has every "." and ".." resolved, so it cannot climb out of the folder.
    const std::wstring full = FullPath(path.GetString());
    if (full.size() <= folder.size() ||
        CompareStringOrdinal(full.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
        return false;
    // No folder on the way, the reports folder included, may be a link: it
    // would lead out of the folder while the path still reads as inside it.
    for (size_t at = folder.size() - 1; at != std::wstring::npos; at = full.find(L'\\', at + 1))
    {
        const DWORD step = GetFileAttributesW(full.substr(0, at).c_str());
        if (step == INVALID_FILE_ATTRIBUTES || (step & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            return false;
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

void OpenReportFile(const KvString& path, const wchar_t* from)
{
    if (!IsOpenableReportFile(path, DialogUserContentFolder()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"%s ### Report file not opened, not a report of the reports folder: %s",
                           from, path.GetString());
        return;
    }
    const DialogServices& services = GetDialogServices();
    if (services.openWithShell)
        services.openWithShell(path);
}
