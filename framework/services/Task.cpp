/*
 * Builds, stores, changes and runs jobs of the Windows Task Scheduler through its COM interfaces.
 * The setters collect a job description in the object, SaveTask turns it into a new work item with
 * one trigger, and LoadTask goes the other way and refills the object from a stored job. The calls
 * that take just a job name run through WithTask, which opens the scheduler, finds the job and
 * hands it to a small action. Changes to a job exist only in memory until SaveJob writes the job
 * file, and both deleting and saving are repeated while that file is in use. A program has to be
 * set before SaveTask, and the account as well where the job is stored with account information.
 */
#include "framework/services/Task.h"

#include "framework/module/DateTime.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/system/ProcessSearch.h"
#include "platform/ComPointer.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <string>

namespace
{
// The HRESULT form of Win32 error 80 (0x50), file exists. SaveTask returns it when the name is
// taken and the caller asked not to replace the job.
constexpr HRESULT kFileExists = static_cast<HRESULT>(0x80070050);
constexpr ULONG kNamesPerStep = 3;
// Holds a TOKEN_USER together with the SID it points to. A SID takes at most 68 bytes, so one call
// with a fixed buffer is enough and no size query is needed.
constexpr DWORD kTokenBufferBytes = 512;
constexpr DWORD kAccountChars = 512;
// An end date counts only when its year is above this floor. SetEndDate with time 0 gives 1
// January 1970, or 31 December 1969 west of Greenwich, and MakeTrigger then writes no end date.
constexpr WORD kEndYearFloor = 1970;
// One bit per month with January as bit 0, so twelve set bits select the whole year.
constexpr WORD kAllMonths = 0xFFF;
constexpr wchar_t kJobExtension[] = L".job";
constexpr HRESULT kTaskRunning = 0x41301; // SCHED_S_TASK_RUNNING
// Years from 1 to 1899 count as set but not convertible: the getters below report success with an
// empty result for them. Only year 0 means that no date was set.
constexpr WORD kFirstCalendarYear = 1900;
// The one error WhileShared repeats a call for; other results go straight back to the caller.
constexpr HRESULT kSharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);

// One pause function for the whole process, empty unless a test sets it. WhileShared sleeps for
// real while it is empty.
std::function<void(int attempt)>& SharingPause()
{
    static std::function<void(int attempt)> pause;
    return pause;
}

// The format must take the job name as %s first and the code as %08X second, because the arguments
// are passed in that fixed order.
void LogHr(const wchar_t* format, const wchar_t* name, HRESULT result)
{
    CrashHandlerTraceW(TraceLevel::kError, format, name, static_cast<unsigned>(result));
}

// A text the scheduler handed out, freed with its allocator.
KvString TakeTaskText(HRESULT result, LPWSTR text)
{
    // Stays empty when the call failed, so callers cannot tell a failed read from a text that is
    // really empty.
    KvString value;
    if (SUCCEEDED(result) && text)
        value = KvString(text);
    // Freed whatever the result was, as the text belongs to the caller once the scheduler has
    // handed it out.
    if (text)
        CoTaskMemFree(text);
    return value;
}

// The SYSTEMTIME as local seconds since 1970; 0 when it is before 1970.
__time64_t LocalSecondsOf(const SYSTEMTIME& time)
{
    return DateTime(time, true).ToUnixTime();
}

void LogMissingScheduler()
{
    static const wchar_t* const kLines[] = {
        L"    The error was REGDB_E_CLASSNOTREG, meaning you don't have the scheduler installed.",
        L"    If you are running 95 or NT 4 with IE 4, you must install the task scheduler from the",
        L"    IE components install page on MS's web site or the IE CD.",
        L"    If you're on 98, NT 5, or 95/NT 4 with IE 5, then something's wrong with your install",
        L"    because the scheduler should always be present.",
        L"    Note that this class does *NOT* work with the \"AT\" service, which is the default.",
        L"    scheduler on NT 4 and earlier.",
    };
    // The lines go through a "%s" format so that nothing in their text can be read as a format
    // directive.
    for (const wchar_t* line : kLines)
        CrashHandlerTraceW(TraceLevel::kError, L"%s", line);
}

// The work item's name as the scheduler enumerates it, without ".job": the
// scheduler activates items by that name.
std::wstring TaskTitle(const wchar_t* itemName)
{
    std::wstring item(itemName);
    const size_t extension = wcslen(kJobExtension);
    // The length test comes first because the comparison starts that many characters before the
    // end. "Update.JOB" becomes "Update", and a name without the extension is kept as it is.
    if (item.size() >= extension && _wcsicmp(item.c_str() + item.size() - extension, kJobExtension) == 0)
        item.resize(item.size() - extension);
    return item;
}

// Reads GetLastError itself, so it has to be the first call after the failed step; another API
// call in between could replace the code.
void LogAccountError(const wchar_t* step)
{
    CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetCurrentLogonAccount() - %s failed: 0x%08X", step,
                       static_cast<unsigned>(GetLastError()));
}

// Scheduler and COM of one call, released in that order.
struct SchedulerSession
{
    // An object of this type must be declared before the other COM pointers of a function. Locals
    // are destroyed in reverse order, so those pointers are released while COM is still
    // initialized.
    ComPointer<ITaskScheduler> scheduler;
    // Set from the result of OpenTaskScheduler. That method undoes its own CoInitialize when it
    // fails, so a second CoUninitialize here would upset the balance of the thread.
    bool open = false;
    ~SchedulerSession()
    {
        // Released by hand, since the member's own destructor would run only after the body, when
        // CoUninitialize has already been called.
        scheduler.Reset();
        if (open)
            CoUninitialize();
    }
};
} // namespace

CTask::CTask()
{
    GetSystemTime(&m_start);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    m_interactive = (GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) ? 1 : 0;
#pragma GCC diagnostic pop
}

void CTask::SetProgram(const KvString& path)
{
    // A quoted path fails the existence test on purpose: it must come unquoted.
    if (!path.IsEmpty() && KvOSAL::IsExistingFile(path))
    {
        // The path is kept with its quotes so that blanks in it do not split the command.
        // GetCTaskFromITask takes the quotes off again before it calls this method.
        m_program = KvString(L"\"") + path + L"\"";
        return;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"Warning: CTask::SetProgram(%s) - program not found", path.GetString());
    // A program that is not found also drops an earlier one, so IsComplete turns false instead of
    // the job keeping an old path.
    m_program.Empty();
}

// An empty folder is stored too and only logged. WriteWorkItem then skips SetWorkingDirectory.
void CTask::SetStartingDir(const KvString& folder)
{
    m_startingDir = folder;
    if (folder.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kError, L"Warning: CTask::SetStartingDir() - invalid parameter");
}

void CTask::SetComment(const KvString& comment)
{
    m_comment = comment;
    if (comment.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kError, L"Warning: CTask::SetComment() - invalid parameter");
}

void CTask::SetFrequency(int frequency)
{
    // The test relies on kNone being the lowest and kAtLogon the highest value of the enumeration.
    // A value outside is refused and the earlier frequency stays.
    if (frequency < kNone || frequency > kAtLogon)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SetFrequency(%d) - invalid parameter", frequency);
        return;
    }
    m_frequency = frequency;
}

// Changes only the date part of the start in local time and leaves hour and minute alone, so it
// can be called before or after SetStartTime. A refused time leaves the start date as it was.
void CTask::SetStartDate(__time64_t time)
{
    tm local{};
    if (time <= 0 || _localtime64_s(&local, &time) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SetStartDate(CTime) - missing parameter");
        return;
    }
    // tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 4 become 2024 and 5.
    m_start.wYear = static_cast<WORD>(local.tm_year + 1900);
    m_start.wMonth = static_cast<WORD>(local.tm_mon + 1);
    m_start.wDay = static_cast<WORD>(local.tm_mday);
    m_start.wDayOfWeek = static_cast<WORD>(local.tm_wday);
}

void CTask::SetStartTime(__time64_t time)
{
    tm local{};
    if (time < 0 || _localtime64_s(&local, &time) != 0 || local.tm_hour == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SetStartTime(CTime) - missing valid parameter");
        // Unlike SetStartDate, a refused value does not keep the earlier one: the time of day goes
        // back to 00:00:00.
        m_start.wHour = 0;
        m_start.wMinute = 0;
        m_start.wSecond = 0;
        return;
    }
    m_start.wHour = static_cast<WORD>(local.tm_hour);
    m_start.wMinute = static_cast<WORD>(local.tm_min);
    // A trigger starts at a full minute, so the seconds of the given time are dropped.
    m_start.wSecond = 0;
}

// Finds the user at the desktop, not the account this program runs under: it takes the token of
// the running explorer.exe, reads the user SID from it and looks up the name. m_account changes
// only when all steps succeed; the result has the form DOMAIN\name.
bool CTask::GetCurrentLogonAccount()
{
    // A negative id means that no such process was found, for example when nobody is logged on.
    const int shell = FindProcessIdByName(L"explorer.exe");
    if (shell < 0)
    {
        LogAccountError(L"GetProcessIdFromName");
        return false;
    }
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(shell)));
    if (!process)
    {
        LogAccountError(L"OpenProcess");
        return false;
    }
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process.Get(), TOKEN_QUERY, &rawToken))
    {
        LogAccountError(L"OpenProcessToken");
        return false;
    }
    const UniqueHandle token(rawToken);
    // Aligned because it is read as a TOKEN_USER below. The Sid pointer in that structure points
    // into this same buffer, so the buffer has to live until LookupAccountSidW is done.
    alignas(TOKEN_USER) BYTE buffer[kTokenBufferBytes] = {};
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenUser, buffer, kTokenBufferBytes, &size))
    {
        LogAccountError(L"GetTokenInformation");
        return false;
    }
    wchar_t name[kAccountChars] = {};
    wchar_t domain[kAccountChars] = {};
    DWORD nameChars = kAccountChars;
    DWORD domainChars = kAccountChars;
    SID_NAME_USE use{};
    if (!LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, name, &nameChars, domain,
                           &domainChars, &use))
    {
        LogAccountError(L"LookupAccountSid");
        return false;
    }
    // The lookup also succeeds for groups, aliases and other well-known SIDs, and a job cannot be
    // stored under one of those.
    if (use != SidTypeUser)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetCurrentLogonAccount() - AccountSid is no User (%d)",
                           static_cast<int>(use));
        return false;
    }
    m_account = KvString(domain) + L"\\" + name;
    CrashHandlerTraceW(TraceLevel::kDetail, L"Success: CTask::GetCurrentLogonAccount() - found account \"%s\"",
                       m_account.GetString());
    return true;
}

// Builds the complete flag word from scratch. SetFlags replaces all the flags of a job, so a flag
// not added here is off in the saved job.
DWORD CTask::MakeFlags(bool disabled, bool deleteWhenDone) const
{
    DWORD flags = 0;
    if (disabled)
        flags |= TASK_FLAG_DISABLED;
    if (m_runOnlyIfLoggedOn == 1)
        flags |= TASK_FLAG_RUN_ONLY_IF_LOGGED_ON;
    if (m_interactive)
        flags |= TASK_FLAG_INTERACTIVE;
    if (deleteWhenDone)
        flags |= TASK_FLAG_DELETE_WHEN_DONE;
    return flags;
}

// Translates the start, end, repetition and frequency fields into the scheduler's trigger
// structure. GetCTaskFromITask reads the same fields back, so a field added here needs its
// counterpart there.
TASK_TRIGGER CTask::MakeTrigger() const
{
    TASK_TRIGGER trigger{};
    // The scheduler uses the size to recognize the structure, so it has to be filled in before the
    // trigger is passed on.
    trigger.cbTriggerSize = sizeof trigger;
    trigger.wBeginYear = m_start.wYear;
    trigger.wBeginMonth = m_start.wMonth;
    trigger.wBeginDay = m_start.wDay;
    trigger.wStartHour = m_start.wHour;
    trigger.wStartMinute = m_start.wMinute;
    if (m_end.wYear > kEndYearFloor)
    {
        trigger.wEndYear = m_end.wYear;
        trigger.wEndMonth = m_end.wMonth;
        trigger.wEndDay = m_end.wDay;
        // The end fields count only together with this flag; without it the trigger has no end.
        trigger.rgFlags |= TASK_TRIGGER_FLAG_HAS_END_DATE;
    }
    trigger.MinutesDuration = static_cast<DWORD>(m_minutesDuration);
    trigger.MinutesInterval = static_cast<DWORD>(m_minutesInterval);
    switch (m_frequency)
    {
    case kDaily:
        trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
        trigger.Type.Daily.DaysInterval = 1;
        break;
    case kWeekly: {
        // The weekday from the date itself: the stored day of week may be stale.
        SYSTEMTIME day{};
        day.wYear = m_start.wYear;
        day.wMonth = m_start.wMonth;
        day.wDay = m_start.wDay;
        FILETIME file{};
        // The conversion to FILETIME ignores the day of week and the one back computes it. If the
        // date is not a valid one, the value stays 0, which is Sunday.
        if (SystemTimeToFileTime(&day, &file))
            FileTimeToSystemTime(&file, &day);
        trigger.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
        trigger.Type.Weekly.WeeksInterval = 1;
        // Sunday is bit 0. For 15 May 2024, a Wednesday, wDayOfWeek is 3 and the mask becomes 1 <<
        // 3 = 8.
        trigger.Type.Weekly.rgfDaysOfTheWeek = static_cast<WORD>(1u << day.wDayOfWeek);
        break;
    }
    case kMonthly:
        trigger.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
        // Day 1 is bit 0, so the 15th gives 1 << 14 = 0x4000. The range test keeps the shift count
        // between 0 and 30; a day outside the range selects no day at all.
        trigger.Type.MonthlyDate.rgfDays = m_start.wDay >= 1 && m_start.wDay <= 31 ? 1ul << (m_start.wDay - 1) : 0;
        trigger.Type.MonthlyDate.rgfMonths = kAllMonths;
        break;
    case kAtLogon:
        trigger.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
        break;
    default:
        // Reached for kOnce, and also for a frequency that was never set.
        trigger.TriggerType = TASK_TIME_TRIGGER_ONCE;
        break;
    }
    return trigger;
}

// On success the caller owns both the scheduler pointer and one CoInitialize, which
// SchedulerSession gives back. On failure neither is left open. The name is used only for the
// check and the log, not to look for a job.
bool CTask::OpenTaskScheduler(const wchar_t* name, ITaskScheduler** scheduler)
{
    if (!name || !*name || !scheduler)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::OpenTaskScheduler() - invalid Parameter");
        return false;
    }
    *scheduler = nullptr;
    // S_FALSE, for a thread that has COM initialized already, counts as success and needs its own
    // CoUninitialize. The call fails when the thread was set up for the multithreaded model.
    HRESULT result = CoInitialize(nullptr);
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Error: CTask::OpenTaskScheduler() \"%s\" - failed to CoInitialize. hr=0x%08X", name,
                           static_cast<unsigned>(result));
        return false;
    }
    result = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                              reinterpret_cast<void**>(scheduler));
    if (FAILED(result))
    {
        CrashHandlerTraceW(
            TraceLevel::kError,
            L"Error: CTask::OpenTaskScheduler() \"%s\" - failed to CoCreateInstance of CLSID_CTaskScheduler. hr=0x%08X",
            name, static_cast<unsigned>(result));
        if (result == REGDB_E_CLASSNOTREG)
            LogMissingScheduler();
        *scheduler = nullptr;
        // Undoes the CoInitialize above, because the caller gets false and will not do it.
        CoUninitialize();
        return false;
    }
    return true;
}

// Looks the job up by walking through the scheduler's list and comparing names without regard to
// case, then activates it under the spelling the list has. On success the caller owns the returned
// task.
bool CTask::OpenTask(const wchar_t* name, ITaskScheduler* scheduler, ITask** task)
{
    if (!name || !*name || !scheduler || !task)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::OpenTask - invalid parameter");
        return false;
    }
    *task = nullptr;
    ComPointer<IEnumWorkItems> items;
    HRESULT result = scheduler->Enum(items.Receive());
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::OpenTask() \"%s\" - failed to get Enum(). hr=0x%08X",
                           name, static_cast<unsigned>(result));
        return false;
    }
    bool found = false;
    LPWSTR* names = nullptr;
    ULONG fetched = 0;
    // The last step returns S_FALSE with fewer names, which still counts as success, so the number
    // fetched ends the loop. With four jobs the steps give 3, 1 and 0 names.
    while (!found && SUCCEEDED(items->Next(kNamesPerStep, &names, &fetched)) && fetched > 0)
    {
        // The loop runs through the whole batch even after a match, since each name in it was
        // allocated separately and has to be freed.
        for (ULONG i = 0; i < fetched; ++i)
        {
            const std::wstring title = TaskTitle(names[i]);
            if (!found && _wcsicmp(title.c_str(), name) == 0)
            {
                // Set before the activation, so a job that is found but cannot be activated ends
                // the search as well.
                found = true;
                result = scheduler->Activate(title.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(task));
                if (FAILED(result))
                {
                    CrashHandlerTraceW(TraceLevel::kError,
                                       L"Error: CTask::OpenTask() \"%s\" - failed to get ITask. hr=0x%08X", name,
                                       static_cast<unsigned>(result));
                    *task = nullptr;
                }
            }
            CoTaskMemFree(names[i]);
        }
        // The array is an allocation of its own beside the names in it.
        CoTaskMemFree(names);
        names = nullptr;
        fetched = 0;
    }
    // A job that is listed but could not be activated gives false, just like one that does not
    // exist; only the log tells them apart.
    return *task != nullptr;
}

// Replaces the sleep between two attempts with the given function, which receives the number of
// the attempt that just failed, counted from 1. An empty function brings the sleep back.
void CTask::SetSharingPauseForTesting(std::function<void(int attempt)> pause)
{
    SharingPause() = std::move(pause);
}

// Runs the step once and repeats it while the job file is held open by somebody else. For a limit
// of n attempts that is at most n calls with n - 1 pauses between them; the last result is
// returned, even if it is still the sharing violation. The step has to be one that can be repeated
// after such a failure.
HRESULT CTask::WhileShared(const wchar_t* operation, const wchar_t* name, const std::function<HRESULT()>& step)
{
    HRESULT result = step();
    for (int attempt = 1; result == kSharingViolation && attempt < kSharingAttempts; ++attempt)
    {
        // Logged before the first repetition only, so a long wait leaves one line in the log.
        if (attempt == 1)
            CrashHandlerTraceW(TraceLevel::kDetail, L"CTask::%s() \"%s\" - the job file is in use; trying again",
                               operation, name);
        if (SharingPause())
            SharingPause()(attempt);
        else
            Sleep(kSharingPauseMs);
        result = step();
    }
    return result;
}

HRESULT CTask::DeleteFrom(ITaskScheduler* scheduler, const wchar_t* name)
{
    // The lambda holds plain pointers. That works because WhileShared has finished with it before
    // this call returns.
    return WhileShared(L"DeleteTask", name, [scheduler, name] { return scheduler->Delete(name); });
}

// Shared by SaveTask and the calls that change a stored job, so both wait for a file in use in the
// same way. A null path means the file the job already belongs to.
HRESULT CTask::SaveJob(IPersistFile* file, const wchar_t* name, const wchar_t* path, BOOL remember)
{
    return WhileShared(L"SaveTask", name, [file, path, remember] { return file->Save(path, remember); });
}

// Opens a scheduler session of its own, so it can be called alone or from within SaveTask. In the
// nested case COM is only counted up and down once more on the same thread.
HRESULT CTask::DeleteTask(const wchar_t* name)
{
    SchedulerSession session;
    session.open = OpenTaskScheduler(name, session.scheduler.Receive());
    if (!session.open)
        return E_FAIL;
    const HRESULT result = DeleteFrom(session.scheduler.Get(), name);
    if (FAILED(result))
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::DeleteTask() \"%s\" - failed to Delete. hr=0x%08X", name,
                           static_cast<unsigned>(result));
    return result;
}

// Creates the job anew from the collected fields instead of editing a stored one. An existing job
// of that name is either reported with kFileExists or deleted first.
HRESULT CTask::SaveTask(const wchar_t* name, bool failIfExists, bool disabled, bool deleteWhenDone)
{
    SchedulerSession session;
    session.open = OpenTaskScheduler(name, session.scheduler.Receive());
    if (!session.open)
        return E_FAIL;

    ComPointer<ITask> existing;
    if (OpenTask(name, session.scheduler.Get(), existing.Receive()))
    {
        // Gives up the hold on the old job before it is deleted or the method returns; only its
        // existence mattered.
        existing.Reset();
        if (failIfExists)
        {
            CrashHandlerTraceW(TraceLevel::kInfo,
                               L"Warning: CTask::SaveTask() \"%s\" - A task with the given name already exists.", name);
            return kFileExists;
        }
        const HRESULT deleted = DeleteTask(name);
        if (FAILED(deleted))
        {
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Error: CTask::SaveTask couldn't delete existing task! Bailing out!");
            return deleted;
        }
    }

    ComPointer<IUnknown> item;
    // The new item exists only in memory at this point. The job file appears when WriteWorkItem
    // reaches SaveJob.
    HRESULT result = session.scheduler->NewWorkItem(name, CLSID_CTask, IID_ITask, item.Receive());
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Error: CTask::SaveTask() \"%s\" - couldn't create a new work item. hr=0x%08X", name,
                           static_cast<unsigned>(result));
        return result;
    }
    ComPointer<ITask> task;
    result = item->QueryInterface(IID_ITask, task.ReceiveVoid());
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Error: CTask::SaveTask() \"%s\" - QueryInterface() failed to get an ITask. hr=0x%08X",
                           name, static_cast<unsigned>(result));
        return result;
    }
    return WriteWorkItem(name, task.Get(), disabled, deleteWhenDone);
}

// Fills the empty work item and saves it as the last step, so a failure on the way leaves no
// half-filled job file behind. A failed comment is the one error that does not stop it.
HRESULT CTask::WriteWorkItem(const wchar_t* name, ITask* task, bool disabled, bool deleteWhenDone)
{
    // Logs and hands the result back, so that a failing step can report and return in one
    // statement.
    const auto fail = [name](const wchar_t* what, const wchar_t* detail, HRESULT result) {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SaveTask() \"%s\" - failed to %s (%s). hr=0x%08X", name,
                           what, detail, static_cast<unsigned>(result));
        return result;
    };
    HRESULT result = task->SetApplicationName(m_program.GetString());
    if (FAILED(result))
        return fail(L"SetApplicationName", m_program.GetString(), result);
    // The call and the assignment happen only when there is a text, because && stops at the first
    // false operand. An empty text leaves the scheduler's default.
    if (!m_parameters.IsEmpty() && FAILED(result = task->SetParameters(m_parameters.GetString())))
        return fail(L"SetParameters", m_parameters.GetString(), result);
    if (!m_startingDir.IsEmpty() && FAILED(result = task->SetWorkingDirectory(m_startingDir.GetString())))
        return fail(L"SetWorkingDirectory", m_startingDir.GetString(), result);
    const DWORD flags = MakeFlags(disabled, deleteWhenDone);
    result = task->SetFlags(flags);
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Error: CTask::SaveTask() \"%s\" - failed to SetFlags (0x%08X). hr=0x%08X", name,
                           static_cast<unsigned>(flags), static_cast<unsigned>(result));
        return result;
    }
    if (m_interactive)
    {
        // No password is passed as null, not as an empty text, which would mean a blank password.
        // The scheduler accepts null for a job with TASK_FLAG_RUN_ONLY_IF_LOGGED_ON, and SetFlags
        // has run before this.
        result =
            task->SetAccountInformation(m_account.GetString(), m_password.IsEmpty() ? nullptr : m_password.GetString());
        if (FAILED(result))
            return fail(L"SetAccountInformation", m_account.GetString(), result);
        // A fixed row of asterisks stands in for the password, so the log shows neither its text
        // nor its length.
        CrashHandlerTraceW(TraceLevel::kDetail,
                           L"Succeeded: CTask::SaveTask() \"%s\" - SetAccountInformation Usr: %s Pw:%s", name,
                           m_account.GetString(), L"*********");
    }
    // A job without its comment still starts the program.
    const HRESULT commented = task->SetComment(m_comment.GetString());
    if (FAILED(commented))
        (void)fail(L"SetComment", m_comment.GetString(), commented);

    ComPointer<ITaskTrigger> trigger;
    WORD index = 0;
    // CreateTrigger only adds a trigger with default values; SetTrigger below gives it the real
    // schedule. The index is required by the call but not used afterwards.
    result = task->CreateTrigger(&index, trigger.Receive());
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SaveTask() \"%s\" - failed to CreateTrigger. hr=0x%08X",
                           name, static_cast<unsigned>(result));
        return result;
    }
    TASK_TRIGGER settings = MakeTrigger();
    result = trigger->SetTrigger(&settings);
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SaveTask() \"%s\" - failed to SetTrigger. hr=0x%08X",
                           name, static_cast<unsigned>(result));
        return result;
    }
    ComPointer<IPersistFile> file;
    result = task->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Error: CTask::SaveTask() \"%s\" - failed to QueryInterface on IPersistFile. hr=0x%08X",
                           name, static_cast<unsigned>(result));
        return result;
    }
    result = SaveJob(file.Get(), name, nullptr, FALSE);
    if (FAILED(result))
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SaveTask() \"%s\" - failed to Save(). hr=0x%08X", name,
                           static_cast<unsigned>(result));
    return result;
}

// Empty parameters are valid for a job and are stored, yet they are logged as a warning. Loading a
// job without parameters therefore writes that line too.
void CTask::SetParameters(const KvString& parameters)
{
    m_parameters = parameters;
    if (parameters.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kError, L"Warning: CTask::SetParameters() - invalid parameter");
}

void CTask::SetAccountName(const KvString& account)
{
    m_account = account;
    if (account.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kError, L"Warning: CTask::SetAccountName() - invalid parameter");
}

void CTask::SetPassword(const KvString& password)
{
    m_password = password;
    if (password.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kError, L"Warning: CTask::SetPassword() - invalid parameter");
}

void CTask::SetEndDate(const SYSTEMTIME& date)
{
    // Cleared before the check, so a call with an empty date removes an earlier end date. Only
    // year, month and day are copied, as the end of a trigger has no time of day.
    m_end = SYSTEMTIME{};
    if (date.wYear == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SetEndDate(SYSTEMTIME) - missing valid parameter");
        return;
    }
    m_end.wYear = date.wYear;
    m_end.wMonth = date.wMonth;
    m_end.wDay = date.wDay;
}

void CTask::SetEndDate(__time64_t time)
{
    tm local{};
    if (time < 0 || _localtime64_s(&local, &time) != 0)
    {
        m_end = SYSTEMTIME{};
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SetEndDate(CTime) - missing valid parameter");
        return;
    }
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(local.tm_year + 1900);
    date.wMonth = static_cast<WORD>(local.tm_mon + 1);
    date.wDay = static_cast<WORD>(local.tm_mday);
    SetEndDate(date);
}

void CTask::SetStartDateTime(const SYSTEMTIME& start)
{
    if (start.wYear == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::SetStartDateTime(SYSTEMTIME) - missing valid parameter");
        m_start = SYSTEMTIME{};
        return;
    }
    // Takes over the whole structure, including a day of week that may not fit the date.
    // MakeTrigger computes the weekday itself for that reason.
    m_start = start;
    m_start.wMilliseconds = 0;
}

int CTask::GetFrequency() const
{
    if (m_frequency < kNone || m_frequency > kAtLogon)
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetFrequency() - no valid frequency is set (%d)",
                           m_frequency);
    // The value is returned even when it was logged as invalid.
    return m_frequency;
}

bool CTask::GetStartDateTime(SYSTEMTIME& start) const
{
    if (m_start.wYear == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetStartDateTime(SYSTEMTIME) - No start time is set");
        return false;
    }
    // A year from 1 to 1899 gives an empty structure together with true. When no start is set at
    // all, the caller's structure is not touched.
    start = m_start.wYear < kFirstCalendarYear ? SYSTEMTIME{} : m_start;
    return true;
}

bool CTask::GetStartDateTime(__time64_t& start) const
{
    // Unlike the overload above, this one always writes the output, so after a failure it holds 0.
    start = 0;
    if (m_start.wYear == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetStartDateTime(CTime) - No start time is set");
        return false;
    }
    if (m_start.wYear >= kFirstCalendarYear)
        start = LocalSecondsOf(m_start);
    return true;
}

bool CTask::GetEndDate(__time64_t& end) const
{
    end = 0;
    if (m_end.wYear == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetEndDate(CTime) - no end time is set");
        return false;
    }
    if (m_end.wYear >= kFirstCalendarYear)
        end = LocalSecondsOf(m_end);
    return true;
}

// Tells whether there is something to start and a schedule for it. SetProgram empties the program
// when the file is missing, so that case is covered too.
bool CTask::IsComplete() const
{
    return !m_program.IsEmpty() && m_frequency != kNone;
}

// Clears the description of the job but keeps the frequency, the account and the password. The
// start becomes empty, not the current time as after construction, so GetStartDateTime fails until
// it is set again.
void CTask::Reset()
{
    m_start = SYSTEMTIME{};
    m_end = SYSTEMTIME{};
    m_program.Empty();
    m_parameters.Empty();
    m_startingDir.Empty();
    m_comment.Empty();
    m_minutesInterval = 0;
    m_minutesDuration = 0;
}

// The reverse of the switch in MakeTrigger; the two have to be extended together. Trigger types
// with no frequency here, such as on idle or at system start, give kNone.
int CTask::FrequencyOfTriggerType(int type)
{
    switch (type)
    {
    case TASK_TIME_TRIGGER_ONCE:
        return kOnce;
    case TASK_TIME_TRIGGER_DAILY:
        return kDaily;
    case TASK_TIME_TRIGGER_WEEKLY:
        return kWeekly;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
        return kMonthly;
    case TASK_EVENT_TRIGGER_AT_LOGON:
        return kAtLogon;
    default:
        return kNone;
    }
}

// The common frame of the calls that work on one stored job. The context goes to the action
// unchanged, so lambdas without captures can reach the caller's data. False may mean no scheduler,
// no such job or a failed action.
bool CTask::WithTask(const wchar_t* operation, const wchar_t* name, TaskAction action, void* context)
{
    SchedulerSession session;
    session.open = OpenTaskScheduler(name, session.scheduler.Receive());
    if (!session.open)
        return false;
    ComPointer<ITask> task;
    if (!OpenTask(name, session.scheduler.Get(), task.Receive()))
    {
        // Callers that pass no operation name treat a missing job as an ordinary answer, so
        // nothing is logged for them here.
        if (operation)
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Error: CTask::%s() \"%s\" - failed to Activate (get) ITask. hr=0x%08X", operation,
                               name, static_cast<unsigned>(E_FAIL));
        return false;
    }
    return action(name, task.Get(), context);
}

namespace
{
bool SaveThroughFile(const wchar_t* operation, const wchar_t* interfaceText, const wchar_t* name, ITask* task)
{
    ComPointer<IPersistFile> file;
    HRESULT result = task->QueryInterface(IID_IPersistFile, file.ReceiveVoid());
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::%s() \"%s\" - failed to %s. hr=0x%08X", operation, name,
                           interfaceText, static_cast<unsigned>(result));
        return false;
    }
    result = CTask::SaveJob(file.Get(), name, nullptr, FALSE);
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::%s() \"%s\" - failed to Save(). hr=0x%08X", operation,
                           name, static_cast<unsigned>(result));
        return false;
    }
    return true;
}

// Sets or clears the disabled flag, keeping every other flag.
bool ChangeDisabledFlag(const wchar_t* operation, const wchar_t* name, ITask* task, bool disabled)
{
    DWORD flags = 0;
    HRESULT result = task->GetFlags(&flags);
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::%s() \"%s\" - failed to GetTaskFlags. hr=0x%08X",
                           operation, name, static_cast<unsigned>(result));
        return false;
    }
    // Starts from the stored flags because SetFlags overwrites them all. An interactive (1) and
    // disabled (4) job has 5: activating it gives 1, deactivating it again gives 5.
    flags = disabled ? (flags | TASK_FLAG_DISABLED) : (flags & ~static_cast<DWORD>(TASK_FLAG_DISABLED));
    result = task->SetFlags(flags);
    if (FAILED(result))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::%s() \"%s\" - failed to SetTaskFlags. hr=0x%08X",
                           operation, name, static_cast<unsigned>(result));
        return false;
    }
    // SetFlags changes only the job in memory; without this save the stored job would keep its old
    // state.
    return SaveThroughFile(operation, disabled ? L"QueryInterface for IPersistFile" : L"QueryInterface IPersistFile",
                           name, task);
}

// A status that cannot be read becomes E_FAIL, which never equals kTaskRunning. Callers thus treat
// such a job as not running.
HRESULT StatusOf(ITask* task)
{
    HRESULT status = E_FAIL;
    if (FAILED(task->GetStatus(&status)))
        return E_FAIL;
    return status;
}
} // namespace

bool CTask::ActivateTask(const wchar_t* name)
{
    return WithTask(
        L"ActivateTask", name,
        [](const wchar_t* task, ITask* item, void*) { return ChangeDisabledFlag(L"ActivateTask", task, item, false); },
        nullptr);
}

bool CTask::DeactivateTask(const wchar_t* name)
{
    return WithTask(
        L"DeactivateTask", name,
        [](const wchar_t* task, ITask* item, void*) { return ChangeDisabledFlag(L"DeactivateTask", task, item, true); },
        nullptr);
}

// A job that is already running counts as success without a second start, unless force is set;
// then the status is not even asked for.
bool CTask::StartOpenTask(const wchar_t* name, ITask* task, bool force)
{
    if (!force && StatusOf(task) == kTaskRunning)
    {
        CrashHandlerTraceW(TraceLevel::kDetail, L"Already started: CTask::StartTask() \"%s\"", name);
        return true;
    }
    // Run only passes the request to the scheduler. Success here does not mean that the program
    // has started, let alone finished.
    const HRESULT result = task->Run();
    if (FAILED(result))
    {
        LogHr(L"Error: CTask::StartTask() \"%s\" - failed to Run(). hr=0x%08X", name, result);
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kDetail, L"Success: CTask::StartTask() \"%s\"", name);
    return true;
}

// The address of the parameter serves as context, which holds because the action runs before this
// call returns.
bool CTask::StartTask(const wchar_t* name, bool force)
{
    return WithTask(
        nullptr, name,
        [](const wchar_t* task, ITask* item, void* context) {
            return StartOpenTask(task, item, *static_cast<bool*>(context));
        },
        &force);
}

bool CTask::StopTask(const wchar_t* name)
{
    return WithTask(
        nullptr, name,
        [](const wchar_t*, ITask* item, void*) {
            // Terminate is called only for a running job, so a job that is not running gives
            // false, the same as a missing one.
            return StatusOf(item) == kTaskRunning && SUCCEEDED(item->Terminate());
        },
        nullptr);
}

// False also covers a missing job and a scheduler that cannot be opened.
bool CTask::IsTaskRunning(const wchar_t* name)
{
    return WithTask(
        nullptr, name, [](const wchar_t*, ITask* item, void*) { return StatusOf(item) == kTaskRunning; }, nullptr);
}

// The status is optional: with null it is not asked for. It is read before the run time, so it can
// be filled in even when the method returns false because there is no next run.
bool CTask::GetNextExecutionTimeOfTaskAndStatus(const wchar_t* name, __time64_t& next, HRESULT* status)
{
    struct Answer
    {
        __time64_t next = 0;
        HRESULT* status = nullptr;
    } answer{0, status};
    const bool found = WithTask(
        nullptr, name,
        [](const wchar_t* task, ITask* item, void* context) {
            auto* out = static_cast<Answer*>(context);
            if (out->status)
            {
                const HRESULT result = item->GetStatus(out->status);
                if (FAILED(result))
                {
                    LogHr(L"Error: CTask::GetNextExecutionTimeOfTaskAndStatus() \"%s\" - failed to GetStatus(). "
                          L"hr=0x%08X",
                          task, result);
                    return false;
                }
            }
            SYSTEMTIME when{};
            const HRESULT result = item->GetNextRunTime(&when);
            if (FAILED(result))
            {
                LogHr(L"Error: CTask::GetNextExecutionTimeOfTaskAndStatus() \"%s\" - failed to GetNextRunTime(). "
                      L"hr=0x%08X",
                      task, result);
                return false;
            }
            // The scheduler can answer successfully with an all-zero time when no further run is
            // due, so the year decides whether there is one.
            if (when.wYear == 0)
            {
                CrashHandlerTraceW(TraceLevel::kError,
                                   L"Error: CTask::GetNextExecutionTimeOfTaskAndStatus() \"%s\" - NextExecutionTime "
                                   L"empty.",
                                   task);
                return false;
            }
            out->next = LocalSecondsOf(when);
            return true;
        },
        &answer);
    // Assigned on failure as well, so the caller then finds 0 and not an old value.
    next = answer.next;
    return found;
}

bool CTask::LoadTask(const wchar_t* name)
{
    return WithTask(
        nullptr, name,
        [](const wchar_t*, ITask* item, void* self) { return static_cast<CTask*>(self)->GetCTaskFromITask(item); },
        this);
}

// Goes through the setters, so their checks and warnings apply to stored jobs too. The texts are
// replaced before the trigger is read: without a trigger the result is false with new texts but
// the old dates and frequency. Account, password and flags are not read back.
bool CTask::GetCTaskFromITask(ITask* task)
{
    if (!task)
        return false;
    LPWSTR text = nullptr;
    HRESULT result = task->GetApplicationName(&text);
    KvString program = TakeTaskText(result, text);
    // The scheduler keeps the program quoted, as SaveTask wrote it.
    if (program.GetLength() >= 2 && program.GetString()[0] == L'"' &&
        program.GetString()[program.GetLength() - 1] == L'"')
        program = program.Mid(1, program.GetLength() - 2);
    // A job whose program is no longer on disk leaves the program empty. Loading can still succeed
    // then, so the caller needs IsComplete to notice it.
    SetProgram(program);
    text = nullptr;
    result = task->GetComment(&text);
    SetComment(TakeTaskText(result, text));
    text = nullptr;
    result = task->GetParameters(&text);
    SetParameters(TakeTaskText(result, text));
    text = nullptr;
    result = task->GetWorkingDirectory(&text);
    SetStartingDir(TakeTaskText(result, text));

    WORD count = 0;
    if (FAILED(task->GetTriggerCount(&count)) || count == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetCTaskFromITask() - has no TaskTrigger");
        return false;
    }
    // More than one trigger is logged but does not stop the loading; only the first, index 0, is
    // taken over.
    if (count != 1)
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetCTaskFromITask() - TriggerCount (%d) is wrong",
                           static_cast<int>(count));
    ComPointer<ITaskTrigger> trigger;
    TASK_TRIGGER settings{};
    settings.cbTriggerSize = sizeof settings;
    if (FAILED(task->GetTrigger(0, trigger.Receive())) || FAILED(trigger->GetTrigger(&settings)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetCTaskFromITask() - has no TaskTrigger");
        return false;
    }
    SYSTEMTIME start{};
    start.wYear = settings.wBeginYear;
    start.wMonth = settings.wBeginMonth;
    start.wDay = settings.wBeginDay;
    start.wHour = settings.wStartHour;
    start.wMinute = settings.wStartMinute;
    // The trigger stores no weekday, so the day of week in the start is 0 here whatever the date
    // is.
    SetStartDateTime(start);
    // Cleared directly, since SetEndDate would log an error for an empty date, and a job without
    // an end date is normal.
    m_end = SYSTEMTIME{};
    if (settings.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE)
    {
        SYSTEMTIME end{};
        end.wYear = settings.wEndYear;
        end.wMonth = settings.wEndMonth;
        end.wDay = settings.wEndDay;
        SetEndDate(end);
    }
    m_minutesInterval = static_cast<int>(settings.MinutesInterval);
    m_minutesDuration = static_cast<int>(settings.MinutesDuration);
    m_frequency = FrequencyOfTriggerType(settings.TriggerType);
    // An unknown trigger type is only logged and true is still returned; IsComplete then reports
    // false for this object.
    if (m_frequency == kNone)
        CrashHandlerTraceW(TraceLevel::kError, L"Error: CTask::GetCTaskFromITask() - TriggerType (%d) is wrong",
                           static_cast<int>(settings.TriggerType));
    return true;
}
