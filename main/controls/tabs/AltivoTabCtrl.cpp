#include "main/controls/tabs/AltivoTabCtrl.h"

#include "main/hosting/NorviProductsMachine.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "toolkit/images/ZoImageCache.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
constexpr COLORREF kMenuBackground = RGB(58, 58, 58);
constexpr COLORREF kMenuActive = RGB(26, 23, 27);
constexpr COLORREF kMenuHover = RGB(40, 40, 40);
constexpr COLORREF kMenuFont = RGB(240, 240, 240);
constexpr COLORREF kPageText = RGB(58, 58, 58);
constexpr COLORREF kPageHeadline = RGB(20, 20, 20);
constexpr RECT kInitialRect{0, 0, 10, 10};
constexpr int kMenuTop = 70;
constexpr int kTabHeight = 46;
constexpr int kTabGap = 2;
constexpr int kPageMargin = 30;
constexpr int kHeadlineHeight = 40;
constexpr int kRowHeight = 30;
constexpr int kHeadlineFont = 26;
constexpr int kRowFont = 17;
constexpr int kTabFont = 15;
constexpr int kLogoMargin = 11;

CString Localized(const wchar_t* key, const wchar_t* fallback)
{
    const CString text = LoadLocalizedString(key, true);
    return text.IsEmpty() ? CString(fallback) : text;
}

CString Expanded(const KvString& text)
{
    CString expanded(text.GetString());
    ExpandPlaceholders(expanded);
    return expanded;
}

// What a row says of a product or sub-module: its findings once checked, else its run.
CString StateText(int state, const NorviResult* result)
{
    switch (state)
    {
    case ModuleState::kChecking:
        return Localized(L"IDS_TABCTRL_STATE_CHECKING", L"Checking...");
    case ModuleState::kResolving:
        return Localized(L"IDS_TABCTRL_STATE_RESOLVING", L"Fixing...");
    case ModuleState::kChecked:
    case ModuleState::kResolved:
    case ModuleState::kResolveAborted: {
        if (result == nullptr || result->resultLevel <= 0.0)
            return Localized(L"IDS_STATE_GOOD", L"No problems found");
        CString text = Localized(L"IDS_STATE_BAD", L"Problems found");
        if (!result->resultText.IsEmpty())
        {
            text += L": ";
            text += result->resultText.GetString();
        }
        return text;
    }
    case ModuleState::kCheckAborted:
        return Localized(L"IDS_TABCTRL_STATE_CANCELLED", L"Cancelled");
    default:
        return Localized(L"IDS_TABCTRL_STATE_NOT_CHECKED", L"Not checked yet");
    }
}

// grafix\logo.png beside the image atlas.
CString LogoPath()
{
    KvOSAL::KvPath path = GetGrafixImagePath();
    path.SetFileName(L"logo.png");
    return path.GetPathString().GetString();
}

UniqueFont MakeFont(int pixels, bool bold)
{
    return UniqueFont(CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                                  L"Tahoma"));
}

void TextLine(HDC dc, const CString& text, RECT rect, COLORREF color, UINT format)
{
    ::SetTextColor(dc, color);
    DrawTextW(dc, text.GetString(), text.GetLength(), &rect, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
} // namespace

CAltivoTabCtrl::CAltivoTabCtrl()
{
    RegisterWindowClass(kClassName, nullptr);
}

CAltivoTabCtrl::~CAltivoTabCtrl()
{
    ReleasePages();
}

void CAltivoTabCtrl::Create(CNorviProductsMachine* machine, CWnd* parent)
{
    if (GetSafeHwnd())
        return;
    if (!CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kInitialRect, parent, kControlId))
        return;
    m_machine = machine;
    // The menu column is opaque; the page area shows the dialog's background.
    (void)ApplyStyle(L"TABCTRL");
    SetTransparent(true);
    if (m_machine != nullptr)
        (void)m_machine->AddProductHost(this, -1);
    CreateTabs();
    (void)m_details.Create(this);
    m_details.SetDrawOnParent(true, GetDrawTarget());
    Layout();
}

void CAltivoTabCtrl::CreateTabs()
{
    const int products = m_machine ? m_machine->GetProductCount() : 0;
    for (int index = 0; index <= products; ++index)
    {
        CString title = Localized(L"IDS_TABCTRL_DASHBOARD", L"Dashboard");
        if (index > 0)
        {
            const NorviModuleInfo* info = m_machine->GetProduct(index - 1)->GetInfo();
            title = info ? Expanded(info->title) : CString();
        }
        auto tab = std::make_unique<CZoCtrl_Button>();
        if (!tab->Create(L"", WS_CHILD | WS_VISIBLE, kInitialRect, this, kFirstTabCommand + index))
            continue;
        tab->SetDrawOnParent(true, GetDrawTarget());
        tab->SetBackgroundColors(kMenuBackground, kMenuHover, kMenuActive, kMenuBackground, 0, false,
                                 static_cast<COLORREF>(-1));
        tab->SetLabelColors(kMenuFont, kMenuFont, kMenuFont, kMenuFont, 0);
        tab->SetFontSize(kTabFont);
        tab->SetBold(true);
        tab->SetLabelText(title, 0);
        m_tabs.push_back(std::move(tab));
    }
}

void CAltivoTabCtrl::ReleasePages()
{
    m_details.HidePage();
    // The page windows go with the view; the page objects stay the products'.
    if (m_details.GetSafeHwnd())
        m_details.DestroyWindow();
    m_tabs.clear();
}

bool CAltivoTabCtrl::IsDetailsShown()
{
    return m_details.IsPageShown();
}

bool CAltivoTabCtrl::SelectTab(int index)
{
    const int products = m_machine ? m_machine->GetProductCount() : 0;
    if (index < 0 || index > products)
        return false;
    OnCommand(MAKEWPARAM(kFirstTabCommand + index, CZoCtrl_Button::kNotifyClick), kProgramSelection);
    return true;
}

bool CAltivoTabCtrl::SelectProductTab(int kind)
{
    const int products = m_machine ? m_machine->GetProductCount() : 0;
    for (int i = 0; i < products; ++i)
    {
        CNorviProduct* product = m_machine->GetProduct(i);
        if (product && product->GetProductKind() == kind)
            return SelectTab(i + 1);
    }
    return false;
}

void CAltivoTabCtrl::SelectTabOfModule(const KvString& identifier)
{
    const int product = m_machine ? m_machine->FindProductOfSubModule(identifier) : -1;
    if (product >= 0)
        OnCommand(MAKEWPARAM(kFirstTabCommand + 1 + product, CZoCtrl_Button::kNotifyClick), kProgramSelection);
}

void CAltivoTabCtrl::SetPendingDetailsModule(const KvString& identifier)
{
    m_pendingDetailsModule = identifier;
}

void CAltivoTabCtrl::ShowModuleDetails(int product, int subModule)
{
    CNorviProduct* owner = m_machine ? m_machine->GetProduct(product) : nullptr;
    CZoCtrl* page = owner ? owner->GetGUICtrlByIndex(subModule) : nullptr;
    if (page == nullptr)
        return;
    m_selected = product + 1;
    if (m_details.ShowPage(page, m_machine, product, subModule, GetParent()))
        for (const auto& tab : m_tabs)
            tab->EnableWindow(false);
    Layout();
    Redraw(false);
}

void CAltivoTabCtrl::HideModuleDetails()
{
    if (!m_details.GetSafeHwnd())
        return;
    m_details.HidePage();
    for (const auto& tab : m_tabs)
        tab->EnableWindow(true);
    Redraw(false);
}

BOOL CAltivoTabCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const int index = static_cast<int>(id) - static_cast<int>(kFirstTabCommand);
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick || index < 0 || index >= static_cast<int>(m_tabs.size()))
        return CZoCtrl::OnCommand(wParam, lParam);
    if (lParam != kProgramSelection)
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### Tab %d chosen", index);
    HideModuleDetails();
    m_selected = index;
    Redraw(false);
    return TRUE;
}

bool CAltivoTabCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case kProductsChanged:
        m_refreshPosted = false;
        if (m_checkEnded.exchange(false))
            OpenPendingDetails();
        Redraw(false);
        break;
    case kHideDetailsMessage:
        HideModuleDetails();
        break;
    case kShowDetailsMessage:
        ShowModuleDetails(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    default:
        return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
    }
    *result = 0;
    return true;
}

void CAltivoTabCtrl::OpenPendingDetails()
{
    if (m_pendingDetailsModule.IsEmpty() || m_machine == nullptr)
        return;
    const int product = m_machine->FindProductOfSubModule(m_pendingDetailsModule);
    const int subModule = m_machine->FindSubModule(product, m_pendingDetailsModule);
    CNorviProduct* owner = m_machine->GetProduct(product);
    if (owner == nullptr || subModule < 0 || owner->IsBusy() ||
        owner->GetSubModuleState(subModule) != ModuleState::kChecked)
        return;
    m_pendingDetailsModule.Empty();
    ShowModuleDetails(product, subModule);
}

void CAltivoTabCtrl::PostRefresh()
{
    const HWND window = GetSafeHwnd();
    if (window != nullptr && !m_refreshPosted.exchange(true))
        ::PostMessageW(window, kProductsChanged, 0, 0);
}

void CAltivoTabCtrl::OnCheckBegin(CNorviProduct*, int)
{
    PostRefresh();
}

void CAltivoTabCtrl::OnCheckEnd(CNorviProduct*, int)
{
    m_checkEnded = true;
    PostRefresh();
}

void CAltivoTabCtrl::OnSolveBegin(CNorviProduct*, int)
{
    PostRefresh();
}

void CAltivoTabCtrl::OnSolveEnd(CNorviProduct*, int)
{
    PostRefresh();
}

void CAltivoTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

void CAltivoTabCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    ::GetClientRect(GetSafeHwnd(), &client);
    int y = kMenuTop;
    for (const auto& tab : m_tabs)
    {
        tab->SetWindowPos(nullptr, 0, y, kMenuWidth, kTabHeight, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        y += kTabHeight + kTabGap;
    }
    if (m_details.GetSafeHwnd())
        m_details.SetWindowPos(nullptr, kMenuWidth, 0, client.right - kMenuWidth, client.bottom,
                               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAltivoTabCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    RECT menu = rect;
    menu.right = menu.left + kMenuWidth;
    {
        const UniqueBrush brush(CreateSolidBrush(GetStyleColor(L"TABCTRL_COLOR_BG", kMenuBackground)));
        FillRect(dc, &menu, brush.Get());
    }
    if (CZoImage* logo = GetCachedImageFile(LogoPath()))
    {
        const int side = kMenuTop - 2 * kLogoMargin;
        logo->DrawScaled(dc, menu.left + (kMenuWidth - side) / 2, menu.top + kLogoMargin, side, side, 0, 0,
                         logo->GetWidth(), logo->GetHeight(), alpha);
    }
    for (size_t index = 0; index < m_tabs.size(); ++index)
    {
        m_tabs[index]->SetState(static_cast<int>(index) == m_selected ? kStatePressed : kStateNormal);
        m_tabs[index]->DrawTo(dc, alpha);
    }
    if (m_details.IsPageShown())
        return;
    RECT area = rect;
    area.left += kMenuWidth + kPageMargin;
    area.top += kPageMargin;
    area.right -= kPageMargin;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (m_selected == 0)
        PaintDashboard(dc, area);
    else
        PaintProduct(dc, area, m_selected - 1);
    SetBkMode(dc, oldMode);
}

void CAltivoTabCtrl::PaintDashboard(HDC dc, const RECT& area)
{
    const UniqueFont headline = MakeFont(kHeadlineFont, true);
    const UniqueFont row = MakeFont(kRowFont, false);
    RECT line{area.left, area.top, area.right, area.top + kHeadlineHeight};
    HGDIOBJ old = SelectObject(dc, headline.Get());
    TextLine(dc, Localized(L"IDS_TABCTRL_DASHBOARD", L"Dashboard"), line, kPageHeadline, DT_LEFT);
    SelectObject(dc, row.Get());
    const int products = m_machine ? m_machine->GetProductCount() : 0;
    for (int index = 0; index < products; ++index)
    {
        CNorviProduct* product = m_machine->GetProduct(index);
        const NorviModuleInfo* info = product->GetInfo();
        OffsetRect(&line, 0, index == 0 ? kHeadlineHeight + kRowHeight / 2 : kRowHeight);
        line.bottom = line.top + kRowHeight;
        TextLine(dc, info ? Expanded(info->title) : CString(), line, kPageText, DT_LEFT);
        TextLine(dc, StateText(product->GetModuleState(), product->GetResultText()), line, kPageText, DT_RIGHT);
    }
    SelectObject(dc, old);
}

void CAltivoTabCtrl::PaintProduct(HDC dc, const RECT& area, int productIndex)
{
    CNorviProduct* product = m_machine ? m_machine->GetProduct(productIndex) : nullptr;
    if (product == nullptr)
        return;
    const UniqueFont headline = MakeFont(kHeadlineFont, true);
    const UniqueFont row = MakeFont(kRowFont, false);
    RECT line{area.left, area.top, area.right, area.top + kHeadlineHeight};
    HGDIOBJ old = SelectObject(dc, headline.Get());
    const NorviModuleInfo* info = product->GetInfo();
    TextLine(dc, info ? Expanded(info->title) : CString(), line, kPageHeadline, DT_LEFT);
    SelectObject(dc, row.Get());
    const int count = product->GetSubModuleCount();
    for (int index = 0; index < count; ++index)
    {
        const NorviModuleInfo* sub = product->GetSubModuleInfo(index);
        if (sub == nullptr || !sub->listed)
            continue;
        OffsetRect(&line, 0, line.top == area.top ? kHeadlineHeight + kRowHeight / 2 : kRowHeight);
        line.bottom = line.top + kRowHeight;
        TextLine(dc, Expanded(sub->title), line, kPageText, DT_LEFT);
        TextLine(dc, StateText(product->GetSubModuleState(index), product->GetResultTextByIndex(index)), line,
                 kPageText, DT_RIGHT);
    }
    SelectObject(dc, old);
}
