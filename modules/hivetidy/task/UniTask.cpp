/*
 * Collects a job's settings in a CUniTask and writes them to the system through the Task Scheduler
 * 1.0 COM interfaces. The setters change only members; SaveTask opens a scheduler, and
 * SaveTaskWith then removes a job of the same name or fails on it, creates a work item, lets
 * WriteSettings copy the members into it and saves it to its job file. SetBeginDate has to come
 * before SetTriggerType, since the weekly and monthly triggers are derived from the stored begin
 * date. Lookup and deletion are static and use no object state.
 */
#include "modules/hivetidy/task/UniTask.h"

#include "framework/services/Task.h"
#include "platform/ComPointer.h"

#include <cstdarg>
#include <cwchar>

namespace hivetidy
{

namespace
{
constexpr ULONG kNamesPerStep = 4;
constexpr int kDebugMessageLength = 1024;

// Maps SYSTEMTIME's weekday, 0 for Sunday, to the scheduler's day mask: Wednesday is 3 and gives 1
// << 3 = 8. The remainder keeps the shift within seven bits for a value out of range.
WORD WeekdayBit(WORD weekday)
{
    return static_cast<WORD>(1u << (weekday % 7));
}

// The scheduler and COM of one call, released in that order.
struct OpenScheduler
{
    ComPointer<ITaskScheduler> scheduler;
    bool open = false;
    explicit OpenScheduler(const wchar_t* name) : open(CTask::OpenTaskScheduler(name, scheduler.Receive())) {}
    // Members are destroyed only after this body has run, so the pointer is reset here by hand;
    // otherwise the scheduler would be released after CoUninitialize. CoUninitialize runs only
    // when opening succeeded.
    ~OpenScheduler()
    {
        scheduler.Reset();
        if (open)
            CoUninitialize();
    }
    OpenScheduler(const OpenScheduler&) = delete;
    OpenScheduler& operator=(const OpenScheduler&) = delete;
};

} // namespace

void UniTaskDebugMessage(const wchar_t* format, ...)
{
    if (!format || !*format)
    {
        OutputDebugStringW(L"DBG: Unknown Error\n");
        return;
    }
    // The two extra characters leave room for an added line feed and its null after a full
    // 1024-character text.
    wchar_t text[kDebugMessageLength + 2] = {};
    va_list arguments;
    va_start(arguments, format);
    const int written = _vsnwprintf(text, kDebugMessageLength, format, arguments);
    va_end(arguments);
    // _vsnwprintf returns a negative number when the text was cut and writes no null when it fills
    // the count exactly, so the length is clamped and the null is set by hand. A cut text of 1024
    // characters gets its line feed at index 1024 and the null at 1025.
    size_t length = written < 0 || written > kDebugMessageLength ? kDebugMessageLength : static_cast<size_t>(written);
    text[length] = L'\0';
    if (length == 0 || text[length - 1] != L'\n')
    {
        text[length] = L'\n';
        text[length + 1] = L'\0';
    }
    OutputDebugStringW(text);
}

// Reports a failed setting; it ends the save unless the scheduler merely
// lacks it.
static HRESULT Checked(HRESULT result, const wchar_t* failure, bool notImplementedTolerated)
{
    if (SUCCEEDED(result))
        return S_OK;
    // The failure text serves as the format string, so it needs exactly one 32-bit conversion for
    // the HRESULT.
    UniTaskDebugMessage(failure, static_cast<unsigned>(result));
    return notImplementedTolerated && result == E_NOTIMPL ? S_OK : result;
}

CUniTask::CUniTask()
{
    // The scheduler reads cbTriggerSize to know the structure's layout, so it must be set before
    // the trigger is handed over.
    m_trigger.cbTriggerSize = sizeof m_trigger;
    m_trigger.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
}

void CUniTask::SetBeginDate(const SYSTEMTIME& local)
{
    m_trigger.wBeginYear = local.wYear;
    m_trigger.wBeginMonth = local.wMonth;
    m_trigger.wBeginDay = local.wDay;
    m_trigger.wStartHour = local.wHour;
    m_trigger.wStartMinute = local.wMinute;
    // TASK_TRIGGER has no field for the weekday of its begin date, so it is kept apart for
    // SetTriggerType.
    m_beginWeekday = local.wDayOfWeek;
}

void CUniTask::SetEndDate(const SYSTEMTIME& local)
{
    m_trigger.wEndYear = local.wYear;
    m_trigger.wEndMonth = local.wMonth;
    m_trigger.wEndDay = local.wDay;
    // Without this flag the scheduler ignores the end date fields.
    m_trigger.rgFlags |= TASK_TRIGGER_FLAG_HAS_END_DATE;
}

bool CUniTask::SetTriggerType(int type)
{
    if (type < 0 || type > kHighestTriggerType)
        return false;
    m_trigger.TriggerType = static_cast<TASK_TRIGGER_TYPE>(type);
    // The trigger kinds share one union, so clearing it removes values left by a type chosen
    // earlier.
    m_trigger.Type = TRIGGER_TYPE_UNION{};
    switch (type)
    {
    case TASK_TIME_TRIGGER_DAILY:
        m_trigger.Type.Daily.DaysInterval = 1;
        break;
    case TASK_TIME_TRIGGER_WEEKLY:
        m_trigger.Type.Weekly.WeeksInterval = 1;
        m_trigger.Type.Weekly.rgfDaysOfTheWeek = WeekdayBit(m_beginWeekday);
        break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
        // Bit 0 stands for day 1: the 15th gives 1 << 14 = 0x4000. A day outside 1 to 31, such as
        // the 0 of an object with no begin date, falls back to day 1 and avoids an invalid shift.
        m_trigger.Type.MonthlyDate.rgfDays =
            m_trigger.wBeginDay >= 1 && m_trigger.wBeginDay <= 31 ? 1ul << (m_trigger.wBeginDay - 1) : 1ul;
        m_trigger.Type.MonthlyDate.rgfMonths = 0x0FFF;
        break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
        m_trigger.Type.MonthlyDOW.wWhichWeek = TASK_FIRST_WEEK;
        m_trigger.Type.MonthlyDOW.rgfDaysOfTheWeek = WeekdayBit(m_beginWeekday);
        // Only the begin month is selected: March gives 1 << 2 = 4, and a month out of range gives
        // January.
        m_trigger.Type.MonthlyDOW.rgfMonths = m_trigger.wBeginMonth >= 1 && m_trigger.wBeginMonth <= 12
                                                  ? static_cast<WORD>(1u << (m_trigger.wBeginMonth - 1))
                                                  : WORD{1};
        break;
    default:
        break;
    }
    m_trigger.rgFlags &= ~static_cast<DWORD>(TASK_TRIGGER_FLAG_DISABLED);
    return true;
}

void CUniTask::SetBatteryFlags(bool on)
{
    // Starting from kInitialFlags, 0x20C1, false clears 0x40 and 0x80 and leaves 0x2001.
    constexpr DWORD battery = TASK_FLAG_DONT_START_IF_ON_BATTERIES | TASK_FLAG_KILL_IF_GOING_ON_BATTERIES;
    m_flags = on ? m_flags | battery : m_flags & ~battery;
}

void CUniTask::SetRunOnlyIfLoggedOn(bool on)
{
    m_flags =
        on ? m_flags | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON : m_flags & ~static_cast<DWORD>(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
}

HRESULT CUniTask::SaveTask(const wchar_t* name, bool failIfExists) const
{
    if (!name || !*name || m_program.empty())
        return E_FAIL;
    OpenScheduler session(name);
    if (!session.open)
    {
        UniTaskDebugMessage(L"CUniTask::SaveTask() - CoCreateInstance failed. Return = (0x%08X)",
                            static_cast<unsigned>(E_FAIL));
        return E_FAIL;
    }
    return SaveTaskWith(session.scheduler.Get(), name, failIfExists);
}

HRESULT CUniTask::SaveTaskWith(ITaskScheduler* scheduler, const wchar_t* name, bool failIfExists) const
{
    if (!name || !*name || m_program.empty() || !scheduler)
        return E_FAIL;

    // The scheduler's NewWorkItem may take an existing name without a word, so
    // the lookup alone decides between failing and replacing.
    ComPointer<ITask> existing;
    if (CTask::OpenTask(name, scheduler, existing.Receive()))
    {
        existing.Reset();
        if (failIfExists)
        {
            UniTaskDebugMessage(L"CUniTask::SaveTask() - A task with the given name already exists; failing");
            return kTaskExists;
        }
        UniTaskDebugMessage(L"CUniTask::SaveTask() - A task with the given name already exists; deleting it");
        const HRESULT deleted = CTask::DeleteFrom(scheduler, name);
        if (FAILED(deleted))
        {
            UniTaskDebugMessage(L"CUniTask::SaveTask() - couldn't delete existing task! Bailing out. Return = 0x%08X",
                                static_cast<unsigned>(deleted));
            return deleted;
        }
    }

    ComPointer<IUnknown> item;
    HRESULT result = scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask, item.Receive());
    if (FAILED(result))
    {
        UniTaskDebugMessage(L"CUniTask::SaveTask() - couldn't create a new work item. Return = 0x%08X",
                            static_cast<unsigned>(result));
        return result;
    }
    ComPointer<ITask> task;
    result = item->QueryInterface(IID_ITask, task.ReceiveVoid());
    if (FAILED(result))
    {
        UniTaskDebugMessage(
            L"CUniTask::SaveTask() - QueryInterface() on IUnknown failed to get an ITask. Return = 0x%08X",
            static_cast<unsigned>(result));
        return result;
    }
    // The new item exists only in memory until the IPersistFile save below, so a setting that
    // fails leaves no half-written job on disk.
    result = WriteSettings(task.Get());
    if (FAILED(result))
        return result;

    ComPointer<IPersistFile> file;
    result = task->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(result))
    {
        UniTaskDebugMessage(
            L"CUniTask::SaveTask() - failed to get an IPersistFile interface on the task. Return = 0x%08X",
            static_cast<unsigned>(result));
        return result;
    }
    // SaveJob is tried first with no current file; if that fails, it is tried again with the name
    // from GetCurFile. The result returned is that of the last step run, not of the first save.
    result = CTask::SaveJob(file.Get(), name, nullptr, TRUE);
    if (FAILED(result))
    {
        LPOLESTR current = nullptr;
        result = file->GetCurFile(&current);
        if (SUCCEEDED(result))
            result = CTask::SaveJob(file.Get(), name, current, TRUE);
        CoTaskMemFree(current);
        if (FAILED(result))
            UniTaskDebugMessage(L"CUniTask::SaveTask() - error saving task. Return = 0x%08X",
                                static_cast<unsigned>(result));
    }
    return result;
}

HRESULT CUniTask::WriteSettings(ITask* task) const
{
    // Settings are written in turn, and the first error that Checked does not forgive ends the
    // sequence. Optional texts that are empty are left out, so the work item keeps its defaults
    // for them.
    HRESULT r = S_OK;
    if (FAILED(r = Checked(task->SetApplicationName(m_program.c_str()),
                           L"CUniTask::SaveTask() - failed to set application. Return = 0x%08X", false)))
        return r;
    if (!m_parameters.empty() &&
        FAILED(r = Checked(task->SetParameters(m_parameters.c_str()),
                           L"CUniTask::SaveTask() - failed to set parameters. Return = 0x%08X", false)))
        return r;
    if (!m_startingDir.empty() &&
        FAILED(r = Checked(task->SetWorkingDirectory(m_startingDir.c_str()),
                           L"CUniTask::SaveTask() - failed to set starting directory. Return = 0x%08X", false)))
        return r;
    if (!m_creator.empty() &&
        FAILED(r = Checked(task->SetCreator(m_creator.c_str()),
                           L"CUniTask::SaveTask() - failed to set creator. Return = 0x%08X", true)))
        return r;
    if (FAILED(r = Checked(task->SetFlags(m_flags), L"CUniTask::SaveTask() - failed to set task flags. Return = 0x%08X",
                           false)))
        return r;
    if (FAILED(r = Checked(task->SetErrorRetryCount(m_retryCount),
                           L"CUniTask::SaveTask() - failed to set error retry count.  Return = 0x%08X", true)))
        return r;
    if (FAILED(r = Checked(task->SetErrorRetryInterval(m_retryInterval),
                           L"CUniTask::SaveTask() - failed to set error retry interval.  Return = 0x%08X", true)))
        return r;
    // The account is passed even when empty, unlike the optional texts; an empty password buffer
    // is passed as null, which is not the same as an empty password.
    if (FAILED(r = Checked(task->SetAccountInformation(m_account.c_str(), m_password[0] ? m_password : nullptr),
                           L"CUniTask::SaveTask() - failed to set account info.  Return = 0x%08X", false)))
        return r;
    if (!m_comment.empty() &&
        FAILED(r = Checked(task->SetComment(m_comment.c_str()),
                           L"CUniTask::SaveTask() - failed to set task comment. Return = 0x%08X", true)))
        return r;
    WORD index = 0;
    ComPointer<ITaskTrigger> trigger;
    if (FAILED(r = Checked(task->CreateTrigger(&index, trigger.Receive()),
                           L"CUniTask::SaveTask() - failed to create a task trigger. Return = 0x%08X", false)))
        return r;
    // SetTrigger takes a non-const pointer and m_trigger is const in this method, so a copy is
    // passed.
    TASK_TRIGGER record = m_trigger;
    if (FAILED(r = Checked(trigger->SetTrigger(&record),
                           L"CUniTask::SaveTask() - failed to add trigger to the task. Return = 0x%08X", false)))
        return r;
    return Checked(task->SetMaxRunTime(m_maxRunTime),
                   L"CUniTask::SaveTask() - failed to SetMaxRunTime. Return = 0x%08X", true);
}

HRESULT CUniTask::DeleteTask(const wchar_t* name)
{
    if (!name || !*name)
        return E_FAIL;
    // A job that does not exist also counts as a failure here, but its HRESULT is passed on
    // unchanged, which lets DeleteMonitoringTask tell kTaskNotFound apart.
    const HRESULT result = CTask::DeleteTask(name);
    if (FAILED(result))
        UniTaskDebugMessage(L"CUniTask::DeleteTask() - failed to delete task. Return = 0x%08X",
                            static_cast<unsigned>(result));
    return result;
}

bool CUniTask::isTaskPresent(const wchar_t* name)
{
    if (!name || !*name)
        return false;
    OpenScheduler session(name);
    if (!session.open)
    {
        UniTaskDebugMessage(L"CUniTask::isTaskPresent() - CoCreateInstance failed. Return = 0x%08X",
                            static_cast<unsigned>(E_FAIL));
        return false;
    }
    return IsTaskPresentIn(session.scheduler.Get(), name);
}

bool CUniTask::IsTaskPresentIn(ITaskScheduler* scheduler, const wchar_t* name)
{
    if (!scheduler || !name || !*name)
        return false;
    ComPointer<IEnumWorkItems> items;
    const HRESULT result = scheduler->Enum(items.Receive());
    if (FAILED(result))
    {
        UniTaskDebugMessage(L"CUniTask::isTaskPresent() - failed to open enum tasks. Return = 0x%08X",
                            static_cast<unsigned>(result));
        return false;
    }
    bool found = false;
    LPWSTR* names = nullptr;
    ULONG fetched = 0;
    // Next succeeds with S_FALSE for a short batch, so fetched decides the end: with six jobs and
    // no match the batches are 4, 2 and 0.
    while (!found && SUCCEEDED(items->Next(kNamesPerStep, &names, &fetched)) && fetched > 0 && names)
    {
        for (ULONG i = 0; i < fetched; ++i)
        {
            if (!found && names[i] && wcsstr(names[i], name))
                found = true;
            // The caller owns each string and the array itself; the loop runs on after a match so
            // that the rest of the batch is freed too.
            CoTaskMemFree(names[i]);
        }
        CoTaskMemFree(names);
        names = nullptr;
        fetched = 0;
    }
    return found;
}

} // namespace hivetidy
