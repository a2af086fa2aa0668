/*
 * Counts what browsers keep, by category, and clears what is ticked. A check fills m_details with
 * an entry per browser and a sub-entry per supported category; a resolve takes its work from those
 * rows. Both use a worker thread while the caller waits, so UpdateResult reads m_details after the
 * worker is done. Rows carry only texts: a category is found again by its title, and a number
 * tells a read category from an unread one. After clearing, the categories are read again and
 * their rows rewritten, so the new result rests on what is left.
 */
#include "modules/webscrub/module/WebscrubCheckModule.h"

#include "framework/include/ModuleTypes.h"
#include "modules/webscrub/browsers/BrowserList.h"
#include "modules/webscrub/module/CloseDialog.h"
#include "modules/webscrub/module/WebscrubResult.h"
#include "modules/webscrub/vidararid/BrowserCleanerVidaRarid.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/WorkerThread.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/text/TextFormat.h"
#include "toolkit/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>

namespace webscrub
{
using webscrub::CBrowserList;
using webscrub::IBrowser;
using webscrub::SameText;

namespace
{
// The order in which a report text takes its arguments; a wrong value in kCategories would put the
// name where the number belongs.
enum class ReportArguments
{
    CountThenName,
    NameThenCount,
    NameOnly,
};

// What differs between categories, so that check and resolve can share one table. The position in
// kCategories also indexes the titles arrays and is what kMatchOrder holds: reordering the rows
// means renumbering kMatchOrder.
struct CategoryInfo
{
    webscrub::Category category;
    const wchar_t* titleKey;
    bool defaultTick;
    bool (IBrowser::*supports)();
    const wchar_t* reportKey;
    ReportArguments arguments;
};

// In the order the check shows them under a browser.
const std::array<CategoryInfo, webscrub::kCategoryCount> kCategories = {{
    {webscrub::kCookies, L"IDS_STRING_COOKIES", true, &IBrowser::SupportsCookies, L"IDS_REPORT_CLEARCOOKIES",
     ReportArguments::CountThenName},
    {webscrub::kFormHistory, L"IDS_STRING_FORM_HISTORY", false, &IBrowser::SupportsFormHistory,
     L"IDS_REPORT_FORMHISTORY", ReportArguments::NameThenCount},
    {webscrub::kCache, L"IDS_STRING_CACHE", true, &IBrowser::SupportsCache, L"IDS_REPORT_CACHE",
     ReportArguments::NameOnly},
    {webscrub::kDownloadHistory, L"IDS_STRING_DOWNLOAD_HISTORY", true, &IBrowser::SupportsDownloadHistory,
     L"IDS_REPORT_DOWNLOADHISTORY", ReportArguments::NameThenCount},
    {webscrub::kBrowseHistory, L"IDS_STRING_BROWSE_HISTORY", true, &IBrowser::SupportsBrowseHistory,
     L"IDS_REPORT_BROWSERHISTORY", ReportArguments::NameThenCount},
}};

// The order in which the resolve recognises a sub-entry's title.
constexpr std::array<size_t, webscrub::kCategoryCount> kMatchOrder = {0, 2, 3, 1, 4};

constexpr double kMaxLevel = 100.0;
constexpr wchar_t kNotReadKey[] = L"IDS_STRING_NOT_READ";
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr int kIconKind = 1;
constexpr int64_t kNoTime = 0;

// The module's own section first; the key itself when no text exists, so the
// categories can always be told apart by their titles.
std::wstring Localized(const wchar_t* key)
{
    const CString text = LoadLocalizedString(CString(key), true, CString(webscrub::kIdentifier));
    return text.IsEmpty() ? std::wstring(key) : std::wstring(text.GetString());
}

// Set for the whole resolve, reset and closed at every way out of it.
class SolvingEvent
{
  public:
    SolvingEvent() : m_event(CreateEventW(nullptr, TRUE, FALSE, webscrub::kSolvingEventName))
    {
        if (m_event)
            SetEvent(m_event.Get());
    }
    ~SolvingEvent()
    {
        // A named event lives on while another process holds a handle to it, so closing ours alone
        // would leave it signalled there.
        if (m_event)
            ResetEvent(m_event.Get());
    }
    SolvingEvent(const SolvingEvent&) = delete;
    SolvingEvent& operator=(const SolvingEvent&) = delete;

  private:
    UniqueHandle m_event;
};

// Writes what is cached for the system volume to the disk; a failure is ignored.
void FlushSystemVolume()
{
    wchar_t system[MAX_PATH] = {};
    // Covers a failed call (0) and a path without a drive letter. C:\Windows\system32 gives the
    // device \\.\C: below; a trailing backslash there would name the root directory, not the
    // volume.
    if (GetSystemDirectoryW(system, MAX_PATH) < 2 || system[1] != L':')
        return;
    const std::wstring device = std::wstring(L"\\\\.\\") + system[0] + L":";
    // FlushFileBuffers needs write access, and on a volume handle it flushes the open files of the
    // whole volume. Opening one takes administrator rights; without them the step is skipped.
    UniqueHandle volume(CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr));
    if (volume)
        FlushFileBuffers(volume.Get());
}
} // namespace

CWebscrubCheckModule::CWebscrubCheckModule()
{
    InitSharedLibrary();
    m_title = Localized(L"IDS_STRING_TITLE");
    m_identifier = webscrub::kIdentifier;
    m_description = Localized(L"IDS_STRING_DESCRIPTION");
    m_descriptionHeader = Localized(L"IDS_STRING_DESCRIPTION_HEADER");
    m_checkBtnTitle = Localized(L"IDS_STRING_CHECK_BUTTON_TITLE");
    m_resolveBtnTitle = Localized(L"IDS_STRING_RESOLVE_BUTTON_TITLE");
    m_lastSolveValueName = std::wstring(L"LastSolveRun_") + m_identifier;
    AddVidaRarid(new CBrowserCleanerVidaRarid);
}

CWebscrubCheckModule::~CWebscrubCheckModule()
{
    try
    {
        // An empty list is not saved, as it would replace the ticks that the next check loads
        // under this identifier.
        if (m_details.GetCount(-1, false) > 0)
            m_details.Save(m_identifier);
        DestroyGUICtrl();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## CWebscrubCheckModule # ERROR # details not saved");
    }
    ShutdownSharedLibrary();
}

int CWebscrubCheckModule::GetModuleType()
{
    return ModuleType::kGuiModuleBase;
}

CZoCtrl* CWebscrubCheckModule::GetGUICtrl()
{
    if (!m_page)
        m_page = CreateGUICtrl();
    return m_page;
}

void CWebscrubCheckModule::ReleaseGUICtrl()
{
    DestroyGUICtrl();
}

CZoCtrl* CWebscrubCheckModule::CreateGUICtrl()
{
    return nullptr;
}

void CWebscrubCheckModule::DestroyGUICtrl()
{
    m_page = nullptr;
}

// Returns only when the procedure has ended, so the module passed as this outlives the thread and
// the caller can use the results directly. If the thread does not start, the caller carries on
// with the details as they stand.
void CWebscrubCheckModule::RunOnWorker(ThreadProcedure procedure, const char* name)
{
    auto worker = std::make_unique<WorkerThread>(procedure, this, CrashHandlerThreadFilter, name);
    if (!worker->Start())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## CWebscrubCheckModule # ERROR # %hs did not start", name);
        return;
    }
    while (worker->IsRunning())
        Sleep(kPollMs);
}

void CWebscrubCheckModule::ExecuteCheckInternal(int flags)
{
    m_runFlags = flags;
    Cancel(false);
    SetExpectedDuration(kCheckDurationMs, false);
    SetProgress(kStart, L"");
    // Cleared before the worker starts, so that a failed start leaves an empty list rather than
    // the counts of an earlier check.
    m_details.Clear();
    if (!IsCancelRequested())
        RunOnWorker(ExecuteCheckThreadProc, kCheckWorkerName);
    UpdateResult();
    SetProgress(kDone, L"");
}

DWORD __cdecl CWebscrubCheckModule::ExecuteCheckThreadProc(ThreadParam* parameter)
{
    auto* module = dynamic_cast<CWebscrubCheckModule*>(parameter);
    if (module)
        module->CollectBrowserData();
    return 0;
}

// Builds the two-level list: a browser's entry hangs under -1, its categories under the number
// AddEntry returned. The browser's figure is the sum of the categories that could be read, ticked
// or not: 12 cookies, 30 cache items and an unreadable history give 42.
void CWebscrubCheckModule::CollectBrowserData()
{
    Cancel(false);
    m_itemsFound = 0;
    if (IsCancelRequested())
        return;
    m_details.Clear();
    std::array<std::wstring, webscrub::kCategoryCount> titles;
    for (size_t c = 0; c < kCategories.size(); ++c)
        titles[c] = Localized(kCategories[c].titleKey);
    const std::vector<IBrowser*> browsers = CBrowserList::GetInstance().GetBrowsers();
    if (IsCancelRequested())
        return;

    bool cancelled = false;
    for (IBrowser* browser : browsers)
    {
        const int entry = m_details.AddEntry(browser->GetName(), L"", true, -1, kIconKind);
        uint32_t sum = 0;
        for (size_t c = 0; c < kCategories.size() && !cancelled; ++c)
        {
            const CategoryInfo& info = kCategories[c];
            // An unsupported category gets no row, so a row's number says nothing of its category;
            // ClearEntry has to go by the title.
            if (!(browser->*info.supports)())
                continue;
            // Read afresh: a category cleared since the last check must not show its old items.
            const webscrub::CategoryRead read = browser->Read(info.category, true);
            if (!read.failure.empty())
            {
                // Not a count: nothing is cleared of it, and the check says it was incomplete.
                m_details.AddEntry(titles[c], webscrub::NotReadText(Localized(kNotReadKey), read.failure),
                                   info.defaultTick, entry, kIconKind);
            }
            else
            {
                sum += static_cast<uint32_t>(read.items.size());
                m_details.AddEntry(titles[c], std::to_wstring(read.items.size()), info.defaultTick, entry, kIconKind);
            }
            cancelled = IsCancelRequested();
        }
        m_details.SetAdditional(std::to_wstring(sum), entry, -1, false);
        if (cancelled)
            break;
    }

    CCheckDetails saved;
    saved.Load(m_identifier);
    webscrub::TakeOverTicks(m_details, saved);
}

// Works from the rows alone, so it serves the check as well as the resolve, which has rewritten
// them by then. The level is cut at 100, and the cut value also picks the description.
void CWebscrubCheckModule::UpdateResult()
{
    const webscrub::ResultFigures figures = webscrub::SumTickedItems(m_details);
    const double level = std::min(figures.level, kMaxLevel);
    ::ReportStatistics statistics;
    statistics.PrivacyCount = figures.total;
    m_itemsFound = figures.total;
    SetResultWithStatistics(level, std::to_wstring(figures.total),
                            Localized(webscrub::DescriptionKey(level, m_runFlags, figures.unread > 0)), statistics);
}

// A browser qualifies if its name is found in the browser list, its entry is ticked and its sum is
// not 0. The sum leaves out unread categories, so a browser with nothing but those is neither
// asked about nor closed. A cancel cuts the list short.
std::vector<IBrowser*> CWebscrubCheckModule::GetBrowsersToSolve()
{
    std::vector<IBrowser*> result;
    const int32_t entries = m_details.GetCount(-1, false);
    for (int32_t entry = 0; entry < entries && !IsCancelRequested(); ++entry)
    {
        IBrowser* browser = CBrowserList::GetInstance().FindByName(m_details.GetName(entry, -1, false));
        if (browser && m_details.IsActive(entry, -1, false) &&
            webscrub::ParseCount(m_details.GetAdditional(entry, -1, false)) != 0)
        {
            result.push_back(browser);
        }
    }
    return result;
}

void CWebscrubCheckModule::ExecuteResolveInternal(int flags)
{
    m_runFlags = flags;
    Cancel(false);
    SolvingEvent solving;
    // An unattended run asks nothing and closes nothing; a browser that is running then is
    // reported and left alone.
    m_unattended = flags == webscrub::kUnattendedFlags;

    std::wstring running;
    if (!m_unattended)
    {
        for (IBrowser* browser : GetBrowsersToSolve())
        {
            // Each name brings its own line break, so A and B give two lines, and an empty string
            // means there is nothing to ask.
            if (browser->IsRunning())
                running += L"\n" + browser->GetName();
        }
    }
    if (!running.empty())
    {
        webscrub::CloseQuestion question;
        question.text =
            FormatLocalizedText(KvString(Localized(L"IDS_STRING_CLOSE_ALL_BROWSERS").c_str()), {running.c_str()})
                .GetString();
        question.caption = m_title;
        question.okText = Localized(L"IDS_BTN_OK");
        question.cancelText = Localized(L"IDS_BTN_CANCEL");
        // Only a clear yes closes the user's browsers: a box that was closed or never shown stops too.
        if (webscrub::AskCloseBrowsers(question) != webscrub::CloseAnswer::kOk)
        {
            Cancel(true);
            return;
        }
    }

    SetExpectedDuration(kResolveDurationMs, false);
    SetProgress(kStart, L"");
    // Reset before the worker starts, which counts it up; the choice of the closing report line
    // reads it afterwards.
    m_leftUncleared = 0;
    if (!IsCancelRequested())
    {
        RunOnWorker(ExecuteResolveThreadProc, kResolveWorkerName);
        FlushSystemVolume();
    }
    // The report's last line says so when something asked for stayed: it does not end as the all-clear.
    ReportStatistics(m_leftUncleared > 0 ? L"IDS_REPORT_RESULT_INCOMPLETE" : L"IDS_REPORT_RESULT", GetStatistics());
    UpdateResult();
    // UpdateResult has to run first, as it sets the level tested here. The time is recorded only
    // when that level is 0, not after each resolve.
    if (m_settings.HasKey() && GetResultLevel(kModuleItself) == 0.0)
        WriteLastSolveTime();
    SetProgress(kDone, L"");
}

void CWebscrubCheckModule::WriteLastSolveTime()
{
    // std::time gives -1 on failure, which is stored as 0.
    const std::time_t now = std::time(nullptr);
    if (!m_settings.WriteInt64(KvString(m_lastSolveValueName.c_str()), now > 0 ? static_cast<INT64>(now) : kNoTime))
        CrashHandlerTraceW(TraceLevel::kWarning, L"Webscrub ## CWebscrubCheckModule # ERROR # %ls not written",
                           m_lastSolveValueName.c_str());
}

DWORD __cdecl CWebscrubCheckModule::ExecuteResolveThreadProc(ThreadParam* parameter)
{
    auto* module = dynamic_cast<CWebscrubCheckModule*>(parameter);
    if (module)
        module->ClearBrowserData();
    return 0;
}

// Works in two passes: ticked browsers with items are closed first, then the entries are cleared
// one by one. Entry numbers stay good throughout, because ClearEntry changes texts but adds or
// removes no rows.
void CWebscrubCheckModule::ClearBrowserData()
{
    Cancel(false);
    if (IsCancelRequested())
        return;
    for (IBrowser* browser : GetBrowsersToSolve())
    {
        if (m_unattended || !browser->IsRunning())
            continue;
        browser->Close();
        ReportLocalizedText(L"IDS_REPORT_CLOSEBROWSER", {browser->GetName().c_str()});
    }
    if (IsCancelRequested())
        return;

    const int32_t entries = m_details.GetCount(-1, false);
    for (int32_t entry = 0; entry < entries && !IsCancelRequested(); ++entry)
    {
        const std::wstring name = m_details.GetName(entry, -1, false);
        IBrowser* browser = CBrowserList::GetInstance().FindByName(name);
        if (!browser)
            continue;
        // Asked again because Close may not have ended the browser, and an unattended run never
        // called it. The data of a running browser is left alone and counted as uncleared.
        if (browser->IsRunning())
        {
            ReportLocalizedText(L"IDS_QA_ERROR_BROWSER_STILL_RUNNING_DESC", {name.c_str()});
            ++m_leftUncleared;
            continue;
        }
        ClearEntry(entry, *browser);
    }
}

// Gathers the ticked rows that hold items, clears their categories in one call, then reads each
// one again and corrects its row, the report and the browser's sum.
void CWebscrubCheckModule::ClearEntry(int entry, IBrowser& browser)
{
    std::array<std::wstring, webscrub::kCategoryCount> titles;
    // Looked up just as the check did, since the comparison below is between texts: a title that
    // reads differently now matches no category and its row is skipped.
    for (size_t c = 0; c < kCategories.size(); ++c)
        titles[c] = Localized(kCategories[c].titleKey);
    const std::wstring name = browser.GetName();

    struct Ticked
    {
        int32_t sub;
        int count;
        const CategoryInfo* info;
    };
    std::vector<Ticked> ticked;
    std::vector<webscrub::Category> categories;
    const int32_t subs = m_details.GetCount(entry, false);
    for (int32_t sub = 0; sub < subs; ++sub)
    {
        const std::wstring shown = m_details.GetAdditional(entry, sub, false);
        const int count = webscrub::ParseCount(shown);
        if (!m_details.IsActive(entry, sub, false))
            continue;
        const std::wstring title = m_details.GetName(entry, sub, false);
        if (!webscrub::IsCountText(shown))
        {
            // The check could not read it: nothing of it is cleared, and the report says so.
            ReportNotRead(name, title, shown);
            continue;
        }
        if (count == 0)
            continue;
        // Tries cookies, cache, download history, form history, browse history. The first title
        // that fits wins, so the order matters if two titles compare equal.
        const auto match =
            std::find_if(kMatchOrder.begin(), kMatchOrder.end(), [&](size_t c) { return SameText(title, titles[c]); });
        if (match == kMatchOrder.end())
            continue;
        ticked.push_back({sub, count, &kCategories[*match]});
        categories.push_back(kCategories[*match].category);
    }
    // The last point where a cancel stops the work: once the clearing has run, the rows are
    // brought up to date regardless.
    if (ticked.empty() || IsCancelRequested())
        return;
    // All at once: a database several categories live in is backed up and
    // changed once for all of them.
    browser.ClearTogether(categories);

    // Starts from the sum over the browser's rows, unticked ones included, and swaps old counts
    // for new. With a sum of 50 and 12 cookies of which 2 stay, 50 - 12 + 2 gives 40, and 10 are
    // reported as removed; if the second read fails, 50 - 12 leaves 38.
    int total = webscrub::ParseCount(m_details.GetAdditional(entry, -1, false));
    for (const Ticked& done : ticked)
    {
        const CategoryInfo& info = *done.info;
        // A database read but not cleared (another program writing to it) is named with its reason,
        // and the report does not end as the all-clear.
        const std::wstring notCleared = browser.ClearFailure(info.category);
        if (!notCleared.empty())
            ReportNotCleared(name, m_details.GetName(entry, done.sub, false), notCleared);
        // Counted again: the sub-entry shows what is left, the report what went.
        const webscrub::CategoryRead after = browser.Read(info.category, true);
        if (!after.failure.empty())
        {
            // What is left is not known: no count is claimed for it, in the details or the report.
            total -= done.count;
            const std::wstring shown = webscrub::NotReadText(Localized(kNotReadKey), after.failure);
            m_details.SetAdditional(shown, entry, done.sub, false);
            ReportNotRead(name, m_details.GetName(entry, done.sub, false), shown);
            continue;
        }
        const int left = static_cast<int>(after.items.size());
        // New items may have come in since the check: 5 before and 7 now count as 0 removed, while
        // the total still rises by 2.
        const int removed = std::max(done.count - left, 0);
        total = total - done.count + left;
        m_details.SetAdditional(std::to_wstring(left), entry, done.sub, false);
        // What a failed clear left is no removal to report; what went beside it is.
        if (!notCleared.empty() && removed == 0)
            continue;
        switch (info.arguments)
        {
        case ReportArguments::CountThenName:
            ReportLocalizedText(info.reportKey, {removed, name.c_str()});
            break;
        case ReportArguments::NameThenCount:
            ReportLocalizedText(info.reportKey, {name.c_str(), removed});
            break;
        case ReportArguments::NameOnly:
            ReportLocalizedText(info.reportKey, {name.c_str()});
            break;
        }
    }
    m_details.SetAdditional(std::to_wstring(std::max(total, 0)), entry, -1, false);
}

void CWebscrubCheckModule::ReportNotCleared(const std::wstring& browser, const std::wstring& title,
                                            const std::wstring& reason)
{
    ReportLocalizedText(L"IDS_REPORT_NOT_CLEARED", {browser.c_str(), title.c_str(), reason.c_str()});
    // A category can be counted here and again in ReportNotRead; that does no harm, since the
    // figure is only compared with 0.
    ++m_leftUncleared;
}

void CWebscrubCheckModule::ReportNotRead(const std::wstring& browser, const std::wstring& title,
                                         const std::wstring& shown)
{
    ReportLocalizedText(L"IDS_REPORT_NOT_READ", {browser.c_str(), title.c_str(), shown.c_str()});
    ++m_leftUncleared;
}
} // namespace webscrub
