/*
 * Runs the registry cleaner engine as a check module with a check and a resolve step. A check
 * either reuses saved findings that are recent enough or lets the engine scan; a resolve first
 * brings the ticks in line with the saved file, then makes a restore point and lets the engine
 * back up and clean. Both work on m_details, whose ticked counts decide the result shown, and
 * m_busy keeps them from running at the same time. The engine's abort flag links the two: a check
 * clears it at its start, and a resolve refuses to begin while it is set.
 */
#include "modules/regscrub/module/RegscrubCheckModule.h"

#include "modules/common/checkdetails/view/DefaultCheckModuleGUICtrl.h"
#include "modules/regscrub/module/RegscrubRules.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/RestorePoint.h"
#include "foundation/text/TextFormat.h"
#include "framework/gui/HeadIcons.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <ctime>

namespace regscrub
{

namespace
{
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;

// "%s" of a translated text becomes "%d" for a count; the safe formatter
// then refuses whatever else the text may hold.
std::wstring FormatCount(std::wstring format, int count)
{
    // Both placeholders are two characters long, so the text keeps its length and the search can
    // go on right behind the one just changed.
    for (size_t at = format.find(L"%s"); at != std::wstring::npos; at = format.find(L"%s", at + 2))
        format[at + 1] = L'd';
    return FormatLocalizedText(KvString(format.c_str()), {count}).GetString();
}
} // namespace

// A failed engine start does not make construction fail. The object stays usable with
// m_engineAvailable false, and check and resolve then each end as cancelled.
CRegscrubCheckModule::CRegscrubCheckModule(const regscrub::ModuleSeams& seams) : m_seams(seams)
{
    InitSharedLibrary();
    m_title = Text(L"IDS_TITLE");
    m_identifier = regscrub::kIdentifier;
    m_description = Text(L"IDS_DESCRIPTION");
    m_descriptionHeader = Text(L"IDS_DESCRIPTION_HEADER");
    m_checkBtnTitle = Text(L"IDS_CHECK_BTN_TITLE");
    m_resolveBtnTitle = Text(L"IDS_RESOLVE_BTN_TITLE");

    m_engine.SetHost(this);
    regscrub::EngineOptions options;
    options.registrySandbox = m_seams.registrySandbox;
    options.userContentPath = m_seams.userContentPath;
    m_engineAvailable = m_engine.Init(options);
    if (!m_engineAvailable)
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Regscrub ## the registry cleaner engine is unavailable (administrator rights, user "
                           L"content folder or log); checks end not checked");
}

// DeInit is called only after a successful Init. An exception must not leave a destructor, as that
// would end the process, so it is caught and logged; ShutdownSharedLibrary, the counterpart of the
// call in the constructor, runs in either case.
CRegscrubCheckModule::~CRegscrubCheckModule()
{
    try
    {
        if (m_engineAvailable)
            m_engine.DeInit();
        DestroyGUICtrl();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Regscrub ## ERROR # the engine did not end cleanly");
    }
    ShutdownSharedLibrary();
}

std::wstring CRegscrubCheckModule::Text(const wchar_t* key) const
{
    return LoadLocalizedString(CString(key), true, CString(regscrub::kIdentifier)).GetString();
}

std::wstring CRegscrubCheckModule::LocalizedText(const wchar_t* key)
{
    return Text(key);
}

bool CRegscrubCheckModule::SetProgress(double percent, const wchar_t* text)
{
    return CCheckModule::SetProgress(percent, text);
}

void CRegscrubCheckModule::ReportText(const std::wstring& text)
{
    ModuleExtensions::CReporter::ReportText(KvString(text.c_str()));
}

void CRegscrubCheckModule::ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments)
{
    ModuleExtensions::CReporter::ReportLocalizedText(key, arguments);
}

void CRegscrubCheckModule::SetColumnLabels()
{
    m_details.SetLabels(Text(L"IDS_DEFAULTGUICTRL_LABEL_NAME"), L"", Text(L"IDS_DEFAULTGUICTRL_LABEL_ADDITIONAL"),
                        Text(L"IDS_DEFAULTGUICTRL_LABEL_CHECKBOX"));
}

void CRegscrubCheckModule::ExecuteCheckInternal(int)
{
    if (!m_engineAvailable)
    {
        // Nothing was looked at: never "no problems", but a check that did not happen.
        CrashHandlerTraceW(TraceLevel::kError, L"Regscrub ## check not run: the engine is unavailable");
        const std::wstring aborted = Text(L"IDS_ABORTED");
        SetResult({0.0, L"", aborted, aborted});
        Cancel(true);
        return;
    }
    bool idle = false;
    // The exchange tests and sets the flag in one step, so of two simultaneous calls only one goes
    // on. The other returns without touching result or progress.
    if (!m_busy.compare_exchange_strong(idle, true))
        return;
    // An abort left from an earlier run would otherwise make this one count as incomplete below.
    m_engine.ClearAbort();
    m_found = 0;
    const ULONGLONG start = GetTickCount64();
    m_engine.mode = ModeScan;

    const int32_t age = m_details.Load(m_identifier);
    bool fresh = false;
    if (m_details.GetCount(-1, false) > 0 && CCheckDetails::IsReusableAge(age))
    {
        // Load answers the age in seconds, so the time of the scan is now minus age: at 1,000,000
        // with an age of 600 it is 999,400. Later saves pass this time on.
        m_scanTime = static_cast<int64_t>(std::time(nullptr)) - age;
        SetExpectedDuration(regscrub::kReuseDurationMs, false);
        SetProgress(kStart, L"");
        SetColumnLabels();
    }
    else
    {
        fresh = true;
        m_scanTime = static_cast<int64_t>(std::time(nullptr));
        SetExpectedDuration(regscrub::kScanDurationMs, false);
        SetProgress(kStart, L"");
        // Old findings that were loaded but are too old must go before the engine scans, or they
        // would mix with the new ones.
        m_details.Clear();
        SetColumnLabels();
        m_found = m_engine.RunRegCleaner();
    }
    // A scan cut short is shown, never kept: a later check would take it for a whole one.
    const bool complete = !m_engine.IsAborted() && !IsCancelRequested();
    // Replaces m_found by the sum of the ticked counts, whatever the scan returned.
    UpdateResultTexts(complete);
    TakeMeasurement(start);
    if (fresh && complete)
        m_details.Save(m_identifier, m_scanTime);
    SetProgress(kDone, L"");
    m_busy = false;
}

// Ends a resolve that is refused before anything was cleaned: logged, marked as cancelled and with
// its progress completed. It leaves m_busy alone, as some callers have not taken it yet.
void CRegscrubCheckModule::EndResolveNotRun(const wchar_t* reason)
{
    CrashHandlerTraceW(TraceLevel::kError, L"Regscrub ## resolve not run: %ls", reason);
    Cancel(true);
    SetProgress(kDone, L"");
}

// Decides whether cleaning may start. A restorePoint seam replaces the system call and the
// question altogether. Otherwise a failed restore point leads to the question, and with no one to
// ask the answer is kStop. sequenceNumber is 0 whenever BeginRestorePoint failed, so the caller
// has nothing to finish.
int CRegscrubCheckModule::MakeRestorePoint(const std::wstring& description, INT64* sequenceNumber)
{
    if (m_seams.restorePoint)
        return m_seams.restorePoint(description, sequenceNumber);
    if (BeginRestorePoint(KvString(description.c_str()), sequenceNumber))
        return RestorePointAnswer::kCreated;
    *sequenceNumber = 0;
    if (!m_seams.askQuestion)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Regscrub ## no restore point and no one to ask: nothing is cleaned");
        return RestorePointAnswer::kStop;
    }
    const regscrub::RestoreQuestion question{
        Text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_HEADLINE"), Text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_TEXT"),
        Text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_YES"), Text(L"IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_NO")};
    // Only the first button goes on; the second, a closed box or none shown stop.
    return m_seams.askQuestion(question) == 0 ? RestorePointAnswer::kGoOnWithout : RestorePointAnswer::kStop;
}

void CRegscrubCheckModule::ExecuteResolveInternal(int)
{
    const std::wstring resultOk = Text(L"IDS_RESULT_OK");
    const std::wstring descriptionOk = Text(L"IDS_RESULT_DESC_OK");
    if (!m_engineAvailable)
    {
        EndResolveNotRun(L"the engine is unavailable");
        return;
    }
    // The flag can still be set from a check that was cut short, whose findings are incomplete. A
    // new check clears it.
    if (m_engine.IsAborted())
    {
        EndResolveNotRun(L"the last run was aborted; check again first");
        return;
    }
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true))
        return;
    // Releases m_busy on each way out of the function from here on, early returns and exceptions
    // included.
    struct BusyEnd
    {
        std::atomic<bool>& busy;
        ~BusyEnd() { busy = false; }
    } busyEnd{m_busy};

    // The saved file holds the ticks of every process (the page of the main
    // program, a check of the tray): a category is cleaned only when both agree.
    CCheckDetails saved;
    const int32_t savedAge = saved.Load(m_identifier);
    if (savedAge < 0)
    {
        EndResolveNotRun(L"the saved check details cannot be read; nothing is cleaned");
        return;
    }
    // Without findings of its own this object takes the scan time from the saved file. The count
    // has to be looked at before TakeSavedTicks works on m_details.
    if (m_details.GetCount(-1, false) == 0)
        m_scanTime = static_cast<int64_t>(std::time(nullptr)) - savedAge;
    regscrub::TakeSavedTicks(m_details, saved);
    // Summed before the cleaning, because the same sum is used afterwards to see what is left.
    m_carried = regscrub::SumTickedCounts(m_details);
    m_found = 0;
    m_solvedCount = 0;
    const ULONGLONG start = GetTickCount64();
    SetExpectedDuration(regscrub::ExpectedResolveDuration(m_engine.slowExecuteTime, m_engine.fastExecuteTime), false);
    SetProgress(kStart, L"");
    SetColumnLabels();

    const std::wstring description =
        std::wstring(GetHostProductName().GetString()) + L": " + m_title + L" (" + m_resolveBtnTitle + L")";
    ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_BEGIN", {description.c_str()});
    INT64 sequenceNumber = 0;
    const int answer = MakeRestorePoint(description, &sequenceNumber);
    // Any answer other than these two stops, so an unexpected value from the seam does not lead to
    // cleaning.
    if (answer != RestorePointAnswer::kCreated && answer != RestorePointAnswer::kGoOnWithout)
    {
        Cancel(true);
        ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_FAILED", {description.c_str()});
        // A flag left set would make the next resolve refuse to start.
        m_engine.ClearAbort();
        return;
    }

    // Every deletion goes into its category's export first; a category whose
    // export fails is left alone and reported by the engine.
    m_engine.mode = ModeBackupClean;
    const int cleaned = m_engine.RunRegCleaner();
    m_solvedCount = cleaned;
    // The larger number is reported: with 12 ticked and 15 cleaned it is 15. m_solvedCount keeps
    // the engine's own number.
    m_carried = std::max(cleaned, m_carried);
    m_reportStatistics = ::ReportStatistics{};
    m_reportStatistics.StabilityCount = static_cast<uint32_t>(m_carried);
    ModuleExtensions::CReporter::ReportStatistics(L"IDS_REPORT_RESULT", m_reportStatistics, {m_carried});
    // The abort flag is read here and must not be cleared before; the ClearAbort at the end of the
    // function comes after it for that reason.
    if (m_engine.IsAborted() || regscrub::SumTickedCounts(m_details) > 0)
    {
        // Cut short, or a category stayed (its export failed): the result is what is left.
        UpdateResultTexts(true);
    }
    else
    {
        SetResult({0.0, resultOk, descriptionOk, FormatCount(Text(L"IDS_CLEANED"), m_carried)});
        // Only a resolve that ran to its end is measured; the time of a shortened one would
        // distort the expected duration of the next.
        TakeMeasurement(start);
        m_details.Save(m_identifier);
    }
    // Both conditions count: going on without a restore point leaves nothing to finish, and
    // neither does a number of 0.
    if (answer == RestorePointAnswer::kCreated && sequenceNumber > 0)
    {
        FinishRestorePoint(sequenceNumber);
        ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_END", {description.c_str()});
    }
    SetProgress(kDone, L"");
    if (answer == RestorePointAnswer::kGoOnWithout)
        ReportLocalizedText(L"IDS_REPORT_SYSTEMRESTORE_FAILED", {description.c_str()});
    m_engine.ClearAbort();
}

void CRegscrubCheckModule::UpdateResult()
{
    UpdateResultTexts(true);
}

// Derives the result from the ticked counts alone, so findings whose categories are all unticked
// show as OK. 0 gives the OK texts, 1 the singular text without a number, and 5 the plural text
// with 5 filled in. With save false, m_details stays in memory only.
void CRegscrubCheckModule::UpdateResultTexts(bool save)
{
    m_found = regscrub::SumTickedCounts(m_details);
    if (m_found < 1)
    {
        SetResult({0.0, Text(L"IDS_RESULT_OK"), Text(L"IDS_RESULT_DESC_OK"), Text(L"IDS_RESULT_DETA_OK")});
    }
    else
    {
        const std::wstring details =
            m_found < 2 ? Text(L"IDS_RESULT_DETA_BAD_S") : FormatCount(Text(L"IDS_RESULT_DETA_BAD"), m_found);
        SetResult(
            {regscrub::LevelForProblems(m_found), std::to_wstring(m_found), Text(L"IDS_RESULT_DESC_BAD"), details});
    }
    // The findings keep the time of their scan: a change of ticks does not make a week-old result new.
    if (save)
        m_details.Save(m_identifier, m_scanTime > 0 ? m_scanTime : static_cast<int64_t>(std::time(nullptr)));
}

void CRegscrubCheckModule::TakeMeasurement(ULONGLONG startTick)
{
    regscrub::Measurement measurement{m_engine.slowExecuteTime, m_engine.fastExecuteTime, m_engine.sameBootCounter};
    // The 64-bit milliseconds are capped before the cast, since a value above INT32_MAX would not
    // fit into the int. The times stored in the engine feed ExpectedResolveDuration at the next
    // resolve.
    regscrub::UpdateMeasurement(measurement, static_cast<int>(std::min<ULONGLONG>(GetTickCount64() - startTick,
                                                                                  static_cast<ULONGLONG>(INT32_MAX))));
    m_engine.slowExecuteTime = measurement.slowMs;
    m_engine.fastExecuteTime = measurement.fastMs;
    m_engine.sameBootCounter = measurement.sameBootCounter;
}

void CRegscrubCheckModule::OnRemoteRunSettled(bool)
{
    // The tray's object scanned or cleaned and saved its details: the page shows those.
    CCheckDetails saved;
    // Loaded into a local object first, so a failed read leaves the findings on the page as they
    // are.
    if (saved.Load(m_identifier) < 0)
        return;
    m_details = saved;
    m_found = regscrub::SumTickedCounts(m_details);
}

// The control is given the address of m_details, so new findings have to be assigned into that
// member, as OnRemoteRunSettled does, and the control must not outlive this module.
CZoCtrl* CRegscrubCheckModule::CreateGUICtrl()
{
    return new CDefaultCheckModuleGUICtrl(
        this, &m_details, GetStyleRect(HeadIcons::kRegistryCleaner.key, HeadIcons::kRegistryCleaner.fallback));
}

void CRegscrubCheckModule::DestroyGUICtrl()
{
    CGUIModule::DestroyGUICtrl();
}
} // namespace regscrub
