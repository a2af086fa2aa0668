/*
 * Runs the search for deleted files on a worker thread while the calling thread polls for a
 * timeout or a cancel, then publishes the tree of findings and their count. The worker fills a
 * tree of its own and hands it over through m_checking; the calling thread moves it to m_found
 * only after a completed run, so Found() gives the last completed result. The page passes in its
 * host, target folder and restore list through setters. One mutex, m_lock, covers these and both
 * trees, because different threads reach them.
 */
#include "modules/filerescue/module/FilerescueCheckModule.h"
#include "modules/filerescue/page/FilerescueCtrl.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/Elevation.h"
#include "foundation/text/TextFormat.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include "platform/WorkerThread.h"

#include <algorithm>

namespace filerescue
{
namespace
{
constexpr char kCheckWorkerName[] = "CFilerescueCheckModule::CheckThreadProc";
constexpr unsigned kExpectedCheckMs = 30000;
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr double kHighestLevel = 100.0;
constexpr uint64_t kMinuteMs = 60000;

std::wstring Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true, kIdentifier).GetString();
}

// Only Completed publishes a tree and a new result. Once one of the other two is noted, it stays
// for the rest of the run.
enum class Outcome
{
    Completed,
    TimedOut,
    Cancelled,
};
} // namespace

CFilerescueCheckModule::CFilerescueCheckModule(ModuleSeams seams) : m_seams(std::move(seams))
{
    m_title = Text(L"IDS_STRING_TITLE");
    m_identifier = kIdentifier;
    m_description = Text(L"IDS_STRING_DESCRIPTION");
    m_descriptionHeader = Text(L"IDS_STRING_DESCRIPTION_HEADER");
    m_checkBtnTitle = Text(L"IDS_STRING_CHECK_BUTTON_TITLE");
    m_checkAgainBtnTitle = Text(L"IDS_STRING_CHECK_AGAIN_BUTTON_TITLE");
    m_resolveBtnTitle = Text(L"IDS_STRING_RESOLVE_BUTTON_TITLE");
    m_reportFlag = true;
    // Both runs stay here: the page reads the tree in this process.
    SetRunsStayLocal(true);
    // The engine reports fine-grained progress of its own.
    SetProgressSmoothing(false);

    const std::wstring enginePath =
        m_seams.enginePath.empty() ? EnginePathBeside(GetOwnModulePath().GetString()) : m_seams.enginePath;
    m_engine = std::make_unique<UndeleteEngineBinding>(enginePath);
    SearchHooks hooks;
    // The hooks hold a bare this, which works because the module owns the search and resets it
    // before its own members go.
    hooks.reportProgress = [this](double percent) { return ReportSearchProgress(percent); };
    hooks.restoreProgress = [this](int percent) {
        // The host is called with m_lock held, and std::mutex is not recursive: a host that called
        // Found() or a setter directly from here would deadlock, so it has to defer such work.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_pageHost)
            m_pageHost->OnRestoreProgress(percent);
    };
    hooks.baseCancelled = [this] { return IsCancelRequested(); };
    m_search = std::make_unique<UndeleteSearch>(m_engine->Table(), hooks);
    m_files = m_seams.files ? m_seams.files : std::make_shared<RestoreFiles>();
}

CFilerescueCheckModule::~CFilerescueCheckModule()
{
    // The page goes first, then the search, then the engine whose table the search was built on.
    // The resets are explicit because m_lock is declared after both pointers: implicit destruction
    // would end the mutex while the search, whose hooks lock it, still existed.
    DestroyGUICtrl();
    m_search.reset();
    m_engine.reset();
}

bool CFilerescueCheckModule::ReportSearchProgress(double percent)
{
    // A host's Cancel (the base's flag, which leaves the state aborted) ends the
    // passes where they stand and keeps what was found; a refused report is the
    // host turning the check down: the engine is told to cancel and the result stays.
    return SetProgress(percent) || GetState() == ModuleState::kCheckAborted;
}

// The watchdog subtracts two readings as unsigned numbers, so a replacement clock must not run
// backwards: a reading below the start would wrap to a huge span and count as a timeout at once.
uint64_t CFilerescueCheckModule::NowMs() const
{
    return m_seams.clock ? m_seams.clock() : GetTickCount64();
}

bool CFilerescueCheckModule::IsElevated() const
{
    return m_seams.isElevated ? m_seams.isElevated() : IsRunningAsAdmin();
}

std::wstring CFilerescueCheckModule::VolumeIdentity(const std::wstring& path) const
{
    return m_seams.volumeIdentity ? m_seams.volumeIdentity(path) : VolumeIdentityOf(path);
}

void CFilerescueCheckModule::ExecuteCheckInternal(int)
{
    // With no page open the check reports level 0 and starts no worker, yet it still ends with
    // OnCheckFinished and full progress below.
    if (!m_pageOpen.load())
    {
        // Nobody could see what a check finds before the page opened.
        SetResult({0.0, L"", m_description, L""});
    }
    else
    {
        m_search->ResetProgress(ProgressMode::Checking);
        SetExpectedDuration(kExpectedCheckMs, false);
        SetProgress(kStart);
        CrashHandlerTraceW(TraceLevel::kError, L"Filerescue_ExecuteCheckInternal() ### watchdogTimeoutMinutes: %d",
                           static_cast<int>(kWatchdogMinutes));
        const uint64_t start = NowMs();
        Outcome outcome = Outcome::Completed;
        WorkerThread worker(&CFilerescueCheckModule::CheckThreadProc, this, CrashHandlerThreadFilter, kCheckWorkerName);
        if (!worker.Start())
            CrashHandlerTraceW(TraceLevel::kError, L"Filerescue_ExecuteCheckInternal() ### the worker did not start");
        // The loop runs until the worker has ended by itself, even after a timeout or cancel. From
        // then on the continue below skips the tests, so the trace and the cancel happen once.
        while (worker.IsRunning())
        {
            Sleep(kWatchdogPollMs);
            if (outcome != Outcome::Completed)
                continue;
            // The division drops the started minute and the comparison is strict, so the limit of
            // 120 trips at 121 full minutes: 7,259,999 ms gives 120 and passes, 7,260,000 ms gives
            // 121.
            if ((NowMs() - start) / kMinuteMs > kWatchdogMinutes)
            {
                // The engine hears the cancel at its next question; no thread is ever terminated.
                CrashHandlerTraceW(TraceLevel::kError, L"Filerescue_ExecuteCheckInternal() ### Timeout occurred!");
                outcome = Outcome::TimedOut;
                m_search->SetCancel(true);
            }
            else if (m_search->Cancelled())
            {
                CrashHandlerTraceW(TraceLevel::kError, L"Filerescue_ExecuteCheckInternal() ### User cancel!");
                outcome = Outcome::Cancelled;
            }
        }
        worker.StopAndWait();
        // Catches a cancel that came after the last poll but before the worker ended; without this
        // an incomplete tree would be published. A timeout keeps its own outcome.
        if (outcome == Outcome::Completed && m_search->Cancelled())
            outcome = Outcome::Cancelled;
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Filerescue_ExecuteCheckInternal() ### Check operation done after %d minutes.",
                           static_cast<int>((NowMs() - start) / kMinuteMs));
        std::shared_ptr<FoundTree> fresh;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Moving the tree out leaves m_checking empty, so a later run cannot pick up this
            // one's tree. A page still holding the previous tree keeps it alive through its own
            // shared_ptr.
            fresh = std::move(m_checking);
            // A cancelled or timed-out check keeps the result and the tree the page shows.
            if (outcome == Outcome::Completed && fresh)
                m_found = fresh;
        }
        if (outcome == Outcome::Completed)
            ShowFound(fresh ? fresh->found.size() : 0);
    }
    {
        // Comes after m_found and the result are set, so a page that reacts to the call finds the
        // new tree.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_pageHost)
            m_pageHost->OnCheckFinished();
    }
    SetProgress(kDone);
}

DWORD __cdecl CFilerescueCheckModule::CheckThreadProc(ThreadParam* parameter)
{
    auto* module = dynamic_cast<CFilerescueCheckModule*>(parameter);
    if (!module)
        return 0;
    // Filled without m_lock, since no other thread knows this tree until it is handed over at the
    // end; the page can go on reading m_found during a long scan.
    auto tree = std::make_shared<FoundTree>();
    UndeleteSearch& search = *module->m_search;
    if (module->IsElevated())
        search.ScanVolumes(*tree);
    else
        CrashHandlerTraceW(TraceLevel::kWarning,
                           L"Filerescue ## no administrator rights: no volume opens, only the recycle bins are read");
    if (!module->IsCancelRequested())
    {
        search.ScanRecycleBins(*tree,
                               module->m_seams.binPlaces ? module->m_seams.binPlaces() : BinPlaces::OfThisProcess());
        // A cancelled run skips the sorting, but its tree is still handed over and the calling
        // thread decides whether to drop it.
        if (!module->IsCancelRequested())
            tree->SortFound();
    }
    std::lock_guard<std::mutex> hold(module->m_lock);
    module->m_checking = std::move(tree);
    return 0;
}

void CFilerescueCheckModule::ShowFound(size_t count)
{
    // The level is the count capped at 100: 7 files give level 7, 250 files give level 100 while
    // the text still says 250.
    if (count == 0)
    {
        SetResult({0.0, L"0", m_description, L""});
        return;
    }
    // A missing text still shows the number.
    std::wstring format = Text(L"IDS_STRING_FILES_FOUND");
    if (format.empty())
        format = L"%I64i";
    const KvString text = FormatLocalizedText(format.c_str(), {static_cast<long long>(count)});
    SetResult({std::min(kHighestLevel, static_cast<double>(count)), text.GetString(), m_description, L""});
}

CZoCtrl* CFilerescueCheckModule::CreateGUICtrl()
{
    return new CFilerescueCtrl(this, m_seams.page);
}

void CFilerescueCheckModule::DestroyGUICtrl()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Cleared before the page is torn down, so no report from another thread reaches a page
        // that is going away. The restore list goes together with its tree because it holds bare
        // pointers into it.
        m_pageHost = nullptr;
        m_restoreList.clear();
        m_restoreTree.reset();
    }
    // The page leaves the host itself, under the lock: it is not held here.
    CGUIModule::DestroyGUICtrl();
}

void CFilerescueCheckModule::SetPageHost(IFilerescueHost* host)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pageHost = host;
}

void CFilerescueCheckModule::SetTargetFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_targetFolder = folder;
}

void CFilerescueCheckModule::SetRestoreList(const std::vector<FoundItem*>& items, std::shared_ptr<FoundTree> tree)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // List and tree change under one lock, so the bare item pointers are never seen beside a
    // different tree.
    m_restoreList = items;
    m_restoreTree = std::move(tree);
}

std::shared_ptr<FoundTree> CFilerescueCheckModule::Found() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Returns a shared owner, so the caller's tree outlives a later check that replaces m_found.
    // It is null until a check has completed.
    return m_found;
}

std::vector<std::wstring> CFilerescueCheckModule::GetVolumeNames() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_found ? m_found->volumeNames : std::vector<std::wstring>();
}
} // namespace filerescue
