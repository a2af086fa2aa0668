/*
 * Adds, removes and queries the entry that starts a program at logon, picking the mechanism from
 * the Windows version. Major version 5 uses a value in the machine's Run key; other versions use a
 * scheduled task, from major version 6 on through the 2.0 interface first, with the 1.0 interface
 * behind it. The two interfaces can each hold a task of the same name, so registering, removing
 * and querying deal with both. COM must be initialised on the thread before the scheduler object
 * is used, which the public functions do around their calls. Two test overrides, for version and
 * scheduler, are process-wide state read on each call.
 */
#include "framework/services/Autostart.h"

#include "framework/services/Task.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/registry/Registry.h"
#include "foundation/registry/RunKey.h"
#include "platform/ComPointer.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <oleauto.h>
#include <taskschd.h>

#include <ctime>
#include <string>

namespace
{
constexpr wchar_t kMachineRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr HRESULT kTaskReady = 0x41300;
constexpr HRESULT kTaskRunning = 0x41301;
constexpr HRESULT kTaskNotYetRun = 0x41303;

constexpr DWORD kVistaMajor = 6;
constexpr DWORD kTimeTextChars = 32;

// Borrowed, not owned: whoever sets it keeps the object alive until it is set back to null.
ILogonTaskScheduler* s_testScheduler = nullptr;
// A major number of 0 means no override, so a minor number alone has no effect.
DWORD s_testMajor = 0;
DWORD s_testMinor = 0;

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// When RtlGetVersion cannot be found, both numbers stay 0. Version 0 is neither 5 nor at least 6,
// so the callers then take the Task Scheduler 1.0 path.
void GetWindowsVersion(DWORD& major, DWORD& minor)
{
    if (s_testMajor != 0)
    {
        major = s_testMajor;
        minor = s_testMinor;
        return;
    }
    OSVERSIONINFOW version{};
    // The size has to be filled in before the call, because the system function uses it to
    // recognise the structure.
    version.dwOSVersionInfoSize = sizeof version;
    // The real version: GetVersionEx answers what the manifest allows.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    if (getVersion)
        getVersion(&version);
    major = version.dwMajorVersion;
    minor = version.dwMinorVersion;
}

// Windows 2000 and XP start programs from the Run key; the others run a logon task.
bool UsesRunKey()
{
    DWORD major = 0, minor = 0;
    GetWindowsVersion(major, minor);
    // Only the major number counts: 5.0, 5.1 and 5.2 give true, 4.0 and 6.1 give false.
    return major == 5;
}

// Vista and later make the logon task through the 2.0 interface.
bool UsesElevatedTask()
{
    DWORD major = 0, minor = 0;
    GetWindowsVersion(major, minor);
    return major >= kVistaMajor;
}

bool OpenRunKey(CRegistry& registry, bool create)
{
    return registry.SetRootKey(HKEY_LOCAL_MACHINE) && registry.SetKey(KvString(kMachineRunKey), create);
}

// A BSTR for the call's duration.
class Bstr
{
  public:
    // SysAllocString copies the text, so the source string may be a temporary. SysFreeString
    // accepts the null that a failed allocation leaves.
    explicit Bstr(const std::wstring& text) : m_text(SysAllocString(text.c_str())) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    // Lends the pointer without giving it away. A Bstr written as a call argument lives until the
    // full expression ends, so it outlasts the call it is passed to.
    operator BSTR() const { return m_text; }

  private:
    BSTR m_text;
};

// The moment of registration as local time, as the 1.0 task has it.
std::wstring LocalStartBoundary()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[kTimeTextChars] = {};
    // The form YYYY-MM-DDTHH:MM:SS takes 19 characters plus the terminator, which fits the 32 of
    // the buffer. Without a zone suffix the scheduler reads it as local time.
    swprintf(text, kTimeTextChars, L"%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond);
    return text;
}

// Task Scheduler 2.0 on the caller's COM apartment.
class SystemScheduler final : public ILogonTaskScheduler
{
  public:
    // Connects, fills a new definition, registers it and reads it back. Each failing step is
    // logged under its own name and ends the attempt with false, which lets RegisterAutostart fall
    // back to the 1.0 task.
    bool RegisterElevated(const LogonTaskSpec& spec) override
    {
        ComPointer<ITaskService> service;
        ComPointer<ITaskFolder> root;
        HRESULT result = OpenRoot(service, root);
        if (FAILED(result))
            return Fail(L"Connect", spec, result);
        ComPointer<ITaskDefinition> definition;
        if (FAILED(result = service->NewTask(0, definition.Receive())))
            return Fail(L"NewTask", spec, result);
        if (FAILED(result = Describe(definition.Get(), spec)))
            return Fail(L"the definition", spec, result);

        // An empty variant stands for an argument not given. It serves for the password, which an
        // interactive-token logon does not need, and for the security descriptor.
        VARIANT none{};
        VariantInit(&none);
        VARIANT user{};
        VariantInit(&user);
        if (!spec.account.empty())
        {
            // The variant owns this string, so VariantClear below frees it. That call comes before
            // the result is tested so that the failure path frees it too.
            user.vt = VT_BSTR;
            user.bstrVal = SysAllocString(spec.account.c_str());
        }
        ComPointer<IRegisteredTask> registered;
        // TASK_CREATE_OR_UPDATE replaces a task of the same name instead of failing on it.
        result = root->RegisterTaskDefinition(Bstr(spec.name), definition.Get(), TASK_CREATE_OR_UPDATE, user, none,
                                              TASK_LOGON_INTERACTIVE_TOKEN, none, registered.Receive());
        VariantClear(&user);
        if (FAILED(result))
            return Fail(L"RegisterTaskDefinition", spec, result);
        // A scheduler that answers success and keeps nothing must not pass
        // for one that registered the task.
        if (GetState(spec.name.c_str()) == TaskState::kMissing)
            return Fail(L"GetTask", spec, E_FAIL);
        return true;
    }

    // Any failure on the way, from a missing interface to an unreadable flag, is reported as
    // kMissing, so the caller goes on to ask the 1.0 interface. The test of the task pointer
    // covers a call that reports success but hands back no object.
    TaskState GetState(const wchar_t* name) override
    {
        ComPointer<ITaskService> service;
        ComPointer<ITaskFolder> root;
        ComPointer<IRegisteredTask> task;
        if (FAILED(OpenRoot(service, root)) || FAILED(root->GetTask(Bstr(name), task.Receive())) || !task)
            return TaskState::kMissing;
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (FAILED(task->get_Enabled(&enabled)))
            return TaskState::kMissing;
        // VARIANT_TRUE is -1, not 1, so the flag is compared with VARIANT_FALSE.
        return enabled != VARIANT_FALSE ? TaskState::kEnabled : TaskState::kDisabled;
    }

    bool Delete(const wchar_t* name) override
    {
        ComPointer<ITaskService> service;
        ComPointer<ITaskFolder> root;
        return SUCCEEDED(OpenRoot(service, root)) && SUCCEEDED(root->DeleteTask(Bstr(name), 0));
    }

  private:
    // Every operation opens its own connection, so no COM pointer outlives the caller's apartment.
    // Connect has to succeed before the service can be asked for a folder; four empty arguments
    // mean the local machine and the current user.
    static HRESULT OpenRoot(ComPointer<ITaskService>& service, ComPointer<ITaskFolder>& root)
    {
        HRESULT result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                          service.ReceiveVoid());
        if (FAILED(result))
            return result;
        VARIANT none{};
        VariantInit(&none);
        if (FAILED(result = service->Connect(none, none, none, none)))
            return result;
        return service->GetFolder(Bstr(L"\\"), root.Receive());
    }

    // Returns false in every case, so a failing step can log and leave in one statement.
    static bool Fail(const wchar_t* step, const LogonTaskSpec& spec, HRESULT result)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Autostart \"%s\" - Task Scheduler 2.0 %s failed. hr=0x%08X",
                           spec.name.c_str(), step, static_cast<unsigned>(result));
        return false;
    }

    // The steps form a chain: each runs only while result is a success, so the first failure skips
    // the rest and its code is what the caller gets. The interface pointers are released on
    // return, whichever step failed.
    static HRESULT Describe(ITaskDefinition* definition, const LogonTaskSpec& spec)
    {
        ComPointer<IRegistrationInfo> info;
        HRESULT result = definition->get_RegistrationInfo(info.Receive());
        if (SUCCEEDED(result))
            result = info->put_Description(Bstr(spec.comment));
        ComPointer<IPrincipal> principal;
        if (SUCCEEDED(result))
            result = definition->get_Principal(principal.Receive());
        if (SUCCEEDED(result) && !spec.account.empty())
            result = principal->put_UserId(Bstr(spec.account));
        // The task runs in the session of the logged-on user and no password is stored.
        if (SUCCEEDED(result))
            result = principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN);
        if (SUCCEEDED(result))
            result = principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST);
        ComPointer<ITaskSettings> settings;
        if (SUCCEEDED(result))
            result = definition->get_Settings(settings.Receive());
        // The tray runs for the whole session, on battery too.
        if (SUCCEEDED(result))
            result = settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
        if (SUCCEEDED(result))
            result = settings->put_StopIfGoingOnBatteries(VARIANT_FALSE);
        // PT0S is a duration of zero and means no limit. The scheduler's default would end the
        // program after three days.
        if (SUCCEEDED(result))
            result = settings->put_ExecutionTimeLimit(Bstr(L"PT0S"));
        ComPointer<ITriggerCollection> triggers;
        if (SUCCEEDED(result))
            result = definition->get_Triggers(triggers.Receive());
        ComPointer<ITrigger> trigger;
        if (SUCCEEDED(result))
            result = triggers->Create(TASK_TRIGGER_LOGON, trigger.Receive());
        // Any logon, as the 1.0 trigger; the principal runs it as the account.
        if (SUCCEEDED(result))
            result = trigger->put_StartBoundary(Bstr(LocalStartBoundary()));
        ComPointer<IActionCollection> actions;
        if (SUCCEEDED(result))
            result = definition->get_Actions(actions.Receive());
        ComPointer<IAction> action;
        if (SUCCEEDED(result))
            result = actions->Create(TASK_ACTION_EXEC, action.Receive());
        ComPointer<IExecAction> exec;
        // The collection returns the general action interface; path and working directory exist
        // only on IExecAction.
        if (SUCCEEDED(result))
            result = action->QueryInterface(IID_IExecAction, exec.ReceiveVoid());
        if (SUCCEEDED(result))
            result = exec->put_Path(Bstr(spec.program));
        if (SUCCEEDED(result) && !spec.folder.empty())
            result = exec->put_WorkingDirectory(Bstr(spec.folder));
        return result;
    }
};

ILogonTaskScheduler& CurrentScheduler()
{
    return s_testScheduler ? *s_testScheduler : SystemLogonTaskScheduler();
}

// Only null selects the running program; an empty text is kept as given.
KvString ProgramOrOwn(const wchar_t* program)
{
    return program ? KvString(program) : KvString(GetHostProgramPath().GetString());
}

KvString FolderOf(const KvString& path)
{
    // "C:\App\tray.exe" has its last separator at index 6 and gives "C:\App". A bare "tray.exe"
    // gives an empty text, and the 2.0 task then gets no working directory.
    const int slash = path.ReverseFindOneOf(L"\\/");
    return slash > 0 ? path.Left(slash) : KvString();
}

// Vista and later: the 2.0 task with the highest run level, same name,
// trigger and account as the 1.0 one.
bool SaveElevatedLogonTask(const wchar_t* name, const wchar_t* comment, const wchar_t* program)
{
    const KvString path = ProgramOrOwn(program);
    // Used here only to look up the logon account; no 1.0 task is saved through it. If the account
    // name is empty, the definition names no user.
    CTask account;
    (void)account.GetCurrentLogonAccount();
    LogonTaskSpec spec;
    spec.name = name;
    // Null has to be replaced, because a std::wstring cannot be assigned from a null pointer.
    spec.comment = comment ? comment : L"";
    spec.program = path.GetString();
    spec.folder = FolderOf(path).GetString();
    spec.account = account.GetAccountName().GetString();
    return CurrentScheduler().RegisterElevated(spec);
}

// Reports nothing back: the result of SaveTask is dropped, and IsAutostartRegistered tells whether
// the task exists.
void SaveLogonTask(const wchar_t* name, const wchar_t* comment, const wchar_t* program)
{
    const KvString path = ProgramOrOwn(program);
    CTask task;
    task.SetProgram(path);
    task.SetStartingDir(FolderOf(path));
    (void)task.GetCurrentLogonAccount();
    task.SetRunOnlyIfLoggedOn(true);
    task.SetComment(comment ? KvString(comment) : KvString());
    task.SetFrequency(CTask::kAtLogon);
    // One clock reading serves both date and time, so the pair cannot straddle midnight.
    const __time64_t now = _time64(nullptr);
    task.SetStartDate(now);
    task.SetStartTime(now);
    (void)task.SaveTask(name, false, false, false);
}
} // namespace

ILogonTaskScheduler& SystemLogonTaskScheduler()
{
    // Built on first use. The object has no fields, so sharing it carries no state from one call
    // to the next.
    static SystemScheduler scheduler;
    return scheduler;
}

void SetLogonTaskSchedulerForTesting(ILogonTaskScheduler* scheduler)
{
    s_testScheduler = scheduler;
}

void SetAutostartWindowsVersionForTesting(DWORD major, DWORD minor)
{
    s_testMajor = major;
    s_testMinor = minor;
}

bool IsRegisteredTaskStatus(HRESULT status)
{
    // The three codes are success values, so SUCCEEDED could not tell them from others such as
    // 0x41302, the disabled state. Hence the exact comparison.
    return status == kTaskReady || status == kTaskRunning || status == kTaskNotYetRun;
}

void RegisterAutostart(const wchar_t* name, const wchar_t* comment, const wchar_t* program)
{
    if (UsesRunKey())
    {
        const KvString path = program ? KvString(program) : KvString(GetHostProgramPath().GetString());
        CRegistry registry;
        // The quotes keep a path with spaces, such as one below "C:\Program Files", together as
        // one program name.
        if (OpenRunKey(registry, true))
            (void)registry.WriteString(KvString(name), KvString(L"\"") + path + L"\"");
        return;
    }
    // Declared before any scheduler work so that it is destroyed last, after the COM pointers made
    // below. The old entries are then deleted through both interfaces, so that a task left by one
    // does not stay beside a new one made by the other. Their results are ignored, as there may be
    // nothing to delete.
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    (void)CTask::DeleteTask(name);
    const bool vista = UsesElevatedTask();
    if (vista)
        (void)CurrentScheduler().Delete(name);
    if (vista && SaveElevatedLogonTask(name, comment, program))
        return;
    // Before Vista, and where the 2.0 interface is missing (Wine registers
    // nothing through it), the 1.0 task is the entry there is.
    if (vista)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Autostart \"%s\" - made through Task Scheduler 1.0 instead", name);
    SaveLogonTask(name, comment, program);
}

bool UnregisterAutostart(const wchar_t* name)
{
    if (UsesRunKey())
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMachineRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return false;
        // A value that does not exist is an error here too, so the function returns true only when
        // something was removed.
        const bool deleted = RegDeleteValueW(key, name) == ERROR_SUCCESS;
        RegCloseKey(key);
        return deleted;
    }
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    // Both deletions are stored before they are combined. Written as one || expression, a success
    // of the first would skip the second and could leave the 1.0 task in place.
    const bool elevated = UsesElevatedTask() && CurrentScheduler().Delete(name);
    const bool plain = SUCCEEDED(CTask::DeleteTask(name));
    return elevated || plain;
}

bool IsAutostartRegistered(const wchar_t* name)
{
    if (UsesRunKey())
        return !GetAutostartRunValue(name).IsEmpty();
    if (UsesElevatedTask())
    {
        const ComApartment apartment(COINIT_APARTMENTTHREADED);
        const ILogonTaskScheduler::TaskState state = CurrentScheduler().GetState(name);
        // A task found here settles the answer, even when it is disabled. Only kMissing leads on
        // to the 1.0 query, which covers a task made by the fallback in RegisterAutostart.
        if (state != ILogonTaskScheduler::TaskState::kMissing)
            return state == ILogonTaskScheduler::TaskState::kEnabled;
    }
    ComPointer<ITaskScheduler> scheduler;
    if (!CTask::OpenTaskScheduler(name, scheduler.Receive()))
        return false;
    // The inner block releases the task first, then Reset releases the scheduler, and only then is
    // COM closed. A pointer released after CoUninitialize could call into an unloaded server.
    bool registered = false;
    {
        ComPointer<ITask> task;
        HRESULT status = E_FAIL;
        if (CTask::OpenTask(name, scheduler.Get(), task.Receive()) && SUCCEEDED(task->GetStatus(&status)))
            registered = IsRegisteredTaskStatus(status);
    }
    scheduler.Reset();
    CoUninitialize();
    return registered;
}

KvString GetAutostartRunValue(const wchar_t* name)
{
    return GetRunKeyValue(KvString(name));
}
