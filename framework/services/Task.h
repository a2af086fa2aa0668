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
#include <functional>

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
    // An empty text logs the setter's warning and empties the value.
    void SetParameters(const KvString& parameters);
    void SetStartingDir(const KvString& folder);
    void SetComment(const KvString& comment);
    void SetFrequency(int frequency);
    void SetStartDate(__time64_t time);
    void SetStartTime(__time64_t time);
    // Year, month and day; a year 0 (or a time that does not break down) is
    // logged and leaves no end date.
    void SetEndDate(const SYSTEMTIME& date);
    void SetEndDate(__time64_t time);
    // The whole start date and time, milliseconds 0; year 0 is logged and clears it.
    void SetStartDateTime(const SYSTEMTIME& start);
    void SetRunOnlyIfLoggedOn(bool only) { m_runOnlyIfLoggedOn = only ? 1 : 0; }
    void SetAccountName(const KvString& account);
    // Never logged; empty means none.
    void SetPassword(const KvString& password);
    [[nodiscard]] bool GetCurrentLogonAccount();

    const KvString& GetProgram() const { return m_program; }
    const KvString& GetAccountName() const { return m_account; }
    const KvString& GetParameters() const { return m_parameters; }
    const KvString& GetComment() const { return m_comment; }
    const KvString& GetStartingDir() const { return m_startingDir; }
    bool GetRunOnlyIfLoggedOn() const { return m_runOnlyIfLoggedOn != 0; }
    int GetMinutesInterval() const { return m_minutesInterval; }
    int GetMinutesDuration() const { return m_minutesDuration; }
    // A value outside 0-5 is logged and returned as it is.
    int GetFrequency() const;
    // False (logged) without a start; a year before 1900 gives the zero time.
    [[nodiscard]] bool GetStartDateTime(SYSTEMTIME& start) const;
    [[nodiscard]] bool GetStartDateTime(__time64_t& start) const;
    [[nodiscard]] bool GetEndDate(__time64_t& end) const;
    // A program is set and the frequency is not 0.
    [[nodiscard]] bool IsComplete() const;
    // Clears dates, program, parameters, folder, comment, interval and
    // duration; account and password stay.
    void Reset();

    // The flags and the one trigger SaveTask gives the job.
    DWORD MakeFlags(bool disabled, bool deleteWhenDone) const;
    TASK_TRIGGER MakeTrigger() const;

    HRESULT SaveTask(const wchar_t* name, bool failIfExists, bool disabled, bool deleteWhenDone);

    // Operations on a saved task; each opens and releases the scheduler
    // itself, logs its failure with the HRESULT and answers false.
    // Clears the disabled flag only.
    [[nodiscard]] static bool ActivateTask(const wchar_t* name);
    // Adds the disabled flag and keeps the others, so that activating the
    // task again gives back its flags.
    [[nodiscard]] static bool DeactivateTask(const wchar_t* name);
    // Runs the task unless it runs already (then true without a second run) or when forced.
    [[nodiscard]] static bool StartTask(const wchar_t* name, bool force);
    // The same on a task already open (the scheduler's, or a stand-in).
    [[nodiscard]] static bool StartOpenTask(const wchar_t* name, ITask* task, bool force);
    // True when a running task was terminated.
    [[nodiscard]] static bool StopTask(const wchar_t* name);
    [[nodiscard]] static bool IsTaskRunning(const wchar_t* name);
    // The next run as seconds since 1970 (0 and false when there is none) and,
    // when asked, the status.
    [[nodiscard]] static bool GetNextExecutionTimeOfTaskAndStatus(const wchar_t* name, __time64_t& next,
                                                                  HRESULT* status);
    // Fills this object from the saved task.
    [[nodiscard]] bool LoadTask(const wchar_t* name);
    // Program, texts and the first trigger of a task (a count other than 1 is logged).
    [[nodiscard]] bool GetCTaskFromITask(ITask* task);
    // The frequency of a trigger type (0 when it has none).
    [[nodiscard]] static int FrequencyOfTriggerType(int type);
    static HRESULT DeleteTask(const wchar_t* name);

    // The scheduler's service reads a job file now and then, and while it
    // does the file can be neither deleted nor written: such a step runs
    // again while it fails with a sharing violation, kSharingAttempts times
    // at most, kSharingPauseMs apart (about two seconds), and answers its
    // last result. Every delete and save of a job goes through these.
    static constexpr int kSharingAttempts = 20;
    static constexpr DWORD kSharingPauseMs = 100;
    static HRESULT WhileShared(const wchar_t* operation, const wchar_t* name, const std::function<HRESULT()>& step);
    // Deletes the job of that name through an open scheduler.
    static HRESULT DeleteFrom(ITaskScheduler* scheduler, const wchar_t* name);
    // IPersistFile::Save of a job.
    static HRESULT SaveJob(IPersistFile* file, const wchar_t* name, const wchar_t* path, BOOL remember);
    // The wait between two attempts (the attempt that failed, counted from 1);
    // an empty function restores Sleep.
    static void SetSharingPauseForTesting(std::function<void(int attempt)> pause);
    // The name without ".job" is compared with the task name ignoring case.
    [[nodiscard]] static bool OpenTask(const wchar_t* name, ITaskScheduler* scheduler, ITask** task);
    // On success COM stays initialised: the caller releases the scheduler and
    // calls CoUninitialize.
    [[nodiscard]] static bool OpenTaskScheduler(const wchar_t* name, ITaskScheduler** scheduler);

  private:
    using TaskAction = bool (*)(const wchar_t* name, ITask* task, void* context);
    // Opens the scheduler and the task, runs the action, releases both. A
    // task that cannot be had is logged only when the operation is named.
    static bool WithTask(const wchar_t* operation, const wchar_t* name, TaskAction action, void* context);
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
