/*
 * Runs the registry waste check and the resolve for the framework on top of the hive engine. A
 * check takes its figure from the current hour's memory, the stored registry value or a new scan,
 * ages it by the last prepared compaction, and turns it into level and texts through the rule
 * functions. A resolve is refused while Windows Update waits for a restart; otherwise it has the
 * engine prepare the boot-time compaction and stores the time, which later checks use for ageing.
 * Both share the engine, its settings and one busy flag.
 */
#include "modules/hivetidy/module/HivetidyCheckModule.h"

#include "modules/hivetidy/module/HivetidyRules.h"
#include "modules/hivetidy/module/WindowsUpdateRestart.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/text/TextFormat.h"

#include <algorithm>
#include <ctime>

namespace hivetidy
{
namespace
{
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr int kView64Bit = 1;
constexpr wchar_t kScanTimeValue[] = L"VOREVUREZ_TIME";
constexpr wchar_t kScanResultValue[] = L"VOREVUREZ_RES";
constexpr wchar_t kLastSolveValue[] = L"VOREVUREZ_LASTSOLVE";

// Clears the busy flag on every way out of a run, exceptions included. Create it only after
// winning the flag: a run that was turned away would otherwise release the flag of the one still
// working.
struct BusyEnd
{
    std::atomic<bool>& busy;
    ~BusyEnd() { busy = false; }
};
} // namespace

CHivetidyCheckModule::CHivetidyCheckModule(const ModuleSeams& seams) : m_seams(seams)
{
    // The resolve's report lines go to this DLL's own binding of the logger.
    BindLogger();
    m_identifier = kIdentifier;
    m_title = Text(L"IDS_DEFRAG_TITLE");
    m_description = Text(L"IDS_DEFRAG_DESCRIPTION");
    m_descriptionHeader = Text(L"IDS_DEFRAG_DESCRIPTION_HEADER");
    m_checkBtnTitle = Text(L"IDS_DEFRAG_CHECK_BUTTON_TITLE");
    m_resolveBtnTitle = Text(L"IDS_DEFRAG_RESOLVE_BUTTON_TITLE");
    m_engine.SetHost(this);
    m_engineAvailable = m_engine.Init(m_seams.engine);
    if (!m_engineAvailable)
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Hivetidy ## the hive analysis engine is unavailable (administrator rights, user content "
                           L"folder or log); checks end not checked");
}

CHivetidyCheckModule::~CHivetidyCheckModule()
{
    // DeInit pairs with a successful Init only. The catch keeps an exception from leaving the
    // destructor, which would end the process.
    try
    {
        if (m_engineAvailable)
            m_engine.DeInit();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## ERROR # the engine did not end cleanly");
    }
    UnbindLogger();
}

std::wstring CHivetidyCheckModule::Text(const wchar_t* key) const
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString();
}

std::wstring CHivetidyCheckModule::FigureText(const wchar_t* key, int whole) const
{
    // "%s" of a translated text becomes "%d"; the safe formatter refuses whatever else it may hold.
    std::wstring format = Text(key);
    // The number is passed as an int, which "%s" would read as a string pointer. A text such as
    // "%s of 100" becomes "%d of 100" and shows 12 for a figure of 1234.
    for (size_t at = format.find(L"%s"); at != std::wstring::npos; at = format.find(L"%s", at + 2))
        format[at + 1] = L'd';
    return FormatLocalizedText(KvString(format.c_str()), {whole}).GetString();
}

std::unique_ptr<CRegistry> CHivetidyCheckModule::OpenSettings() const
{
    if (m_seams.settingsRoot == nullptr)
        return std::make_unique<CRegistrySettings>();
    auto registry = std::make_unique<CRegistry>();
    (void)registry->SetRootKey(m_seams.settingsRoot);
    registry->SetView(kView64Bit);
    (void)registry->SetKey(KvString(m_seams.settingsKey.c_str()), true);
    return registry;
}

int64_t CHivetidyCheckModule::Now() const
{
    return m_seams.nowSeconds ? m_seams.nowSeconds() : static_cast<int64_t>(std::time(nullptr));
}

int64_t CHivetidyCheckModule::Hour() const
{
    return m_seams.hourNumber ? m_seams.hourNumber() : CurrentHourNumber();
}

bool CHivetidyCheckModule::OnEngineProgress(double percent)
{
    return CCheckModule::SetProgress(percent, L"");
}

void CHivetidyCheckModule::SetResultKeys(double level, const std::wstring& text, const wchar_t* description,
                                         const wchar_t* details)
{
    SetResult({level, text, Text(description), Text(details)});
}

// Looks in order at the figure kept for this hour, a pending compaction, and the stored scan or a
// new one. A kept 0 means none is held, so a check that found 0 goes on to the registry, where the
// stored 0 answers without a scan until one is due.
int CHivetidyCheckModule::ObtainFigure(bool compactionPending, bool* measured)
{
    *measured = true;
    EngineSettings& settings = m_engine.settings;
    const int64_t hour = Hour();
    // Equality, not a distance: 10:59 and 11:01 are different hours, so the figure is dropped
    // after two minutes, while 10:01 and 10:59 share it.
    if (hour != settings.lastMeasured)
        settings.lastFragmentation = 0;
    if (settings.lastFragmentation != 0)
    {
        SetExpectedDuration(kStoredFigureDurationMs, false);
        SetProgress(kStart, L"");
        return settings.lastFragmentation;
    }
    if (compactionPending)
        return 0;

    std::unique_ptr<CRegistry> registry = OpenSettings();
    const int64_t now = Now();
    int figure = 0;
    if (IsScanDue(now, registry->ReadInt64(kScanTimeValue, 0)))
    {
        SetProgress(kStart, L"");
        // The mode must be set before Run, since a resolve leaves it at kModeClean on the same
        // engine.
        m_engine.mode = kModeScan;
        figure = m_engine.Run();
        ++m_scansRun;
        // A scan that did not run (the lockout held elsewhere, no hive list),
        // opened no hive file or was cut short is never kept: its 0 would
        // stand for 14 days.
        if (!m_engine.ScanCompleted())
        {
            *measured = false;
            return 0;
        }
        if (!registry->WriteInt64(kScanTimeValue, now) ||
            !registry->WriteDword(kScanResultValue, static_cast<DWORD>(figure)))
            CrashHandlerTraceW(TraceLevel::kWarning, L"Hivetidy ## the figure could not be stored");
    }
    else
    {
        SetExpectedDuration(kStoredFigureDurationMs, false);
        SetProgress(kStart, L"");
        figure = static_cast<int>(registry->ReadDword(kScanResultValue, 0));
    }
    // Both branches pass through the clamp, so a damaged registry value cannot put the level above
    // 100 either.
    figure = std::clamp(figure, 0, kMaxFigure);
    settings.lastMeasured = hour;
    // Kept for this hour: a second check within it shows the same figure at once.
    settings.lastFragmentation = figure;
    return figure;
}

void CHivetidyCheckModule::ExecuteCheckInternal(int)
{
    if (!m_engineAvailable)
    {
        // Nothing was looked at: never "no problem", but a check that did not happen.
        CrashHandlerTraceW(TraceLevel::kError, L"Hivetidy ## check not run: the engine is unavailable");
        SetResultKeys(0.0, Text(kNotMeasuredResultKey), L"IDS_DEFRAG_IMPOSSIBLE", L"IDS_DEFRAG_ABORTED");
        // Ended before the cancel: a host that follows the progress would otherwise keep its bar where it stood.
        SetProgress(kDone, L"");
        Cancel(true);
        return;
    }
    bool idle = false;
    // The exchange lets one run in and leaves the flag alone for the other. It has to come before
    // ClearAbort, or a check that is turned away would wipe out the cancel meant for the running
    // one.
    if (!m_busy.compare_exchange_strong(idle, true))
        return;
    BusyEnd busyEnd{m_busy};
    m_engine.ClearAbort();
    m_figure = 0;
    const ULONGLONG start = GetTickCount64();
    SetExpectedDuration(kScanDurationMs, false);

    const bool pending = IsCompactionPending(m_engine.settings.rebootPrepared);
    bool measured = true;
    int figure = ObtainFigure(pending, &measured);
    // Ageing is applied to the local copy only; the hour's and the registry's figure stay raw, so
    // repeated checks do not shrink it twice. A raw 1000 shown four days after a compaction gives
    // 100.
    figure = AgeFigure(figure, Now(), OpenSettings()->ReadInt64(kLastSolveValue, 0));

    // A scan that did not happen or measured no file says so, never "compact".
    const CheckOutcome outcome = m_engine.IsAborted() || IsCancelRequested() ? CheckOutcome::kAborted
                                 : !measured                                 ? CheckOutcome::kNotMeasured
                                                                             : CheckOutcome::kFigure;
    const CheckResultKeys keys = CheckResultFor(pending, outcome, figure);
    // An aborted or failed check must not leave a figure behind for LastFigure.
    if (outcome != CheckOutcome::kFigure)
        figure = 0;
    // For 1234 the texts show 12 while the level keeps the fraction, 12.34; a figure of 50 reads 0
    // in the text at level 0.5.
    const int whole = figure / 100;
    const std::wstring text = keys.resultKey ? FigureText(keys.resultKey, whole) : std::wstring(L"0");
    const std::wstring details = keys.formatDetails ? FigureText(keys.detailsKey, whole) : Text(keys.detailsKey);
    SetResult({keys.level, text, Text(keys.descriptionKey), details});
    m_figure = figure;
    m_lastFigure = figure;

    EngineSettings& settings = m_engine.settings;
    const int elapsed = static_cast<int>(GetTickCount64() - start);
    const ScanTimes times = UpdateScanTimes({settings.slowScanTime, settings.fastScanTime}, elapsed, ++m_checkNumber);
    settings.slowScanTime = times.slow;
    settings.fastScanTime = times.fast;
    ++m_engine.checksRun;
    // The progress ends at its end whatever was found, before a cancel stops what shows it.
    SetProgress(kDone, L"");
    // A check that measured nothing says why in its result; the state keeps the row from showing
    // a 0 as if nothing was found.
    if (!keys.measured)
        Cancel(true);
}

void CHivetidyCheckModule::ExecuteResolveInternal(int)
{
    // A resolve does not clear the abort flag as a check does, so a cancel still standing ends it
    // before anything is prepared.
    if (!m_engineAvailable || m_engine.IsAborted())
    {
        SetResultKeys(0.0, L"0", m_engineAvailable ? L"IDS_DEFRAG_ABORTED" : L"IDS_DEFRAG_IMPOSSIBLE",
                      L"IDS_DEFRAG_DETA_OK");
        SetProgress(kDone, L"");
        return;
    }
    if (IsWindowsUpdateRestartPending(m_seams.updateRoot, m_seams.updateSoftwareKey))
    {
        ReportLocalizedText(L"IDS_REPORT_WINDOWSUPDATE");
        const std::wstring text = Text(L"IDS_DEFRAG_IMPOSSIBLE") + L"\n" + Text(L"IDS_DEFRAG_RESTART_NEEDED");
        if (m_seams.showInformation)
            m_seams.showInformation(text, Text(L"IDS_DEFRAG_RESOLVE_BUTTON_TITLE"));
        else
            CrashHandlerTraceW(TraceLevel::kWarning, L"Hivetidy ## Windows Update waits for a restart: %ls",
                               text.c_str());
        Cancel(true);
        SetProgress(kDone, L"");
        return;
    }
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true))
    {
        SetProgress(kDone, L"");
        return;
    }
    BusyEnd busyEnd{m_busy};
    EngineSettings& settings = m_engine.settings;
    m_figure = 0;
    const ULONGLONG start = GetTickCount64();
    // lastSolveTime is read for the estimate before it is zeroed below; a resolve that never
    // reaches its end leaves 0, and the next one then assumes 20 seconds.
    SetExpectedDuration(ResolveDuration(settings.lastSolveTime), false);
    SetProgress(kStart, L"");
    settings.lastSolveTime = 0;
    Sleep(m_seams.resolvePauseMs);
    m_engine.mode = kModeClean;
    const int prepared = m_engine.Run();
    ++m_engine.resolutionsRun;

    // A cancel that comes once the compaction is armed changes nothing: it is armed.
    const bool aborted = (m_engine.IsAborted() || IsCancelRequested()) && prepared == 0;
    if (aborted)
        SetResultKeys(0.0, L"0", L"IDS_DEFRAG_ABORTED", L"IDS_DEFRAG_DETA_OK");
    else
        SetResultKeys(0.0, L"0", L"IDS_DEFRAG_DESC_BAD",
                      prepared != 0 ? L"IDS_DEFRAG_RESTART_NEEDED" : L"IDS_DEFRAG_IMPOSSIBLE");
    // Only a compaction that was really prepared ages the figure and counts as solved.
    if (!aborted && prepared != 0)
    {
        ++m_solvedCount;
        // Starts the ageing: checks give 0 for the first days after this time, then growing shares
        // of the figure.
        if (!OpenSettings()->WriteInt64(kLastSolveValue, Now()))
            CrashHandlerTraceW(TraceLevel::kWarning, L"Hivetidy ## the time of the resolve could not be stored");
    }

    SetProgress(kResolvePreparedProgress, L"");
    // The wait counts from the start, so the pause and the engine's work are included, and a
    // resolve that took longer skips it. The loop condition keeps the subtraction from wrapping
    // below zero; at 6900 of 7000 ms the last sleep is 100, not 333.
    for (ULONGLONG elapsed = GetTickCount64() - start; elapsed < m_seams.resolveWaitMs;
         elapsed = GetTickCount64() - start)
    {
        Sleep(std::min<DWORD>(kResolveWaitStepMs, static_cast<DWORD>(m_seams.resolveWaitMs - elapsed)));
        SetProgress(ResolveWaitProgress(GetTickCount64() - start), L"");
    }
    settings.lastSolveTime = static_cast<int>(GetTickCount64() - start);
    if (!aborted && prepared != 0)
    {
        ReportLocalizedText(L"IDS_REPORT_PREPARED");
        // The next check measures again.
        if (!OpenSettings()->WriteInt64(kScanTimeValue, 0))
            CrashHandlerTraceW(TraceLevel::kWarning, L"Hivetidy ## the scan time could not be reset");
    }
    SetProgress(kDone, L"");
}
} // namespace hivetidy
