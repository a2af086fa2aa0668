/*
 * Creates, deletes and looks up a scheduled job that starts a program at logon. Creation first
 * reads the program's version information, whose file description becomes the job's comment, then
 * fills a CUniTask through its setters and writes it with one SaveTask call. Deletion and lookup
 * use CUniTask's static functions, so the job's name is what links the three.
 */
#include "modules/hivetidy/task/MonitoringTask.h"

#include "modules/common/regtools/FileInfo.h"
#include "modules/hivetidy/task/UniTask.h"

#include <cwchar>

namespace hivetidy
{

namespace
{
constexpr DWORD kUsableVersionInfo = 3;
constexpr WORD kTaskYears = 100;
// The job lines sit between the run lines and the details.
constexpr int kTaskLineLevel = 10;

// "C:\Apps\tool.exe" gives "C:\Apps"; a bare file name gives an empty string, for which CUniTask
// sets no working directory.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
} // namespace

int CreateMonitoringTask(const std::wstring& program, const std::wstring& name, regtools::MyLogfile& log,
                         const MonitoringTaskOptions& options)
{
    regtools::FileInfo info{};
    // The copy stops one character short of kFileInfoPathLength, and the zeroed struct supplies
    // the terminating null for a cut path.
    wcsncpy(info.path, program.c_str(), regtools::kFileInfoPathLength - 1);
    const DWORD version = regtools::GetFileInfo(info);
    if (version < kUsableVersionInfo)
        return static_cast<int>(version);

    SYSTEMTIME now = options.now;
    if (now.wYear == 0)
        GetLocalTime(&now);
    SYSTEMTIME end{};
    end.wYear = static_cast<WORD>(now.wYear + kTaskYears);
    end.wMonth = 1;
    end.wDay = 1;

    CUniTask task;
    task.SetProgram(program);
    task.SetStartingDir(FolderOf(program));
    task.SetComment(info.values[regtools::FileDescription]);
    // The quotes keep a name with spaces together as one argument.
    task.SetParameters(L"/Name: \"" + name + L"\"");
    task.SetAccount(L"");
    task.SetBatteryFlags(false);
    task.SetRunOnlyIfLoggedOn(true);
    task.SetBeginDate(now);
    task.SetEndDate(end);
    (void)task.SetTriggerType(TASK_EVENT_TRIGGER_AT_LOGON);
    // Passing false replaces a job that already has this name.
    const HRESULT result = task.SaveTask(name.c_str(), false);
    if (FAILED(result))
    {
        log.Print(TraceLevel::kWarning, "ERROR create monitoring task, HRESULT = 0x%08x \"%ls\"",
                  static_cast<unsigned>(result), name.c_str());
        return 0;
    }
    log.Print(kTaskLineLevel, "Create monitoring task success \"%ls\"", name.c_str());
    return 1;
}

bool DeleteMonitoringTask(const std::wstring& name, regtools::MyLogfile& log)
{
    const HRESULT result = CUniTask::DeleteTask(name.c_str());
    if (SUCCEEDED(result))
    {
        log.Print(kTaskLineLevel, "Success: delete monitoring task \"%ls\"", name.c_str());
        return true;
    }
    // A job that is already gone is logged at kInfo, other failures at kWarning; both return
    // false.
    if (result == CUniTask::kTaskNotFound)
        log.Print(TraceLevel::kInfo, "ERROR: delete monitoring task, task not found \"%ls\"", name.c_str());
    else
        log.Print(TraceLevel::kWarning, "ERROR: delete monitoring task, HRESULT = 0x%08x \"%ls\"",
                  static_cast<unsigned>(result), name.c_str());
    return false;
}

bool IsMonitoringTaskPresent(const std::wstring& name)
{
    return CUniTask::isTaskPresent(name.c_str());
}

} // namespace hivetidy
