/*
 * Tidies up after a boot-time compaction: one function moves the last session's files from the
 * system folder to the data folder's Log folder, the other removes the follow-up task and its
 * program. They share no state and rely on the places and callbacks handed in. File failures are
 * logged and do not stop the caller.
 */
#include "modules/hivetidy/setup/AfterRestart.h"
#include "foundation/paths/FileReplace.h"

#include "modules/hivetidy/setup/BootSetupRules.h"
#include "platform/DataFolderDoor.h"
#include "platform/Handles.h"

namespace hivetidy
{

namespace
{
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A plain file only: a link placed under that name is neither followed nor moved.
bool IsPlainFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}
} // namespace

int KeepLastSessionFiles(const AfterRestartPlaces& places, const std::wstring& lastSessionId, regtools::MyLogfile& log)
{
    // The id becomes part of file names, so one holding a separator or colon could lead out of the
    // two folders; it is refused along with an empty one.
    if (lastSessionId.empty() || lastSessionId.find_first_of(L"\\/:") != std::wstring::npos)
        return 0;
    const std::wstring logFolder = places.dataFolder + L"\\Log";
    (void)MakeOneFolder(logFolder.c_str());
    const std::wstring stem = std::wstring(kBootcompactStem) + L" " + lastSessionId;
    int moved = 0;
    for (const wchar_t* extension : {L".cfg", L".log"})
    {
        const std::wstring from = places.systemFolder + L"\\" + stem + extension;
        if (!IsPlainFile(from))
            continue;
        // The source is deleted only after a successful copy; if it has vanished by then, the move
        // still counts.
        const std::wstring to = logFolder + L"\\" + stem + extension;
        // Into the data folder through the one writer; the system folder's copy goes after.
        if (CopyFileContents(from, to) && (DeleteFileW(from.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND))
            ++moved;
        else
            log.Print(TraceLevel::kWarning, "Init: moving %ls to %ls failed (%lu)", from.c_str(), to.c_str(),
                      GetLastError());
    }
    // Catches a .cfg still there because its copy or deletion failed above; it is deleted even if
    // no copy was made, while a .log stays.
    const std::wstring systemCopy = places.systemFolder + L"\\" + stem + L".cfg";
    if (IsPlainFile(systemCopy) && !DeleteFileW(systemCopy.c_str()))
        log.Print(TraceLevel::kWarning, "Init: deleting %ls failed (%lu)", systemCopy.c_str(), GetLastError());
    return moved;
}

void RemoveFollowUp(const AfterRestartPlaces& places, const std::wstring& taskName, const FollowUpSeams& seams,
                    regtools::MyLogfile& log)
{
    if (!taskName.empty() && seams.taskPresent && seams.taskPresent(taskName) && seams.deleteTask)
        (void)seams.deleteTask(taskName);

    const std::wstring program = places.windowsFolder + L"\\" + kFollowUpProgram;
    if (!Exists(program))
        return;
    // The handle must be closed before DeleteFileW below, since it denies delete sharing; hence
    // the inner scope, with the result carried out in ran.
    bool ran = false;
    {
        // Held without write or delete sharing while it is checked and run.
        UniqueFileHandle file(CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        // A missing callback counts as a refusal, and the program is then neither run nor deleted.
        if (!file || !IsPlainFile(program) || !seams.trusted || !seams.trusted(program, file.Get()))
        {
            log.Print(TraceLevel::kError, "Init: %ls is not trusted, left as it is", program.c_str());
            return;
        }
        ran = seams.run && seams.run(program, L"/Name: \"" + taskName + L"\"");
    }
    if (!ran)
        log.Print(TraceLevel::kWarning, "Init: running %ls failed", program.c_str());
    if (!DeleteFileW(program.c_str()))
        log.Print(TraceLevel::kWarning, "Init: deleting %ls failed (%lu)", program.c_str(), GetLastError());
}

} // namespace hivetidy
