/*
 * Builds the tuning page, fills its list from the optimizer's groups and runs the page's slow work
 * on a worker. StartJob admits one job at a time and hands it over; the worker's end message leads
 * to OnJobEnded on the window's thread, which passes the result to the rows and ends the busy
 * state. Row runs and page jobs share one busy count, so they may overlap, and each BeginBusy
 * needs its EndBusy. A request for a new reading made while the page is busy is kept and served
 * when the count returns to idle.
 */
#include "modules/netboost/page/InternetTuningGuiCtrl.h"

#include "modules/netboost/module/NetboostGuiModule.h"
#include "modules/netboost/page/TuningRows.h"

#include "foundation/paths/InstallConfig.h"
#include "framework/gui/HeadIcons.h"
#include "toolkit/controls/ListScrollImages.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace netboost
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr COLORREF kPageBackground = 0xDCDCDC;
constexpr int kAdviceFontSize = 12;
constexpr UINT kWrapped = DT_NOPREFIX | DT_WORDBREAK;
constexpr int kMarginLeft = 10;
constexpr int kMarginTop = 13;
constexpr int kMarginBottom = 13;
constexpr INT_PTR kClassBackground = 16;

// Negative widths and heights become 0, and a control without a window is left alone, so Layout
// can place every part without asking which ones exist.
void Place(CZoCtrl& control, const RECT& rect)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, rect.left, rect.top, std::max<int>(rect.right - rect.left, 0),
                             std::max<int>(rect.bottom - rect.top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}
} // namespace

CInternetTuningGuiCtrl::CInternetTuningGuiCtrl(CNetboostGuiModule* module, CInternetOptimizer* optimizer)
    : m_module(module), m_optimizer(optimizer), m_worker(std::make_unique<TuningPageWorker>(this, kJobEnded))
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(kClassBackground));
}

CInternetTuningGuiCtrl::~CInternetTuningGuiCtrl()
{
    // The worker's job reads the optimizer for this page: it ends first.
    m_worker.reset();
    // The machine was given the address of a member, so it must let go of it before the head is
    // destroyed.
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    // The rows remove themselves from their clusters as the list lets them go.
    if (m_list.GetSafeHwnd())
        m_list.RemoveAllItems();
    // Done here, while the page's members still exist, as destroying the window can send it
    // messages that use them.
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CInternetTuningGuiCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!Create(kClassName, L"", style, rect, parent, id))
        return false;
    // Without a style of that name the page falls back to a plain opaque background.
    if (!ApplyStyle(L"INTERNTTUNING_GUICTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"RGB_BACKGROUND", kPageBackground));
        SetTransparent(false);
    }
    CreateHead();
    CreateAdviceAndList();
    // Needs the list's window, so it follows CreateAdviceAndList. It also starts the first
    // reading, which means the page is already busy when this function returns.
    FillList();
    Layout();
    return true;
}

void CInternetTuningGuiCtrl::CreateHead()
{
    // Without a module there is no head; the other methods therefore check the head's window
    // before they use it.
    if (m_module == nullptr ||
        !m_head.Create(this, static_cast<IUndoResolveModule*>(m_module), true,
                       GetStyleRect(HeadIcons::kInternetTuning.key, HeadIcons::kInternetTuning.fallback)))
        return;
    m_head.SetAdditionalButton(TuningText(L"IDS_INTOPT_RESET_BTN_TITLE"), this);
    m_head.SetAdditionalLabel(TuningText(L"IDS_INTOPT_LBL_RESET_TEXT"));
    m_head.SetOwnSolveButton(TuningText(L"IDS_INTOPT_RESOLVE_BTN_TITLE"), this);
    // Both buttons stay off until a reading has shown that there is something to reset or
    // optimise.
    m_head.EnableAdditionalButton(false);
    m_head.EnableSolveButton(false);
}

void CInternetTuningGuiCtrl::CreateAdviceAndList()
{
    if (m_advice.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kAdviceId))
    {
        m_advice.SetDrawOnParent(true, this);
        m_advice.SetFontSize(kAdviceFontSize);
        m_advice.SetTextColor(0);
        m_advice.SetTextFormat(kWrapped);
        m_advice.SetText(TuningText(L"IDS_INTOPT_BROWSER_ADVICE"));
    }
    m_list.SetBackgroundColor(GetStyleColor(L"RGB_BACKGROUND", kPageBackground));
    (void)m_list.Create(WS_CHILD | WS_VISIBLE, kStartRect, this, kListId, ListScrollImages());
}

void CInternetTuningGuiCtrl::OnHostAssigned()
{
    PassHostTo(m_head);
}

void CInternetTuningGuiCtrl::FillList()
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.RemoveAllItems();
    if (m_optimizer == nullptr)
        return;
    const CString left = TuningText(L"IDS_INTOPT_COLOUMNHEADER_LEFT");
    const CString right = TuningText(L"IDS_INTOPT_COLOUMNHEADER_RIGHT");
    for (const ClusterGroup& group : m_optimizer->GetGroups())
    {
        // Skipping empty groups avoids a title with nothing below it and guarantees that last is
        // not null after the inner loop.
        if (group.clusters.empty())
            continue;
        (void)m_list.AddItem(new CListItemCtrl_Seperator(group.name.GetString()), CListItemCtrl_Seperator::kClassName,
                             true);
        auto* header = new CListItemCtrl_ColoumnHeader(left, CString(), right);
        (void)m_list.AddItem(header, CListItemCtrl_ColoumnHeader::kClassName, true);
        CListItemCtrl* last = nullptr;
        for (const auto& cluster : group.clusters)
        {
            last = new CListItemCtrl(cluster.get(), this);
            (void)m_list.AddItem(last, CListItemCtrl::kClassName, true);
        }
        // Read only after the rows were added, because a row measures its button when its content
        // is created. The rows measure the same captions, so the last one can stand for its group.
        header->SetRightColumnOffset(HeaderRightColumnOffset(last->GetButtonWidth()));
    }
    m_list.Layout();
    UpdateHeadButtons();
}

std::vector<CListItemCtrl*> CInternetTuningGuiCtrl::ClusterRows() const
{
    std::vector<CListItemCtrl*> rows;
    // The list also holds titles and column headers; the cast leaves those out. A list without a
    // window gives an empty result.
    for (size_t i = 0; m_list.GetSafeHwnd() && i < m_list.GetItemCount(); ++i)
        if (auto* row = dynamic_cast<CListItemCtrl*>(m_list.GetItem(i)))
            rows.push_back(row);
    return rows;
}

void CInternetTuningGuiCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    PageLayoutInput input;
    input.width = client.right;
    input.height = client.bottom;
    input.headHeight = m_head.GetSafeHwnd() ? m_head.GetHeight() : 0;
    input.marginLeft = GetStyleInt(L"DETAILS_MARGIN_LEFT", kMarginLeft);
    input.marginTop = GetStyleInt(L"DETAILS_MARGIN_TOP", kMarginTop);
    input.marginBottom = GetStyleInt(L"DETAILS_MARGIN_BOTTOM", kMarginBottom);
    // The advice wraps, so its height depends on the width left between the margins: a page 400
    // wide with a left margin of 10 measures the text at 380. It must be known before LayOutPage
    // divides up the height.
    input.adviceHeight = m_advice.GetSafeHwnd() ? m_advice.GetTextHeight(client.right - 2 * input.marginLeft) : 0;
    const PageLayout layout = LayOutPage(input);
    Place(m_head, layout.head);
    Place(m_advice, layout.advice);
    Place(m_list, layout.list);
    Invalidate(FALSE);
}

void CInternetTuningGuiCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    if (!IsVisible())
        return;
    // Only the advice and the head are drawn here; the list is not.
    if (Shown(m_advice))
        m_advice.DrawTo(dc, alpha);
    if (Shown(m_head))
        m_head.DrawTo(dc, alpha);
}

BOOL CInternetTuningGuiCtrl::PreTranslateMessage(MSG* message)
{
    // The wheel scrolls the list wherever it is turned on the page.
    if ((message->message == WM_MOUSEWHEEL || message->message == WM_VSCROLL) && m_list.GetSafeHwnd())
        return m_list.PreTranslateMessage(message);
    return FALSE;
}

void CInternetTuningGuiCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (m_module == nullptr)
        return;
    if (!show)
    {
        // Leaving the page brings the module's result up to date with what was done on it.
        m_module->UpdateResult();
        return;
    }
    if (m_module->IsRefreshPending())
    {
        // The request is used up here, so showing the page again does not start another reading
        // for it.
        m_module->ClearRefreshPending();
        UpdateHeadButtons();
    }
}

void CInternetTuningGuiCtrl::OnOptimizeAll()
{
    // Ignored while anything is running, a single row's run included.
    if (m_busy.IsIdle())
        StartJob(Job::OptimizeAll);
}

void CInternetTuningGuiCtrl::OnResetAll()
{
    if (m_busy.IsIdle())
        StartJob(Job::ResetAll);
}

void CInternetTuningGuiCtrl::BeginBusy()
{
    // Only the step out of idle disables the rows. A row's optimise counts 1 for the run and 2
    // during the check before it, then 1 again until the cluster reports its end.
    if (m_busy.Begin())
        SetRowsEnabled(false);
    if (m_head.GetSafeHwnd())
    {
        m_head.StartLoadingAnimation();
        m_head.EnableAdditionalButton(false);
        m_head.EnableSolveButton(false);
    }
}

void CInternetTuningGuiCtrl::EndBusy()
{
    // Other work is still under way, so the rows and the head stay as they are.
    if (!m_busy.End())
        return;
    SetRowsEnabled(true);
    if (m_head.GetSafeHwnd())
    {
        m_head.StopLoadingAnimation();
        // Decided from the last reading shown; if a new one is waiting, the call below disables
        // the buttons again until it is done.
        const HeadButtonsState buttons =
            DecideTuningHeadButtons(m_reading.taken, m_reading.anyResettable, m_reading.wrongSettings);
        m_head.EnableAdditionalButton(buttons.resetAll);
        m_head.EnableSolveButton(buttons.optimizeAll);
    }
    if (m_headCheckWaiting)
    {
        // Cleared before the call: if the worker cannot start, StartJob comes back to EndBusy, and
        // a flag still set would ask for a reading again without end.
        m_headCheckWaiting = false;
        UpdateHeadButtons();
    }
}

void CInternetTuningGuiCtrl::UpdateHeadButtons()
{
    if (!m_busy.IsIdle())
    {
        // Several requests during one busy stretch become a single reading afterwards.
        m_headCheckWaiting = true;
        return;
    }
    StartJob(Job::Reading);
}

void CInternetTuningGuiCtrl::CheckBeforeOptimize(CListItemCtrl* row)
{
    if (row == nullptr)
        return;
    StartJob(Job::RowCheck, row->Cluster());
    // StartJob returns nothing, so m_job tells whether the check began. If it did not, the row
    // goes on without it; otherwise it would wait for a call that never comes and stay running.
    if (m_job != Job::RowCheck)
        row->OnCheckedBeforeOptimize();
}

void CInternetTuningGuiCtrl::SetRowsEnabled(bool enabled)
{
    // Takes every item of the list, titles and headers too, unlike ClusterRows.
    for (size_t i = 0; m_list.GetSafeHwnd() && i < m_list.GetItemCount(); ++i)
        if (CZoCtrl_ListItemCtrl* row = m_list.GetItem(i))
            row->EnableWindow(enabled);
}

void CInternetTuningGuiCtrl::StartJob(Job job, CSettingCluster* cluster)
{
    // A request that comes while a job is set is dropped, not queued; callers that need the work
    // later must remember it themselves.
    if (m_optimizer == nullptr || !GetSafeHwnd() || m_job != Job::None)
        return;
    CInternetOptimizer* optimizer = m_optimizer;
    // Runs on the worker's thread, so it must not touch controls or m_reading; its only result is
    // m_jobReading, written under the lock.
    const auto work = [this, optimizer, job, cluster] {
        TuningSnapshot reading;
        switch (job)
        {
        case Job::OptimizeAll:
            (void)optimizer->OptimizeAll();
            break;
        case Job::ResetAll:
            optimizer->ResetOptimized();
            break;
        // Checks one cluster and returns without a reading, so the rows keep showing the previous
        // one.
        case Job::RowCheck: {
            const std::lock_guard<std::recursive_mutex> lock(optimizer->Lock());
            (void)cluster->Check(nullptr);
            return;
        }
        default:
            break;
        }
        // Taken after the optimise or reset, so it shows their outcome; a plain reading job
        // consists of this step alone.
        reading = CheckAndSnapshot(*optimizer);
        // Held only for the move, not during the slow check, so the window's thread never waits
        // long for it.
        const std::lock_guard<std::mutex> lock(m_readingLock);
        m_jobReading = std::move(reading);
    };
    BeginBusy();
    m_job = job;
    m_jobCluster = cluster;
    if (!m_worker->Run(work))
    {
        // Put back before EndBusy, which may start a waiting reading that StartJob would refuse
        // while a job is set.
        m_job = Job::None;
        m_jobCluster = nullptr;
        EndBusy();
    }
}

bool CInternetTuningGuiCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != kJobEnded)
        return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
    OnJobEnded();
    *result = 0;
    return true;
}

void CInternetTuningGuiCtrl::OnJobEnded()
{
    const Job job = m_job;
    CSettingCluster* cluster = m_jobCluster;
    if (job == Job::None)
        return;
    // Cleared before the rows are called and before EndBusy, since both can lead to a new job.
    m_job = Job::None;
    m_jobCluster = nullptr;
    if (job == Job::RowCheck)
    {
        // Looks the row up by its cluster instead of keeping a pointer to it, so a row that left
        // the list during the check is not touched.
        for (CListItemCtrl* row : ClusterRows())
            if (row->Cluster() == cluster)
                row->OnCheckedBeforeOptimize();
    }
    else
    {
        {
            const std::lock_guard<std::mutex> lock(m_readingLock);
            m_reading = std::move(m_jobReading);
            // A moved-from reading has no defined content, so it is replaced by an empty one.
            m_jobReading = TuningSnapshot{};
        }
        ShowReading();
    }
    // Comes last, so the head buttons are decided from the new reading. After a row check the
    // row's own count still holds the page busy while its optimise runs.
    EndBusy();
}

void CInternetTuningGuiCtrl::ShowReading()
{
    for (CListItemCtrl* row : ClusterRows())
        row->UpdateFromCluster(m_reading.Find(row->Cluster()));
    if (m_list.GetSafeHwnd())
        m_list.Layout();
}
} // namespace netboost
