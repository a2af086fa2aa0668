#include "main/services/ProgramTask.h"

#include "framework/services/Task.h"
#include "main/services/HostShell.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/Placeholders.h"
#include "platform/ComPointer.h"

#include <windows.h>

#include <mstask.h>

#include <ctime>
#include <string>

namespace
{
// The scheduler of the program's task, opened through CTask; COM is
// uninitialised after the scheduler is released.
struct ProgramScheduler
{
    ComPointer<ITaskScheduler> scheduler;
    bool open = false;
    bool Open()
    {
        open = CTask::OpenTaskScheduler(ProgramTaskName(), scheduler.Receive());
        return open;
    }
    ~ProgramScheduler()
    {
        scheduler.Reset();
        if (open)
            CoUninitialize();
    }
};

constexpr wchar_t kTaskParameters[] = L"-task";
constexpr DWORD kUserNameChars = 257;

std::wstring CurrentUserName()
{
    wchar_t name[kUserNameChars] = {};
    DWORD size = kUserNameChars;
    return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

// The setters' results are not looked at: a task with, say, an empty account
// is still worth saving.
void Configure(ITask* task)
{
    const CString program = GetHostProgramPath();
    CString folder = GetHostProgramFolder();
    task->SetApplicationName(program.GetString());
    task->SetComment(L"");
    task->SetCreator(CurrentUserName().c_str());
    KvString account;
    (void)GetDesktopUserAccount(account);
    task->SetAccountInformation(account.GetString(), nullptr);
    task->SetFlags(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
    task->SetMaxRunTime(INFINITE);
    task->SetParameters(kTaskParameters);
    task->SetPriority(NORMAL_PRIORITY_CLASS);
    task->SetWorkingDirectory(folder.GetString());
}

// A once trigger at the current local date and time, as CTask builds it.
bool AddStartTrigger(ITask* task)
{
    ComPointer<ITaskTrigger> trigger;
    WORD index = 0;
    if (FAILED(task->CreateTrigger(&index, trigger.Receive())))
        return false;
    CTask job;
    job.SetFrequency(CTask::kOnce);
    const __time64_t now = _time64(nullptr);
    job.SetStartDate(now);
    tm local{};
    _localtime64_s(&local, &now);
    // Midnight is a valid start here: the job's setter would log it as missing.
    if (local.tm_hour != 0)
        job.SetStartTime(now);
    TASK_TRIGGER settings = job.MakeTrigger();
    settings.wStartMinute = static_cast<WORD>(local.tm_min);
    trigger->SetTrigger(&settings);
    return true;
}
} // namespace

const wchar_t* ProgramTaskName()
{
    static const std::wstring name = [] {
        CString text(L"%pro1%");
        ExpandPlaceholders(text);
        return std::wstring(text.GetString());
    }();
    return name.c_str();
}

bool RegisterProgramTask()
{
    ProgramScheduler session;
    if (!session.Open())
        return false;
    ComPointer<ITaskScheduler>& scheduler = session.scheduler;
    (void)CTask::DeleteFrom(scheduler.Get(), ProgramTaskName());

    // The scheduler hands out new work items only through their task interface.
    ComPointer<ITask> task;
    if (FAILED(scheduler->NewWorkItem(ProgramTaskName(), CLSID_CTask, IID_ITask,
                                      reinterpret_cast<IUnknown**>(task.Receive()))))
        return false;
    Configure(task.Get());
    if (!AddStartTrigger(task.Get()))
        return false;

    ComPointer<IPersistFile> file;
    return SUCCEEDED(task->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) &&
           SUCCEEDED(CTask::SaveJob(file.Get(), ProgramTaskName(), nullptr, TRUE));
}

bool DeleteProgramTask()
{
    ProgramScheduler session;
    return session.Open() && SUCCEEDED(session.scheduler->Delete(ProgramTaskName()));
}
