/*
 * Watches for a browser being closed and then offers to clean it; an accepted offer clears the
 * browser and reports what was found. Run lists the running browsers, checks each listed process
 * for having ended, and waits between checks; it returns once an offer is made or a stop is asked
 * for. The offer carries the browser's image name in its tag, and OnEntry1 finds the browser again
 * by that name. The named solving event keeps the watcher quiet while the cleaner module's own
 * resolve is at work.
 */
#include "modules/webscrub/vidararid/BrowserCleanerVidaRarid.h"

#include "modules/webscrub/browsers/BrowserList.h"
#include "modules/webscrub/module/WebscrubCheckModule.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/text/TextFormat.h"

#include "platform/Handles.h"

#include <initializer_list>

namespace webscrub
{
namespace
{
using webscrub::IBrowser;

// The module's own texts; a missing one still says what it stands for: its
// key followed by the arguments.
std::wstring TaskText(const wchar_t* key, std::initializer_list<TextArgument> arguments = {})
{
    CString format = LoadLocalizedString(CString(key), true, CString(webscrub::kIdentifier));
    if (format.IsEmpty())
    {
        // A missing cookie text with a count of 12 becomes "IDS_VIDARARID_EVENT_OPEN_CLEARCOOKIES
        // 12". Each specifier has to match its argument's kind.
        format = key;
        for (const TextArgument& argument : arguments)
            format += argument.GetKind() == TextArgument::Kind::Text ? L" %ls" : L" %d";
    }
    // Without arguments the text skips the formatter, so a percent sign in it stays as written.
    if (arguments.size() == 0)
        return std::wstring(format.GetString());
    return std::wstring(FormatLocalizedText(KvString(format.GetString()), arguments).GetString());
}

// The break goes before every line but the first, so the text never ends with an empty line.
void AppendLine(std::wstring& lines, const std::wstring& line)
{
    if (!lines.empty())
        lines += L"\n";
    lines += line;
}

// The first process of the image name other than this one, when it is still active.
bool FindActiveProcess(const std::wstring& exeName, ProcessRecord& found)
{
    const std::vector<ProcessRecord> processes =
        CollectMatchingProcesses({{KvString(exeName.c_str()), KvString()}}, true);
    // The output record is written only on success; callers must not use it after false.
    if (processes.empty() || processes.front().processId == 0 || !processes.front().IsStillActive())
        return false;
    found = processes.front();
    return true;
}

// CreateEventW opens the event if the name exists and then ignores the state arguments. One made
// here is manual-reset, so a successful wait does not use up the signal for other waiters. Callers
// must check for a null handle.
UniqueHandle OpenSolvingEvent()
{
    // Created not signalled when the module has not made it yet.
    return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, webscrub::kSolvingEventName));
}
} // namespace

CBrowserCleanerVidaRarid::CBrowserCleanerVidaRarid()
{
    m_descriptor.id = kId;
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
    m_descriptor.checkModuleName = webscrub::kIdentifier;
}

CBrowserCleanerVidaRarid::~CBrowserCleanerVidaRarid()
{
    // The run body uses this object's members.
    Stop();
}

void CBrowserCleanerVidaRarid::OnStart()
{
    // The watch list is filled once and kept over later starts; filling it again would list every
    // browser twice.
    if (m_filled)
        return;
    for (IBrowser* browser : webscrub::CBrowserList::GetInstance().GetBrowsers())
    {
        // A browser without an image name cannot be recognised among the processes. The list holds
        // plain pointers to the browser list's objects and never deletes them.
        if (!browser->GetExeName().empty())
            m_watched.push_back(browser);
    }
    m_filled = true;
}

CBrowserCleanerVidaRarid::Counts CBrowserCleanerVidaRarid::CountBrowser(IBrowser& browser)
{
    // A category the browser does not support keeps its initial value and is not queried.
    Counts counts;
    if (browser.SupportsCookies())
        counts.cookies = static_cast<uint32_t>(browser.GetCookies(true).size());
    if (browser.SupportsBrowseHistory())
        counts.browseHistory = static_cast<uint32_t>(browser.GetBrowseHistory(true).size());
    if (browser.SupportsCache())
        counts.cache = static_cast<uint32_t>(browser.GetCache(true).size());
    if (browser.SupportsDownloadHistory())
        counts.downloadHistory = static_cast<uint32_t>(browser.GetDownloadHistory(true).size());
    return counts;
}

// Clears every category the browser supports, without looking at ticks as the cleaner module's
// resolve does. The caller makes sure first that the browser is not running.
void CBrowserCleanerVidaRarid::ClearBrowser(IBrowser& browser)
{
    if (browser.SupportsCookies())
        browser.ClearCookies();
    if (browser.SupportsBrowseHistory())
        browser.ClearBrowseHistory();
    if (browser.SupportsCache())
        browser.ClearCache();
    if (browser.SupportsDownloadHistory())
        browser.ClearDownloadHistory();
}

// Does two jobs in both modes: it returns the lines for the entry and also writes a report line
// per category. Categories with a count of 0 are left out, so 3 cookies and 7 cache files give two
// lines, the second without its number.
std::wstring CBrowserCleanerVidaRarid::CategoryLines(const Counts& counts, const std::wstring& displayName,
                                                     LineMode mode)
{
    const bool open = mode == LineMode::kOpen;
    const wchar_t* name = displayName.c_str();
    std::wstring lines;
    if (counts.cookies > 0)
    {
        const wchar_t* key =
            open ? L"IDS_VIDARARID_EVENT_OPEN_CLEARCOOKIES" : L"IDS_VIDARARID_EVENT_SOLVED_CLEARCOOKIES";
        AppendLine(lines, TaskText(key, {counts.cookies}));
        // The count comes before the name here, while the two history reports below take the name
        // first; check the order when copying one of these calls.
        ReportLocalizedText(L"IDS_REPORT_CLEARCOOKIES", {counts.cookies, name});
    }
    if (counts.browseHistory > 0)
    {
        const wchar_t* key =
            open ? L"IDS_VIDARARID_EVENT_OPEN_BROWSERHISTORY" : L"IDS_VIDARARID_EVENT_SOLVED_BROWSERHISTORY";
        AppendLine(lines, TaskText(key, {counts.browseHistory}));
        ReportLocalizedText(L"IDS_REPORT_BROWSERHISTORY", {name, counts.browseHistory});
    }
    if (counts.cache > 0)
    {
        // The cache is told without its count: its files say little to the user.
        AppendLine(lines, TaskText(open ? L"IDS_VIDARARID_EVENT_OPEN_CACHE" : L"IDS_VIDARARID_EVENT_SOLVED_CACHE"));
        ReportLocalizedText(L"IDS_REPORT_CACHE", {name});
    }
    if (counts.downloadHistory > 0)
    {
        const wchar_t* key =
            open ? L"IDS_VIDARARID_EVENT_OPEN_DOWNLOADHISTORY" : L"IDS_VIDARARID_EVENT_SOLVED_DOWNLOADHISTORY";
        AppendLine(lines, TaskText(key, {counts.downloadHistory}));
        ReportLocalizedText(L"IDS_REPORT_DOWNLOADHISTORY", {name, counts.downloadHistory});
    }
    return lines;
}

// Takes at most one process per watched browser. The records are a snapshot: a browser started
// later is noticed only at the next build.
std::vector<ProcessRecord> CBrowserCleanerVidaRarid::BuildRunningList()
{
    std::vector<ProcessRecord> running;
    for (IBrowser* browser : m_watched)
    {
        ProcessRecord process;
        if (FindActiveProcess(browser->GetExeName(), process))
            running.push_back(process);
    }
    ++m_listBuilds;
    return running;
}

// Leads from a process record back to its browser; null when no watched browser has that image
// name.
IBrowser* CBrowserCleanerVidaRarid::FindWatched(const std::wstring& exeName) const
{
    for (IBrowser* browser : m_watched)
    {
        if (webscrub::SameText(browser->GetExeName(), exeName))
            return browser;
    }
    return nullptr;
}

VidaRaridEntry CBrowserCleanerVidaRarid::OpenEntry(IBrowser& browser)
{
    const std::wstring name = browser.GetName();
    VidaRaridEntry entry;
    entry.vidaRaridName = TaskText(L"IDS_VIDARARID_SETTINGS_NAME");
    // The prefix tells the offer apart from the entry OnEntry1 makes for the same browser.
    entry.id = kOpenIdPrefix + name;
    entry.name = TaskText(L"IDS_VIDARARID_EVENT_OPEN_NAME", {name.c_str()});
    entry.description = CategoryLines(CountBrowser(browser), name, LineMode::kOpen);
    entry.type = 0;
    entry.state = kStateOpen;
    // OnEntry1 looks the browser up by this image name, so it must stay one that FindByExeName
    // knows.
    entry.tag = browser.GetExeName();
    entry.resetable = false;
    entry.buttons.solve = TaskText(L"IDS_VIDARARID_BTN_SOLVE");
    return entry;
}

// True means an offer was sent and Run is to end. False means go on, with rebuild set when the
// list no longer fits.
bool CBrowserCleanerVidaRarid::OfferIfClosed(const ProcessRecord& process, bool& rebuild)
{
    if (process.IsStillActive())
        return false;
    // Closed and started again: still running.
    ProcessRecord again;
    const std::wstring exeName(process.exeName.GetString());
    // The old record stays in the list here. It is looked up afresh each cycle, so the offer still
    // comes once the new process has ended too.
    if (FindActiveProcess(exeName, again))
        return false;
    IBrowser* browser = FindWatched(exeName);
    const UniqueHandle solving = OpenSolvingEvent();
    // Whether a resolve is running cannot be told without the event, so no offer is made; the
    // process is tried again next cycle.
    if (!solving)
        return false;
    // A browser the cleaner module closed for its own resolve is being cleaned already.
    if (WaitForSingleObject(solving.Get(), kSolvingTestMs) == WAIT_TIMEOUT && browser)
    {
        InformHost(OpenEntry(*browser));
        return true;
    }
    // Building the list again drops the ended process, so it is not offered after the resolve has
    // cleaned it.
    rebuild = true;
    return false;
}

// Returns false when a stop was asked for. True means carry on, with rebuild set when a resolve
// was seen.
bool CBrowserCleanerVidaRarid::WaitOneCycle(bool& rebuild)
{
    const UniqueHandle solving = OpenSolvingEvent();
    for (int wait = 0; wait < kWaitsPerCycle; ++wait)
    {
        // The wait on the solving event doubles as the pause between two steps. Without an event
        // the stop event serves as the timer.
        if (solving)
        {
            if (WaitForSingleObject(solving.Get(), kWaitStepMs) == WAIT_OBJECT_0)
            {
                rebuild = true;
                // The event stays set for the whole resolve: one step's pause, so
                // the list is built again a few times a second, not in a busy loop.
                return WaitForStopEvent(kWaitStepMs);
            }
        }
        else if (!WaitForStopEvent(kWaitStepMs))
        {
            return false;
        }
        // The wait on the solving event does not notice a stop, so it is tested after each step; a
        // stop is then seen about one step later at most.
        if (IsStopping())
            return false;
    }
    return true;
}

void CBrowserCleanerVidaRarid::Run()
{
    while (!IsStopping())
    {
        const std::vector<ProcessRecord> running = BuildRunningList();
        bool rebuild = false;
        // The inner loop reuses one list for several cycles, which saves searching all processes
        // each time.
        for (int cycle = 0; !IsStopping() && !rebuild;)
        {
            for (const ProcessRecord& process : running)
            {
                // Once the list is known to be out of date, the remaining records are left for the
                // new one.
                if (rebuild)
                    break;
                // Ending here limits each run to a single offer; watching goes on only when Run is
                // started again.
                if (OfferIfClosed(process, rebuild))
                    return;
            }
            // Also runs when a rebuild is already due, which keeps a pause between two builds.
            if (!WaitOneCycle(rebuild))
                return;
            // The list is used for kLastCycle + 1 cycles: with a value of 1, the second pass makes
            // cycle 2 and leaves the loop. The new list then takes in browsers started meanwhile.
            if (++cycle > kLastCycle)
                break;
        }
    }
}

bool CBrowserCleanerVidaRarid::OnEntry1(VidaRaridEntry entry)
{
    // Only the offer cleans: its answer is no second offer of the same clean.
    if (!entry.IsOpen())
        return false;
    BeginReport(KvString(TaskText(L"IDS_VIDARARID_SETTINGS_NAME").c_str()), KvString(kId));
    entry.SetAnswerState(kStateSolved);
    if (!entry.tag.empty())
    {
        // Replaces the offer's id. If no browser matches the tag, the bare prefix remains as the
        // id.
        entry.id = kSolveIdPrefix;
        if (IBrowser* browser = webscrub::CBrowserList::GetInstance().FindByExeName(entry.tag))
        {
            const std::wstring name = browser->GetName();
            entry.id += name;
            const ::ReportStatistics zeros{};
            // Asked again at answer time, because the browser may have been started since the
            // offer. Nothing is cleared while it runs.
            if (browser->IsRunning())
            {
                entry.name = TaskText(L"IDS_VIDARARID_ERROR_BROWSER_STILL_RUNNING", {name.c_str()});
                entry.description = TaskText(L"IDS_VIDARARID_ERROR_BROWSER_STILL_RUNNING_DESC");
                ReportStatistics(L"IDS_VIDARARID_ERROR_BROWSER_STILL_RUNNING", zeros, {name.c_str()});
            }
            else
            {
                // Counted before the clear, because afterwards the lists hold only what is left.
                // With 12 cookies found, the solved text says 12.
                const Counts before = CountBrowser(*browser);
                ClearBrowser(*browser);
                // Read again, so the lists describe what is left.
                (void)CountBrowser(*browser);
                entry.name = TaskText(L"IDS_VIDARARID_EVENT_SOLVED_NAME", {name.c_str()});
                entry.description = CategoryLines(before, name, LineMode::kSolved);
                ReportStatistics(L"IDS_VIDARARID_EVENT_NAME_SOLVED", zeros, {name.c_str()});
            }
        }
    }
    // The report is ended before its path goes into the entry, and the host is told last, with the
    // entry complete.
    EndReport(0, 0);
    entry.reportFilePath = GetReportFilePath().GetString();
    InformHost(entry);
    return false;
}

// Only marks the entry as reset and passes it back; no cleared data is restored.
bool CBrowserCleanerVidaRarid::OnEntry2(VidaRaridEntry entry)
{
    entry.SetAnswerState(kStateReset);
    InformHost(entry);
    return false;
}

bool CBrowserCleanerVidaRarid::OnEntry3(VidaRaridEntry)
{
    return false;
}
} // namespace webscrub
