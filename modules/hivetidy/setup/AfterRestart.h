#pragma once
// What Hivetidy tidies once the machine has restarted since it armed the
// boot-time compaction: the session's configuration file and Bootcompact's
// log go into the data folder's "Log", the follow-up job and program go away.
// Never while a compaction is still pending: Bootcompact needs its file at
// the next boot.
#include "modules/common/regtools/MyLogfile.h"

#include <windows.h>

#include <functional>
#include <string>

namespace hivetidy
{

struct AfterRestartPlaces
{
    std::wstring dataFolder;    // "Log" below it receives the files
    std::wstring systemFolder;  // where Bootcompact ran and wrote its log
    std::wstring windowsFolder; // the follow-up program's copy
};

// Moves "Bootcompact <session>.cfg" and ".log" from the system folder into
// "<data>\Log" (replacing an earlier copy there) and deletes a system-folder
// copy that could not be moved. Nothing for an empty session. The number of
// files moved.
int KeepLastSessionFiles(const AfterRestartPlaces& places, const std::wstring& lastSessionId, regtools::MyLogfile& log);

struct FollowUpSeams
{
    std::function<bool(const std::wstring& name)> taskPresent;
    std::function<bool(const std::wstring& name)> deleteTask;
    // Accepts the program only when its signature is the maker's; the handle
    // is held open, so the file checked is the file that runs.
    std::function<bool(const std::wstring& path, HANDLE file)> trusted;
    // Starts the program once and waits for its end; false when it could not
    // be started or did not end in time.
    std::function<bool(const std::wstring& path, const std::wstring& parameters)> run;
};

// Deletes the follow-up job when present, then runs the Windows folder's
// follow-up program once and deletes it. A program whose signature is
// refused is neither run nor deleted (logged).
void RemoveFollowUp(const AfterRestartPlaces& places, const std::wstring& taskName, const FollowUpSeams& seams,
                    regtools::MyLogfile& log);

} // namespace hivetidy
