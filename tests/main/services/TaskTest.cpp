#include "main/services/Task.h"
#include "main/services/Autostart.h"

#include "platform/ComPointer.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>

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
    local.tm_isdst = -1;
    return _mktime64(&local);
}

std::wstring UniqueName(const wchar_t* what)
{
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
    SavedJob job;
    ComPointer<ITaskScheduler> scheduler;
    if (!CTask::OpenTaskScheduler(name.c_str(), scheduler.Receive()))
        return job;
    {
        ComPointer<ITask> task;
        if (CTask::OpenTask(name.c_str(), scheduler.Get(), task.Receive()))
        {
            job.found = true;
            LPWSTR application = nullptr;
            if (SUCCEEDED(task->GetApplicationName(&application)))
            {
                job.application = application;
                CoTaskMemFree(application);
            }
            ComPointer<ITaskTrigger> trigger;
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
        DWORD days; // weekday bits, or day-of-month bits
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
        EXPECT_EQ(trigger.cbTriggerSize, 48) << c.what;
        EXPECT_EQ(trigger.TriggerType, c.type) << c.what;
        EXPECT_EQ(trigger.wStartHour, 9) << c.what;
        EXPECT_EQ(trigger.wStartMinute, 30) << c.what;
        EXPECT_EQ((trigger.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE) != 0, c.hasEnd) << c.what;
        EXPECT_EQ(trigger.wEndYear, c.hasEnd ? c.endYear : 0) << c.what;
        if (c.type == TASK_TIME_TRIGGER_WEEKLY)
        {
            EXPECT_EQ(trigger.Type.Weekly.rgfDaysOfTheWeek, c.days) << c.what;
        }
        if (c.type == TASK_TIME_TRIGGER_MONTHLYDATE)
        {
            EXPECT_EQ(trigger.Type.MonthlyDate.rgfDays, c.days) << c.what;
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
    EXPECT_EQ(std::wstring(task.GetProgram().GetString()), L"\"" + program + L"\"");

    const std::wstring quoted = L"\"" + program + L"\"";
    const TestSupport::TraceLogWatch log;
    task.SetProgram(quoted.c_str());
    EXPECT_TRUE(task.GetProgram().IsEmpty());
    task.SetFrequency(CTask::kWeekly);
    task.SetFrequency(6);
    EXPECT_EQ(task.GetFrequency(), CTask::kWeekly);
    task.SetStartingDir(L"");
    task.SetComment(L"");
    task.SetStartDate(0);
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
    ASSERT_EQ(task.SaveTask(name.c_str(), false, false, false), S_OK);

    // The scheduler lists the job as "<name>.job"; either side may differ in case.
    std::wstring upper = name;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    const SavedJob saved = ReadJob(upper);
    ASSERT_TRUE(saved.found);
    EXPECT_EQ(_wcsicmp(saved.application.c_str(), (L"\"" + program + L"\"").c_str()) == 0 ||
                  _wcsicmp(saved.application.c_str(), program.c_str()) == 0,
              true)
        << saved.application;
    EXPECT_EQ(saved.trigger.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
    EXPECT_EQ(saved.trigger.Type.Weekly.rgfDaysOfTheWeek, 0x8);

    CTask other;
    other.SetFrequency(CTask::kMonthly);
    const TestSupport::TraceLogWatch log;
    EXPECT_EQ(other.SaveTask(name.c_str(), true, false, false), static_cast<HRESULT>(0x80070050));
    EXPECT_TRUE(
        log.Contains(L"Warning: CTask::SaveTask() \"" + name + L"\" - A task with the given name already exists."))
        << log.NewText();
    EXPECT_EQ(ReadJob(name).trigger.TriggerType, TASK_TIME_TRIGGER_WEEKLY);

    EXPECT_EQ(CTask::DeleteTask(name.c_str()), S_OK);
    EXPECT_FALSE(ReadJob(name).found);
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
    EXPECT_EQ(job.trigger.TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);
    EXPECT_TRUE(UnregisterAutostart(name.c_str()));
    EXPECT_FALSE(IsAutostartRegistered(name.c_str()));
    EXPECT_FALSE(UnregisterAutostart(name.c_str()));
}

TEST(Autostart, WindowsXpUsesTheRunKey)
{
    SetAutostartWindowsVersionForTesting(5, 1);
    const std::wstring name = UniqueName(L"RunKey");
    const std::wstring program = OwnProgram();
    EXPECT_TRUE(GetAutostartRunValue(name.c_str()).IsEmpty());
    RegisterAutostart(name.c_str(), L"comment", program.c_str());
    EXPECT_STREQ(GetAutostartRunValue(name.c_str()).GetString(), program.c_str());
    EXPECT_TRUE(IsAutostartRegistered(name.c_str()));
    EXPECT_FALSE(ReadJob(name).found);
    EXPECT_TRUE(UnregisterAutostart(name.c_str()));
    EXPECT_FALSE(IsAutostartRegistered(name.c_str()));
    EXPECT_TRUE(GetAutostartRunValue(name.c_str()).IsEmpty());
    SetAutostartWindowsVersionForTesting(0, 0);
}

TEST(Autostart, OnlyReadyRunningAndNotYetRunTasksCount)
{
    // Wine reports a disabled task as "not yet run" (0x41303): the status
    // rule is checked on its own.
    const std::pair<HRESULT, bool> cases[] = {{0x41300, true},  {0x41301, true},  {0x41303, true},
                                              {0x41302, false}, {0x41304, false}, {E_FAIL, false}};
    for (const auto& [status, registered] : cases)
        EXPECT_EQ(IsRegisteredTaskStatus(status), registered) << std::hex << status;
}
} // namespace
