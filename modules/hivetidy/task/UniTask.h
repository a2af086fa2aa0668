#pragma once
// CUniTask: one job of the Task Scheduler 1.0 that starts a program at logon
// (or on another trigger), written by SaveTask. Each failure goes to the
// debugger output with its HRESULT and ends the call with it; the settings a
// scheduler may not implement (creator, retries, comment, run time) only
// report E_NOTIMPL and go on.
//
//   hivetidy::CUniTask task;                   // at logon, flags 0x20C1
//   task.SetProgram(path);
//   task.SetBeginDate(now);
//   if (SUCCEEDED(task.SaveTask(L"Name", false))) { ... }   // replaces "Name"
//
// COM must be initialised on the calling thread; every call creates and
// releases its own scheduler.
#include <windows.h>

#include <mstask.h>

#include <string>

namespace hivetidy
{

class CUniTask
{
  public:
    static constexpr DWORD kInitialFlags = TASK_FLAG_INTERACTIVE | TASK_FLAG_DONT_START_IF_ON_BATTERIES |
                                           TASK_FLAG_KILL_IF_GOING_ON_BATTERIES | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON;
    static constexpr int kHighestTriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
    // What the scheduler answers for a job it does not know.
    static constexpr HRESULT kTaskNotFound = static_cast<HRESULT>(0x80070002);
    static constexpr HRESULT kTaskExists = static_cast<HRESULT>(0x80070050);

    CUniTask();

    void SetProgram(const std::wstring& path) { m_program = path; }
    void SetParameters(const std::wstring& parameters) { m_parameters = parameters; }
    void SetStartingDir(const std::wstring& folder) { m_startingDir = folder; }
    void SetComment(const std::wstring& comment) { m_comment = comment; }
    void SetCreator(const std::wstring& creator) { m_creator = creator; }
    void SetAccount(const std::wstring& account) { m_account = account; }
    // Year, month, day, hour, minute and weekday of a local time.
    void SetBeginDate(const SYSTEMTIME& local);
    // Year, month and day; the trigger gets its end date.
    void SetEndDate(const SYSTEMTIME& local);
    // 0 once, 1 daily, 2 weekly, 3 monthly by date, 4 monthly by weekday,
    // 5-7 events (7 at logon); false above 7. Enables the trigger. The weekly
    // and monthly kinds take their day from the begin date set before.
    [[nodiscard]] bool SetTriggerType(int type);
    // Both battery flags together.
    void SetBatteryFlags(bool on);
    void SetRunOnlyIfLoggedOn(bool on);

    [[nodiscard]] const TASK_TRIGGER& Trigger() const { return m_trigger; }
    [[nodiscard]] DWORD Flags() const { return m_flags; }

    HRESULT SaveTask(const wchar_t* name, bool failIfExists) const;
    // The same on a scheduler the caller holds (the system's, or a stand-in).
    HRESULT SaveTaskWith(ITaskScheduler* scheduler, const wchar_t* name, bool failIfExists) const;
    // E_FAIL for an empty name; the scheduler's answer otherwise.
    static HRESULT DeleteTask(const wchar_t* name);
    // True when a job's name (with its ".job" ending) contains name, case
    // and all.
    [[nodiscard]] static bool isTaskPresent(const wchar_t* name);
    [[nodiscard]] static bool IsTaskPresentIn(ITaskScheduler* scheduler, const wchar_t* name);

  private:
    HRESULT WriteSettings(ITask* task) const;

    TASK_TRIGGER m_trigger{};
    WORD m_beginWeekday = 0;
    std::wstring m_program;
    std::wstring m_parameters;
    std::wstring m_startingDir;
    std::wstring m_account;
    std::wstring m_comment;
    std::wstring m_creator;
    wchar_t m_password[256] = {};
    DWORD m_flags = kInitialFlags;
    DWORD m_maxRunTime = INFINITE;
    WORD m_retryCount = 0;
    WORD m_retryInterval = 0;
};

// Debugger output of at most 1024 characters, a line feed added when missing.
void UniTaskDebugMessage(const wchar_t* format, ...);

} // namespace hivetidy
