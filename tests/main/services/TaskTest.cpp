/*
 * Checks how CTask and the autostart functions turn settings into scheduler jobs, and what they
 * log and return when input or the scheduler fails. Most tests save a real job through the Task
 * Scheduler 1.0 interface, read it back with ReadJob() or ReadFlags(), and delete it at the end;
 * StatusTask and RecordingScheduler stand in where a real scheduler can't give the needed answer.
 * The ForTesting hooks (sharing pause, Windows version, 2.0 scheduler) outlast the test that sets
 * them, so a test must put them back before it ends.
 */
#include "framework/services/Task.h"
#include "framework/services/Autostart.h"

#include "platform/ComPointer.h"
#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
__time64_t LocalTime(int year, int month, int day, int hour, int minute)
{
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 lets _mktime64 work out daylight saving for that date; a fixed 0 would shift summer times
    // by an hour in zones that have it.
    local.tm_isdst = -1;
    return _mktime64(&local);
}

std::wstring UniqueName(const wchar_t* what)
{
    // The process id keeps test programs running side by side from touching each other's jobs.
    // Within one process the same word gives the same name again, which the held-file test relies
    // on.
    return L"AltivoTaskTest " + std::wstring(what) + L" " + std::to_wstring(GetCurrentProcessId());
}

std::wstring OwnProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The saved job of that name, read back through the scheduler.
struct SavedJob
{
    bool found = false;
    std::wstring application;
    TASK_TRIGGER trigger{};
};

SavedJob ReadJob(const std::wstring& name)
{
    // When the job can't be opened, found stays false and the trigger stays zeroed. A zeroed type
    // equals TASK_TIME_TRIGGER_ONCE, so tests that expect weekly or logon also fail on a missing
    // job.
    SavedJob job;
    ComPointer<ITaskScheduler> scheduler;
    if (!CTask::OpenTaskScheduler(name.c_str(), scheduler.Receive()))
        return job;
    {
        // This block releases the task and its trigger before the scheduler is reset and COM is
        // closed below; a Release after CoUninitialize could call into an unloaded library.
        ComPointer<ITask> task;
        if (CTask::OpenTask(name.c_str(), scheduler.Get(), task.Receive()))
        {
            job.found = true;
            LPWSTR application = nullptr;
            if (SUCCEEDED(task->GetApplicationName(&application)))
            {
                job.application = application;
                // The string was allocated by the scheduler for the caller, who must free it;
                // job.application already holds a copy.
                CoTaskMemFree(application);
            }
            ComPointer<ITaskTrigger> trigger;
            // GetTrigger requires the size to be filled in before the call.
            job.trigger.cbTriggerSize = sizeof job.trigger;
            if (SUCCEEDED(task->GetTrigger(0, trigger.Receive())))
                (void)trigger->GetTrigger(&job.trigger);
        }
    }
    scheduler.Reset();
    CoUninitialize();
    return job;
}

TEST(Task, TheTriggerFollowsFrequencyStartAndEndDate)
{
    struct Case
    {
        const char* what;
        int frequency;
        __time64_t start;
        WORD endYear;
        TASK_TRIGGER_TYPE type;
        // Weekday bits start with Sunday as 1, so Wednesday is 1 << 3 = 0x8. Day-of-month bits
        // start with the 1st, so the 31st is 1 << 30 = 0x40000000.
        DWORD days; // weekday bits, or day-of-month bits
        // An end year up to 1970 means no end date; 1970 and 1971 test both sides of that limit,
        // and 0 is used where the end doesn't matter.
        bool hasEnd;
    };
    const Case cases[] = {
        {"weekly on a Wednesday", CTask::kWeekly, LocalTime(2025, 1, 15, 9, 30), 0, TASK_TIME_TRIGGER_WEEKLY, 0x8,
         false},
        {"monthly on the 31st", CTask::kMonthly, LocalTime(2025, 1, 31, 9, 30), 0, TASK_TIME_TRIGGER_MONTHLYDATE,
         0x40000000, false},
        {"end date in 1970", CTask::kDaily, LocalTime(2025, 1, 15, 9, 30), 1970, TASK_TIME_TRIGGER_DAILY, 0, false},
        {"end date in 1971", CTask::kDaily, LocalTime(2025, 1, 15, 9, 30), 1971, TASK_TIME_TRIGGER_DAILY, 0, true},
        {"at logon", CTask::kAtLogon, LocalTime(2025, 1, 15, 9, 30), 0, TASK_EVENT_TRIGGER_AT_LOGON, 0, false},
        {"none", CTask::kNone, LocalTime(2025, 1, 15, 9, 30), 0, TASK_TIME_TRIGGER_ONCE, 0, false},
    };
    for (const Case& c : cases)
    {
        CTask task;
        task.SetFrequency(c.frequency);
        task.SetStartDate(c.start);
        task.SetStartTime(c.start);
        SYSTEMTIME end{};
        end.wYear = c.endYear;
        end.wMonth = 6;
        end.wDay = 1;
        task.SetEndDate(end);
        const TASK_TRIGGER trigger = task.MakeTrigger();
        // 48 is the size of TASK_TRIGGER, which the scheduler uses to recognise the structure.
        EXPECT_EQ(trigger.cbTriggerSize, 48) << c.what;
        EXPECT_EQ(trigger.TriggerType, c.type) << c.what;
        EXPECT_EQ(trigger.wStartHour, 9) << c.what;
        EXPECT_EQ(trigger.wStartMinute, 30) << c.what;
        EXPECT_EQ((trigger.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE) != 0, c.hasEnd) << c.what;
        // Without an end date the year must be 0 as well, not just the flag clear: the 1970 row
        // expects 0 here, the 1971 row 1971.
        EXPECT_EQ(trigger.wEndYear, c.hasEnd ? c.endYear : 0) << c.what;
        if (c.type == TASK_TIME_TRIGGER_WEEKLY)
        {
            EXPECT_EQ(trigger.Type.Weekly.rgfDaysOfTheWeek, c.days) << c.what;
        }
        if (c.type == TASK_TIME_TRIGGER_MONTHLYDATE)
        {
            EXPECT_EQ(trigger.Type.MonthlyDate.rgfDays, c.days) << c.what;
            // All twelve month bits are set, so the job isn't limited to the month of its start
            // date.
            EXPECT_EQ(trigger.Type.MonthlyDate.rgfMonths, 0xFFF) << c.what;
        }
    }
}

TEST(Task, BadParametersAreLoggedAndLeaveSafeValues)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring program = folder.Create(L"program.exe", "MZ");
    CTask task;
    task.SetProgram(program.c_str());
    // SetProgram takes a bare path to an existing file and adds the quotes itself, which keeps a
    // path with spaces in one piece.
    EXPECT_EQ(std::wstring(task.GetProgram().GetString()), L"\"" + program + L"\"");

    const std::wstring quoted = L"\"" + program + L"\"";
    const TestSupport::TraceLogWatch log;
    // Quotes in the input make the path one that isn't found. The earlier program is cleared
    // rather than kept, so a failed call can't leave a stale one behind.
    task.SetProgram(quoted.c_str());
    EXPECT_TRUE(task.GetProgram().IsEmpty());
    task.SetFrequency(CTask::kWeekly);
    // 6 lies just past the highest frequency, 5 for logon. Unlike a bad program, a bad frequency
    // leaves the earlier value in place.
    task.SetFrequency(6);
    EXPECT_EQ(task.GetFrequency(), CTask::kWeekly);
    task.SetStartingDir(L"");
    task.SetComment(L"");
    task.SetStartDate(0);
    // Half past midnight is refused as a start time: the log calls the parameter missing, and the
    // trigger keeps minute 0 instead of 30.
    task.SetStartTime(LocalTime(2025, 1, 15, 0, 30));
    EXPECT_EQ(task.MakeTrigger().wStartHour, 0);
    EXPECT_EQ(task.MakeTrigger().wStartMinute, 0);
    for (const std::wstring& line : {L"Warning: CTask::SetProgram(" + quoted + L") - program not found",
                                     std::wstring(L"Error: CTask::SetFrequency(6) - invalid parameter"),
                                     std::wstring(L"Warning: CTask::SetStartingDir() - invalid parameter"),
                                     std::wstring(L"Warning: CTask::SetComment() - invalid parameter"),
                                     std::wstring(L"Error: CTask::SetStartDate(CTime) - missing parameter"),
                                     std::wstring(L"Error: CTask::SetStartTime(CTime) - missing valid parameter")})
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.NewText();
}

TEST(Task, SavedJobsAreFoundIgnoringCaseAndNeverReplacedWhenAskedNotTo)
{
    const std::wstring name = UniqueName(L"Job");
    const std::wstring program = OwnProgram();
    CTask task;
    task.SetProgram(program.c_str());
    task.SetComment(L"first");
    task.SetFrequency(CTask::kWeekly);
    task.SetStartDate(LocalTime(2025, 1, 15, 9, 30));
    // With the second argument false, a job of the same name may be replaced; the save further
    // down passes true and must be refused.
    ASSERT_EQ(task.SaveTask(name.c_str(), false, false, false), S_OK);

    // The scheduler lists the job as "<name>.job"; either side may differ in case.
    std::wstring upper = name;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    // Looks the job up in capitals although it was saved in mixed case, so the lookup has to
    // ignore case.
    const SavedJob saved = ReadJob(upper);
    ASSERT_TRUE(saved.found);
    // The scheduler may hand the program back with or without the quotes CTask added, so both
    // forms pass, in either case.
    EXPECT_EQ(_wcsicmp(saved.application.c_str(), (L"\"" + program + L"\"").c_str()) == 0 ||
                  _wcsicmp(saved.application.c_str(), program.c_str()) == 0,
              true)
        << saved.application;
    EXPECT_EQ(saved.trigger.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
    EXPECT_EQ(saved.trigger.Type.Weekly.rgfDaysOfTheWeek, 0x8);

    CTask other;
    other.SetFrequency(CTask::kMonthly);
    const TestSupport::TraceLogWatch log;
    // 0x80070050 is Win32 error 80 (0x50), file exists, as an HRESULT.
    EXPECT_EQ(other.SaveTask(name.c_str(), true, false, false), static_cast<HRESULT>(0x80070050));
    EXPECT_TRUE(
        log.Contains(L"Warning: CTask::SaveTask() \"" + name + L"\" - A task with the given name already exists."))
        << log.NewText();
    // The refused save was monthly, so a weekly trigger shows that the first job was left
    // untouched.
    EXPECT_EQ(ReadJob(name).trigger.TriggerType, TASK_TIME_TRIGGER_WEEKLY);

    EXPECT_EQ(CTask::DeleteTask(name.c_str()), S_OK);
    EXPECT_FALSE(ReadJob(name).found);
    // Deleting a missing job is an error, not a silent success. The log check stops at "hr=0x" and
    // leaves the code itself open.
    EXPECT_TRUE(FAILED(CTask::DeleteTask(name.c_str())));
    EXPECT_TRUE(log.Contains(L"Error: CTask::DeleteTask() \"" + name + L"\" - failed to Delete. hr=0x"))
        << log.NewText();
}

TEST(Autostart, ALogonTaskIsRegisteredFoundAndRemoved)
{
    const std::wstring name = UniqueName(L"Autostart");
    RegisterAutostart(name.c_str(), L"autostart of the test", OwnProgram().c_str());
    EXPECT_TRUE(IsAutostartRegistered(name.c_str()));
    const SavedJob job = ReadJob(name);
    // The type also proves that the job exists, as ReadJob() leaves a different type for a missing
    // one.
    EXPECT_EQ(job.trigger.TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
    EXPECT_TRUE(UnregisterAutostart(name.c_str()));
    EXPECT_FALSE(IsAutostartRegistered(name.c_str()));
    // The return value tells whether something was removed, so a second call gives false.
    EXPECT_FALSE(UnregisterAutostart(name.c_str()));
}

TEST(Autostart, WindowsXpUsesTheRunKey)
{
    // 5.1 is Windows XP. The forced version makes the Run key path testable on whatever system
    // runs the test.
    SetAutostartWindowsVersionForTesting(5, 1);
    const std::wstring name = UniqueName(L"RunKey");
    const std::wstring program = OwnProgram();
    EXPECT_TRUE(GetAutostartRunValue(name.c_str()).IsEmpty());
    RegisterAutostart(name.c_str(), L"comment", program.c_str());
    EXPECT_STREQ(GetAutostartRunValue(name.c_str()).GetString(), program.c_str());
    EXPECT_TRUE(IsAutostartRegistered(name.c_str()));
    // The entry must live in the Run key alone; a scheduler job beside it would start the program
    // twice at logon.
    EXPECT_FALSE(ReadJob(name).found);
    EXPECT_TRUE(UnregisterAutostart(name.c_str()));
    EXPECT_FALSE(IsAutostartRegistered(name.c_str()));
    EXPECT_TRUE(GetAutostartRunValue(name.c_str()).IsEmpty());
    // 0, 0 ends the forced version; left at 5.1, later autostart tests would take the Run key path
    // too.
    SetAutostartWindowsVersionForTesting(0, 0);
}

// The 0x4130x codes are success values, so SUCCEEDED() alone can't tell them apart: disabled
// (0x41302) and no more runs (0x41304) would pass as registered. The rule has to name the accepted
// codes.
TEST(Autostart, OnlyReadyRunningAndNotYetRunTasksCount)
{
    // Wine reports a disabled task as "not yet run" (0x41303): the status
    // rule is checked on its own.
    const std::pair<HRESULT, bool> cases[] = {{0x41300, true},  {0x41301, true},  {0x41303, true},
                                              {0x41302, false}, {0x41304, false}, {E_FAIL, false}};
    for (const auto& [status, registered] : cases)
        EXPECT_EQ(IsRegisteredTaskStatus(status), registered) << std::hex << status;
}

// The flags of a saved job, read through the scheduler; 0xFFFFFFFF when missing.
DWORD ReadFlags(const std::wstring& name)
{
    // Also the answer when the scheduler or the job can't be opened, since nothing writes to it on
    // those paths.
    DWORD flags = 0xFFFFFFFF;
    ComPointer<ITaskScheduler> scheduler;
    if (!CTask::OpenTaskScheduler(name.c_str(), scheduler.Receive()))
        return flags;
    {
        ComPointer<ITask> task;
        // Set again after a failed GetFlags, so that whatever the call left in the variable isn't
        // taken for real flags.
        if (CTask::OpenTask(name.c_str(), scheduler.Get(), task.Receive()) && FAILED(task->GetFlags(&flags)))
            flags = 0xFFFFFFFF;
    }
    scheduler.Reset();
    CoUninitialize();
    return flags;
}

// A job that runs the process probe for a while, saved as the tray's is.
std::wstring SaveProbeJob(const wchar_t* what, int frequency)
{
    const std::wstring name = UniqueName(what);
    CTask task;
    task.SetProgram((TestSupport::ProgramFolder() + L"proc_probe.exe").c_str());
    task.SetParameters(L"sleep 20000");
    task.SetStartingDir(TestSupport::ProgramFolder().c_str());
    task.SetComment(L"the probe");
    task.SetFrequency(frequency);
    // Years ahead, so that no dated trigger comes due while a test runs.
    // ATaskLoadsBackWithItsTrigger and the two-trigger test check these same dates and must change
    // with them.
    task.SetStartDate(LocalTime(2031, 3, 4, 9, 30));
    task.SetStartTime(LocalTime(2031, 3, 4, 9, 30));
    SYSTEMTIME end{};
    end.wYear = 2032;
    end.wMonth = 5;
    end.wDay = 6;
    task.SetEndDate(end);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // The name is returned even if the save failed, and the caller has to delete the job.
    EXPECT_EQ(task.SaveTask(name.c_str(), false, false, false), S_OK);
    return name;
}

TEST(Task, DisablingThenEnablingGivesBackTheFlags)
{
    const std::wstring name = SaveProbeJob(L"Flags", CTask::kAtLogon);
    const DWORD saved = ReadFlags(name);
    ASSERT_EQ(saved & (TASK_FLAG_INTERACTIVE | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON),
              static_cast<DWORD>(TASK_FLAG_INTERACTIVE | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON));
    ASSERT_TRUE(CTask::DeactivateTask(name.c_str()));
    // Disabling may add this one bit and nothing else, and enabling must take only that bit away,
    // or the flags the job was saved with would be lost.
    EXPECT_EQ(ReadFlags(name), saved | TASK_FLAG_DISABLED);
    ASSERT_TRUE(CTask::ActivateTask(name.c_str()));
    EXPECT_EQ(ReadFlags(name), saved);
    EXPECT_EQ(CTask::DeleteTask(name.c_str()), S_OK);

    const TestSupport::TraceLogWatch log;
    // The job was deleted just above, so these calls meet a missing name and must return false.
    EXPECT_FALSE(CTask::ActivateTask(name.c_str()));
    EXPECT_FALSE(CTask::IsTaskRunning(name.c_str()));
    EXPECT_TRUE(log.Contains(L"Error: CTask::ActivateTask() \"" + name + L"\" - failed to Activate (get) ITask. hr=0x"))
        << log.NewText();
}

TEST(Task, ATaskLoadsBackWithItsTrigger)
{
    const std::wstring name = SaveProbeJob(L"Load", CTask::kWeekly);
    CTask loaded;
    ASSERT_TRUE(loaded.LoadTask(name.c_str()));
    // The quotes are stored with the job and come back on loading.
    EXPECT_STREQ(loaded.GetProgram().GetString(), (L"\"" + TestSupport::ProgramFolder() + L"proc_probe.exe\"").c_str());
    EXPECT_STREQ(loaded.GetParameters().GetString(), L"sleep 20000");
    EXPECT_STREQ(loaded.GetComment().GetString(), L"the probe");
    EXPECT_EQ(loaded.GetFrequency(), CTask::kWeekly);
    SYSTEMTIME start{};
    ASSERT_TRUE(loaded.GetStartDateTime(start));
    EXPECT_EQ(start.wYear, 2031);
    EXPECT_EQ(start.wDay, 4);
    EXPECT_EQ(start.wHour, 9);
    EXPECT_EQ(start.wMinute, 30);
    __time64_t end = 0;
    ASSERT_TRUE(loaded.GetEndDate(end));
    // An end date carries no time of day, so it loads as local midnight of that day.
    EXPECT_EQ(end, LocalTime(2032, 5, 6, 0, 0));
    EXPECT_TRUE(loaded.IsComplete());

    __time64_t next = 0;
    HRESULT status = E_FAIL;
    // The next run is compared only when the scheduler gives one; it can't lie before the start
    // date.
    if (CTask::GetNextExecutionTimeOfTaskAndStatus(name.c_str(), next, &status))
    {
        EXPECT_GE(next, LocalTime(2031, 3, 4, 9, 30));
    }
    EXPECT_EQ(CTask::DeleteTask(name.c_str()), S_OK);

    // Reset clears the object in memory; it needs no saved job, which is gone by now.
    loaded.Reset();
    EXPECT_FALSE(loaded.IsComplete());
    EXPECT_TRUE(loaded.GetProgram().IsEmpty());
}

// The job file held open without delete sharing, as the scheduler's service
// holds it while it reads the job.
UniqueFileHandle HoldJobFile(const std::wstring& name)
{
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring path = std::wstring(windows) + L"\\Tasks\\" + name + L".job";
    // Sharing for reading only lets others read the job, but a delete fails with a sharing
    // violation for as long as the returned handle lives.
    return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A delete, and a save that replaces the job, wait while the job file is in
// use and go on once it is let go; held throughout, they give up after their
// attempts and say why.
TEST(Task, ADeleteOrSaveWaitsForAJobFileInUseAndGivesUpAfterItsAttempts)
{
    struct Case
    {
        const char* what;
        HRESULT (*call)(const std::wstring& name);
    };
    const Case cases[] = {
        {"delete", [](const std::wstring& name) { return CTask::DeleteTask(name.c_str()); }},
        {"save over it",
         [](const std::wstring& name) {
             CTask task;
             task.SetProgram((TestSupport::ProgramFolder() + L"proc_probe.exe").c_str());
             // The replaced job is daily as well; this test looks at the result of the call, not
             // at the new trigger.
             task.SetFrequency(CTask::kDaily);
             return task.SaveTask(name.c_str(), false, false, false);
         }},
    };
    for (const Case& c : cases)
    {
        const std::wstring name = SaveProbeJob(L"Held", CTask::kDaily);
        {
            // Let go by another thread once the first attempt has failed.
            UniqueFileHandle held = HoldJobFile(name);
            // Both ASSERTs on the handle stand outside the life of the releaser thread. Leaving
            // the block with that thread unjoined would end the program through std::terminate, so
            // only EXPECT is used until the join.
            ASSERT_TRUE(held) << c.what;
            const UniqueHandle retrying(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            const UniqueHandle released(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            // The two events fix the order without any sleeping: the first pause signals retrying,
            // this thread closes the file and signals released, and only then does the pause
            // return. The next attempt is therefore sure to find the file free.
            std::thread releaser([&] {
                WaitForSingleObject(retrying.Get(), INFINITE);
                held.Reset();
                SetEvent(released.Get());
            });
            int pauses = 0;
            CTask::SetSharingPauseForTesting([&](int) {
                if (++pauses == 1)
                {
                    SetEvent(retrying.Get());
                    WaitForSingleObject(released.Get(), INFINITE);
                }
            });
            EXPECT_EQ(c.call(name), S_OK) << c.what;
            // The hook holds references to locals of this block, so it must be removed before they
            // go out of scope.
            CTask::SetSharingPauseForTesting({});
            // If the call never paused, nothing has signalled the releaser yet, and the join would
            // wait forever. Setting the event a second time does no harm.
            SetEvent(retrying.Get());
            releaser.join();
            EXPECT_GE(pauses, 1) << c.what << ": the first attempt met the held file";
        }
        {
            // Held throughout.
            ASSERT_EQ(SaveProbeJob(L"Held", CTask::kDaily), name);
            const UniqueFileHandle held = HoldJobFile(name);
            ASSERT_TRUE(held) << c.what;
            int pauses = 0;
            CTask::SetSharingPauseForTesting([&](int) { ++pauses; });
            const TestSupport::TraceLogWatch log;
            EXPECT_EQ(c.call(name), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) << c.what;
            CTask::SetSharingPauseForTesting({});
            // A pause comes between two attempts and not after the last: 3 attempts would make 2
            // pauses.
            EXPECT_EQ(pauses, CTask::kSharingAttempts - 1) << c.what;
            // 0x80070020 is Win32 error 32 (0x20), a sharing violation. The save case expects this
            // line too, because replacing a job goes through the delete.
            EXPECT_TRUE(log.Contains(L"failed to Delete. hr=0x80070020")) << log.NewText();
        }
        // The handle was closed at the end of the block above, so this delete meets no held file.
        EXPECT_EQ(CTask::DeleteTask(name.c_str()), S_OK) << c.what;
    }
}

TEST(Task, ATaskWithTwoTriggersLoadsItsFirstAndSaysSo)
{
    const std::wstring name = SaveProbeJob(L"Triggers", CTask::kDaily);
    {
        ComPointer<ITaskScheduler> scheduler;
        ASSERT_TRUE(CTask::OpenTaskScheduler(name.c_str(), scheduler.Receive()));
        {
            ComPointer<ITask> task;
            ASSERT_TRUE(CTask::OpenTask(name.c_str(), scheduler.Get(), task.Receive()));
            ComPointer<ITaskTrigger> second;
            WORD index = 0;
            // The job already has its daily trigger from SaveProbeJob(), so this adds a second
            // one; index receives its position.
            ASSERT_TRUE(SUCCEEDED(task->CreateTrigger(&index, second.Receive())));
            TASK_TRIGGER settings{};
            settings.cbTriggerSize = sizeof settings;
            // Differs from the first trigger in both type and year (once in 2033 against daily
            // from 2031), so the checks below can tell which one was loaded.
            settings.wBeginYear = 2033;
            settings.wBeginMonth = 1;
            settings.wBeginDay = 1;
            settings.TriggerType = TASK_TIME_TRIGGER_ONCE;
            ASSERT_TRUE(SUCCEEDED(second->SetTrigger(&settings)));
            ComPointer<IPersistFile> file;
            ASSERT_TRUE(SUCCEEDED(task->QueryInterface(IID_IPersistFile, file.ReceiveVoid())));
            // Changes to an ITask stay in memory until they are saved; a null file name writes
            // them back to the job's own file.
            ASSERT_TRUE(SUCCEEDED(file->Save(nullptr, FALSE)));
        }
        // The inner block has already released the task, trigger and file; the scheduler must go
        // too before COM is closed.
        scheduler.Reset();
        CoUninitialize();
    }
    const TestSupport::TraceLogWatch log;
    CTask loaded;
    ASSERT_TRUE(loaded.LoadTask(name.c_str()));
    // More than one trigger is logged as an error, yet LoadTask still succeeds with the first.
    EXPECT_TRUE(log.Contains(L"Error: CTask::GetCTaskFromITask() - TriggerCount (2) is wrong")) << log.NewText();
    EXPECT_EQ(loaded.GetFrequency(), CTask::kDaily);
    SYSTEMTIME start{};
    ASSERT_TRUE(loaded.GetStartDateTime(start));
    EXPECT_EQ(start.wYear, 2031);
    EXPECT_EQ(CTask::DeleteTask(name.c_str()), S_OK);
}

// A task whose status the test sets: Wine's scheduler runs a task but never
// reports it running.
class StatusTask final : public ITask
{
  public:
    // Set by the test between calls; 0x41301 makes the task look as if it were running.
    HRESULT status = 0x41300; // ready
    int runs = 0;

    HRESULT WINAPI QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so references aren't counted and Release must not
    // delete it.
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI Run() override
    {
        // Counts the starts, so a test can tell a real second start from a call that merely
        // returned true.
        ++runs;
        return S_OK;
    }
    HRESULT WINAPI GetStatus(HRESULT* value) override
    {
        *value = status;
        return S_OK;
    }
    // Everything from here on fails with E_NOTIMPL; StartOpenTask can rely only on Run and
    // GetStatus.
    HRESULT WINAPI CreateTrigger(WORD*, ITaskTrigger**) override { return E_NOTIMPL; }
    HRESULT WINAPI DeleteTrigger(WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTriggerCount(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTrigger(WORD, ITaskTrigger**) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTriggerString(WORD, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, WORD*, LPSYSTEMTIME*) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI GetNextRunTime(SYSTEMTIME*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetIdleWait(WORD, WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetIdleWait(WORD*, WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI Terminate() override { return E_NOTIMPL; }
    HRESULT WINAPI EditWorkItem(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMostRecentRunTime(SYSTEMTIME*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetExitCode(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetComment(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetComment(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetCreator(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetCreator(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetWorkItemData(WORD, BYTE[]) override { return E_NOTIMPL; }
    HRESULT WINAPI GetWorkItemData(WORD*, BYTE**) override { return E_NOTIMPL; }
    HRESULT WINAPI SetErrorRetryCount(WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetErrorRetryCount(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetErrorRetryInterval(WORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetErrorRetryInterval(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetFlags(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetAccountInformation(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetAccountInformation(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetApplicationName(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetApplicationName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetParameters(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetParameters(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetWorkingDirectory(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetWorkingDirectory(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPriority(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPriority(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetTaskFlags(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTaskFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetMaxRunTime(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMaxRunTime(DWORD*) override { return E_NOTIMPL; }
};

TEST(Task, ARunningTaskIsStartedAgainOnlyWhenForced)
{
    StatusTask task;
    const TestSupport::TraceLogWatch log;
    EXPECT_TRUE(CTask::StartOpenTask(L"Probe", &task, false));
    EXPECT_EQ(task.runs, 1);
    EXPECT_TRUE(log.Contains(L"Success: CTask::StartTask() \"Probe\"")) << log.NewText();

    task.status = 0x41301; // running
    // A running task counts as success without a new start: the call returns true while runs stays
    // at 1. With the last argument true it is run again, giving 2.
    EXPECT_TRUE(CTask::StartOpenTask(L"Probe", &task, false));
    EXPECT_EQ(task.runs, 1);
    EXPECT_TRUE(log.Contains(L"Already started: CTask::StartTask() \"Probe\"")) << log.NewText();
    EXPECT_TRUE(CTask::StartOpenTask(L"Probe", &task, true));
    EXPECT_EQ(task.runs, 2);

    // Through the scheduler: a saved task runs (Wine reports it ready again at once).
    const std::wstring name = SaveProbeJob(L"Start", CTask::kOnce);
    EXPECT_TRUE(CTask::StartTask(name.c_str(), false));
    EXPECT_TRUE(log.Contains(L"Success: CTask::StartTask() \"" + name + L"\"")) << log.NewText();
    EXPECT_EQ(CTask::DeleteTask(name.c_str()), S_OK);
    // With the job deleted, the name can't be opened and the start fails.
    EXPECT_FALSE(CTask::StartTask(name.c_str(), false));
}

TEST(Task, SettersAndGettersWithoutTheScheduler)
{
    CTask task;
    const TestSupport::TraceLogWatch log;
    task.SetAccountName(L"");
    task.SetPassword(L"");
    task.SetParameters(L"");
    // An all-zero SYSTEMTIME is no date. It is refused and logged, so the getters below still
    // report that nothing is set.
    task.SetEndDate(SYSTEMTIME{});
    task.SetStartDateTime(SYSTEMTIME{});
    SYSTEMTIME start{};
    __time64_t time = 0;
    EXPECT_FALSE(task.GetStartDateTime(start));
    EXPECT_FALSE(task.GetStartDateTime(time));
    EXPECT_FALSE(task.GetEndDate(time));
    for (const wchar_t* line :
         {L"Warning: CTask::SetAccountName() - invalid parameter", L"Warning: CTask::SetPassword() - invalid parameter",
          L"Warning: CTask::SetParameters() - invalid parameter",
          L"Error: CTask::SetEndDate(SYSTEMTIME) - missing valid parameter",
          L"Error: CTask::SetStartDateTime(SYSTEMTIME) - missing valid parameter",
          L"Error: CTask::GetStartDateTime(SYSTEMTIME) - No start time is set",
          L"Error: CTask::GetStartDateTime(CTime) - No start time is set",
          L"Error: CTask::GetEndDate(CTime) - no end time is set"})
        EXPECT_TRUE(log.Contains(line)) << line;

    SYSTEMTIME old{};
    // SYSTEMTIME can hold 1850, so the setter takes it, but the conversion gives 0. The getter
    // still returns true, so a caller can't tell this case from its return value.
    old.wYear = 1850;
    old.wMonth = 1;
    old.wDay = 1;
    old.wMilliseconds = 500;
    task.SetStartDateTime(old);
    EXPECT_TRUE(task.GetStartDateTime(time));
    EXPECT_EQ(time, 0) << "a year before 1900 is the zero time";
    // Nothing has set this here, so it is the default of a new CTask.
    EXPECT_TRUE(task.GetRunOnlyIfLoggedOn());

    // Trigger types that match none of the five frequencies, such as monthly by weekday or on
    // idle, must give 0 rather than a near match.
    const std::pair<int, int> types[] = {{TASK_TIME_TRIGGER_ONCE, 1},      {TASK_TIME_TRIGGER_DAILY, 2},
                                         {TASK_TIME_TRIGGER_WEEKLY, 3},    {TASK_TIME_TRIGGER_MONTHLYDATE, 4},
                                         {TASK_EVENT_TRIGGER_AT_LOGON, 5}, {TASK_TIME_TRIGGER_MONTHLYDOW, 0},
                                         {TASK_EVENT_TRIGGER_ON_IDLE, 0}};
    for (const auto& [type, frequency] : types)
        EXPECT_EQ(CTask::FrequencyOfTriggerType(type), frequency) << type;
}

// A 2.0 scheduler that keeps its tasks in memory.
class RecordingScheduler : public ILogonTaskScheduler
{
  public:
    bool RegisterElevated(const LogonTaskSpec& task) override
    {
        // Kept even when accepts is false, so the call can be seen, while GetState() then reports
        // the task missing.
        tasks.push_back(task);
        return accepts;
    }
    TaskState GetState(const wchar_t* name) override
    {
        for (const LogonTaskSpec& task : tasks)
            if (task.name == name)
                return accepts ? TaskState::kEnabled : TaskState::kMissing;
        return TaskState::kMissing;
    }
    bool Delete(const wchar_t* name) override
    {
        deleted.push_back(name);
        // True only if a task of that name was there, which lets UnregisterAutostart() tell a
        // removal from a miss.
        return std::erase_if(tasks, [&](const LogonTaskSpec& task) { return task.name == name; }) > 0;
    }
    std::vector<LogonTaskSpec> tasks;
    std::vector<std::wstring> deleted;
    bool accepts = true;
};

// Vista and later: the elevated 2.0 task replaces an old 1.0 one of the name.
TEST(Autostart, VistaAndLaterMakeTheElevatedTaskAfterDeletingAnOldOne)
{
    const std::wstring name = UniqueName(L"Elevated");
    const std::wstring program = OwnProgram();
    CTask old;
    old.SetProgram(program.c_str());
    old.SetFrequency(CTask::kAtLogon);
    // A real 1.0 job, saved before the fake scheduler is put in place, so that registering has
    // something to replace.
    ASSERT_EQ(old.SaveTask(name.c_str(), false, false, false), S_OK);

    RecordingScheduler scheduler;
    // Only the pointer is handed over, so the fake must outlive its use; the last line of the test
    // takes it away again before the object is destroyed.
    SetLogonTaskSchedulerForTesting(&scheduler);
    SetAutostartWindowsVersionForTesting(10, 0);
    RegisterAutostart(name.c_str(), L"the comment", program.c_str());
    EXPECT_FALSE(ReadJob(name).found) << "the old task is gone";
    // ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(scheduler.tasks.size(), 1u);
    // Refers into the vector, so it must not be used after UnregisterAutostart() below erases the
    // task.
    const LogonTaskSpec& task = scheduler.tasks.front();
    EXPECT_EQ(task.name, name);
    EXPECT_EQ(task.comment, L"the comment");
    EXPECT_EQ(task.program, program);
    // The working folder is the program's path up to its last backslash, without the backslash
    // itself.
    EXPECT_EQ(task.folder, program.substr(0, program.find_last_of(L'\\')));
    EXPECT_TRUE(IsAutostartRegistered(name.c_str()));
    EXPECT_TRUE(UnregisterAutostart(name.c_str()));
    EXPECT_FALSE(IsAutostartRegistered(name.c_str()));
    EXPECT_FALSE(UnregisterAutostart(name.c_str()));

    // Where the 2.0 interface keeps nothing, the 1.0 task is made instead.
    scheduler.accepts = false;
    RegisterAutostart(name.c_str(), L"the comment", program.c_str());
    EXPECT_TRUE(ReadJob(name).found);
    // The fake reports the task missing, so this true has to come from the 1.0 job.
    EXPECT_TRUE(IsAutostartRegistered(name.c_str()));
    EXPECT_TRUE(UnregisterAutostart(name.c_str()));

    SetAutostartWindowsVersionForTesting(0, 0);
    SetLogonTaskSchedulerForTesting(nullptr);
}
} // namespace
