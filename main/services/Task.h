#pragma once
// CTask: one job of the Task Scheduler 1.0 (".job" files), described by its
// members and written by SaveTask. Every failure is logged with its HRESULT or
// last error and ends the operation with it.
//
//   CTask task;
//   task.SetProgram(path);          // quoted; emptied when the file is missing
//   task.SetFrequency(CTask::kAtLogon);
//   if (FAILED(task.SaveTask(L"Name", false, false, false))) { ... }
#include "foundation/text/KvString.h"

#include <windows.h>

#include <mstask.h>

#include <ctime>

class CTask
{
  public:
    enum Frequency : int
    {
        kNone = 0,
        kOnce = 1,
        kDaily = 2,
        kWeekly = 3,
        kMonthly = 4,
        kAtLogon = 5,
    };

    CTask();
    virtual ~CTask() = default;

    void SetProgram(const KvString& path);
    void SetParameters(const KvString& parameters) { m_parameters = parameters; }
    void SetStartingDir(const KvString& folder);
    void SetComment(const KvString& comment);
    void SetFrequency(int frequency);
    void SetStartDate(__time64_t time);
    void SetStartTime(__time64_t time);
    void SetEndDate(const SYSTEMTIME& date) { m_end = date; }
    void SetRunOnlyIfLoggedOn(bool only) { m_runOnlyIfLoggedOn = only ? 1 : 0; }
    void SetAccountName(const KvString& account) { m_account = account; }
    [[nodiscard]] bool GetCurrentLogonAccount();

    const KvString& GetProgram() const { return m_program; }
    const KvString& GetAccountName() const { return m_account; }
    int GetFrequency() const { return m_frequency; }

    // The flags and the one trigger SaveTask gives the job.
    DWORD MakeFlags(bool disabled, bool deleteWhenDone) const;
    TASK_TRIGGER MakeTrigger() const;

    HRESULT SaveTask(const wchar_t* name, bool failIfExists, bool disabled, bool deleteWhenDone);
    static HRESULT DeleteTask(const wchar_t* name);
    // The name without ".job" is compared with the task name ignoring case.
    [[nodiscard]] static bool OpenTask(const wchar_t* name, ITaskScheduler* scheduler, ITask** task);
    // On success COM stays initialised: the caller releases the scheduler and
    // calls CoUninitialize.
    [[nodiscard]] static bool OpenTaskScheduler(const wchar_t* name, ITaskScheduler** scheduler);

  private:
    HRESULT WriteWorkItem(const wchar_t* name, ITask* task, bool disabled, bool deleteWhenDone);

    SYSTEMTIME m_start{};
    SYSTEMTIME m_end{};
    int m_frequency = kNone;
    int m_minutesInterval = 0;
    int m_minutesDuration = 0;
    KvString m_program;
    KvString m_parameters;
    KvString m_startingDir;
    KvString m_account;
    KvString m_password;
    KvString m_comment;
    int m_runOnlyIfLoggedOn = 1;
    int m_interactive = 1;
};
