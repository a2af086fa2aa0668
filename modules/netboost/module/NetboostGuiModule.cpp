/*
 * Runs the check and the resolve of the internet tuning over one optimizer and turns the
 * optimizer's counts into the level and text the host shows. A check has the settings tested and
 * then words the outcome. A resolve closes browsers, makes a restore point, optimises and checks
 * again, and it leaves before any setting is touched when one of the first steps fails. The answer
 * of SetProgress steers both runs: false is taken as a cancel, and the work behind it is skipped.
 * Without an optimizer, a check shows the damaged text and a resolve cancels itself.
 */
#include "modules/netboost/module/NetboostGuiModule.h"

#include "modules/netboost/page/InternetTuningGuiCtrl.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/ProcessClose.h"
#include "foundation/system/ProcessSearch.h"
#include "foundation/text/TextFormat.h"
#include "toolkit/SharedLibrary.h"

#include <vector>

namespace netboost
{
namespace
{
constexpr DWORD kCheckDurationMs = 12000;
constexpr DWORD kResolveDurationMs = 100000;
constexpr DWORD kCloseTimeLimitMs = 1000;
// With the default wait of 5000 ms, three rounds can spend up to about 15 seconds waiting, besides
// the questions and the closing itself.
constexpr int kBrowserRounds = 3;
constexpr int kTraceModule = 3;
// Both the test for a running browser and the closing walk this list, so a name added here is
// covered by both.
constexpr const wchar_t* kBrowsers[] = {L"firefox.exe", L"chrome.exe"};

} // namespace

bool IsBrowserRunning()
{
    for (const wchar_t* browser : kBrowsers)
        if (IsProcessRunning(KvString(browser), KvString(), true))
            return true;
    return false;
}

CNetboostGuiModule::CNetboostGuiModule(const ModuleSeams& seams) : m_seams(seams)
{
    // GDI+ runs before the first check builds the clusters, which write their icons with it; the
    // resolve's report lines go to this DLL's own binding of the logger.
    InitSharedLibrary();
    m_identifier = kIdentifier;
    m_title = Text(L"IDS_INTOPT_TITLE");
    m_description = Text(L"IDS_INTOPT_DESCRIPTION");
    m_descriptionHeader = Text(L"IDS_INTOPT_DESCRIPTION_HEADER");
    m_resolveBtnTitle = Text(L"IDS_INTOPT_RESOLVE_BTN_TITLE");
    // The page reads the optimizer's clusters in memory: runs stay in this process.
    SetRunsStayLocal(true);
    SetProgressSmoothing(m_seams.progressSmoothing);
}

CNetboostGuiModule::~CNetboostGuiModule()
{
    // An exception that left a destructor would end the process, so it is caught and logged here,
    // and ShutdownSharedLibrary still runs afterwards.
    try
    {
        // The page shows the optimizer's clusters: it goes first.
        ReleaseGUICtrl();
        CInternetOptimizer::DestroyInstance();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"InternetTuning # CNetboostGuiModule ## the optimizer did not end cleanly");
    }
    ShutdownSharedLibrary();
}

// The seam is asked anew on each call. Null means the module is damaged, and the check, the
// resolve and UpdateResult each test for it before use.
CInternetOptimizer* CNetboostGuiModule::Optimizer() const
{
    return m_seams.optimizer ? m_seams.optimizer() : CInternetOptimizer::Instance();
}

CZoCtrl* CNetboostGuiModule::CreateGUICtrl()
{
    return new CInternetTuningGuiCtrl(this, Optimizer());
}

std::wstring CNetboostGuiModule::Text(const wchar_t* key) const
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString();
}

std::wstring CNetboostGuiModule::CountText(const wchar_t* key, int count) const
{
    return FormatLocalizedText(KvString(Text(key).c_str()), {count}).GetString();
}

// The answer is dropped because this callback returns nothing: ExecuteResolveInternal learns of a
// cancel from its own SetProgress once OptimizeAll has returned.
void CNetboostGuiModule::OnProgress(double percent)
{
    (void)CCheckModule::SetProgress(percent, L"");
}

void CNetboostGuiModule::AddReportLine(const KvString& text)
{
    ReportText(text);
}

// Level 0 and the number "0" are also what an optimal result shows, so the description alone tells
// the two apart.
void CNetboostGuiModule::SetDamagedResult()
{
    m_wrongSettingsCount = 0;
    m_shown = {0.0, L"0", Text(L"IDS_INTOPT_MODULE_DAMAGED"), L""};
    SetResult(m_shown);
}

void CNetboostGuiModule::ExecuteCheckInternal(int)
{
    SetExpectedDuration(kCheckDurationMs, false);
    SetProgress(0.0, L"");
    CInternetOptimizer* optimizer = Optimizer();
    if (optimizer == nullptr)
    {
        SetDamagedResult();
        SetProgress(100.0, L"");
        return;
    }
    // The level drops at once; the texts stay until the check stores its result.
    m_shown.level = 0.0;
    SetResult(m_shown);
    // Passing this object as the cancel source lets the host's cancel reach the running check; the
    // checks within a resolve pass null instead.
    m_wrongSettingsCount = optimizer->CheckSettings(this);
    CrashHandlerTraceW(kTraceModule,
                       L"InternetTuning # CNetboostGuiModule::ExecuteCheckInternal ## WrongSettingsCount: %i",
                       m_wrongSettingsCount);
    // After a cancel the result is not worded anew: the zero level and the earlier texts stay
    // shown.
    if (SetProgress(90.0, L""))
        UpdateResult();
    SetProgress(100.0, L"");
}

// Picks one description by rank: wrong settings first, then unknown, then locked. With 0 wrong, 1
// unknown and 3 locked, the single unknown text is shown and the locked ones go unmentioned.
void CNetboostGuiModule::UpdateResult()
{
    CInternetOptimizer* optimizer = Optimizer();
    if (optimizer == nullptr)
    {
        SetDamagedResult();
        return;
    }
    const int count = optimizer->GetWrongSettingsCount();
    const int locked = optimizer->GetLockedSettingsCount();
    const int unknown = optimizer->GetUnknownSettingsCount();
    m_wrongSettingsCount = count;
    std::wstring description;
    if (count >= 2)
        description = CountText(L"IDS_INTOPT_RESULT_NOT_OPTIMAL_TT", count);
    else if (count == 1)
        description = CountText(L"IDS_INTOPT_RESULT_NOT_OPTIMAL_TT_SINGLE", 1);
    // A setting whose state could not be learnt is no finding to resolve either, and never the all-clear.
    else if (unknown >= 2)
        description = CountText(L"IDS_INTOPT_RESULT_UNKNOWN_TT", unknown);
    else if (unknown == 1)
        description = CountText(L"IDS_INTOPT_RESULT_UNKNOWN_TT_SINGLE", 1);
    // What no optimise may change (a read-only file) is no finding to resolve, but never passes for optimal.
    else if (locked >= 2)
        description = CountText(L"IDS_INTOPT_RESULT_READONLY_TT", locked);
    else if (locked == 1)
        description = CountText(L"IDS_INTOPT_RESULT_READONLY_TT_SINGLE", 1);
    else
        description = Text(L"IDS_INTOPT_RESULT_OPTIMAL_TT");
    // Only wrong settings make up the level: 2 wrong and 1 unknown give 2.0 and "2", while unknown
    // or locked ones alone leave it at 0.
    m_shown = {static_cast<double>(count), std::to_wstring(count), description, L""};
    SetResult(m_shown);
}

// False has two meanings, which the flag separates: set, the question was declined or there was
// none to ask; clear, a browser outlasted every round. With no browser running, nothing is asked
// and the answer is true.
bool CNetboostGuiModule::CloseRunningBrowsers(bool* refused)
{
    *refused = false;
    for (int round = 0; round < kBrowserRounds && IsBrowserRunning(); ++round)
    {
        // The function is tested first because calling an empty std::function throws; an empty one
        // counts as a refusal.
        const bool ok =
            m_seams.askCloseBrowsers && m_seams.askCloseBrowsers(Text(L"IDS_INTOPT_BROWSER_IS_RUNNING"), m_title);
        if (!ok)
        {
            *refused = true;
            return false;
        }
        for (const wchar_t* browser : kBrowsers)
            CloseOwnProcessesByName(KvString(browser), true, kCloseTimeLimitMs);
        // A browser that ends slowly gets its time; the loop stops early once none runs.
        const ULONGLONG until = GetTickCount64() + m_seams.browserWaitMs;
        while (IsBrowserRunning() && GetTickCount64() < until)
            Sleep(100);
    }
    // Looked up afresh, since the last round's wait may have ended either way.
    return !IsBrowserRunning();
}

int CNetboostGuiModule::MakeRestorePoint(const std::wstring& description, INT64* sequenceNumber)
{
    if (m_seams.restorePoint)
        return m_seams.restorePoint(description, sequenceNumber);
    return CreateRestorePointOrAsk(description, sequenceNumber);
}

void CNetboostGuiModule::ExecuteResolveInternal(int)
{
    // Cleared before any early return, so a run that stops there does not keep the previous run's
    // count.
    m_solvedCount = 0;
    CInternetOptimizer* optimizer = Optimizer();
    if (optimizer == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CNetboostGuiModule::ExecuteResolveInternal ## "
                                               L"the module is damaged: nothing is changed");
        Cancel(true);
        SetProgress(100.0, L"");
        return;
    }
    bool refused = false;
    if (!CloseRunningBrowsers(&refused))
    {
        if (refused)
            Cancel(true);
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CNetboostGuiModule::ExecuteResolveInternal ## "
                                               L"a browser still runs: nothing is changed");
        return;
    }
    SetExpectedDuration(kResolveDurationMs, false);
    if (!SetProgress(10.0, L""))
    {
        SetProgress(100.0, L"");
        return;
    }
    // A browser may have been started since the closing, so this looks once more before the
    // restore point is made.
    if (IsBrowserRunning())
        return;

    const std::wstring description =
        std::wstring(GetHostProductName().GetString()) + L": " + m_title + L" (" + m_resolveBtnTitle + L")";
    ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_BEGIN", {description.c_str()});
    // Stays 0 unless a point is made; the ending below asks for a number above 0.
    INT64 sequenceNumber = 0;
    const int answer = MakeRestorePoint(description, &sequenceNumber);
    // Only these two answers let the run go on; any other ends it with the settings untouched.
    if (answer != RestorePointAnswer::kCreated && answer != RestorePointAnswer::kGoOnWithout)
    {
        Cancel(true);
        ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_FAILED", {description.c_str()});
        return;
    }

    std::vector<CInternetSetting*> changed;
    std::vector<const CInternetSetting*> wrongBefore;
    bool optimized = false;
    if (SetProgress(40.0, L""))
    {
        // Taken before OptimizeAll, as the solved count is measured against what was wrong
        // beforehand.
        wrongBefore = optimizer->NotOptimalSettings();
        // The optimizer reports to this object only while it optimises; the null afterwards
        // detaches it before the next check.
        optimizer->SetProgressHost(this);
        changed = optimizer->OptimizeAll();
        optimizer->SetProgressHost(nullptr);
        optimized = true;
    }
    int solved = 0;
    if (SetProgress(70.0, L""))
    {
        // Of 5 settings wrong before, 3 now optimal, 1 still wrong and 1 unknown give 3 solved,
        // and the all-optimal flag stays false.
        const int wrongAfter = optimizer->CheckSettings(nullptr);
        // Solved is what the check after it found optimal: a setting whose check gave no answer is not.
        solved = optimizer->CountOptimal(wrongBefore);
        m_solvedCount = solved;
        m_allOptimalAfterResolve =
            wrongAfter == 0 && optimizer->GetLockedSettingsCount() == 0 && optimizer->GetUnknownSettingsCount() == 0;
    }
    // A restore point once begun is ended on every path; a cancelled run reports it as not set.
    const bool goingOn = SetProgress(80.0, L"");
    if (goingOn && answer == RestorePointAnswer::kCreated && sequenceNumber > 0)
    {
        FinishRestorePoint(sequenceNumber);
        ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_END", {description.c_str()});
    }
    else
    {
        // Going on without a restore point also lands here: there is nothing to finish, and it is
        // reported as not set.
        if (answer == RestorePointAnswer::kCreated && sequenceNumber > 0)
            FinishRestorePoint(sequenceNumber);
        ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_FAILED", {description.c_str()});
    }

    if (SetProgress(100.0, L""))
    {
        ::ReportStatistics statistics;
        // A negative count would turn into a huge unsigned number, so it is held at 0.
        statistics.OthersCount = static_cast<uint32_t>(solved > 0 ? solved : 0);
        if (solved >= 1)
            ReportStatisticsText(KvString(CountText(solved == 1 ? L"IDS_INTOPT_REPORT_SHORTRESULT_SINGLE"
                                                                : L"IDS_INTOPT_REPORT_SHORTRESULT",
                                                    solved)
                                              .c_str()),
                                 statistics);
        else
            ReportStatisticsText(KvString(Text(L"IDS_INTOPT_REPORT_ERROR_RESULT").c_str()), statistics);
        m_wrongSettingsCount -= solved;
        m_refreshPending = true;
        UpdateResult();
        return;
    }
    // Cancelled by the host: only what this run changed goes back; clusters
    // optimised by earlier runs stay as they are.
    if (optimized)
    {
        // The check afterwards renews the optimizer's findings, which otherwise would still
        // describe the optimised state.
        optimizer->ResetSettings(changed);
        optimizer->CheckSettings(nullptr);
    }
}
} // namespace netboost
