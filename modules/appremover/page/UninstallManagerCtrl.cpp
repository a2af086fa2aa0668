#include "modules/appremover/page/UninstallManagerCtrl.h"

#include "modules/appremover/module/AppremoverGuiModule.h"
#include "modules/appremover/page/UninstallPageLooks.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ListScrollImages.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace appremover
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kModuleIcon{371, 444, 406, 479};
constexpr int kCategorySize = 15;
constexpr int kColumnSize = 12;

} // namespace

CUninstallManagerCtrl::CUninstallManagerCtrl(CAppremoverGuiModule* module, std::unique_ptr<IUninstallRun> run)
    : m_module(module), m_run(std::move(run))
{
    RegisterWindowClass(kClassName, nullptr);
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
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    m_head.m_ownSolveHost = nullptr;
    if (m_list.GetSafeHwnd())
    {
        m_list.SetScrollListener(nullptr);
        m_list.RemoveAllItems();
    }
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
        m_head.Create(this, m_module, true, GetStyleRect(L"MODULEICON_RECT_UNINSTALLER_BLACK", kModuleIcon)))
    {
        m_head.SetOwnSolveButton(Text(L"IDS_BUTTON_UNINSTALL_NONE").c_str(), this);
        m_head.EnableSolveButton(false);
    }
    if (m_list.Create(WS_CHILD, kStartRect, this, kListId, ListScrollImages()))
    {
        if (!m_list.ApplyStyle(L"UNINSTALLER_LISTCTRL"))
            m_list.SetBackgroundColor(GetBackgroundColor());
        m_list.SetScrollListener(this);
    }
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

CUninstallManagerListItem* CUninstallManagerCtrl::GetRow(size_t index) const
{
    if (!m_list.GetSafeHwnd() || index >= m_list.GetItemCount())
        return nullptr;
    return dynamic_cast<CUninstallManagerListItem*>(m_list.GetItem(index));
}

void CUninstallManagerCtrl::FillList()
{
    software::CSoftwareProducts* database = nullptr;
    if (m_module != nullptr)
    {
        m_module->BindSoftwareDatabase();
        database = m_module->Database();
    }
    if (!m_list.GetSafeHwnd())
        return;
    const std::vector<software::UninstallEntry> entries =
        database != nullptr ? database->CopyUninstallList() : std::vector<software::UninstallEntry>{};
    m_showRatio = std::any_of(entries.begin(), entries.end(),
                              [](const software::UninstallEntry& entry) { return entry.UninstallRatio > 0; });
    m_list.RemoveAllItems();
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const software::UninstallEntry& entry = entries[index];
        if (index > 0 && entry.Category != entries[index - 1].Category)
            (void)m_list.AddItem(new CUninstallManagerListItem(entry.Category, m_showRatio),
                                 CUninstallManagerListItem::kClassName, true);
        auto* row = new CUninstallManagerListItem(database, entry, m_run.get(), this, m_showRatio);
        if (!m_list.AddItem(row, CUninstallManagerListItem::kClassName, true))
            continue;
        if (std::find(m_rememberedKeys.begin(), m_rememberedKeys.end(), entry.ProductKey) != m_rememberedKeys.end())
            row->TickSilently(true);
    }
    // The first group has no separator row: its name stands in the category label.
    m_shownCategory = -1;
    if (!entries.empty())
        SetCategoryLabel(entries.front().Category);
    m_list.Layout();
    m_list.ShowWindow(SW_SHOW);
    Layout();
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::SetCategoryLabel(int category)
{
    if (category == m_shownCategory || !m_categoryLabel.GetSafeHwnd())
        return;
    m_shownCategory = category;
    m_categoryLabel.SetText(Text(CategoryNameKey(category)).c_str());
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::OnScroll(CZoCtrl_ScrollBar*)
{
    const int top = m_list.GetTopItemIndex();
    if (CUninstallManagerListItem* row = top >= 0 ? GetRow(static_cast<size_t>(top)) : nullptr)
        SetCategoryLabel(row->Category());
}

void CUninstallManagerCtrl::UpdateUninstallButton()
{
    const int count = m_run->QueueCount();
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
    HWND top = GetSafeHwnd();
    while (HWND parent = ::GetParent(top))
        top = parent;
    ::EnableWindow(top, FALSE);
    m_run->RunBatchUninstallDialog(top);
    RefreshWhenIdle();
    ::EnableWindow(top, TRUE);
    ::SetActiveWindow(top);
}

void CUninstallManagerCtrl::RefreshWhenIdle()
{
    software::CSoftwareProducts* database = m_module != nullptr ? m_module->Database() : nullptr;
    if (database == nullptr || database->AreWorkersIdle())
    {
        OnRefreshList();
        return;
    }
    // A database request runs: the list changes only once it ended, and the UI thread never waits for it.
    if (!m_idleWaiter)
        m_idleWaiter = std::make_unique<WorkerThread>(&CUninstallManagerCtrl::IdleWaitThread, this,
                                                      CrashHandlerThreadFilter, "CUninstallManagerCtrl::IdleWait");
    if (!m_idleWaiter->IsRunning())
        (void)m_idleWaiter->Start();
}

DWORD CUninstallManagerCtrl::IdleWaitThread(ThreadParam* parameter)
{
    auto* page = dynamic_cast<CUninstallManagerCtrl*>(parameter);
    if (page == nullptr || page->m_module == nullptr || page->m_module->Database() == nullptr)
        return 0;
    software::CSoftwareProducts* database = page->m_module->Database();
    while (!IsCurrentThreadStopRequested())
    {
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
    m_rememberedKeys.clear();
    for (size_t index = 0; index < GetRowCount(); ++index)
    {
        CUninstallManagerListItem* row = GetRow(index);
        if (row != nullptr && !row->IsSeparator() && row->IsTicked() && !row->ProductKey().empty())
            m_rememberedKeys.push_back(row->ProductKey());
    }
    software::CSoftwareProducts* database = m_module != nullptr ? m_module->Database() : nullptr;
    if (database != nullptr && !database->RefreshAfterUninstall())
    {
        // A worker started meanwhile: try again once it ended.
        RefreshWhenIdle();
        return;
    }
    m_run->ClearQueue();
    if (database != nullptr)
        for (const software::UninstallEntry& entry : database->CopyUninstallList())
            if (std::find(m_rememberedKeys.begin(), m_rememberedKeys.end(), entry.ProductKey) != m_rememberedKeys.end())
                (void)m_run->Enqueue(entry);
    FillList();
}

void CUninstallManagerCtrl::Sort(UninstallColumn column)
{
    const int kind = UninstallSortKind(column, m_headers.Click(static_cast<int>(column)));
    if (m_list.GetSafeHwnd())
        m_list.SortItems(kind);
    Layout();
}

BOOL CUninstallManagerCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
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
        OnRefreshList();
        return 0;
    }
    return CZoCtrl::WindowProc(message, wParam, lParam);
}

BOOL CUninstallManagerCtrl::PreTranslateMessage(MSG* message)
{
    if ((message->message == WM_MOUSEWHEEL || message->message == WM_VSCROLL) && m_list.GetSafeHwnd())
        return m_list.PreTranslateMessage(message);
    return FALSE;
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
    const int scrollBar = m_list.GetSafeHwnd() ? m_list.GetScrollBarSpace() : 0;
    const UninstallPageLayout layout =
        PlaceUninstallPage(client.right, client.bottom, headHeight, m_showRatio, scrollBar, metrics);
    PlaceChild(m_head, layout.head);
    PlaceChild(m_list, layout.list);
    PlaceChild(m_categoryLabel, layout.categoryLabel);
    PlaceChild(ColumnButton(UninstallColumn::Name), layout.nameButton);
    PlaceChild(ColumnButton(UninstallColumn::Manufacturer), layout.manufacturerButton);
    PlaceChild(ColumnButton(UninstallColumn::Size), layout.sizeButton);
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    UpdateUninstallButton();
    FillBackground(dc, rect, alpha);
    CZoCtrl_Button& first = ColumnButton(UninstallColumn::Name);
    if (Shown(first))
    {
        const int margin = GetStyleInt(L"DETAILS_MARGIN_LEFT", 10);
        const RECT strip{margin, first.GetTop(), rect.right - margin, first.GetBottom()};
        FillWithColor(dc, strip, GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kUninstallRowBackground));
    }
    for (CZoCtrl* child : {static_cast<CZoCtrl*>(&m_head), static_cast<CZoCtrl*>(&m_categoryLabel)})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
    m_headers.Draw(dc, alpha);
}

void CUninstallManagerCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (!show && m_module != nullptr)
        m_module->UpdateResultFor(-1);
}
} // namespace appremover
