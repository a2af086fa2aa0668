/*
 * Shows the installed programs in a scrolling list and keeps three things in step: the lines with
 * their ticks, the uninstall queue in m_run, and the rows on screen. FillList builds m_lines from
 * a copy of the database's list, Layout shows them, and BindRow lends a line to each row. Ticks go
 * through OnTickClicked, which changes the line and the queue together. After an uninstall
 * RefreshWhenIdle leads to OnRefreshList, directly or through a waiter thread that posts
 * UM_REFRESH_LIST, so lines and queue are changed on the UI thread.
 */
#include "modules/appremover/page/UninstallManagerCtrl.h"

#include "modules/appremover/module/AppremoverGuiModule.h"
#include "modules/appremover/page/UninstallPageLooks.h"
#include "modules/appremover/page/UninstallQuestions.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/LocalizedTexts.h"
#include "framework/gui/HeadIcons.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace appremover
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr int kCategorySize = 15;
constexpr int kColumnSize = 12;

} // namespace

CUninstallManagerCtrl::CUninstallManagerCtrl(CAppremoverGuiModule* module, std::unique_ptr<IUninstallRun> run)
    : m_module(module), m_run(std::move(run))
{
    RegisterWindowClass(kClassName, nullptr);
    // Must come before the run is made, since MakeUninstallRun is given the database pointer that
    // this call sets.
    if (m_module != nullptr)
        m_module->BindSoftwareDatabase();
    if (!m_run)
        m_run = MakeUninstallRun(m_module != nullptr ? m_module->Database() : nullptr);
    m_uninstallText = Text(L"IDS_BUTTON_UNINSTALL");
}

CUninstallManagerCtrl::~CUninstallManagerCtrl()
{
    // The waiter posts to this window: it ends first.
    if (m_idleWaiter)
        m_idleWaiter->StopAndWait();
    m_idleWaiter.reset();
    // The machine may hold a pointer to m_head, a member that ends with this page, so it is taken
    // out first.
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    // SetOwnSolveButton gave the head a pointer to this page; it is cleared before the page goes.
    m_head.m_ownSolveHost = nullptr;
    // The rows are children of this window, so they are released while it still exists.
    m_rows.Clear();
    if (GetSafeHwnd())
        DestroyWindow();
}

std::wstring CUninstallManagerCtrl::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, L"Appremover").GetString();
}

bool CUninstallManagerCtrl::Create(const wchar_t*, const wchar_t* windowName, DWORD style, const RECT& rect,
                                   CWnd* parent, UINT id)
{
    if (!CZoCtrl::Create(kClassName, windowName, style, rect, parent, id))
        return false;
    // The child controls need this window as their parent, so they are made only once its creation
    // succeeded.
    OnCreateContent();
    return true;
}

bool CUninstallManagerCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return Create(kClassName, L"", style, rect, parent, id);
}

void CUninstallManagerCtrl::OnHostAssigned()
{
    PassHostTo(m_head);
}

void CUninstallManagerCtrl::OnCreateContent()
{
    if (!ApplyStyle(L"UNINSTALLER_GUICTRL"))
        SetBackgroundColor(GetStyleColor(L"DEFAULT_BACKGROUND", kUninstallBackground));
    if (m_module != nullptr &&
        m_head.Create(this, m_module, true,
                      GetStyleRect(HeadIcons::kUninstaller.key, HeadIcons::kUninstaller.fallback)))
    {
        m_head.SetOwnSolveButton(Text(L"IDS_BUTTON_UNINSTALL_NONE").c_str(), this);
        m_head.EnableSolveButton(false);
    }
    (void)m_rows.CreateScrollBar(this, kScrollBarId, WS_CHILD, kStartRect);
    const COLORREF font = GetStyleColor(L"UNINSTALLER_COLOR_FONT", kUninstallFontDefault);
    if (m_categoryLabel.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kCategoryLabelId))
    {
        m_categoryLabel.SetDrawOnParent(true, this);
        if (!m_categoryLabel.ApplyStyle(L"LABEL_UNINSTALLER_CATEGORYNAME"))
        {
            m_categoryLabel.SetFontSize(kCategorySize);
            m_categoryLabel.SetBold(true);
            m_categoryLabel.SetTextColor(font);
            m_categoryLabel.SetTextFormat(kLeftLine);
        }
    }
    CreateColumnButtons();
    FillList();
    Layout();
}

void CUninstallManagerCtrl::CreateColumnButtons()
{
    // Made in this order: name, size, maker.
    m_headers.Create(*this,
                     {{static_cast<int>(UninstallColumn::Name), kNameButtonId, L"BTN_UNINSTALLER_COLUMN_NAME",
                       Text(L"IDS_NAME"), kLeftLine},
                      {static_cast<int>(UninstallColumn::Size), kSizeButtonId, L"BTN_UNINSTALLER_COLUMN_SIZE",
                       Text(L"IDS_SIZE"), kRightLine},
                      {static_cast<int>(UninstallColumn::Manufacturer), kManufacturerButtonId,
                       L"BTN_UNINSTALLER_COLUMN_MANUFACTURER", Text(L"IDS_MANUFACTURER"), kLeftLine}},
                     kColumnSize, GetStyleColor(L"UNINSTALLER_COLOR_FONT", kUninstallFontDefault));
}

CZoCtrl_Button& CUninstallManagerCtrl::ColumnButton(UninstallColumn column)
{
    return m_headers.Button(static_cast<int>(column));
}

std::unique_ptr<CZoCtrl> CUninstallManagerCtrl::MakeRow(UINT id)
{
    // The id counts from 1: row 1 gets kFirstRowId itself.
    return CreatedRow(std::make_unique<CUninstallManagerListItem>(this), *this, kFirstRowId + id - 1, this);
}

void CUninstallManagerCtrl::BindRow(CZoCtrl& row, int32_t line)
{
    // A line outside the list binds null, which leaves the row without a program. Otherwise the
    // row receives a pointer into m_lines, so code that rebuilds or reorders the vector has to lay
    // the rows out again, as FillList and Sort do through Layout.
    const bool listed = line >= 0 && static_cast<size_t>(line) < m_lines.size();
    static_cast<CUninstallManagerListItem&>(row).Bind(listed ? &m_lines[static_cast<size_t>(line)] : nullptr, line,
                                                      m_showRatio);
    // The label names the group of the top line.
    if (listed && line == m_rows.First())
        SetCategoryLabel(m_lines[static_cast<size_t>(line)].category);
}

int CUninstallManagerCtrl::LineHeight(int32_t line) const
{
    return line >= 0 && static_cast<size_t>(line) < m_lines.size() ? m_lines[static_cast<size_t>(line)].height : 0;
}

CUninstallManagerListItem* CUninstallManagerCtrl::RowOfLine(size_t line) const
{
    // Only rows on screen are searched, so a line scrolled out of view gives null although it
    // exists.
    for (size_t i = 0; i < m_rows.ShownRows(); ++i)
    {
        auto* row = m_rows.RowAs<CUninstallManagerListItem>(i);
        if (row != nullptr && row->BoundLine() == static_cast<int32_t>(line))
            return row;
    }
    return nullptr;
}

void CUninstallManagerCtrl::ScrollToLine(size_t line)
{
    CZoCtrl_ScrollBar& bar = m_rows.ScrollBar();
    if (!bar.GetSafeHwnd())
        return;
    ZoScrollInfo info = bar.GetScrollInfo();
    const int last = std::max(static_cast<int>(info.range) - static_cast<int>(info.page), 0);
    // The index is capped before the cast, because a larger size_t could turn negative as an int.
    info.position = std::clamp(static_cast<int>(std::min<size_t>(line, INT32_MAX)), 0, last);
    bar.SetScrollInfo(info, false);
    m_rows.OnScroll(&bar);
}

void CUninstallManagerCtrl::FillList()
{
    software::CSoftwareProducts* database = nullptr;
    if (m_module != nullptr)
    {
        m_module->BindSoftwareDatabase();
        database = m_module->Database();
    }
    // The database is bound above even without a window; the lines are built only when there is
    // one to show them.
    if (!GetSafeHwnd())
        return;
    const std::vector<software::UninstallEntry> entries =
        database != nullptr ? database->CopyUninstallList() : std::vector<software::UninstallEntry>{};
    // One program with a ratio is enough to give the whole list the ratio layout, in the rows as
    // well as in the page's placement.
    m_showRatio = std::any_of(entries.begin(), entries.end(),
                              [](const software::UninstallEntry& entry) { return entry.UninstallRatio > 0; });
    m_lines = MakeUninstallLines(entries, m_rememberedKeys);
    for (UninstallLine& line : m_lines)
    {
        // Once per program, whatever rows show it later: its icon, and the bad ones queued.
        SettleUninstallLine(line);
        // Bad programs start ticked, so they are queued here to match. Other ticks restored from
        // m_rememberedKeys are queued by OnRefreshList before it calls this method.
        if (!line.separator && line.category == software::kUninstallCategoryBad)
            (void)m_run->Enqueue(line.entry);
    }
    // The first group has no separator row: its name stands in the category label.
    m_shownCategory = -1;
    if (!entries.empty())
        SetCategoryLabel(entries.front().Category);
    Layout();
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::SetCategoryLabel(int category)
{
    // BindRow calls this whenever the top line is bound; the comparison spares the text lookup and
    // the repaint while the group stays the same.
    if (category == m_shownCategory || !m_categoryLabel.GetSafeHwnd())
        return;
    m_shownCategory = category;
    m_categoryLabel.SetText(Text(CategoryNameKey(category)).c_str());
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::OnTickClicked(int32_t index, bool ticked)
{
    if (index < 0 || static_cast<size_t>(index) >= m_lines.size() || m_lines[static_cast<size_t>(index)].separator)
        return;
    // The line is found again by its program after a question: the list may be rebuilt meanwhile.
    const std::wstring key = m_lines[static_cast<size_t>(index)].entry.ProductKey;
    const auto setTick = [this, &key](bool on) {
        if (const int line = FindLine(m_lines, key); line >= 0)
            m_lines[static_cast<size_t>(line)].ticked = on;
    };
    setTick(ticked);
    software::CSoftwareProducts* database = m_module != nullptr ? m_module->Database() : nullptr;
    software::UninstallEntry entry;
    // The entry is read anew from the database, since the line holds only the copy made when the
    // list was built.
    if (database == nullptr || !FindUninstallEntry(*database, key, entry))
    {
        // Its program left the list: the line can queue nothing.
        setTick(false);
        m_run->Dequeue(key);
        m_rows.Rebind();
        return;
    }
    const std::wstring caption = Text(L"IDS_TITLE");
    // The whole window waits for the answer, not only the page.
    const HWND owner = ::GetAncestor(GetSafeHwnd(), GA_ROOT);
    if (ticked)
    {
        // Only an important program asks first; for the others the question is skipped and go is
        // true.
        const bool go = entry.Category != software::kUninstallCategoryImportant ||
                        AskUninstallQuestion({owner, Text(L"IDS_WARNING"), caption, Text(L"IDS_YES"), Text(L"IDS_NO")});
        // A rebuild while the question waited kept the tick and queued the program again: the answer decides both.
        setTick(go);
        if (go)
            (void)m_run->Enqueue(entry);
        else
            m_run->Dequeue(key);
    }
    else
    {
        m_run->Dequeue(entry.ProductKey);
        // Unticking a bad program offers to ignore it for good. After a No the untick lasts only
        // until the next FillList, which ticks and queues bad programs again.
        if (entry.Category == software::kUninstallCategoryBad && !database->IsUserUninstallIgnored(entry.ProductKey) &&
            AskUninstallQuestion(
                {owner, Text(L"IDS_WARNING_REMOVEBADSOFTWARE"), caption, Text(L"IDS_YES"), Text(L"IDS_NO")}))
        {
            database->AddUserUninstallIgnore(entry.ProductKey);
            // Posted rather than called, so the list is rebuilt after this handler has returned
            // and not under the row that reported the click.
            PostMessage(UM_REFRESH_LIST, 0, 0);
        }
    }
    m_rows.Rebind();
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::UpdateUninstallButton()
{
    const int count = m_run->QueueCount();
    // PaintContent calls this on every paint, so the button is touched only when the count differs
    // from the one shown.
    if (count == m_shownQueueCount || !m_head.GetSafeHwnd())
        return;
    m_shownQueueCount = count;
    const UninstallButtonState state = UninstallButtonFor(count, Text(L"IDS_BUTTON_UNINSTALL_NONE"),
                                                          Text(L"IDS_BUTTON_UNINSTALL_ONE"), m_uninstallText);
    m_head.SetSolveButtonText(state.text.c_str());
    m_head.EnableSolveButton(state.enabled);
}

void CUninstallManagerCtrl::OnUninstallClicked()
{
    // Climbs to the outermost window, which stays disabled while the dialog runs so that nothing
    // behind it can be used.
    HWND top = GetSafeHwnd();
    while (HWND parent = ::GetParent(top))
        top = parent;
    ::EnableWindow(top, FALSE);
    m_run->RunBatchUninstallDialog(top);
    // Returns at once even if a worker is busy; the refresh then arrives later as a message.
    RefreshWhenIdle();
    ::EnableWindow(top, TRUE);
    ::SetActiveWindow(top);
}

void CUninstallManagerCtrl::RefreshWhenIdle()
{
    software::CSoftwareProducts* database = m_module != nullptr ? m_module->Database() : nullptr;
    // Without a database there is nothing to wait for, so the list is refreshed right away.
    if (database == nullptr || database->AreWorkersIdle())
    {
        OnRefreshList();
        return;
    }
    // A database request runs: the list changes only once it ended, and the UI thread never waits for it.
    if (!m_idleWaiter)
        m_idleWaiter = std::make_unique<WorkerThread>(&CUninstallManagerCtrl::IdleWaitThread, this,
                                                      CrashHandlerThreadFilter, "CUninstallManagerCtrl::IdleWait");
    // One waiter serves any number of requests: while it runs a further call adds nothing, and
    // once it has ended it is started again.
    if (!m_idleWaiter->IsRunning())
        (void)m_idleWaiter->Start();
}

DWORD CUninstallManagerCtrl::IdleWaitThread(ThreadParam* parameter)
{
    auto* page = dynamic_cast<CUninstallManagerCtrl*>(parameter);
    if (page == nullptr || page->m_module == nullptr || page->m_module->Database() == nullptr)
        return 0;
    software::CSoftwareProducts* database = page->m_module->Database();
    // The destructor waits for this thread, so the stop request is looked at in each round and is
    // noticed after one poll interval at the latest.
    while (!IsCurrentThreadStopRequested())
    {
        // The thread only watches and posts; the rebuild itself is left to the UI thread, which
        // owns the lines and the rows.
        if (database->AreWorkersIdle())
        {
            (void)page->PostFromAnyThread(UM_REFRESH_LIST);
            break;
        }
        Sleep(kIdlePollMs);
    }
    return 0;
}

void CUninstallManagerCtrl::OnRefreshList()
{
    // The ticks are read before anything is rebuilt, because FillList replaces the lines that hold
    // them.
    m_rememberedKeys = TickedKeys(m_lines);
    software::CSoftwareProducts* database = m_module != nullptr ? m_module->Database() : nullptr;
    if (database != nullptr && !database->RefreshAfterUninstall())
    {
        // A worker started meanwhile: try again once it ended.
        RefreshWhenIdle();
        return;
    }
    // The queue is filled again from the fresh list, so a program that is gone drops out and the
    // rest are queued with their current entries. Clearing has to precede FillList, which adds the
    // bad programs.
    m_run->ClearQueue();
    if (database != nullptr)
        for (const software::UninstallEntry& entry : database->CopyUninstallList())
            if (std::find(m_rememberedKeys.begin(), m_rememberedKeys.end(), entry.ProductKey) != m_rememberedKeys.end())
                (void)m_run->Enqueue(entry);
    FillList();
}

void CUninstallManagerCtrl::Sort(UninstallColumn column)
{
    // The header keeps the sort direction and changes it with the click, so Click must be called
    // exactly once per sort.
    const int kind = UninstallSortKind(column, m_headers.Click(static_cast<int>(column)));
    // Only the order of the lines changes; ticks move with their lines, and the queue needs no
    // update.
    SortUninstallLines(m_lines, kind);
    Layout();
}

BOOL CUninstallManagerCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A negative column means the command came from something other than a header, so the base
    // class handles it.
    if (const int column = m_headers.ColumnOfClick(wParam); column >= 0)
    {
        Sort(static_cast<UninstallColumn>(column));
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

LRESULT CUninstallManagerCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_REFRESH_LIST)
    {
        // Sent by the idle waiter and by OnTickClicked after a program was put on the ignore list.
        OnRefreshList();
        return 0;
    }
    return CZoCtrl::WindowProc(message, wParam, lParam);
}

BOOL CUninstallManagerCtrl::PreTranslateMessage(MSG* message)
{
    return m_rows.ForwardWheel(*message) ? TRUE : FALSE;
}

void CUninstallManagerCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    UninstallPageMetrics metrics;
    metrics.marginLeft = GetStyleInt(L"DETAILS_MARGIN_LEFT", metrics.marginLeft);
    metrics.marginBottom = GetStyleInt(L"DETAILS_MARGIN_BOTTOM", metrics.marginBottom);
    metrics.headlineHeight = GetStyleInt(L"UNINSTALLER_HEADLINE_HEIGHT", metrics.headlineHeight);
    metrics.columnButtonHeight = GetStyleInt(L"UNINSTALLER_HEADLINE_BTN_HEIGHT", metrics.columnButtonHeight);
    const int headHeight = m_head.GetSafeHwnd() ? m_head.GetHeight() : CDefaultCheckModuleHeadCtrl::kHeight;
    // Where the list needs its bar, the rows keep room for it at their right, and the headers stand over them.
    const UninstallPageLayout whole =
        PlaceUninstallPage(client.right, client.bottom, headHeight, m_showRatio, 0, metrics);
    // The first placement assumes no bar and serves only to find the list's area. The value
    // returned here is the room the bar takes, 0 for none, and the second placement sets the
    // headers by it.
    const int scrollBar = m_rows.ShowListLines(static_cast<int32_t>(m_lines.size()), whole.list,
                                               [this](int32_t line) { return LineHeight(line); });
    const UninstallPageLayout layout =
        PlaceUninstallPage(client.right, client.bottom, headHeight, m_showRatio, scrollBar, metrics);
    PlaceChild(m_head, layout.head);
    PlaceChild(m_categoryLabel, layout.categoryLabel);
    PlaceChild(ColumnButton(UninstallColumn::Name), layout.nameButton);
    PlaceChild(ColumnButton(UninstallColumn::Manufacturer), layout.manufacturerButton);
    PlaceChild(ColumnButton(UninstallColumn::Size), layout.sizeButton);
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    // Changes to the queue reach the button at the next paint, so code that alters the queue has
    // to invalidate the page for the new count to show.
    UpdateUninstallButton();
    FillBackground(dc, rect, alpha);
    CZoCtrl_Button& first = ColumnButton(UninstallColumn::Name);
    if (Shown(first))
    {
        const int margin = GetStyleInt(L"DETAILS_MARGIN_LEFT", 10);
        // The strip runs behind all the column headers, from margin to margin, and takes its
        // height from the name button. It is painted before the headers, which would otherwise be
        // covered.
        const RECT strip{margin, first.GetTop(), rect.right - margin, first.GetBottom()};
        FillWithColor(dc, strip, GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kUninstallRowBackground));
    }
    for (CZoCtrl* child : {static_cast<CZoCtrl*>(&m_head), static_cast<CZoCtrl*>(&m_categoryLabel),
                           static_cast<CZoCtrl*>(&m_rows.ScrollBar())})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
    m_rows.DrawRows(dc, alpha);
    m_headers.Draw(dc, alpha);
}

void CUninstallManagerCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    // Hiding the page stores the result anew, since the list may have changed while it was open.
    // The flags value -1 is not kWarningTextFlags, so several antivirus programs are reported as a
    // count and not in words.
    if (!show && m_module != nullptr)
        m_module->UpdateResultFor(-1);
}
} // namespace appremover
