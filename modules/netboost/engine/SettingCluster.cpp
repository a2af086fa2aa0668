/*
 * Checks, optimises and resets a group of settings as one unit, closing the browser they belong to
 * before anything is changed. StartOptimize and StartReset store a caller and start a worker
 * thread, whose procedure enters Run. Run takes the shared run lock, walks the settings with
 * progress reports, calls the after-run hook and reports the end. The caller slots are guarded by
 * m_callerLock, while the process-wide question and closer have a lock of their own. Both threads
 * must have ended before the settings are destroyed, which EndRuns sees to.
 */
#include "modules/netboost/engine/SettingCluster.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/registry/Registry.h"
#include "foundation/system/Environment.h"
#include "foundation/system/ProcessClose.h"
#include "foundation/system/ProcessSearch.h"
#include "modules/netboost/engine/ClusterIcon.h"
#include "modules/netboost/engine/CmdSetting.h"
#include "modules/netboost/engine/PreviousValueStore.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"

#include <exception>
#include <mutex>

namespace netboost
{
namespace
{
constexpr int kTraceCluster = 12;
constexpr int kTraceIcon = 14;

// CloseBrowser asks at most three times. After each consent it polls up to 5000 / 100 = 50 times
// for the process to go.
constexpr int kCloseRounds = 3;
constexpr DWORD kCloseLimitMs = 1000;
constexpr DWORD kCloseWaitMs = 5000;
constexpr DWORD kClosePollMs = 100;
// What a run asked to stop may still need beyond its commands and the close of a browser.
constexpr DWORD kRunEndSpareMs = 5000;
constexpr DWORD kRunEndPollMs = 20;

// Guards both g_closer and g_question, which worker threads read while other threads may set them.
std::mutex g_closerLock;
BrowserCloser g_closer;
std::function<bool()> g_question;

// A null run means the work was called directly, without a worker, and so cannot be asked to stop.
bool Stopping(const WorkerThread* run)
{
    return run != nullptr && run->IsStopRequested();
}

// The run on this thread was asked to stop (a cluster that goes): no more questions or waits.
bool RunStopping()
{
    return Stopping(WorkerThread::Current());
}

BOOL CALLBACK CloseQuestionWindow(HWND window, LPARAM)
{
    // Posted rather than sent, so the closing thread does not wait for the run's thread to handle
    // it. TRUE keeps the enumeration going to the next window.
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// A run's only windows are its questions; closing one answers it with Cancel.
void CloseQuestionsOf(DWORD threadId)
{
    if (threadId != 0)
        EnumThreadWindows(threadId, CloseQuestionWindow, 0);
}

// The question's box may be owned by a window of the waiting thread, which
// must still answer what the box sends it while the wait lasts.
void WaitLettingSentMessagesIn(DWORD milliseconds)
{
    (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_SENDMESSAGE);
    // The wait only wakes up for a sent message; it is this peek that lets the system deliver it.
    // PM_NOREMOVE and the send-message filter leave the thread's posted messages in the queue.
    MSG message;
    (void)PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// The question is copied under the lock but called outside it, so a box left open does not block
// SetCloseQuestion or another cluster. With no question set the answer is no, and the browser is
// not closed.
bool Ask()
{
    std::function<bool()> question;
    {
        const std::lock_guard<std::mutex> lock(g_closerLock);
        question = g_question;
    }
    return question && question();
}

bool IsRunning(const KvString& processName)
{
    return IsProcessRunning(processName, KvString(), true);
}

bool CloseBrowser(const KvString& processName)
{
    {
        const std::lock_guard<std::mutex> lock(g_closerLock);
        // A closer that is set replaces the whole procedure below, question included. It is called
        // with g_closerLock held, a mutex that is not recursive, so it must not call
        // SetCloseQuestion or SetBrowserCloser.
        if (g_closer)
            return g_closer(processName);
    }
    // A browser that is not running skips the loop, so nobody is asked and the result is true. A
    // stop request also ends the loop, and the result then depends on whether the process is gone.
    for (int round = 0; round < kCloseRounds && IsRunning(processName) && !RunStopping(); ++round)
    {
        if (!Ask())
            return false;
        CloseOwnProcessesByName(processName, true, kCloseLimitMs);
        // Not a fixed sleep: the round ends as soon as the browser is gone.
        for (DWORD waited = 0; waited < kCloseWaitMs && IsRunning(processName) && !RunStopping();
             waited += kClosePollMs)
            Sleep(kClosePollMs);
    }
    return !IsRunning(processName);
}
} // namespace

void SetCloseQuestion(std::function<bool()> question)
{
    const std::lock_guard<std::mutex> lock(g_closerLock);
    g_question = std::move(question);
}

// Passing an empty closer brings back the built-in rounds of question and close.
void SetBrowserCloser(BrowserCloser closer)
{
    const std::lock_guard<std::mutex> lock(g_closerLock);
    g_closer = std::move(closer);
}

CSettingCluster::CSettingCluster(ClusterDefinition definition, std::recursive_mutex* runLock,
                                 std::function<void()> afterRun)
    : m_settings(std::move(definition.settings)), m_id(definition.id), m_processName(definition.processName),
      m_runLock(runLock), m_afterRun(std::move(afterRun))
{
    // Both workers are only created here; StartRun starts them. They get this object as their
    // parameter, which the thread procedures cast back.
    m_optimizeThread = std::make_unique<WorkerThread>(&CSettingCluster::OptimizeThreadProc, this,
                                                      CrashHandlerThreadFilter, "CSettingCluster::OptimizeThreadProc");
    m_resetThread = std::make_unique<WorkerThread>(&CSettingCluster::ResetThreadProc, this, CrashHandlerThreadFilter,
                                                   "CSettingCluster::ResetThreadProc");
    for (const ProgramLocation& location : definition.installChecks)
    {
        // The predefined registry roots are 0x80000000 plus a small number, and the definition
        // holds just that number: 1 gives HKEY_CURRENT_USER, 2 gives HKEY_LOCAL_MACHINE. A
        // negative number means no usable root, and the check is dropped.
        if (location.inRegistry && location.rootKey >= 0)
            m_installChecks.push_back(
                {reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u | static_cast<unsigned>(location.rootKey))),
                 location.keyPath, location.valueName});
        else if (!location.inRegistry)
            m_installPaths.emplace_back(ExpandEnvironment(location.path.GetString()).c_str());
    }
    // Needs both lists filled above, so it has to come after the loop.
    CheckIfBrowserIsInstalled();
    BuildIconPath(definition.icons);
}

CSettingCluster::~CSettingCluster()
{
    // Both threads end before the settings they use go.
    EndRuns();
}

// Time for two commands, one browser close and the spare. With a command limit of 10000 ms this
// gives 20000 + 1000 + 5000 = 26000 ms.
DWORD CSettingCluster::RunEndLimit()
{
    return 2 * CommandTimeLimit() + kCloseLimitMs + kRunEndSpareMs;
}

void CSettingCluster::EndRuns()
{
    // Both asked first, so a run waiting for the lock the other holds stops as soon as it gets it.
    for (WorkerThread* worker : {m_optimizeThread.get(), m_resetThread.get()})
        worker->RequestStop();
    // One deadline serves both threads, so the waits do not add up: if the first takes 4 s of a 26
    // s limit, 22 s remain for the second.
    const ULONGLONG until = GetTickCount64() + RunEndLimit();
    for (WorkerThread* worker : {m_optimizeThread.get(), m_resetThread.get()})
    {
        // Closed again while the run lasts: a question may come up after the first close.
        while (worker->IsRunning() && GetTickCount64() < until)
        {
            CloseQuestionsOf(worker->GetThreadId());
            WaitLettingSentMessagesIn(kRunEndPollMs);
        }
        const ULONGLONG now = GetTickCount64();
        if (worker->IsRunning())
            CrashHandlerTraceW(TraceLevel::kError,
                               L"InternetTuning # CSettingCluster::EndRuns ## %ls: a run did not end within %lu ms",
                               m_name.GetString(), RunEndLimit());
        // Past the limit the run is hung: it is cut off rather than holding the host for ever.
        worker->Stop(0, now < until ? static_cast<DWORD>(until - now) : 0);
    }
}

// Holding m_callerLock from the running test to the start keeps two callers from starting the same
// worker at once. The slot is filled before the start because the new thread reads it, and it is
// emptied again if the start fails. When the worker is already running, its present caller is left
// in place.
bool CSettingCluster::StartRun(WorkerThread& worker, ISettingClusterAsyncCaller*& slot,
                               ISettingClusterAsyncCaller* caller)
{
    const std::lock_guard<std::mutex> lock(m_callerLock);
    if (worker.IsRunning())
        return false;
    slot = caller;
    if (worker.Start())
        return true;
    slot = nullptr;
    return false;
}

bool CSettingCluster::StartOptimize(ISettingClusterAsyncCaller* caller)
{
    return StartRun(*m_optimizeThread, m_optimizeCaller, caller);
}

bool CSettingCluster::StartReset(ISettingClusterAsyncCaller* caller)
{
    return StartRun(*m_resetThread, m_resetCaller, caller);
}

// The exit code tells only whether the cast worked. How the run went does not show in it, and Run
// itself handles a std::exception.
DWORD __cdecl CSettingCluster::OptimizeThreadProc(ThreadParam* parameter)
{
    auto* cluster = dynamic_cast<CSettingCluster*>(parameter);
    if (cluster == nullptr)
    {
        CrashHandlerTraceW(kTraceCluster,
                           L"InternetTuning # CSettingCluster::OptimizeThreadProc ## Cast to CSettingCluster failed.");
        return 1;
    }
    cluster->Run(true);
    return 0;
}

DWORD __cdecl CSettingCluster::ResetThreadProc(ThreadParam* parameter)
{
    auto* cluster = dynamic_cast<CSettingCluster*>(parameter);
    if (cluster == nullptr)
    {
        CrashHandlerTraceW(kTraceCluster,
                           L"InternetTuning # CSettingCluster::ResetThreadProc ## Cast to CSettingCluster failed.");
        return 1;
    }
    cluster->Run(false);
    return 0;
}

void CSettingCluster::Run(bool optimize)
{
    try
    {
        // Declared inside the try block, so the lock covers the settings and the after-run hook
        // but is released before the end report, also when an exception leaves the block. Being
        // recursive, it can be taken again by the hook on this thread.
        std::unique_lock<std::recursive_mutex> run;
        if (m_runLock != nullptr)
            run = std::unique_lock<std::recursive_mutex>(*m_runLock);
        {
            const std::lock_guard<std::mutex> lock(m_callerLock);
            // Set only once the run lock is held. Otherwise a reset waiting for its turn would
            // take over the progress reports of the optimise still at work.
            m_progressCaller = optimize ? m_optimizeCaller : m_resetCaller;
        }
        const WorkerThread* worker = optimize ? m_optimizeThread.get() : m_resetThread.get();
        if (optimize)
            Optimize(worker);
        else
            Reset(worker);
        {
            const std::lock_guard<std::mutex> lock(m_callerLock);
            m_progressCaller = nullptr;
        }
        // A run asked to stop is ending with its optimizer: no check of everything.
        if (m_afterRun && !Stopping(worker))
            m_afterRun();
    }
    catch (const std::exception& error)
    {
        // The exception stops here and control goes on to the end report, so a caller is not left
        // waiting after a failed run.
        const std::lock_guard<std::mutex> lock(m_callerLock);
        m_progressCaller = nullptr;
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CSettingCluster ## %ls: run failed (%hs)",
                           m_name.GetString(), error.what());
    }
    // Exactly one end report per run started, also when the browser stayed open, unless its caller
    // was removed meanwhile. Reported under the lock, so a caller that is removed is not called after.
    const std::lock_guard<std::mutex> lock(m_callerLock);
    // A reference to the slot, because it is emptied below. The reports run under m_callerLock,
    // which is not recursive, so a caller must not call StartOptimize, StartReset or RemoveCaller
    // from them. Progress 1.0 says the run is over, not that it succeeded.
    ISettingClusterAsyncCaller*& caller = optimize ? m_optimizeCaller : m_resetCaller;
    if (caller != nullptr)
    {
        caller->OnProgress(1.0);
        if (optimize)
            caller->OnOptimizeDone(false);
        else
            caller->OnResetDone();
    }
    caller = nullptr;
}

// Waits for a report in progress, and once it returns the caller gets no more calls from earlier
// starts. All three slots are searched because m_progressCaller is a copy of one of the others.
// The run itself goes on without a caller.
void CSettingCluster::RemoveCaller(ISettingClusterAsyncCaller* caller)
{
    const std::lock_guard<std::mutex> lock(m_callerLock);
    for (ISettingClusterAsyncCaller** slot : {&m_optimizeCaller, &m_resetCaller, &m_progressCaller})
        if (*slot == caller)
            *slot = nullptr;
}

void CSettingCluster::Progress(double fraction)
{
    const std::lock_guard<std::mutex> lock(m_callerLock);
    if (m_progressCaller != nullptr)
        m_progressCaller->OnProgress(fraction);
}

void CSettingCluster::SetTexts(const KvString& name, const KvString& description)
{
    m_name = name;
    m_description = description;
}

// The first hit decides, with registry entries tried before plain paths. An entry counts only if
// the file it names exists, so a key left behind by a removed program does not pass for an
// installation.
void CSettingCluster::CheckIfBrowserIsInstalled()
{
    m_installed = false;
    for (const RegistryCheck& check : m_installChecks)
    {
        CRegistry registry(true);
        if (!registry.SetRootKey(check.root) || !registry.KeyExists(check.keyPath) ||
            !registry.SetKey(check.keyPath, false))
            continue;
        const KvString path = registry.ReadString(check.valueName, KvString());
        if (!path.IsEmpty() && FileExists(CString(path.GetString())))
        {
            m_installed = true;
            CrashHandlerTraceW(kTraceCluster,
                               L"InternetTuning # CSettingCluster::CheckIfBrowserIsInstalled ## Browser installed: %ls",
                               path.GetString());
            return;
        }
    }
    for (const KvString& path : m_installPaths)
        if (FileExists(CString(path.GetString())))
        {
            m_installed = true;
            CrashHandlerTraceW(kTraceCluster,
                               L"InternetTuning # CSettingCluster::CheckIfBrowserIsInstalled ## Browser installed: %ls",
                               path.GetString());
            return;
        }
    CrashHandlerTraceW(kTraceCluster,
                       L"InternetTuning # CSettingCluster::CheckIfBrowserIsInstalled ## Browser NOT installed for "
                       L"Cluster: %ls",
                       m_name.GetString());
}

void CSettingCluster::BuildIconPath(const std::vector<ProgramLocation>& icons)
{
    if (icons.empty())
        return;
    // Icons are drawn into PNGs with GDI+, which the module object starts before the clusters are built.
    if (!IsGdiplusRunning())
    {
        CrashHandlerTraceW(
            TraceLevel::kError,
            L"InternetTuning # CSettingCluster::BuildIconPathFromXml ## GDI+ not started: no icon for %ls",
            m_id.GetString());
        return;
    }
    const KvString folder = PreviousValueStore::DefaultFolder();
    KvString program;
    // The loop does not stop at a hit: the last location for which both the program and the PNG
    // exist sets m_iconPath. If none does, the path stays as it was.
    for (const ProgramLocation& location : icons)
    {
        if (!location.inRegistry)
        {
            program = KvString(ExpandEnvironment(location.path.GetString()).c_str());
        }
        else
        {
            CRegistry registry(true);
            const HKEY root =
                reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u | static_cast<unsigned>(location.rootKey)));
            if (location.rootKey >= 0 && registry.SetRootKey(root) && registry.KeyExists(location.keyPath) &&
                registry.SetKey(location.keyPath, false))
                program = registry.ReadString(location.valueName, KvString());
        }
        const KvString png = WriteClusterIcon(folder, m_id, program);
        if (!program.IsEmpty() && FileExists(CString(program.GetString())) && !png.IsEmpty() &&
            FileExists(CString(png.GetString())))
        {
            CrashHandlerTraceW(kTraceIcon,
                               L"InternetTuning # CSettingCluster::BuildIconPathFromXml ## exePath for icon: %ls",
                               program.GetString());
            m_iconPath = png;
        }
    }
}

// Returns how many settings are not optimal and condenses the counts into m_state. A cancelled
// check leaves m_state at its former value, so a partial count is not taken for a result.
int CSettingCluster::Check(const ICancelSource* cancel)
{
    m_errorCount = 0;
    m_lockedCount = 0;
    m_unknownCount = 0;
    CrashHandlerTraceW(kTraceCluster, L"InternetTuning # CSettingCluster::Check ## %ls", m_name.GetString());
    for (const auto& setting : m_settings)
    {
        if (cancel != nullptr && cancel->IsCancelRequested())
        {
            m_errorCount = 0;
            m_lockedCount = 0;
            m_unknownCount = 0;
            CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CSettingCluster::Check ## Aborted by user!");
            break;
        }
        if (setting->Check())
            ++m_errorCount;
        if (setting->IsLocked())
            ++m_lockedCount;
        if (setting->IsUnknown())
            ++m_unknownCount;
    }
    // Asked a second time because the loop may have been left by the cancel, or the request may
    // have come after the last setting.
    if (cancel != nullptr && cancel->IsCancelRequested())
        return m_errorCount;
    // Order of rank: not optimal, resettable, unknown, locked, optimal. With no errors, one locked
    // setting and one holding an original value, the state is kResettable; with one locked, one
    // unknown and no original, it is kUnknown.
    m_state = kOptimal;
    if (m_errorCount > 0)
        m_state = kNotOptimal;
    else
        for (const auto& setting : m_settings)
            if (setting->HasOriginalValue())
            {
                m_state = kResettable;
                break;
            }
    // A setting the module may not change, or whose state it could not learn, neither hides what can be
    // optimised or put back nor passes for optimal; not knowing is the more open of the two.
    if (m_state == kOptimal && m_unknownCount > 0)
        m_state = kUnknown;
    else if (m_state == kOptimal && m_lockedCount > 0)
        m_state = kLocked;
    CrashHandlerTraceW(kTraceCluster, L"InternetTuning # CSettingCluster::Check ## ErroCount: %ls = %i",
                       m_name.GetString(), m_errorCount);
    return m_errorCount;
}

// True means the settings may be changed, which includes a cluster with no process name to close.
// On false, Optimize and Reset return before they touch any setting.
bool CSettingCluster::KillRunningBrowser()
{
    if (m_processName.IsEmpty())
        return true;
    CrashHandlerTraceW(kTraceCluster, L"InternetTuning # CSettingCluster::KillRunningBrowser ## %ls",
                       m_processName.GetString());
    if (!CloseBrowser(m_processName))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"InternetTuning # CSettingCluster::KillRunningBrowser ## ERROR ## Browser NOT killed: %ls",
                           m_processName.GetString());
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kError,
                       L"InternetTuning # CSettingCluster::KillRunningBrowser ## Browser killed: %ls",
                       m_processName.GetString());
    return true;
}

// Works on the calling thread and does not take the run lock, which only Run does. No stop request
// can reach it, and without a run there is normally no progress caller.
bool CSettingCluster::Optimize()
{
    return Optimize(nullptr);
}

bool CSettingCluster::Reset()
{
    return Reset(nullptr);
}

// Each setting keeps its previous value before it changes, so a run stopped between two settings leaves a
// record of everything it changed.
bool CSettingCluster::Optimize(const WorkerThread* run)
{
    CrashHandlerTraceW(kTraceCluster, L"InternetTuning # CSettingCluster::Optimize ## %ls", m_name.GetString());
    // The stop is tested first, so a run that is already ending does not put a question on the
    // screen.
    if (Stopping(run) || !KillRunningBrowser())
        return false;
    bool changed = false;
    // A stop takes effect between two settings; one that has begun is finished.
    for (size_t i = 0; i < m_settings.size() && !Stopping(run); ++i)
    {
        // Counts the settings already done: four of them report 0, 0.25, 0.5 and 0.75, and Run
        // adds the final 1.0.
        Progress(static_cast<double>(i) / static_cast<double>(m_settings.size()));
        // The call must stay on the left of the "or". With changed first, the evaluation would
        // stop at true and every setting after the first changed one would be skipped.
        changed = m_settings[i]->Optimize() || changed;
    }
    return changed;
}

bool CSettingCluster::Reset(const WorkerThread* run)
{
    CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CSettingCluster::Reset ## %ls", m_name.GetString());
    if (Stopping(run) || !KillRunningBrowser())
        return false;
    bool changed = false;
    for (size_t i = 0; i < m_settings.size() && !Stopping(run); ++i)
    {
        Progress(static_cast<double>(i) / static_cast<double>(m_settings.size()));
        // Same order as in Optimize: each setting is reset even when an earlier one has already
        // changed something.
        changed = m_settings[i]->Reset() || changed;
    }
    // Brings the counts and m_state up to date, so a cluster just reset no longer shows its former
    // state. A run that is stopping skips this to end sooner. Optimize has no such step and relies
    // on a later check.
    if (!Stopping(run))
        Check(nullptr);
    return changed;
}
} // namespace netboost
