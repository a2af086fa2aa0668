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
    m_head.m_productMachine = m_productMachine;
    m_head.m_productIndex = m_productIndex;
    m_head.m_subModuleIndex = m_subModuleIndex;
    m_head.m_mainWindow = m_mainWindow;
    m_head.OnHostAssigned();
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
    const COLORREF font = GetStyleColor(L"UNINSTALLER_COLOR_FONT", kUninstallFontDefault);
    const struct
    {
        CZoCtrl_Button& button;
        UINT id;
        const wchar_t* style;
        UINT format;
    } buttons[] = {
        {m_nameButton, kNameButtonId, L"BTN_UNINSTALLER_COLUMN_NAME", kLeftLine},
        {m_sizeButton, kSizeButtonId, L"BTN_UNINSTALLER_COLUMN_SIZE", kRightLine},
        {m_manufacturerButton, kManufacturerButtonId, L"BTN_UNINSTALLER_COLUMN_MANUFACTURER", kLeftLine},
    };
    for (const auto& each : buttons)
    {
        if (!each.button.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, each.id))
            continue;
        each.button.SetDrawOnParent(true, this);
        if (!each.button.ApplyStyle(each.style))
        {
            each.button.SetFontSize(kColumnSize);
            each.button.SetTextColor(font);
            each.button.SetTextFormat(each.format);
            each.button.SetMouseCursor(true, IDC_HAND);
        }
    }
    WriteColumnTexts();
}

void CUninstallManagerCtrl::WriteColumnTexts()
{
    if (!m_nameButton.GetSafeHwnd())
        return;
    m_nameButton.SetLabelText(m_sort.Text(UninstallColumn::Name, Text(L"IDS_NAME")).c_str(), 0);
    m_sizeButton.SetLabelText(m_sort.Text(UninstallColumn::Size, Text(L"IDS_SIZE")).c_str(), 0);
    m_manufacturerButton.SetLabelText(m_sort.Text(UninstallColumn::Manufacturer, Text(L"IDS_MANUFACTURER")).c_str(), 0);
}

CZoCtrl_Button& CUninstallManagerCtrl::ColumnButton(UninstallColumn column)
{
    switch (column)
    {
    case UninstallColumn::Size:
        return m_sizeButton;
    case UninstallColumn::Manufacturer:
        return m_manufacturerButton;
    default:
        return m_nameButton;
    }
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
    const int kind = m_sort.Click(column);
    WriteColumnTexts();
    if (m_list.GetSafeHwnd())
        m_list.SortItems(kind);
    Layout();
}

BOOL CUninstallManagerCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        switch (LOWORD(wParam))
        {
        case kNameButtonId:
            OnSortByName();
            return TRUE;
        case kSizeButtonId:
            OnSortBySize();
            return TRUE;
        case kManufacturerButtonId:
            OnSortByManufacturer();
            return TRUE;
        default:
            break;
        }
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
    PlaceChild(m_nameButton, layout.nameButton);
    PlaceChild(m_manufacturerButton, layout.manufacturerButton);
    PlaceChild(m_sizeButton, layout.sizeButton);
    Invalidate(FALSE);
}

void CUninstallManagerCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    UpdateUninstallButton();
    FillBackground(dc, rect, alpha);
    if (Shown(m_nameButton))
    {
        const int margin = GetStyleInt(L"DETAILS_MARGIN_LEFT", 10);
        const RECT strip{margin, m_nameButton.GetTop(), rect.right - margin, m_nameButton.GetBottom()};
        FillWithColor(dc, strip, GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kUninstallRowBackground));
    }
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_head), static_cast<CZoCtrl*>(&m_categoryLabel), static_cast<CZoCtrl*>(&m_nameButton),
          static_cast<CZoCtrl*>(&m_manufacturerButton), static_cast<CZoCtrl*>(&m_sizeButton)})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
}

void CUninstallManagerCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (!show && m_module != nullptr)
        m_module->UpdateResultFor(-1);
}
} // namespace appremover
