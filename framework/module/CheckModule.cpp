/*
 * Carries a module's check and resolve runs from the host's call to a final state, and lets other
 * threads follow and cancel them meanwhile. ExecuteCheck and ExecuteResolve try the tray program
 * first where that applies and otherwise enter RunLocally, which admits one run at a time and
 * calls the module class's own work. That work reports through SetProgress, which sets a target
 * for a worker thread to move the shown value towards, and learns of a cancel from its answer.
 * m_moduleLock guards the progress and m_resultLock the result.
 */
#include "framework/module/CheckModule.h"

#include "foundation/system/ProcessRun.h"
#include "foundation/system/RestorePoint.h"
#include "framework/loading/LiveModules.h"
#include "framework/module/SystemRestoreProgram.h"
#include "framework/module/TextGetter.h"
#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <exception>

namespace
{
constexpr DWORD kWaitForOtherRunMs = 500;
constexpr EXECUTION_STATE kStayAwake = ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED;
// System Restore is followed until it (and whatever it starts) has ended.
constexpr int kWaitWithoutLimit = 0;

int CopyText(const std::wstring& text, wchar_t* buffer, int length)
{
    return CopyTextToBuffer(text.c_str(), static_cast<int>(text.size()), buffer, length);
}

// Keeps the system (and away mode) awake for the life of a local run.
class StayAwake
{
  public:
    // Windows keeps this request per thread, so the object must end on the thread that made it.
    // ES_CONTINUOUS holds the state until the destructor sends ES_CONTINUOUS alone, which clears
    // the other flags.
    StayAwake() { SetThreadExecutionState(kStayAwake); }
    ~StayAwake() { SetThreadExecutionState(ES_CONTINUOUS); }
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;
};
} // namespace

CCheckModule::CCheckModule()
{
    LiveModules::Enter();
}

CCheckModule::~CCheckModule()
{
    // The worker uses this object, so it has to be gone before any member is.
    ResetProgress();
    {
        CSingleLock ipcLock(m_ipcLock);
        m_ipcClient = nullptr;
        m_ipc.reset();
    }
    CSingleLock lock(m_moduleLock);
    ReleaseVidaRarids();
    // Comes last because the last module object may end the tray program here, and by now the IPC
    // client is gone.
    LiveModules::Leave();
}

int CCheckModule::LiveModuleCount()
{
    return LiveModules::Count();
}

int CCheckModule::GetTitle(wchar_t* buffer, int length)
{
    return CopyText(m_title, buffer, length);
}
int CCheckModule::GetIdentifier(wchar_t* buffer, int length)
{
    return CopyText(m_identifier, buffer, length);
}
int CCheckModule::GetDescription(wchar_t* buffer, int length)
{
    return CopyText(m_description, buffer, length);
}
int CCheckModule::GetDescriptionHeader(wchar_t* buffer, int length)
{
    return CopyText(m_descriptionHeader, buffer, length);
}
int CCheckModule::GetModuleType()
{
    return ModuleType::kCheckModuleBase;
}
bool CCheckModule::OnRegister()
{
    return true;
}
bool CCheckModule::OnUnregister()
{
    return true;
}
int CCheckModule::GetState()
{
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    return InterlockedCompareExchange(&m_state, 0, 0);
}
void CCheckModule::SetState(int state)
{
    InterlockedExchange(&m_state, state);
}
int CCheckModule::GetRefCount()
{
    return InterlockedCompareExchange(&m_refCount, 0, 0);
}
void CCheckModule::AddRef()
{
    InterlockedIncrement(&m_refCount);
}
void CCheckModule::Release()
{
    // Reaching zero destroys nothing here, unlike a COM object's Release: a host ends the object
    // through its DLL's DestroyInstanceOfModule.
    InterlockedDecrement(&m_refCount);
}

double CCheckModule::GetResultLevel(int)
{
    CSingleLock lock(m_resultLock);
    return m_result.level;
}

int CCheckModule::GetResultText(wchar_t* buffer, int length, int)
{
    // The text is copied out under the lock, since SetResult on a running thread may replace the
    // string meanwhile.
    CSingleLock lock(m_resultLock);
    return CopyText(m_result.resultText, buffer, length);
}

int CCheckModule::GetResultDescription(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_resultLock);
    return CopyText(m_result.resultDescription, buffer, length);
}

int CCheckModule::GetResultDetails(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_resultLock);
    return CopyText(m_result.resultDetails, buffer, length);
}

int CCheckModule::GetSubResultsAsJSON(wchar_t* buffer, int length, int)
{
    const std::wstring json = SubResultsToJSON(m_subResults);
    return CopyJsonToBuffer(json.c_str(), static_cast<int>(json.size()), buffer, length);
}

void CCheckModule::SetProgressCallback(ProgressCallback callback, void* userData)
{
    CSingleLock lock(m_moduleLock);
    m_progressCallback = callback;
    m_progressUserData = userData;
}

int CCheckModule::GetProgressText(wchar_t* buffer, int length)
{
    return CopyText(m_progressText, buffer, length);
}

void CCheckModule::ResetProgress()
{
    std::unique_ptr<WorkerThread> worker;
    {
        // The worker is moved out under the lock and awaited without it: RunSmoothing takes the
        // same lock in each cycle, so waiting with it held could go on for ever.
        CSingleLock lock(m_moduleLock);
        worker = std::move(m_progressWorker);
    }
    if (worker)
    {
        // A flag of its own, not the cancel flag raised for the moment: a host's
        // cancel arriving meanwhile would be lost when the flag got its old value back.
        m_stopProgressWorker = true;
        worker->StopAndWait();
        worker.reset();
        m_stopProgressWorker = false;
    }
    CSingleLock lock(m_moduleLock);
    m_smoother.Reset();
}

int CCheckModule::GetCheckBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_checkBtnTitle, buffer, length);
}
int CCheckModule::GetCheckAgainBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_checkAgainBtnTitle, buffer, length);
}

// A run goes to the elevated tray program when this process is not elevated
// or a channel is given; when the tray cannot be reached it runs here.
void CCheckModule::ExecuteCheck(const wchar_t* channel, int channelLength, int flags)
{
    // An empty or null channel keeps the earlier one, which serves ExecuteResolve too, as that has
    // no channel parameter. The length counts, so the text needs no terminator.
    if (channel != nullptr && channelLength > 0)
        m_channel.assign(channel, channelLength);
    if (IsRemoteRoad() && RunRemotely(ModuleRequest::kCheck))
    {
        OnRemoteRunSettled(false);
        return;
    }
    RunLocally(ModuleState::kChecking, ModuleState::kChecked, ModuleState::kCheckAborted, false, flags);
}

int CCheckModule::GetResolveBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_resolveBtnTitle, buffer, length);
}

void CCheckModule::ExecuteResolve(int flags)
{
    if (IsRemoteRoad() && RunRemotely(ModuleRequest::kResolve))
    {
        OnRemoteRunSettled(true);
        return;
    }
    RunLocally(ModuleState::kResolving, ModuleState::kResolved, ModuleState::kResolveAborted, true, flags);
}

bool CCheckModule::NeedToRebootAfterResolve()
{
    return m_rebootNeeded;
}
int64_t CCheckModule::GetUndoInfo()
{
    return m_undoValue;
}

void CCheckModule::UndoResolve(int64_t undoValue)
{
    // The value is only a switch: 1 and 500 both open System Restore, where the user picks the
    // point, while 0 and -1 do nothing. The caller waits until the program has closed.
    if (undoValue <= 0)
        return;
    // Quoted, so that a system folder with a blank cannot start another program.
    const std::wstring commandLine = L"\"" + FindSystemRestoreProgram() + L"\"";
    if (!RunCommandLine(KvString(commandLine.c_str()), kWaitWithoutLimit, KvString(), false, nullptr, false, nullptr))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: System Restore could not be started: %ls (%lu)",
                           commandLine.c_str(), GetLastError());
}

int CCheckModule::GetUndoResolveBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_undoBtnTitle, buffer, length);
}

void CCheckModule::Cancel(bool cancel)
{
    CSingleLock lock(m_moduleLock);
    if (cancel)
    {
        m_smoother.ShowComplete();
        // Any state but checking becomes resolve aborted, which is also how a cancelled tray run
        // ends, since that road leaves the state as it was.
        SetState(GetState() == ModuleState::kChecking ? ModuleState::kCheckAborted : ModuleState::kResolveAborted);
    }
    // Cancel(false) does no more than lower the flag; an aborted state stays until another is set.
    m_cancel = cancel;
}

double CCheckModule::GetProgress()
{
    CSingleLock lock(m_moduleLock);
    return m_smoother.Shown();
}

void CCheckModule::SetExpectedDuration(unsigned int milliseconds, bool durationUnknown)
{
    CSingleLock lock(m_moduleLock);
    m_smoother.SetExpectedDuration(milliseconds, durationUnknown);
}

void CCheckModule::SaveStatistics() {}
void CCheckModule::UpdateResult() {}
void CCheckModule::SetCockpit(void* cockpit)
{
    m_cockpit = cockpit;
}

void CCheckModule::OnRemoteRunSettled(bool) {}

int CCheckModule::GetVidaRaridCount()
{
    return static_cast<int>(m_vidaRarids.size());
}

IVidaZuzevUdiruv* CCheckModule::GetVidaRarid(int index)
{
    if (index < 0 || index >= GetVidaRaridCount())
        return nullptr;
    return m_vidaRarids[index];
}

void CCheckModule::ReleaseVidaRarids()
{
    for (IVidaZuzevUdiruv* task : m_vidaRarids)
        delete task;
    m_vidaRarids.clear();
}

void CCheckModule::AddVidaRarid(IVidaZuzevUdiruv* task)
{
    // Ownership passes to the module, which deletes every entry of the list, so a task must come
    // from new and be added only once.
    if (task != nullptr)
        m_vidaRarids.push_back(task);
}

void CCheckModule::SetResult(const CheckResult& result)
{
    CSingleLock lock(m_resultLock);
    m_result = result;
    // Clamped on the stored copy: 140 is kept as 100 and -3 as 0.
    m_result.level = std::clamp(result.level, 0.0, 100.0);
}

void CCheckModule::SetResultWithStatistics(double level, const std::wstring& resultText,
                                           const std::wstring& description, const ::ReportStatistics& statistics)
{
    m_statistics = statistics;
    SetResult({level, resultText, description, FormatReportStatistics(statistics).GetString()});
}

int CCheckModule::CreateRestorePointOrAsk(const std::wstring& description, INT64* sequenceNumber)
{
    if (BeginRestorePoint(KvString(description.c_str()), sequenceNumber))
        return RestorePointAnswer::kCreated;
    CrashHandlerTraceW(TraceLevel::kError,
                       L"ERROR: no restore point for \"%ls\"; the question to go on without one "
                       L"cannot be shown, so the change is not made",
                       description.c_str());
    return RestorePointAnswer::kStop;
}

void CCheckModule::FinishRestorePoint(INT64 sequenceNumber)
{
    // Only for the number that came with a kCreated answer; after kStop there is nothing to close.
    if (!EndRestorePoint(sequenceNumber))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: restore point %lld was not closed", sequenceNumber);
}

void CCheckModule::SetProgressSmoothing(bool on)
{
    CSingleLock lock(m_moduleLock);
    m_smoothProgress = on;
}

bool CCheckModule::IsCancelRequested() const
{
    return m_cancel;
}

bool CCheckModule::ShouldSmoothingEnd() const
{
    return m_cancel || m_stopProgressWorker;
}

void CCheckModule::ReportDirect(double percent, const wchar_t* text)
{
    ProgressCallback callback;
    void* userData;
    double shown = std::clamp(percent, 0.0, ProgressSmoother::kComplete);
    {
        CSingleLock lock(m_moduleLock);
        m_smoother.ShowDirect(shown);
        // Copied so that the host is called without the lock and may itself wait for a thread that
        // needs it.
        callback = m_progressCallback;
        userData = m_progressUserData;
    }
    if (callback == nullptr)
        return;
    const bool hasText = text != nullptr && *text != L'\0';
    // Null and empty text both reach the host as null with length 0. A refusal raises the flag,
    // which SetProgress then answers with false.
    if (!callback(userData, &shown, hasText ? text : nullptr, hasText ? static_cast<int>(wcslen(text)) : 0))
        m_cancel = true;
}

bool CCheckModule::SetProgress(double percent, const wchar_t* text)
{
    bool smoothing;
    bool durationUnknown;
    double target;
    {
        // Only a snapshot: ReportDirect takes the lock itself and ResetProgress waits for the
        // worker, so both are called after it is released.
        CSingleLock lock(m_moduleLock);
        smoothing = m_smoothProgress;
        durationUnknown = m_smoother.IsDurationUnknown();
        target = m_smoother.Target();
    }
    if (!smoothing)
    {
        ReportDirect(percent, text);
        return !IsCancelRequested();
    }
    if (durationUnknown)
    {
        // With no estimate there is nothing to smooth: 40 is swallowed and only tells the work
        // whether to stop, while 100 goes straight to the host.
        if (percent >= ProgressSmoother::kComplete)
        {
            {
                CSingleLock lock(m_moduleLock);
                m_smoother.CompleteTarget();
            }
            ReportDirect(percent, text);
        }
        return !IsCancelRequested();
    }

    // A report of 0 after others starts a new run.
    if (percent == 0.0 && target != 0.0)
        ResetProgress();
    std::unique_ptr<WorkerThread> finished;
    {
        CSingleLock lock(m_moduleLock);
        // On a fresh object SetProgress(30) creates the worker, raises the target and returns at
        // once. SetProgress(100) starts none, but takes the worker out of the member so that it
        // can be awaited after the lock is released; the next run then makes a new one.
        if (percent < ProgressSmoother::kComplete)
            StartSmoothingWorker();
        if (!m_smoother.RaiseTarget(percent))
            return !IsCancelRequested();
        if (m_smoother.Target() >= ProgressSmoother::kComplete)
            finished = std::move(m_progressWorker);
    }
    // The worker ends by itself once the host has been shown 100; waiting for
    // it makes the last report reach the host before the run ends.
    if (finished)
        finished->StopAndWait();
    // A run that reported only its end had no worker to show it: the host hears the end all the same.
    bool untold = false;
    {
        CSingleLock lock(m_moduleLock);
        untold = m_smoother.Target() >= ProgressSmoother::kComplete && m_smoother.Shown() < ProgressSmoother::kComplete;
    }
    if (untold && !IsCancelRequested())
        ReportDirect(ProgressSmoother::kComplete, text);
    return !IsCancelRequested();
}

void CCheckModule::StartSmoothingWorker()
{
    if (m_progressWorker)
    {
        // A worker that ended while the target was still open was stopped by the
        // host's refusal in an earlier run; a new run takes it up again.
        if (m_progressWorker->IsRunning() || IsCancelRequested() || m_smoother.Target() >= ProgressSmoother::kComplete)
            return;
    }
    else
    {
        m_progressWorker = std::make_unique<WorkerThread>(&ProgressGeneratorThreadProc, this, &CrashHandlerThreadFilter,
                                                          kSmoothingWorkerName);
    }
    // A failed start does not stop the run: the worker object stays, and the next report below 100
    // comes back here.
    if (!m_progressWorker->Start())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %hs could not start: no progress for this run",
                           kSmoothingWorkerName);
        return;
    }
    if (!m_progressWorker->SetPriority(THREAD_PRIORITY_BELOW_NORMAL))
        CrashHandlerTraceW(TraceLevel::kDetail, L"%hs keeps its normal priority", kSmoothingWorkerName);
}

DWORD __cdecl CCheckModule::ProgressGeneratorThreadProc(ThreadParam* parameter)
{
    // ThreadParam is one of several bases, so its address may differ from the object's; the cast
    // finds the way back and answers null for a null parameter.
    auto* module = dynamic_cast<CCheckModule*>(parameter);
    if (module == nullptr || module->ShouldSmoothingEnd())
        return 0;
    module->RunSmoothing();
    return 0;
}

void CCheckModule::RunSmoothing()
{
    {
        CSingleLock lock(m_moduleLock);
        m_smoother.BeginRun();
    }
    for (;;)
    {
        if (ShouldSmoothingEnd())
            return;
        bool complete;
        {
            // The host is called under the lock, so GetProgress never sees a half cycle.
            CSingleLock lock(m_moduleLock);
            if (m_smoother.Advance())
            {
                // Smoothed reports carry no text; only ReportDirect passes it on. As the module
                // lock is held, the callback must not wait for a thread that needs it, such as one
                // in Cancel or GetProgress.
                if (m_progressCallback != nullptr &&
                    !m_progressCallback(m_progressUserData, &m_smoother.Shown(), nullptr, 0))
                {
                    // Raised here, the flag ends this loop at its next test and makes the work's
                    // next SetProgress answer false.
                    m_cancel = true;
                    m_smoother.Abandon();
                }
                m_smoother.MarkSent();
            }
            complete = m_smoother.Shown() >= ProgressSmoother::kComplete;
        }
        if (complete)
            return;
        if (!ShouldSmoothingEnd())
            Sleep(ProgressSmoother::kTickMs);
    }
}

// Local runs of one module object never overlap: a second caller waits here.
// Testing for no active run and marking one are a single atomic step.
void CCheckModule::EnterLocalRun()
{
    // The call answers the old value, so 0 means this caller has just set it to 1. A waiter looks
    // again every 500 ms, and waiters are not served in order. A run that started another local
    // run of its own object would wait here for ever.
    while (InterlockedCompareExchange(&m_activeRuns, 1, 0) != 0)
        Sleep(kWaitForOtherRunMs);
}

void CCheckModule::LeaveLocalRun()
{
    InterlockedExchange(&m_activeRuns, 0);
}

// A module with a title records each resolve as one report in the logger; the
// module's own lines go between the two ends.
void CCheckModule::ResolveWithReport(int flags)
{
    // Without a title no report is opened here, and the guard below closes only one with an id of
    // 0 or more.
    if (!m_title.empty())
        BeginReport(m_title.c_str(), m_identifier.c_str());
    // A destructor closes the report on return and on a throw alike; the handlers in RunLocally
    // make sure that the unwinding takes place.
    struct ReportEnd
    {
        CCheckModule& module;
        ~ReportEnd()
        {
            // A resolve that threw did not finish either.
            const bool aborted = module.IsCancelRequested() || std::uncaught_exceptions() > 0;
            if (module.GetReportId() >= 0)
                module.EndReport(aborted ? 1 : 0, module.m_reportFlag ? 1 : 0);
        }
    } end{*this};
    ExecuteResolveInternal(flags);
}

void CCheckModule::RunLocally(int runningState, int doneState, int abortedState, bool resolve, int flags)
{
    // Comes before everything else: a second caller that cleared m_cancel or m_solvedCount during
    // a run would wipe out that run's cancel or count.
    EnterLocalRun();
    // Cleared before the running state shows, so a cancel that follows it is never lost.
    m_cancel = false;
    SetState(runningState);
    if (resolve)
        m_solvedCount = 0;
    bool failed = false;
    {
        StayAwake awake;
        // ExecuteCheck and ExecuteResolve return nothing, so the host learns of a failure by the
        // state alone. An exception let through would also skip LeaveLocalRun and keep every later
        // run waiting.
        try
        {
            if (resolve)
                ResolveWithReport(flags);
            else
                ExecuteCheckInternal(flags);
        }
        catch (const std::exception& e)
        {
            CrashHandlerTraceA(TraceLevel::kError, "ERROR: module run failed: %s", e.what());
            failed = true;
        }
        catch (...)
        {
            CrashHandlerTraceA(TraceLevel::kError, "ERROR: module run failed: unknown exception");
            failed = true;
        }
    }
    LeaveLocalRun();
    // A run that threw did not finish: never report it as checked or resolved.
    SetState(IsCancelRequested() || failed ? abortedState : doneState);
    SaveStatistics();
}
