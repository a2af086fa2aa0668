// The follow-up program's job: the trigger rules, the save on a scripted
// scheduler (order, tolerated and fatal failures) and the whole round on
// Wine's Task Scheduler 1.0 (jobs named per test and deleted again).
#include "modules/hivetidy/task/UniTask.h"
#include "modules/hivetidy/task/MonitoringTask.h"

#include "framework/services/Task.h"
#include "platform/ComPointer.h"
#include "tests/modules/hivetidy/task/FakeScheduler.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace hivetidy;
using TestSupport::FakeScheduler;

namespace
{
// The weekday is taken as given and not worked out from the date, with 0 for Sunday. Seconds and
// milliseconds stay zero.
SYSTEMTIME LocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD weekday)
{
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wDayOfWeek = weekday;
    return time;
}

// The process id keeps runs in different processes from touching each other's jobs on the real
// scheduler. Within one process the same text gives the same name, so each test needs its own.
std::wstring UniqueName(const wchar_t* what)
{
    return L"AltivoUniTask " + std::wstring(what) + L" " + std::to_wstring(GetCurrentProcessId());
}

// The job as the scheduler reads it back.
struct SavedJob
{
    // Stays false when the scheduler or the job can't be opened; the other fields then keep their
    // defaults.
    bool found = false;
    std::wstring application;
    std::wstring parameters;
    std::wstring folder;
    DWORD flags = 0;
    WORD triggers = 0;
    TASK_TRIGGER trigger{};
};

// Takes over a string that a COM getter allocated: copies it, then frees it. Null gives an empty
// string, and CoTaskMemFree accepts null.
std::wstring Taken(LPWSTR text)
{
    std::wstring copy = text ? text : L"";
    CoTaskMemFree(text);
    return copy;
}

// Opens the job afresh through the scheduler, so the tests compare what was stored and not what
// the CUniTask object still holds in memory.
SavedJob ReadJob(const std::wstring& name)
{
    SavedJob job;
    ComPointer<ITaskScheduler> scheduler;
    if (!CTask::OpenTaskScheduler(name.c_str(), scheduler.Receive()))
        return job;
    {
        // The inner block releases the task and the trigger before the scheduler is let go and COM
        // is closed below.
        ComPointer<ITask> task;
        if (CTask::OpenTask(name.c_str(), scheduler.Get(), task.Receive()))
        {
            job.found = true;
            // One pointer serves three getters in turn. Taken frees each string before the next
            // getter overwrites the pointer, and a getter that fails leaves its field empty.
            LPWSTR text = nullptr;
            if (SUCCEEDED(task->GetApplicationName(&text)))
                job.application = Taken(text);
            if (SUCCEEDED(task->GetParameters(&text)))
                job.parameters = Taken(text);
            if (SUCCEEDED(task->GetWorkingDirectory(&text)))
                job.folder = Taken(text);
            (void)task->GetFlags(&job.flags);
            (void)task->GetTriggerCount(&job.triggers);
            ComPointer<ITaskTrigger> trigger;
            // The interface requires the caller to fill in the structure's size before GetTrigger.
            job.trigger.cbTriggerSize = sizeof job.trigger;
            // Reads the first trigger only; the count fetched above shows whether there are
            // others.
            if (SUCCEEDED(task->GetTrigger(0, trigger.Receive())))
                (void)trigger->GetTrigger(&job.trigger);
        }
    }
    // Dropped by hand because the destructor would run only at the return, after CoUninitialize.
    scheduler.Reset();
    CoUninitialize();
    return job;
}

// Binary mode keeps the line ends as written. A file that can't be opened gives an empty string,
// so the caller's text search fails instead of an exception being thrown.
std::string ReadFile(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Deletes the job when a test ends early.
struct JobCleanup
{
    std::wstring name;
    // The result is ignored because a test that ran to its end has already deleted the job. The
    // tests declare this object after their ComApartment, so it is destroyed first, while the
    // apartment is still open.
    ~JobCleanup() { (void)CTask::DeleteTask(name.c_str()); }
};
} // namespace

// Checks a fresh task's defaults, then each trigger type on a new task, then the flag setters.
TEST(UniTask, StartsAtLogonAndTheTriggerTypesTakeTheirDayFromTheBeginDate)
{
    CUniTask fresh;
    // 48 is the size of TASK_TRIGGER, the value the scheduler expects in this field.
    EXPECT_EQ(fresh.Trigger().cbTriggerSize, 48);
    EXPECT_EQ(fresh.Trigger().TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
    EXPECT_EQ(fresh.Flags(), 0x20C1u);

    struct Case
    {
        // A plain int, so that values outside the enumeration can be passed as well.
        int type;
        bool accepted;
        DWORD days;  // weekday bits (weekly, by weekday) or day-of-month bits
        WORD months; // month bits of the monthly kinds
    };
    // Days of the month and months count from bit 0, so day 31 is bit 30, July is bit 6, and
    // twelve months make 0x0FFF. Weekdays use their number directly: 3 gives 0x08. The value 8
    // lies just past TASK_EVENT_TRIGGER_AT_LOGON, the last type, which is 7.
    const Case cases[] = {
        {TASK_TIME_TRIGGER_ONCE, true, 0, 0},
        {TASK_TIME_TRIGGER_DAILY, true, 0, 0},
        {TASK_TIME_TRIGGER_WEEKLY, true, 0x08, 0},               // a Wednesday
        {TASK_TIME_TRIGGER_MONTHLYDATE, true, 1u << 30, 0x0FFF}, // the 31st, every month
        {TASK_TIME_TRIGGER_MONTHLYDOW, true, 0x08, 1u << 6},     // July only
        {TASK_EVENT_TRIGGER_ON_IDLE, true, 0, 0},
        {TASK_EVENT_TRIGGER_AT_LOGON, true, 0, 0},
        {8, false, 0, 0},
        {-1, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        CUniTask task;
        // 31 July 2026 is really a Friday, but the weekday passed is 3. The expected Wednesday bit
        // thus shows that the day comes from wDayOfWeek and is not recomputed from the date.
        task.SetBeginDate(LocalTime(2026, 7, 31, 9, 30, 3));
        // A copy from before the change, since a refused type must leave the old one in place.
        TASK_TRIGGER disabled = task.Trigger();
        ASSERT_EQ(task.SetTriggerType(c.type), c.accepted) << c.type;
        const TASK_TRIGGER& trigger = task.Trigger();
        if (!c.accepted)
        {
            EXPECT_EQ(trigger.TriggerType, disabled.TriggerType) << c.type;
            continue;
        }
        EXPECT_EQ(trigger.TriggerType, c.type);
        // Choosing a valid type must also leave the trigger enabled.
        EXPECT_EQ(trigger.rgFlags & TASK_TRIGGER_FLAG_DISABLED, 0u) << c.type;
        EXPECT_EQ(trigger.wStartHour, 9);
        EXPECT_EQ(trigger.wStartMinute, 30);
        // Type is a union, so the day and month fields mean something only for the type that was
        // just set; hence one check per type.
        if (c.type == TASK_TIME_TRIGGER_WEEKLY)
        {
            EXPECT_EQ(trigger.Type.Weekly.rgfDaysOfTheWeek, c.days);
        }
        if (c.type == TASK_TIME_TRIGGER_MONTHLYDATE)
        {
            EXPECT_EQ(trigger.Type.MonthlyDate.rgfDays, c.days);
            EXPECT_EQ(trigger.Type.MonthlyDate.rgfMonths, c.months);
        }
        if (c.type == TASK_TIME_TRIGGER_MONTHLYDOW)
        {
            EXPECT_EQ(trigger.Type.MonthlyDOW.wWhichWeek, TASK_FIRST_WEEK);
            EXPECT_EQ(trigger.Type.MonthlyDOW.rgfDaysOfTheWeek, c.days);
            EXPECT_EQ(trigger.Type.MonthlyDOW.rgfMonths, c.months);
        }
    }

    // Each setter must change its own bits only. Dropping the battery flags clears 0xC0 and turns
    // 0x20C1 into 0x2001, dropping the logon condition clears 0x2000 and leaves 0x0001, and
    // setting both again restores the start value.
    CUniTask flags;
    flags.SetBatteryFlags(false);
    EXPECT_EQ(flags.Flags(), 0x2001u);
    flags.SetRunOnlyIfLoggedOn(false);
    EXPECT_EQ(flags.Flags(), 0x0001u);
    flags.SetBatteryFlags(true);
    flags.SetRunOnlyIfLoggedOn(true);
    EXPECT_EQ(flags.Flags(), 0x20C1u);
}

// Runs one save per row with at most one call scripted to fail. What is tolerated is E_NOTIMPL
// from five optional setters; the same setters stop the save on E_ACCESSDENIED, and E_NOTIMPL from
// SetApplicationName or SetFlags stops it too.
TEST(UniTask, TheSaveSetsEverythingInOrderAndStopsOnlyOnWhatTheJobNeeds)
{
    struct Case
    {
        // Has to be spelt as FakeScheduler records it, or the row would run without a failure.
        const char* failing; // the call that fails, or nullptr
        HRESULT answer;
        // A fatal failure must come back unchanged, so in those rows it equals the scripted
        // answer.
        HRESULT result;
        bool saved;
    };
    const Case cases[] = {
        {nullptr, S_OK, S_OK, true},
        {"SetCreator", E_NOTIMPL, S_OK, true},
        {"SetErrorRetryCount", E_NOTIMPL, S_OK, true},
        {"SetErrorRetryInterval", E_NOTIMPL, S_OK, true},
        {"SetComment", E_NOTIMPL, S_OK, true},
        {"SetMaxRunTime", E_NOTIMPL, S_OK, true},
        {"SetCreator", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"SetMaxRunTime", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"SetApplicationName", E_NOTIMPL, E_NOTIMPL, false},
        {"SetFlags", E_NOTIMPL, E_NOTIMPL, false},
        {"SetAccountInformation", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"CreateTrigger", E_OUTOFMEMORY, E_OUTOFMEMORY, false},
        {"SetTrigger", E_INVALIDARG, E_INVALIDARG, false},
        {"NewWorkItem", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"QueryPersistFile", E_NOINTERFACE, E_NOINTERFACE, false},
    };
    for (const Case& c : cases)
    {
        const std::string what = c.failing ? c.failing : "nothing";
        // A new scheduler per row, so that no calls, answers or saves carry over.
        FakeScheduler scheduler;
        if (c.failing)
            scheduler.answers[c.failing] = c.answer;
        CUniTask task;
        task.SetProgram(L"C:\\windows\\VorEvurezTask.exe");
        task.SetParameters(L"/Name: \"Job\"");
        task.SetStartingDir(L"C:\\windows");
        task.SetCreator(L"Altivo");
        task.SetComment(L"Follow-up");
        EXPECT_EQ(task.SaveTaskWith(&scheduler, L"Job", false), c.result) << what;
        // The return value alone is not enough: a fatal failure must also leave nothing written.
        EXPECT_EQ(!scheduler.savedTo.empty(), c.saved) << what;
        if (!c.failing)
        {
            // The order is compared on the row without a failure, as the fatal rows end early.
            // Enum comes first to look for an existing job; the list is empty here, so no Delete
            // follows it. Save comes last, after every setting is in place.
            const std::vector<std::string> order = {
                "Enum",       "NewWorkItem",   "SetApplicationName", "SetParameters",         "SetWorkingDirectory",
                "SetCreator", "SetFlags",      "SetErrorRetryCount", "SetErrorRetryInterval", "SetAccountInformation",
                "SetComment", "CreateTrigger", "SetTrigger",         "SetMaxRunTime",         "QueryPersistFile",
                "Save"};
            EXPECT_EQ(scheduler.calls, order);
            // 8385 is the default 0x20C1 in decimal, the form in which the fake records numbers.
            EXPECT_EQ(scheduler.arguments["SetFlags"], L"8385");
            // INFINITE, recorded as 4294967295, stands for a job without a time limit.
            EXPECT_EQ(scheduler.arguments["SetMaxRunTime"], std::to_wstring(INFINITE));
            EXPECT_EQ(scheduler.arguments["SetAccountInformation"], L"|(null)") << "empty account, no password";
            EXPECT_EQ(scheduler.trigger.TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
        }
    }
}

// Covers replacing, refusing and failing to delete an existing job, then the second save attempt,
// then missing input.
TEST(UniTask, AnExistingJobIsReplacedOrRefusedAndAFailedSaveRetriesUnderItsFileName)
{
    const struct
    {
        bool failIfExists;
        HRESULT deleteAnswer;
        HRESULT result;
        // Whether Delete was called, not whether it worked: the third row calls it, gets
        // E_ACCESSDENIED and must not go on to save.
        bool deleted;
        bool saved;
    } cases[] = {
        {false, S_OK, S_OK, true, true},
        {true, S_OK, static_cast<HRESULT>(0x80070050), false, false},
        {false, E_ACCESSDENIED, E_ACCESSDENIED, true, false},
    };
    for (const auto& c : cases)
    {
        FakeScheduler scheduler;
        // The job to find is the last one, "some job.job", which differs from the requested name
        // in case and by its extension. "Some Job Two.job" merely begins the same way.
        scheduler.jobs = {L"Other.job", L"Some Job Two.job", L"Tail.job", L"X.job", L"some job.job"};
        scheduler.answers["Delete"] = c.deleteAnswer;
        CUniTask task;
        task.SetProgram(L"C:\\windows\\VorEvurezTask.exe");
        EXPECT_EQ(task.SaveTaskWith(&scheduler, L"Some Job", c.failIfExists), c.result);
        // The fake stores an argument even for a call that fails, so the key is present whenever
        // Delete was tried.
        EXPECT_EQ(scheduler.arguments.count("Delete") == 1, c.deleted);
        EXPECT_EQ(!scheduler.savedTo.empty(), c.saved);
    }

    // The plain save fails, so the task asks for its current file and saves under that path. Only
    // the second attempt succeeds, which is why savedTo has one entry and the result is S_OK.
    FakeScheduler retried;
    retried.answers["Save"] = E_FAIL;
    CUniTask task;
    task.SetProgram(L"C:\\windows\\VorEvurezTask.exe");
    EXPECT_EQ(task.SaveTaskWith(&retried, L"Job", false), S_OK);
    EXPECT_EQ(retried.savedTo, std::vector<std::wstring>{L"C:\\windows\\Tasks\\job.job"});

    // When both attempts fail, the error of the second is returned, not the E_FAIL of the first.
    FakeScheduler failed;
    failed.answers["Save"] = E_FAIL;
    failed.answers["SaveAs"] = E_ACCESSDENIED;
    EXPECT_EQ(task.SaveTaskWith(&failed, L"Job", false), E_ACCESSDENIED);

    // A missing program and an empty job name are both refused with E_FAIL, even on a scheduler
    // that would accept the save.
    CUniTask noProgram;
    EXPECT_EQ(noProgram.SaveTaskWith(&retried, L"Job", false), E_FAIL);
    EXPECT_EQ(task.SaveTaskWith(&retried, L"", false), E_FAIL);
}

TEST(UniTask, PresenceMatchesPartOfTheJobFileNameCaseAndAll)
{
    FakeScheduler scheduler;
    // The matching job is the sixth, so the search has to go well into the list.
    scheduler.jobs = {L"A.job", L"B.job", L"C.job", L"D.job", L"E.job", L"Altivo Follow-up Task.job"};
    EXPECT_TRUE(CUniTask::IsTaskPresentIn(&scheduler, L"Follow-up"));
    EXPECT_TRUE(CUniTask::IsTaskPresentIn(&scheduler, L"Task.job"));
    EXPECT_FALSE(CUniTask::IsTaskPresentIn(&scheduler, L"follow-up"));
    EXPECT_FALSE(CUniTask::IsTaskPresentIn(&scheduler, L"Missing"));
    // An empty text is part of every name, yet it has to count as not found.
    EXPECT_FALSE(CUniTask::IsTaskPresentIn(&scheduler, L""));
    // A list that can't be read also counts as absent; the caller gets false and no error code.
    scheduler.answers["Enum"] = E_ACCESSDENIED;
    EXPECT_FALSE(CUniTask::IsTaskPresentIn(&scheduler, L"Follow-up"));
}

// Walks one job through the real scheduler: save, read back, refuse to overwrite, replace, find,
// delete. The steps build on each other, so the saves that later steps rely on are asserted.
TEST(UniTask, AJobOnTheSystemSchedulerReadsBackIsReplacedFoundAndDeleted)
{
    ComApartment com(COINIT_APARTMENTTHREADED);
    const std::wstring name = UniqueName(L"Round");
    JobCleanup cleanup{name};
    const std::wstring program = TestSupport::ProgramFolder() + L"testdata\\regtools\\regtools_fixture_full.dll";

    CUniTask task;
    task.SetProgram(program);
    task.SetParameters(L"/Name: \"first\"");
    task.SetBeginDate(LocalTime(2026, 12, 15, 17, 45, 2));
    task.SetEndDate(LocalTime(2126, 1, 1, 0, 0, 0));
    task.SetBatteryFlags(false);
    ASSERT_EQ(task.SaveTask(name.c_str(), false), S_OK);
    SavedJob job = ReadJob(name);
    ASSERT_TRUE(job.found);
    // Compared without regard to case, as Windows paths allow.
    EXPECT_EQ(_wcsicmp(job.application.c_str(), program.c_str()), 0) << testing::PrintToString(job.application);
    EXPECT_EQ(job.parameters, L"/Name: \"first\"");
    EXPECT_EQ(job.flags, 0x2001u);
    EXPECT_EQ(job.triggers, 1);
    EXPECT_EQ(job.trigger.TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
    EXPECT_EQ(job.trigger.wBeginYear, 2026);
    EXPECT_EQ(job.trigger.wBeginMonth, 12);
    EXPECT_EQ(job.trigger.wBeginDay, 15);
    EXPECT_EQ(job.trigger.wStartHour, 17);
    EXPECT_EQ(job.trigger.wStartMinute, 45);
    EXPECT_EQ(job.trigger.wEndYear, 2126);
    EXPECT_EQ(job.trigger.wEndMonth, 1);
    EXPECT_EQ(job.trigger.wEndDay, 1);
    // The scheduler takes the end date into account only if this flag is set, so the date fields
    // alone would not prove that the job expires.
    EXPECT_NE(job.trigger.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE, 0u);

    task.SetParameters(L"/Name: \"second\"");
    // With the second argument true an existing job is refused with the file-exists code; the next
    // call, with false, replaces it.
    EXPECT_EQ(task.SaveTask(name.c_str(), true), static_cast<HRESULT>(0x80070050));
    ASSERT_EQ(task.SaveTask(name.c_str(), false), S_OK);
    job = ReadJob(name);
    EXPECT_EQ(job.parameters, L"/Name: \"second\"");
    EXPECT_EQ(job.triggers, 1) << "replaced, not added to";

    // The text leaves out the process id, so the job is found by part of its name; the lower-case
    // form must not match.
    EXPECT_TRUE(CUniTask::isTaskPresent(L"AltivoUniTask Round"));
    EXPECT_FALSE(CUniTask::isTaskPresent(L"altivounitask round"));

    EXPECT_EQ(CUniTask::DeleteTask(name.c_str()), S_OK);
    EXPECT_FALSE(ReadJob(name).found);
    // A second delete has its own result, so callers can tell a job that is already gone from a
    // failure; an empty name gives E_FAIL.
    EXPECT_EQ(CUniTask::DeleteTask(name.c_str()), CUniTask::kTaskNotFound);
    EXPECT_EQ(CUniTask::DeleteTask(L""), E_FAIL);
}

// Checks the follow-up job from creation to deletion on the real scheduler, and afterwards the log
// lines these steps left.
TEST(MonitoringTask, TheFollowUpJobRunsTheProgramAtLogonWithItsNameAndIsDeletedOnce)
{
    ComApartment com(COINIT_APARTMENTTHREADED);
    const TestSupport::SandboxFolder folder;
    const std::wstring logPath = folder.Path(L"engine.log");
    const std::wstring name = UniqueName(L"Follow-up");
    JobCleanup cleanup{name};
    const std::wstring program = TestSupport::ProgramFolder() + L"testdata\\regtools\\regtools_fixture_full.dll";
    {
        // Lives in an inner block so that the log object is destroyed before ReadFile opens its
        // file below.
        regtools::MyLogfile log;
        ASSERT_TRUE(log.Open(logPath.c_str(), 4096, 0, regtools::MyLogfile::kTraceLogSizeLimit));

        // A program without a version resource gets no job.
        const std::wstring bare = folder.Create(L"bare.exe", "MZ");
        EXPECT_LE(CreateMonitoringTask(bare, name, log), 2);
        EXPECT_FALSE(IsMonitoringTaskPresent(name));

        MonitoringTaskOptions options;
        // A fixed time in place of the clock makes the begin date and the 18:05 start predictable.
        // The end date expected from it is 1 January 2126, a hundred years after the begin year.
        options.now = LocalTime(2026, 12, 15, 18, 5, 2);
        ASSERT_EQ(CreateMonitoringTask(program, name, log, options), 1);
        const SavedJob job = ReadJob(name);
        ASSERT_TRUE(job.found);
        // The job's name contains spaces, so it has to arrive in quotes to stay one argument.
        EXPECT_EQ(job.parameters, L"/Name: \"" + name + L"\"");
        // The working folder is the program's own folder, without a trailing backslash.
        EXPECT_EQ(_wcsicmp(job.folder.c_str(), (TestSupport::ProgramFolder() + L"testdata\\regtools").c_str()), 0)
            << testing::PrintToString(job.folder);
        EXPECT_EQ(job.flags, 0x2001u) << "interactive, only while logged on, no battery flags";
        EXPECT_EQ(job.trigger.TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
        EXPECT_EQ(job.trigger.wBeginYear, 2026);
        EXPECT_EQ(job.trigger.wStartHour, 18);
        EXPECT_EQ(job.trigger.wStartMinute, 5);
        EXPECT_EQ(job.trigger.wEndYear, 2126);
        EXPECT_EQ(job.trigger.wEndMonth, 1);
        EXPECT_EQ(job.trigger.wEndDay, 1);
        EXPECT_TRUE(IsMonitoringTaskPresent(name));

        EXPECT_TRUE(DeleteMonitoringTask(name, log));
        // The job is gone by now, so this call must return false; it also produces the "task not
        // found" line checked at the end.
        EXPECT_FALSE(DeleteMonitoringTask(name, log));
        EXPECT_FALSE(IsMonitoringTaskPresent(name));
    }
    const std::string text = ReadFile(logPath);
    // Narrowing one character at a time is enough because the name consists of ASCII characters.
    const std::string narrow(name.begin(), name.end());
    EXPECT_NE(text.find("Create monitoring task success \"" + narrow + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("Success: delete monitoring task \"" + narrow + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR: delete monitoring task, task not found \"" + narrow + "\""), std::string::npos) << text;
}
