// The report window's entries and timing: taking reports from the logger,
// the report loop that shows them one after another, the slide, and the
// report dialog for summaries.
#include "main/controls/report/ReportCtrl.h"
#include "main/controls/report/ReportRules.h"
#include "main/services/TextRedecode.h"
#include "main/window/report/ReportDlgSetting.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace
{
// The step in which the loop thread polls, both for a slide's end and for an entry's showing time.
constexpr DWORD kShownSleep = 50;
constexpr DWORD kSlideTick = 25;
// 200 ms in ticks of 25 ms make 8 steps for a slide.
constexpr int kAnimationTime = 200;
constexpr DWORD kSlideIn = 0x40008;  // AW_SLIDE | AW_VER_NEGATIVE
constexpr DWORD kSlideOut = 0x50004; // AW_SLIDE | AW_HIDE | AW_VER_POSITIVE
constexpr UINT_PTR kDialogRetryTimer = 1;
constexpr UINT kDialogRetryMs = 50;

KvString Text(const wchar_t* text)
{
    return KvString(text ? text : L"");
}
} // namespace

size_t CReportCtrl::GetEntryCount()
{
    CSingleLock lock(m_listLock);
    return m_entries.size();
}

// Nothing thrown here reaches the logger. Only an entry put in the list starts the loop; a summary
// goes to the dialog instead.
void CReportCtrl::OnLoggerEntry(const RuVizuvaEntry* entry)
{
    try
    {
        if (entry == nullptr || m_stopping)
            return;
        // A record tells its own size, so each field is tested to lie within it before it is read.
        if (!RuVizuvaHas(entry, &RuVizuvaEntry::skip))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"REPORTCTRL ### A report record of %u bytes is too short, ignored",
                               entry->size);
            return;
        }
        if (entry->skip != 0)
            return;
        if (TakeEntry(*entry))
            StartReportLoop();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"REPORTCTRL ### A report could not be taken");
    }
}

// Copies what the window needs out of the record. True means the entry was listed for the loop;
// false means it was dropped or queued as a summary.
bool CReportCtrl::TakeEntry(const RuVizuvaEntry& record)
{
    ReportEntry entry;
    if (RuVizuvaHas(&record, &RuVizuvaEntry::title))
        entry.title = RedecodeUtf8Text(Text(record.title));
    if (RuVizuvaHas(&record, &RuVizuvaEntry::reportFilePath))
        entry.reportFilePath = Text(record.reportFilePath);
    // childEnd points one past the last child, so equal pointers mean a report without children.
    const bool hasChildren = RuVizuvaHas(&record, &RuVizuvaEntry::childEnd) && record.childBegin != nullptr &&
                             record.childEnd != nullptr && record.childEnd > record.childBegin;
    if (!hasChildren)
    {
        if (RuVizuvaHas(&record, &RuVizuvaEntry::statistics))
            entry.statistics = ReadReportStatistics(record.statistics);
        if (IsEmptyStatistics(entry.statistics))
        {
            // Empty, all zero or not numbers: nothing to show.
            CrashHandlerTraceW(TraceLevel::kInfo2, L"REPORTCTRL Report \"%s\" not shown, its statistics give nothing",
                               entry.title.GetString());
            return false;
        }
    }
    else
    {
        // A summary adds up its children's statistics and does not read its own. Children the
        // logger no longer finds are skipped, and a sum of zero is still queued.
        entry.summary = true;
        for (const int* child = record.childBegin; child != record.childEnd; ++child)
        {
            const RuVizuvaEntry* found = LoggerGetEntry(*child);
            if (found != nullptr && RuVizuvaHas(found, &RuVizuvaEntry::statistics))
                AddReportStatistics(entry.statistics, ReadReportStatistics(found->statistics));
        }
    }
    // The headline depends on the numbers, so it is chosen only after the children are added.
    entry.headline = KvString(LoadLocalizedString(ReportHeadlineKey(entry.statistics), true).GetString());
    if (entry.summary)
    {
        // Never waits on this thread: the window's thread opens the dialog once
        // the shown entry has gone.
        {
            CSingleLock lock(m_listLock);
            m_summaries.push_back(entry);
        }
        (void)PostFromAnyThread(kShowDialogMessage);
        return false;
    }
    {
        CSingleLock lock(m_listLock);
        m_entries.push_back(entry);
    }
    m_hasEntries = true;
    // Set after the entry is in the list, so the woken loop finds it there.
    SetEvent(m_loopWake.Get());
    (void)PostFromAnyThread(kEntryListedMessage);
    return true;
}

// Makes the worker at the first entry and starts it again if it is not running. StopWorkers sets
// m_stopping before it takes this lock, so either the test here sees the flag or StopWorkers finds
// the worker and ends it.
void CReportCtrl::StartReportLoop()
{
    CSingleLock lock(m_workerLock);
    if (m_stopping)
        return;
    if (!m_loopWorker)
        m_loopWorker = std::make_unique<WorkerThread>(ReportLoopThread, this, CrashHandlerThreadFilter,
                                                      "CReportCtrl::ReportLoopThread");
    if (!m_loopWorker->IsRunning())
        (void)m_loopWorker->Start();
}

DWORD __cdecl CReportCtrl::ReportLoopThread(ThreadParam* parameter)
{
    static_cast<CReportCtrl*>(parameter)->RunReportLoop();
    return 0;
}

// Called on the loop thread. The lock is held only for the test, not during the sleep, so the
// window's thread can start the slide this waits for.
void CReportCtrl::WaitForSlide()
{
    while (!m_stopping)
    {
        bool running = false;
        {
            CSingleLock lock(m_workerLock);
            running = m_slideWorker && m_slideWorker->IsRunning();
        }
        // A slide asked for but not yet begun on the window's thread counts as running.
        if (!running && m_slidesAsked == 0)
            return;
        Sleep(kShownSleep);
    }
}

void CReportCtrl::PostSlide(WPARAM code)
{
    // Counted before the post, since the window's thread may handle the message and count down at
    // once; a failed post takes the count back.
    ++m_slidesAsked;
    if (!PostFromAnyThread(kSlideMessage, code))
        --m_slidesAsked;
}

// The loop thread's states: idle picks an entry, show slides it in, shown waits out its time, hide
// slides it out and returns to idle. All window work is posted to the window's thread.
void CReportCtrl::RunReportLoop()
{
    // The style gives seconds: 5 becomes 5000 ms, or 100 polls. A negative value counts as 0,
    // which hides an entry at once unless it is pinned.
    const int showTime = std::max(0, GetStyleInt(L"REPORTCTRL_SHOWTIMEINSEC", 5)) * 1000;
    while (!m_stopping && !IsCurrentThreadStopRequested())
    {
        switch (m_loopState.load())
        {
        case kIdle: {
            size_t length = 0;
            {
                CSingleLock lock(m_listLock);
                length = m_entries.size();
            }
            // With 4 entries listed and index 2 the highest shown, 4 > 3 shows index 3. New
            // entries come before a request to show an old one again.
            if (static_cast<int>(length) > m_highestShown + 1)
            {
                // The entry before must have slid out, or its text would change while it is still
                // moving.
                WaitForSlide();
                ShowEntry(m_highestShown + 1);
                m_loopState = kShow;
            }
            else if (m_reshow.exchange(false))
            {
                WaitForSlide();
                ShowEntry(m_currentIndex);
                m_loopState = kShow;
            }
            else
            {
                // Nothing to show: a new entry, a request to show one again, or the stop sets it.
                WaitForSingleObject(m_loopWake.Get(), INFINITE);
            }
            break;
        }
        case kShow:
            m_loopState = kShown;
            PostSlide(1);
            break;
        case kShown: {
            int count = 0;
            // Pinning holds the entry beyond its time, but the count runs on: when unpinned late
            // it goes at the next poll, unless m_restart gives it the full time again.
            while (!m_stopping && m_loopState == kShown && (count < showTime || m_pinned))
            {
                Sleep(kShownSleep);
                count += kShownSleep;
                if (m_restart.exchange(false))
                    count = 0;
            }
            // The close button may have asked for the slide already.
            int expected = kShown;
            m_loopState.compare_exchange_strong(expected, kHide);
            break;
        }
        case kHide:
        default:
            // Idle is set while the slide is still to come; WaitForSlide keeps the next entry back
            // until it is done.
            m_loopState = kIdle;
            PostSlide(3);
            break;
        }
    }
}

// The two locks are taken one after the other, never together, so no lock order has to be kept
// with other code.
void CReportCtrl::ShowEntry(int index)
{
    ReportEntry shown;
    {
        CSingleLock lock(m_listLock);
        // The cast turns a negative index into a huge one, so a single test covers both ends.
        if (static_cast<unsigned>(index) >= m_entries.size())
            return;
        shown = m_entries[static_cast<size_t>(index)];
    }
    {
        CSingleLock lock(m_currentLock);
        m_current = shown;
        m_currentIndex = index;
        m_highestShown = std::max(m_highestShown.load(), index);
        m_dirty = true;
    }
    // An entry shown while the loop is counting gets its full time.
    m_restart = true;
    (void)PostFromAnyThread(kEntryShownMessage);
}

void CReportCtrl::OnEntryShown()
{
    // Open from here on, on this thread: the last step of the slide that hid
    // the entry before may still wait in the queue, and it collapses the window.
    m_collapsed = false;
    ApplyCurrentEntry();
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    Redraw(false);
}

// Copies the entry under the lock, then fills the children on the window's thread.
void CReportCtrl::ApplyCurrentEntry()
{
    KvString counter;
    KvString title;
    KvString headline;
    int current = 0;
    int highest = 0;
    {
        CSingleLock lock(m_currentLock);
        title = m_current.title;
        headline = m_current.headline;
        current = m_currentIndex;
        highest = m_highestShown;
        m_dirty = false;
    }
    // Counts from one, and up to the highest entry shown, not listed: index 1 with highest index 3
    // gives "2/4".
    counter.Format(L"%d/%d", current + 1, highest + 1);
    // Children are changed outside the lock: their windows may be redrawn.
    m_title.SetText(title.GetString());
    m_headline.SetText(headline.GetString());
    m_counter.SetText(counter.GetString());
    m_previous.EnableWindow(current > 0);
    m_next.EnableWindow(current < highest);
    Layout();
}

bool CReportCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case kSlideMessage:
        OnSlideMessage(wParam);
        // Only after OnSlideMessage has started the worker, so WaitForSlide sees either the count
        // or a running slide and no gap between them. A slide message posted without raising the
        // count would upset it.
        --m_slidesAsked;
        break;
    case kShowDialogMessage:
        OnShowReportDialog();
        break;
    case kEntryListedMessage:
        if (m_show.GetSafeHwnd())
            m_show.EnableWindow(true);
        Redraw(false);
        break;
    case kEntryShownMessage:
        OnEntryShown();
        break;
    case kSlideStepMessage:
        OnSlideStep(static_cast<int>(wParam), lParam);
        break;
    default:
        return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
    }
    if (result)
        *result = 0;
    return true;
}

// Code 1 slides in, 3 slides out, and 0 collapses the window at once without a slide.
void CReportCtrl::OnSlideMessage(WPARAM code)
{
    if (code == 1)
    {
        m_show.ShowWindow(SW_HIDE);
        m_close.ShowWindow(SW_SHOW);
        AnimateShowHide(kAnimationTime, kSlideIn);
    }
    else if (code == 3)
    {
        m_close.ShowWindow(SW_HIDE);
        m_show.ShowWindow(SW_SHOW);
        AnimateShowHide(kAnimationTime, kSlideOut);
    }
    else if (code == 0)
    {
        m_collapsed = true;
        m_close.ShowWindow(SW_HIDE);
        m_show.ShowWindow(SW_SHOW);
        // Sent, not posted, so the parent has handled the new size before this returns.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_SIZE, SIZE_RESTORED, 0);
    }
}

void CReportCtrl::AnimateShowHide(int milliseconds, DWORD flags)
{
    // The window never moves: the slide draws it shifted down by an offset
    // that the slide worker computes and this thread applies.
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // 200 / 25 = 8 ticks, so a window 120 high moves 15 pixels a step.
    const int ticks = std::max(1, milliseconds / static_cast<int>(kSlideTick));
    {
        CSingleLock lock(m_workerLock);
        if (m_stopping)
            return;
        // A slide still running gives way to the new one (it only posts, so the wait is short).
        if (m_slideWorker && m_slideWorker->IsRunning())
            m_slideWorker->StopAndWait();
        // RunSlide reads these fields without a lock, so they change only here, while no slide
        // worker runs.
        m_slideHeight = client.bottom;
        // The low byte tells the direction: 8 in kSlideIn is up, 4 in kSlideOut is down.
        m_slideUp = (flags & 0xFF) == 8;
        m_slideHide = (flags & AW_HIDE) != 0;
        m_slideStep = static_cast<int>(static_cast<unsigned>(client.bottom) / static_cast<unsigned>(ticks));
        // Steps of the slide before may still be queued; the new number lets OnSlideStep drop
        // them.
        ++m_slideGeneration;
        // Starts fully shifted down, or the entry would flash at its final place before the first
        // step.
        if (m_slideUp)
            SetDrawOffset(0, m_slideHeight, 0, m_slideHeight);
        if (!m_slideWorker)
            m_slideWorker = std::make_unique<WorkerThread>(SlideThread, this, CrashHandlerThreadFilter,
                                                           "CReportCtrl::ShowAnimatedThread");
        (void)m_slideWorker->Start();
    }
    ShowWindow(SW_SHOW);
    Redraw(false);
}

DWORD __cdecl CReportCtrl::SlideThread(ThreadParam* parameter)
{
    static_cast<CReportCtrl*>(parameter)->RunSlide();
    return 0;
}

// Must not take m_workerLock: AnimateShowHide waits for this thread while holding it.
void CReportCtrl::RunSlide()
{
    // Only computes the offsets; the window's thread moves the drawing.
    const int height = m_slideHeight;
    // A window lower than 8 pixels gives a step of 0, with which the slide would never end.
    const int step = std::max(1, m_slideStep);
    // One number carries the generation and, in its lowest bit, whether the step is the last:
    // generation 3 posts 6 for each step and 7 for the last.
    const LPARAM generation = static_cast<LPARAM>(m_slideGeneration) * 2;
    int top = m_slideUp ? height : 0;
    DWORD stamp = GetTickCount();
    while (!m_stopping && !IsCurrentThreadStopRequested())
    {
        top += m_slideUp ? -step : step;
        // The last step may overshoot and is clamped: from 130 in steps of 16, the eighth leaves 2
        // and the ninth is posted as 0.
        const bool done = m_slideUp ? top <= 0 : top >= height;
        (void)PostFromAnyThread(kSlideStepMessage, static_cast<WPARAM>(std::clamp(top, 0, height)),
                                generation + (done ? 1 : 0));
        if (done)
            return;
        const DWORD now = GetTickCount();
        // Unsigned, so the difference stays right when the tick count wraps. Only the rest of the
        // 25 ms is slept.
        const DWORD spent = now - stamp;
        if (spent < kSlideTick)
            Sleep(kSlideTick - spent);
        stamp = now;
    }
}

void CReportCtrl::OnSlideStep(int top, LPARAM step)
{
    // A step of a slide that gave way to a newer one would undo the newer one's work.
    if (step / 2 != m_slideGeneration)
        return;
    if (step % 2 != 0)
    {
        // The offset is cleared after sliding out too: from then on m_collapsed and the parent's
        // layout keep the window closed.
        SetDrawOffset(0, 0, 0, 0);
        if (m_slideHide)
        {
            m_collapsed = true;
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_SIZE, SIZE_RESTORED, 0);
        }
    }
    else
        SetDrawOffset(0, top, 0, top);
    Redraw(false);
}

// SetTimer repeats, so the timer is ended at its first tick; OnShowReportDialog sets it again if
// it still has to wait.
void CReportCtrl::OnTimer(UINT_PTR id)
{
    if (id != kDialogRetryTimer)
        return CZoCtrl::OnTimer(id);
    ::KillTimer(m_hWnd, kDialogRetryTimer);
    OnShowReportDialog();
}

// Shows one queued summary per call, on the window's thread.
void CReportCtrl::OnShowReportDialog()
{
    if (m_dialogRunning || m_stopping)
        return;
    // The dialog waits until the shown entry has gone.
    const int state = m_loopState;
    if (state == kShow || state == kShown)
    {
        ::SetTimer(m_hWnd, kDialogRetryTimer, kDialogRetryMs, nullptr);
        return;
    }
    ReportEntry summary;
    bool more = false;
    {
        CSingleLock lock(m_listLock);
        if (m_summaries.empty())
            return;
        // Copied and removed first, so the list is not locked while the dialog is open. If the
        // dialog is disabled or does not take the report, this summary is dropped.
        summary = m_summaries.front();
        m_summaries.pop_front();
        more = !m_summaries.empty();
    }
    if (m_dialog && m_dialog->SetReport(&summary) && IsReportDialogEnabled())
    {
        CWnd* main = GetParent();
        if (main)
            main->SendMessage(MainMessage::kDim, 1);
        // Called directly, so the count of asked slides stays untouched.
        OnSlideMessage(0);
        m_dialogRunning = true;
        (void)m_dialog->DoModal();
        m_dialogRunning = false;
        // The modal loop handles other messages too, and the parent may be gone when it returns.
        if (main && ::IsWindow(main->GetSafeHwnd()))
            main->SendMessage(MainMessage::kDim, 0);
    }
    // The next summary comes as a new message, so this call returns before its dialog opens.
    if (more && GetSafeHwnd())
        PostMessage(kShowDialogMessage);
}

// Ends both threads and returns only when they have stopped. No worker can be made afterwards,
// since StartReportLoop and AnimateShowHide test m_stopping under the lock.
void CReportCtrl::StopWorkers()
{
    m_stopping = true;
    // The idle loop waits without a time limit and would not see the flag unless woken.
    SetEvent(m_loopWake.Get());
    std::unique_ptr<WorkerThread> loop;
    std::unique_ptr<WorkerThread> slide;
    {
        CSingleLock lock(m_workerLock);
        loop = std::move(m_loopWorker);
        slide = std::move(m_slideWorker);
    }
    // Outside the lock: a worker may be waiting for it.
    if (loop)
        loop->StopAndWait();
    if (slide)
        slide->StopAndWait();
}
