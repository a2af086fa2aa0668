#pragma once
// Arms the boot-time compaction, all of it or nothing: Bootcompact in the
// system folder, its configuration file there (and a copy in the data
// folder), the follow-up program in the Windows folder with its logon job,
// and the BootExecute entry last. A failure at any step undoes every step
// done before it, so Windows starts exactly as it did.
#include "modules/common/regtools/MyLogfile.h"
#include "modules/hivetidy/setup/BootConfigFile.h"
#include "modules/hivetidy/setup/BootExecuteValue.h"

#include <windows.h>

#include <functional>
#include <string>

namespace hivetidy
{

struct BootSetupPlan
{
    std::wstring moduleFolder; // the images and the follow-up program ship here
    std::wstring dataFolder;   // receives the copy of the configuration file
    std::wstring systemFolder; // the native one (see NativeSystemFolder)
    std::wstring windowsFolder;
    std::wstring variant; // BootcompactVariant's answer; empty: none fits
    std::wstring taskName;
    BootConfigContent config; // its sessionId names file and entry
    BootExecuteKey bootExecute;
};

struct BootSetupSeams
{
    // The maker's signature on the file the handle holds open.
    std::function<bool(const std::wstring& path, HANDLE file)> trusted;
    // 1 when the logon job was saved (CreateMonitoringTask).
    std::function<int(const std::wstring& program, const std::wstring& name)> createTask;
    std::function<bool(const std::wstring& name)> deleteTask;
    // Keeps the BootExecute list about to be replaced; false stops the set-up.
    std::function<bool(const std::wstring& previous)> keepPrevious;
};

// RebootPrepared bits: both (3) when everything is in place, else 0.
int PrepareBootCompaction(const BootSetupPlan& plan, const BootSetupSeams& seams, regtools::MyLogfile& log);

} // namespace hivetidy
