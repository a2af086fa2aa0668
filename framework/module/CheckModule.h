#pragma once
// Base of every module object: implements the whole module contract, so a
// module class supplies only its texts, its type and its own check and resolve
// work (ExecuteCheckInternal, ExecuteResolveInternal).
//
// A module class, in its run:
//   if (!SetProgress(30)) return;            // false: the host asked to stop
//   m_subResults.push_back({type, level, L"finding"});
//   SetResult({level, L"3 problems", description, details});
// Runs of one object are serialised, keep Windows awake, end in state 1 or 2
// (3 or 4 when cancelled), and show the host smoothed progress (ProgressSmoother).
// In a process without administrator rights, or with a channel given, a run goes
// to the tray program instead (CheckModuleRemote.cpp): the host then sees the
// tray's progress, polled every 500 ms, and the object's state stays as it was
// (4 after the host cancelled). A module that sets SetRunsStayLocal always runs here.
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/ProgressSmoother.h"
#include "framework/module/Reporter.h"
#include "framework/module/Stopwatch.h"
#include "framework/module/SubResult.h"
#include "framework/tray/IpcLoader.h"
#include "framework/tray/ModuleMessage.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include "platform/CriticalSection.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A module's outcome: level 0 (nothing found) to 100, and its texts.
struct CheckResult
{
    double level = 0.0;
    std::wstring resultText;
    std::wstring resultDescription;
    std::wstring resultDetails;
};

// Answers of CreateRestorePointOrAsk.
namespace RestorePointAnswer
{
constexpr int kCreated = 0;
constexpr int kGoOnWithout = 1;
constexpr int kStop = 2;
} // namespace RestorePointAnswer

// The module object is the parameter of its own progress worker (ThreadParam).
class CCheckModule : public IUndoResolveModule,
                     public IVidaRaridHolder,
                     public ThreadParam,
                     public ModuleExtensions::CReporter
{
  public:
    static constexpr const char* kSmoothingWorkerName = "CCheckModule::ProgressGeneratorThreadProc";
    static constexpr const char* kRemoteWorkerName = "CCheckModule::ProgressRemoteThreadProc";

    CCheckModule();
    ~CCheckModule() override;
    CCheckModule(const CCheckModule&) = delete;
    CCheckModule& operator=(const CCheckModule&) = delete;

    // IModule
    int GetTitle(wchar_t* buffer, int length) override;
    int GetIdentifier(wchar_t* buffer, int length) override;
    int GetDescription(wchar_t* buffer, int length) override;
    int GetDescriptionHeader(wchar_t* buffer, int length) override;
    int GetModuleType() override;
    bool OnRegister() override;
    bool OnUnregister() override;
    int GetState() override;
    void SetState(int state) override;
    int GetRefCount() override;
    void AddRef() override;
    void Release() override;

    // IResultModule
    double GetResultLevel(int index) override;
    int GetResultText(wchar_t* buffer, int length, int index) override;
    int GetResultDescription(wchar_t* buffer, int length, int index) override;
    int GetResultDetails(wchar_t* buffer, int length, int index) override;
    int GetSubResultsAsJSON(wchar_t* buffer, int length, int index) override;

    // IProgressModule
    void SetProgressCallback(ProgressCallback callback, void* userData) override;
    int GetProgressText(wchar_t* buffer, int length) override;
    // Clears the progress and stops the smoothing worker; the step and duration carry over.
    void ResetProgress() override;

    // ICheckModule
    int GetCheckBtnTitle(wchar_t* buffer, int length) override;
    int GetCheckAgainBtnTitle(wchar_t* buffer, int length) override;
    void ExecuteCheck(const wchar_t* channel, int channelLength, int flags) override;

    // IResolveModule
    int GetResolveBtnTitle(wchar_t* buffer, int length) override;
    void ExecuteResolve(int flags) override;
    bool NeedToRebootAfterResolve() override;

    // IUndoResolveModule
    int64_t GetUndoInfo() override;
    // Above 0: runs Windows System Restore and returns when it has been closed.
    void UndoResolve(int64_t undoValue) override;
    int GetUndoResolveBtnTitle(wchar_t* buffer, int length) override;

    // Continues the main table; the order is part of the binary contract.
    // true: the shown progress becomes 100, the state check or resolve aborted,
    // and the running work is expected to stop; in every case the flag becomes cancel.
    virtual void Cancel(bool cancel);
    virtual double GetProgress();
    // The module's estimate of a whole run; unknown: only the final 100 is reported.
    virtual void SetExpectedDuration(unsigned int milliseconds, bool durationUnknown);
    virtual void ExecuteCheckInternal(int flags) = 0;
    virtual void ExecuteResolveInternal(int flags) = 0;
    // Called after every local run. Counters would be kept only for a module of
    // type 0, and every module type is non-zero: nothing is written.
    virtual void SaveStatistics();
    virtual void UpdateResult();
    virtual void SetCockpit(void* cockpit);
    // After a run the tray program served (answered or cancelled by the host):
    // the tray's findings may be read back here, such as a saved details file.
    virtual void OnRemoteRunSettled(bool resolve);

    // IVidaRaridHolder
    int GetVidaRaridCount() override;
    IVidaZuzevUdiruv* GetVidaRarid(int index) override;
    void ReleaseVidaRarids() override;

    // Module objects alive in this DLL or program.
    static int LiveModuleCount();
    // The cockpit the tray handed over (SetCockpit), null before.
    [[nodiscard]] void* GetCockpit() const { return m_cockpit; }

  protected:
    // For module classes: the result, with the level clamped to 0..100.
    void SetResult(const CheckResult& result);
    // The result whose details are the statistics' text form; the record is kept
    // (GetStatistics) until the next call, across runs.
    void SetResultWithStatistics(double level, const std::wstring& resultText, const std::wstring& description,
                                 const ::ReportStatistics& statistics);
    [[nodiscard]] const ::ReportStatistics& GetStatistics() const { return m_statistics; }
    // Reports progress; false means the host asked to cancel and the work should stop.
    bool SetProgress(double percent, const wchar_t* text = nullptr);
    // Off: every report goes to the host at once, with its text.
    void SetProgressSmoothing(bool on);
    bool IsCancelRequested() const;
    // On: check and resolve always run in this process, never in the tray
    // program, for a module whose page reads its results in memory.
    void SetRunsStayLocal(bool local) { m_runsStayLocal = local; }
    void AddVidaRarid(IVidaZuzevUdiruv* task);
    // Opens a nested restore point (RestorePointAnswer::Created), or tells
    // whether to go on without one. The question to the user needs the
    // toolkit's message box; without it the question counts as not shown,
    // which answers Stop.
    [[nodiscard]] int CreateRestorePointOrAsk(const std::wstring& description, INT64* sequenceNumber);
    void FinishRestorePoint(INT64 sequenceNumber);

    std::wstring m_title;
    std::wstring m_identifier;
    std::wstring m_description;
    std::wstring m_descriptionHeader;
    std::wstring m_checkBtnTitle;
    std::wstring m_checkAgainBtnTitle;
    std::wstring m_resolveBtnTitle;
    std::wstring m_undoBtnTitle;
    std::wstring m_progressText;
    bool m_rebootNeeded = false;
    int64_t m_undoValue = 0;
    // Problems solved in the current resolve; 0 when a local resolve starts.
    int m_solvedCount = 0;
    // Handed to the logger with the end of each resolve's report.
    bool m_reportFlag = false;
    std::vector<SubResult> m_subResults;

  private:
    static DWORD __cdecl ProgressGeneratorThreadProc(ThreadParam* parameter);
    void RunSmoothing();
    [[nodiscard]] bool ShouldSmoothingEnd() const;
    // Under the module lock.
    void StartSmoothingWorker();
    void ReportDirect(double percent, const wchar_t* text);
    void RunLocally(int runningState, int doneState, int abortedState, bool resolve, int flags);
    void ResolveWithReport(int flags);
    void EnterLocalRun();
    void LeaveLocalRun();

    // The remote road (CheckModuleRemote.cpp): the run goes to the elevated tray program.
    [[nodiscard]] bool IsRemoteRoad() const;
    // True when the run is settled: the tray answered (the result then holds its
    // answer) or the host cancelled meanwhile. False: no tray answered; the run goes on here.
    [[nodiscard]] bool RunRemotely(int requestType);
    [[nodiscard]] bool SendRemoteRequest(int requestType, const std::wstring& channel);
    // One request on the bound client and its whole answer; false when either is missing.
    [[nodiscard]] bool SendTrayRequest(int requestType, const std::wstring& channel, int32_t timeoutMs,
                                       ModuleResult& answer);
    [[nodiscard]] bool ConnectIpc();
    void StartRemotePoller();
    void StopRemotePoller();
    static DWORD __cdecl ProgressRemoteThreadProc(ThreadParam* parameter);
    void RunRemotePolling();
    // Sleeps, ending early when the poller is stopped.
    void PauseRemotePoller(DWORD milliseconds) const;
    // Request 6: the tray cancels the module's running operation.
    void SendRemoteCancel(const std::wstring& channel);

    volatile LONG m_refCount = 0;
    volatile LONG m_state = ModuleState::kInitial;
    // The last channel given to ExecuteCheck, for the tray road.
    std::wstring m_channel;

    // Guarded by the module lock.
    ProgressCallback m_progressCallback = nullptr;
    void* m_progressUserData = nullptr;
    bool m_smoothProgress = true;
    Stopwatch m_runClock;
    Stopwatch m_periodClock;
    ProgressSmoother m_smoother{m_runClock, m_periodClock};
    // Never awaited while the module lock is held: its procedure takes that lock.
    std::unique_ptr<WorkerThread> m_progressWorker;
    CCriticalSection m_moduleLock;

    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_runsStayLocal{false};
    // Ends the progress worker for ResetProgress, which waits for it.
    std::atomic<bool> m_stopProgressWorker{false};
    CheckResult m_result;
    CCriticalSection m_resultLock;
    volatile LONG m_activeRuns = 0;
    void* m_cockpit = nullptr;
    // Written by the check or resolve that sets it, read by the module's next run.
    ::ReportStatistics m_statistics;

    // The IPC binding and its client, made by the first remote request.
    CCriticalSection m_ipcLock;
    std::unique_ptr<IpcLoader> m_ipc;
    IWirecallClient* m_ipcClient = nullptr;
    // The channel the pending main request went to; the poller's requests follow it.
    std::wstring m_remoteChannel;
    volatile LONG m_pendingRemote = 0;
    std::vector<IVidaZuzevUdiruv*> m_vidaRarids;
};
