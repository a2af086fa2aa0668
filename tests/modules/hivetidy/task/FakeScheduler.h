/*
 * Declares four COM objects tied together by value and by reference: the scheduler holds the task
 * and the enumerator, the task holds the trigger, and these refer back to the scheduler or to its
 * job list. A test fills answers and jobs, passes the scheduler's address to the code it checks,
 * then reads calls, arguments, trigger and savedTo. Methods that return E_NOTIMPL at once leave no
 * entry in the log. There is one task per scheduler, so two saves through the same scheduler write
 * to the same task.
 */
#pragma once
// A Task Scheduler 1.0 stand-in: it records the calls a save makes, in order,
// and answers each with the result a test scripted for it (S_OK otherwise).
// Objects live on the stack; reference counts are not kept.
#include <windows.h>

#include <mstask.h>

#include <map>
#include <string>
#include <vector>

namespace TestSupport
{

// The trigger and the task need only a reference to the scheduler, whereas the scheduler contains
// both and needs their full definitions first.
class FakeScheduler;

// Keeps no trigger data of its own: a successful SetTrigger puts the structure into the owner's
// trigger member, and reading it back through the interface is not supported.
class FakeTrigger : public ITaskTrigger
{
  public:
    explicit FakeTrigger(FakeScheduler& owner) : m_owner(owner) {}
    HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return 1; }
    // A constant count means that Release never destroys anything; the trigger is a member of the
    // task and lives exactly as long as it.
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI SetTrigger(const PTASK_TRIGGER trigger) override;
    HRESULT WINAPI GetTrigger(PTASK_TRIGGER) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTriggerString(LPWSTR*) override { return E_NOTIMPL; }

  private:
    // Bound for life, so the scheduler has to outlive the trigger, which containment ensures.
    FakeScheduler& m_owner;
};

// Serves as the task and as its file. Both interfaces derive from IUnknown, and the single set of
// QueryInterface, AddRef and Release overrides answers for both.
class FakeTask : public ITask, public IPersistFile
{
  public:
    // Runs while the scheduler is still being constructed, so the reference may be stored here but
    // not used yet.
    explicit FakeTask(FakeScheduler& owner) : m_owner(owner), m_trigger(owner) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }

    HRESULT WINAPI CreateTrigger(WORD* index, ITaskTrigger** trigger) override;
    // The methods answering E_NOTIMPL mark the limit of the fake. The getters are among them, so a
    // job's settings are checked through the scheduler's records and not by asking the task.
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
    HRESULT WINAPI Run() override { return E_NOTIMPL; }
    HRESULT WINAPI Terminate() override { return E_NOTIMPL; }
    HRESULT WINAPI EditWorkItem(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMostRecentRunTime(SYSTEMTIME*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetStatus(HRESULT*) override { return E_NOTIMPL; }
    HRESULT WINAPI GetExitCode(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetComment(LPCWSTR) override;
    HRESULT WINAPI GetComment(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetCreator(LPCWSTR) override;
    HRESULT WINAPI GetCreator(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetWorkItemData(WORD, BYTE[]) override { return E_NOTIMPL; }
    HRESULT WINAPI GetWorkItemData(WORD*, BYTE**) override { return E_NOTIMPL; }
    HRESULT WINAPI SetErrorRetryCount(WORD) override;
    HRESULT WINAPI GetErrorRetryCount(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetErrorRetryInterval(WORD) override;
    HRESULT WINAPI GetErrorRetryInterval(WORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetFlags(DWORD) override;
    HRESULT WINAPI GetFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetAccountInformation(LPCWSTR, LPCWSTR) override;
    HRESULT WINAPI GetAccountInformation(LPWSTR*) override { return E_NOTIMPL; }

    HRESULT WINAPI SetApplicationName(LPCWSTR) override;
    HRESULT WINAPI GetApplicationName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetParameters(LPCWSTR) override;
    HRESULT WINAPI GetParameters(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetWorkingDirectory(LPCWSTR) override;
    HRESULT WINAPI GetWorkingDirectory(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPriority(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPriority(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetTaskFlags(DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTaskFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetMaxRunTime(DWORD) override;
    HRESULT WINAPI GetMaxRunTime(DWORD*) override { return E_NOTIMPL; }

    HRESULT WINAPI GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT WINAPI IsDirty() override { return E_NOTIMPL; }
    HRESULT WINAPI Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    // Of the IPersistFile methods only this one and GetCurFile are scripted; together they let a
    // test play a plain save that fails and a second one under the file's name.
    HRESULT WINAPI Save(LPCOLESTR file, WINBOOL remember) override;
    HRESULT WINAPI SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetCurFile(LPOLESTR* file) override;

  private:
    FakeScheduler& m_owner;
    // One trigger per task: each successful CreateTrigger returns this same object with index 0.
    FakeTrigger m_trigger;
};

// Walks the scheduler's job list in place instead of a copy, so names a test assigns after
// constructing the scheduler are still seen.
class FakeWorkItems : public IEnumWorkItems
{
  public:
    explicit FakeWorkItems(const std::vector<std::wstring>& names) : m_names(names) {}
    HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI Next(ULONG count, LPWSTR** names, ULONG* fetched) override;
    HRESULT WINAPI Skip(ULONG) override { return E_NOTIMPL; }
    // Not supported, so the way back to the first name is a new Enum on the scheduler.
    HRESULT WINAPI Reset() override { return E_NOTIMPL; }
    HRESULT WINAPI Clone(IEnumWorkItems**) override { return E_NOTIMPL; }
    // Index of the next name to hand out. It is public because FakeScheduler::Enum sets it back to
    // 0; Next subtracts it from the list's size, so the list must not shrink during an
    // enumeration.
    size_t served = 0;

  private:
    const std::vector<std::wstring>& m_names;
};

// Must stay where it was constructed: the task, the trigger and the enumerator keep references
// into this object, and in a copy they would still point at the first one.
class FakeScheduler : public ITaskScheduler
{
  public:
    // jobs is declared before items and therefore already exists when the enumerator binds to it.
    FakeScheduler() : task(*this), items(jobs) {}
    HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI SetTargetComputer(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI GetTargetComputer(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT WINAPI Enum(IEnumWorkItems** items) override;
    HRESULT WINAPI Activate(LPCWSTR name, REFIID iid, IUnknown** object) override;
    HRESULT WINAPI Delete(LPCWSTR name) override;
    HRESULT WINAPI NewWorkItem(LPCWSTR name, REFCLSID, REFIID, IUnknown** object) override;
    HRESULT WINAPI AddWorkItem(LPCWSTR, IScheduledWorkItem*) override { return E_NOTIMPL; }
    HRESULT WINAPI IsOfType(LPCWSTR, REFIID) override { return E_NOTIMPL; }

    // Records the call; its scripted answer.
    HRESULT Answer(const std::string& call, const std::wstring& argument = std::wstring());

    // The keys are the strings given to Answer, which are not always method names: "SaveAs" and
    // "QueryPersistFile" are keys too. A misspelt key has no effect and the call succeeds.
    std::map<std::string, HRESULT> answers; // by call name ("SetCreator", "Save", ...)
    std::vector<std::wstring> jobs;         // names as the scheduler lists them (".job" and all)
    std::vector<std::string> calls;         // in order
    // The last argument for each call name. A call without one stores an empty string, so count()
    // tells whether a call took place at all.
    std::map<std::string, std::wstring> arguments;
    // Zeroed until a SetTrigger succeeds. Zero is also the value of TASK_TIME_TRIGGER_ONCE, so a
    // type of zero does not prove that a trigger was set.
    TASK_TRIGGER trigger{};
    // Holds successful saves only; a failed attempt appears in calls but not here.
    std::vector<std::wstring> savedTo; // a save's file name ("" for the job's own)
    FakeTask task;
    FakeWorkItems items;
};

} // namespace TestSupport
