#pragma once
// CSettingCluster: settings checked, optimised and put back together (one row
// of the page, everything tuned in one browser, say). Its life:
//
//   CSettingCluster cluster(std::move(definition));   installed flag from its install checks
//   cluster.Check(cancel);                            error count; state 1 to 5
//   cluster.Optimize() / cluster.Reset();             the browser closed first
//
// Closing the browser asks the user first (a replaceable question); a browser
// that stays open leaves the cluster unchanged.
#include "modules/netboost/engine/SettingDefinitions.h"

#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace netboost
{
// The module's cancel request, as the checks see it.
class ICancelSource
{
  public:
    virtual ~ICancelSource() = default;
    virtual bool IsCancelRequested() const = 0;
};

// The page row that started an optimise or reset on the cluster's own thread:
// it hears the progress and exactly one end report per run it started, on the
// cluster's thread (a window posts it to itself).
class ISettingClusterAsyncCaller
{
  public:
    virtual ~ISettingClusterAsyncCaller() = default;
    virtual void OnProgress(double fraction) = 0;
    virtual void OnReserved() {}
    virtual void OnOptimizeDone(bool result) = 0;
    virtual void OnResetDone() = 0;
};

// The question before a running browser is closed: true for OK. The module
// binds its message box; without one the answer is Cancel.
void SetCloseQuestion(std::function<bool()> question);

// True when the browser (its executable name) is not running afterwards.
using BrowserCloser = std::function<bool(const KvString& processName)>;
// An empty function restores the default: while the browser runs, at most
// three rounds of the question, then closing its processes of this session
// and user (WM_CLOSE, ended after 1000 ms) and a wait of up to 5000 ms.
void SetBrowserCloser(BrowserCloser closer);

class CSettingCluster : public ThreadParam
{
  public:
    enum State : int
    {
        kNotChecked = 0,
        kOptimal = 1,
        kResettable = 2, // optimal, and a setting keeps a previous value
        kNotOptimal = 3,
        kLocked = 4,  // nothing to optimise or put back, but a setting is not optimal where it may not be changed
        kUnknown = 5, // nothing to optimise or put back, and whether a setting is optimal is not known
    };

    // runLock: held by each run on the cluster's threads (the optimizer's, so a
    // run and the optimizer's own operations never overlap); afterRun: what a
    // thread does once its run ended (the optimizer checks everything again).
    explicit CSettingCluster(ClusterDefinition definition, std::recursive_mutex* runLock = nullptr,
                             std::function<void()> afterRun = {});
    ~CSettingCluster() override;
    CSettingCluster(const CSettingCluster&) = delete;
    CSettingCluster& operator=(const CSettingCluster&) = delete;

    int Check(const ICancelSource* cancel);
    // True when any setting reported a change; false without a change when the browser stays open.
    bool Optimize();
    bool Reset();
    bool KillRunningBrowser();

    // The run on the cluster's own thread; false while one of its kind runs
    // (that run keeps reporting to its own caller).
    bool StartOptimize(ISettingClusterAsyncCaller* caller);
    bool StartReset(ISettingClusterAsyncCaller* caller);
    // The caller hears nothing more once this returns (a row that goes removes itself).
    void RemoveCaller(ISettingClusterAsyncCaller* caller);
    // Asks the runs on the cluster's threads to stop after the setting in hand
    // and waits for their end, a bounded time (RunEndLimit). Each step of a run
    // ends by itself (a command at its time limit), and a question on screen is
    // closed, which answers it with Cancel; a run still going at the limit is
    // hung, and is cut off.
    void EndRuns();
    // How long EndRuns waits: the longest setting in hand (two commands) and the
    // close of a browser, with room to spare.
    [[nodiscard]] static DWORD RunEndLimit();

    const KvString& GetId() const { return m_id; }
    const KvString& GetName() const { return m_name; }
    const KvString& GetDescription() const { return m_description; }
    void SetTexts(const KvString& name, const KvString& description);
    int GetState() const { return m_state; }
    int GetErrorCount() const { return m_errorCount; }
    // The settings the last check found not optimal where they may not be changed (IsLocked).
    int GetLockedCount() const { return m_lockedCount; }
    // The settings whose state the last check could not learn (IsUnknown).
    int GetUnknownCount() const { return m_unknownCount; }
    bool IsInstalled() const { return m_installed; }
    // The PNG of the cluster's program icon; empty when there is none.
    const KvString& GetIconPath() const { return m_iconPath; }
    const std::vector<std::unique_ptr<CInternetSetting>>& GetSettings() const { return m_settings; }

  private:
    static DWORD __cdecl OptimizeThreadProc(ThreadParam* parameter);
    static DWORD __cdecl ResetThreadProc(ThreadParam* parameter);
    bool StartRun(WorkerThread& worker, ISettingClusterAsyncCaller*& slot, ISettingClusterAsyncCaller* caller);
    // The run, the check after it, and the one end report.
    void Run(bool optimize);
    // run: the worker whose stop request ends the loop early, or null.
    bool Optimize(const WorkerThread* run);
    bool Reset(const WorkerThread* run);
    void Progress(double fraction);

    struct RegistryCheck
    {
        HKEY root;
        KvString keyPath;
        KvString valueName;
    };
    void CheckIfBrowserIsInstalled();
    // The last icon location that yields an existing program and PNG decides.
    void BuildIconPath(const std::vector<ProgramLocation>& icons);

    std::vector<std::unique_ptr<CInternetSetting>> m_settings;
    KvString m_id;
    KvString m_name;
    KvString m_description;
    int m_errorCount = 0;
    int m_lockedCount = 0;
    int m_unknownCount = 0;
    int m_state = kNotChecked;
    bool m_installed = false;
    std::vector<RegistryCheck> m_installChecks;
    std::vector<KvString> m_installPaths;
    KvString m_iconPath;
    KvString m_processName;
    std::recursive_mutex* m_runLock;
    std::function<void()> m_afterRun;
    std::mutex m_callerLock;
    ISettingClusterAsyncCaller* m_optimizeCaller = nullptr;
    ISettingClusterAsyncCaller* m_resetCaller = nullptr;
    ISettingClusterAsyncCaller* m_progressCaller = nullptr; // the caller of the run now in the settings
    std::unique_ptr<WorkerThread> m_optimizeThread;
    std::unique_ptr<WorkerThread> m_resetThread;
};
} // namespace netboost
