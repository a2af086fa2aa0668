#include "main/services/ProgramTask.h"

#include "main/services/HostShell.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/Placeholders.h"
#include "platform/ComPointer.h"

#include <windows.h>

#include <mstask.h>

#include <string>

namespace
{
constexpr wchar_t kTaskParameters[] = L"-task";
constexpr DWORD kUserNameChars = 257;

std::wstring CurrentUserName()
{
    wchar_t name[kUserNameChars] = {};
    DWORD size = kUserNameChars;
    return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

bool CreateScheduler(ComPointer<ITaskScheduler>& scheduler)
{
    return SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                      scheduler.ReceiveVoid()));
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

bool AddStartTrigger(ITask* task)
{
    ComPointer<ITaskTrigger> trigger;
    WORD index = 0;
    if (FAILED(task->CreateTrigger(&index, trigger.Receive())))
        return false;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    TASK_TRIGGER settings{};
    settings.cbTriggerSize = sizeof settings;
    settings.TriggerType = TASK_TIME_TRIGGER_ONCE;
    settings.wBeginYear = now.wYear;
    settings.wBeginMonth = now.wMonth;
    settings.wBeginDay = now.wDay;
    settings.wStartHour = now.wHour;
    settings.wStartMinute = now.wMinute;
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
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    ComPointer<ITaskScheduler> scheduler;
    if (!apartment.Succeeded() || !CreateScheduler(scheduler))
        return false;
    scheduler->Delete(ProgramTaskName());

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
           SUCCEEDED(file->Save(nullptr, TRUE));
}

bool DeleteProgramTask()
{
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    ComPointer<ITaskScheduler> scheduler;
    return apartment.Succeeded() && CreateScheduler(scheduler) && SUCCEEDED(scheduler->Delete(ProgramTaskName()));
}
