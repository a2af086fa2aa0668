/*
 * Builds, places and paints one product's page. The constructor only finds the product and
 * registers for its events; CreateContent makes the child windows once the page has its own, then
 * adds the rows if the sub-modules are already loaded. If they are not, the load-end event asks
 * for the rows later, and m_rowsBuilt keeps the two paths from adding them twice. Layout places
 * all children from style values and is the last step of creation. The header is coloured and
 * worded by the run events, for which CreateHeader only prepares the labels and the two sprites.
 */
#include "main/controls/page/NorviProductCtrl.h"

#include "main/controls/page/ChildWindows.h"
#include "main/controls/rows/CheckRowRules.h"
#include "main/controls/rows/NorviProductCheckCtrl.h"
#include "main/controls/tabs/AltivoTabCtrl.h"
#include "main/hosting/NorviProduct.h"
#include "main/hosting/NorviProductsMachine.h"
#include "toolkit/controls/ListScrollImages.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/Placeholders.h"
#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace
{
// Only a placeholder: Layout gives the children their real places.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
// Children move without repainting one by one; Layout redraws the page once at its end.
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr COLORREF kHeadlineFont = 0xF0F0F0;
// 671 - 263 = 408 pixels wide, which the 12 frames below divide into 34 each.
constexpr RECT kLoadingStrip{263, 120, 671, 151};
constexpr RECT kStateStrip{48, 59, 86, 131};
constexpr int kLoadingFrames = 12;
constexpr int kTipDelay = 500;

void DefaultErrorBox(const CString& text)
{
    MessageBoxW(nullptr, text.GetString(), L"", MB_OK | MB_ICONERROR);
}

// Shared by all pages and never null, so the constructor calls it unchecked.
ProductPageErrorBox g_errorBox = &DefaultErrorBox;

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}
} // namespace

// Null brings back the default box. The previous one is returned so that a caller can restore it.
ProductPageErrorBox SetProductPageErrorBox(ProductPageErrorBox box)
{
    const ProductPageErrorBox previous = g_errorBox;
    g_errorBox = box ? box : &DefaultErrorBox;
    return previous;
}

// A null machine, an unknown product or an owner without a window ends in the error box. The
// object still exists then, with m_info null and no events registered, so later code tests its
// pointers.
CNorviProductCtrl::CNorviProductCtrl(CAltivoTabCtrl* owner, CNorviProductsMachine* machine, int productIndex)
    : m_owner(owner), m_machine(machine), m_productIndex(productIndex)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    m_product = machine ? machine->GetProduct(productIndex) : nullptr;
    if (m_product && (owner == nullptr || owner->GetSafeHwnd()))
    {
        (void)m_events.Register(machine, productIndex);
        m_info = m_product->GetInfo();
    }
    else
        g_errorBox(L"Critical Error loading product, please reinstall.");
}

// The product must still be alive here: the identifier is read from its info, both before and
// after the rows go.
CNorviProductCtrl::~CNorviProductCtrl()
{
    // First: once this returns no event of the product reaches the page.
    m_events.Unregister();
    const wchar_t* identifier = m_info ? m_info->identifier.GetString() : L"";
    CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### Begin destroy ProductCtrl %s", identifier);
    // The rows hold a pointer to this page, so they are removed while its members still exist.
    m_rows.RemoveAllItems();
    CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### End destroy ProductCtrl %s", identifier);
}

// A list 700 high gives 700, one 400 high gives the minimum of 512, and so does a list that is
// missing or has no window yet.
int CNorviProductCtrl::GetItemHeight()
{
    CZoCtrl_ListCtrl* list = GetListCtrl();
    const bool hasWindow = list != nullptr && list->GetSafeHwnd() != nullptr;
    return ProductPage::PageHeight(hasWindow, hasWindow ? list->GetHeight() : 0);
}

// The page's own style comes first, because the row list takes its background and transparency
// from the page.
void CNorviProductCtrl::CreateContent()
{
    if (!m_hWnd)
        return;
    if (!ApplyStyle(L"PRODUCTCTRL"))
    {
        // The colours are tried in turn: the page's own, the tab control's list background, then
        // light grey.
        SetBackgroundColor(
            GetStyleColor(L"PRODUCTCTRL_COLOR_BG", GetStyleColor(L"TABCTRL_COLOR_LIST_BG", RGB(220, 220, 220))));
        SetTransparent(false);
    }
    CreateHeader();
    if (!m_rows.GetSafeHwnd())
    {
        m_rows.SetBackgroundColor(GetBackgroundColor());
        m_rows.SetTransparent(IsTransparent());
        if (m_rows.Create(kShown, kStartRect, this, kRowListId, ListScrollImages()))
            m_rows.SetDrawOnParent(true, ChildTarget());
    }
    // Not loaded yet: the rows are left to the load-end event.
    if (m_product && m_product->AreSubModulesLoaded())
    {
        BuildRows();
        // A run that began before the page had its window: its begin was not posted here. The state, not
        // the busy mark: a check of every product marks each one checking before its own run takes it.
        const int state = m_product->GetModuleState();
        if (state == ModuleState::kChecking || state == ModuleState::kResolving)
            ShowWorking(state == ModuleState::kChecking);
    }
    Layout();
}

// MakeChildWindow is also true for a child that already has its window, so a second call applies
// styles, texts and the yellow band again without making new windows.
void CNorviProductCtrl::CreateHeader()
{
    const CString title = m_info ? CString(m_info->title.GetString()) : CString();
    // Disabled, so that the band takes no mouse input and Windows passes it on to the page.
    if (MakeChildWindow(m_background, WS_CHILD | WS_VISIBLE | WS_DISABLED, this, 1))
    {
        m_background.SetDrawOnParent(true, ChildTarget());
        m_background.SetTransparent(false);
        (void)m_background.ApplyStyle(L"IMAGE_PRODUCTCTRL_STATE_BACKGROUND");
        // After ApplyStyle, so that the band's colour replaces a background the style may have
        // set.
        Colour(ProductPage::Band::kYellow);
    }
    if (MakeChildWindow(m_name, kShown, this, 1))
    {
        m_name.SetDrawOnParent(true, ChildTarget());
        const bool styled = m_name.ApplyStyle(L"LABEL_PRODUCTCTRL_NAME");
        if (!styled)
        {
            m_name.SetTextColor(GetStyleColor(L"PRODUCTCTRL_COLOR_HEADLINE_FONT", kHeadlineFont));
            m_name.SetFontSize(24);
            m_name.SetBold(true);
            m_name.SetTextFormat(0x824);
        }
        const KvOSAL::KvPath config = GetProductConfigPath();
        // Upper case belongs to the built-in look only; a style that was found leaves the name's
        // case alone. PageName calls both lambdas before it returns, so config may be captured by
        // reference.
        m_name.SetText(ProductPage::PageName(
            title,
            [&config](const CString& key, const CString& fallback) {
                return CString(
                    ReadIniString(L"dashboard", key.GetString(), fallback.GetString(), config.GetPathString())
                        .GetString());
            },
            [](CString& text) { ExpandPlaceholders(text); }, !styled));
        m_name.SetToolTip(m_info ? CString(m_info->description.GetString()) : CString(), L"", L"", RECT{}, RECT{},
                          false);
    }
    if (MakeChildWindow(m_description, WS_CHILD | WS_VISIBLE | WS_DISABLED, this, 1))
    {
        m_description.SetDrawOnParent(true, ChildTarget());
        if (!m_description.ApplyStyle(L"LABEL_PRODUCTCTRL_DESCRIPTION"))
        {
            m_description.SetFontSize(12);
            m_description.SetTextColor(0xFFFFFF);
            m_description.SetTextFormat(0x824);
        }
        CString shortText = m_info ? CString(m_info->shortDescription.GetString()) : CString();
        m_description.SetText(shortText);
        // Layout tests the same text and then gives the name the full header height.
        if (shortText.IsEmpty())
            m_description.ShowWindow(SW_HIDE);
    }
    if (MakeChildWindow(m_headline, kShown, this, 1))
    {
        m_headline.SetDrawOnParent(true, ChildTarget());
        if (!m_headline.ApplyStyle(L"LABEL_DASHBOARD_HEADLINE_SCANSTATE"))
        {
            m_headline.SetFont(GetStyleFontFace(1), GetStyleColor(L"PRODUCTCTRL_COLOR_HEADLINE_FONT", kHeadlineFont),
                               20, true, false, false);
            m_headline.SetTextFormat(0x826);
        }
        m_headline.SetToolTipDelay(true, kTipDelay);
    }
    // Without WS_VISIBLE: hidden until ShowWorking starts the animation.
    if (MakeChildWindow(m_loading, WS_CHILD, this, 1))
    {
        m_loading.SetDrawOnParent(true, ChildTarget());
        (void)m_loading.SetImage(Atlas(), GetStyleRect(L"DASHBOARDCTRL_RECT_LOADING", kLoadingStrip), kLoadingFrames,
                                 true);
    }
    // Also starts hidden; ShowRunEnd shows it with frame 0 or 1 as HeaderAfterRun decides.
    if (MakeChildWindow(m_symbol, WS_CHILD, this, 1))
    {
        m_symbol.SetDrawOnParent(true, ChildTarget());
        (void)m_symbol.SetImage(Atlas(), GetStyleRect(L"DASHBOARDCTRL_RECT_STATE", kStateStrip), 2, false);
        m_symbol.SetToolTipDelay(true, kTipDelay);
        m_symbol.ShowFrame(0);
    }
}

// Sub-modules keep the product's order. With A plain, B and C manual, the rows are: summary, A,
// manual headline, B, C. Without a manual sub-module the headline is left out.
void CNorviProductCtrl::BuildRows()
{
    // Once: the load-end event and the page's creation may both ask.
    if (m_rowsBuilt || !m_rows.GetSafeHwnd() || m_product == nullptr)
        return;
    // Set only past the guards, so a request that comes before the list has its window does not
    // use up the one build.
    m_rowsBuilt = true;
    const auto append = [this](int subModule, int kind) {
        auto* row = new CNorviProductCheckCtrl(this, m_machine, m_productIndex, subModule, kind);
        (void)m_rows.AddItem(row, CNorviProductCheckCtrl::kClassName, true);
    };
    // -1 stands for no single sub-module, here and for the manual headline.
    append(-1, CheckRow::kSummaryRow);
    bool manual = false;
    for (int index = 0; index < m_product->GetSubModuleCount(); ++index)
    {
        const NorviModuleInfo* info = m_product->GetSubModuleInfo(index);
        if (info == nullptr)
            continue;
        if (!manual && (info->kind & CheckRow::kFlagManual) != 0)
        {
            manual = true;
            append(-1, CheckRow::kManualRow);
        }
        // This is the product's index, not the row's position: when sub-module 1 is the first
        // manual one, it sits in row 3, after the summary, sub-module 0 and the headline.
        append(index, CheckRow::kModuleRow);
    }
    m_rows.Layout();
    Redraw(false);
}

// Items that are not check rows are passed over.
void CNorviProductCtrl::RefreshRows()
{
    for (size_t index = 0; index < m_rows.GetItemCount(); ++index)
        if (auto* row = dynamic_cast<CNorviProductCheckCtrl*>(m_rows.GetItem(index)))
            row->Refresh();
}

// A page without an owner ignores the request.
void CNorviProductCtrl::ShowModuleDetails(int subModuleIndex)
{
    if (m_owner)
        m_owner->ShowModuleDetails(m_productIndex, subModuleIndex);
}

BOOL CNorviProductCtrl::PreTranslateMessage(MSG* message)
{
    // The rows scroll also while the pointer is over the header.
    if ((message->message == WM_MOUSEWHEEL || message->message == WM_VSCROLL) && m_rows.GetSafeHwnd())
        return m_rows.PreTranslateMessage(message);
    return FALSE;
}

// Places the children from left to right, each from the right edge of the one before: name,
// headline, then the sprites in what is left. A child without a window is skipped and the
// positions still work out.
void CNorviProductCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int m = GetStyleInt(L"MAIN_HEADER_HEIGHT", 73);
    const int t = GetStyleInt(L"DASHBOARD_MARGIN_TOP", 13);
    const int bm = GetStyleInt(L"DASHBOARD_MARGIN_BOTTOM", 10);
    const int n = GetStyleInt(L"PRODUCTCTRL_NAME_LEFTOFFSET", 3);
    const int dt = GetStyleInt(L"PRODUCTCTRL_DESCRIPTION_TOPOFFSET", -5);
    const int dl = GetStyleInt(L"PRODUCTCTRL_DESCRIPTION_LEFTOFFSET", 5);

    if (m_background.GetSafeHwnd())
    {
        const int imageHeight = m_background.GetImageHeight();
        // An image lower than the header keeps its own height; a higher one, or none, gets the
        // header's height.
        m_background.SetWindowPos(nullptr, 0, 0, w, imageHeight > 0 && imageHeight < m ? imageHeight : m, kPlaceFlags);
    }
    int nameRight = n;
    if (m_name.GetSafeHwnd())
    {
        const int nameWidth = m_name.GetTextWidth(0, nullptr);
        const int nameLine = m_name.GetLineHeight();
        const bool described = m_description.GetSafeHwnd() && !m_description.GetText().IsEmpty();
        if (described)
        {
            const int descriptionLine = m_description.GetLineHeight();
            // Centres both lines as one block. With a header of 73, lines of 30 and 16 and the
            // offset -5, the block is 41 high, the name starts at 16 and the description at 41,
            // five pixels into the name's line.
            const int nameTop = (m - (dt + descriptionLine + nameLine)) / 2;
            m_name.SetWindowPos(nullptr, n, nameTop, nameWidth, nameLine, kPlaceFlags);
            m_description.SetWindowPos(nullptr, n + dl, nameTop + nameLine + dt, m_description.GetTextWidth(0, nullptr),
                                       descriptionLine, kPlaceFlags);
        }
        else
            m_name.SetWindowPos(nullptr, n, 0, nameWidth, m, kPlaceFlags);
        nameRight = n + nameWidth;
    }
    if (m_rows.GetSafeHwnd())
        m_rows.SetWindowPos(nullptr, 3, m + t, w - 13, h - bm - t - m, SWP_NOZORDER | SWP_NOACTIVATE);
    int headlineRight = nameRight + 20;
    if (m_headline.GetSafeHwnd())
    {
        // Never negative on a narrow page. With the name ending at 200 on a page 800 wide, the
        // headline is 505 wide, from 220 to 725, which leaves 75 for the sprites.
        const int width = std::max(0, w - nameRight - 95);
        m_headline.SetWindowPos(nullptr, nameRight + 20, 0, width, m, kPlaceFlags);
        headlineRight = nameRight + 20 + width;
    }
    for (CZoCtrl_StateCtrl* sprite : {&m_symbol, &m_loading})
    {
        if (!sprite->GetSafeHwnd())
            continue;
        const int fw = sprite->GetFrameWidth();
        const int fh = sprite->GetFrameHeight();
        // Centred in the rest, less ten pixels at the right: from 725 to 800, a frame 34 wide
        // starts at 725 + 31 / 2 = 740.
        sprite->SetWindowPos(nullptr, headlineRight + (w - headlineRight - fw - 10) / 2, (m - fh) / 2, fw, fh,
                             kPlaceFlags);
    }
    Redraw(false);
}

void CNorviProductCtrl::PaintContent(HDC dc, const RECT&, float alpha)
{
    // The order is back to front: the background must come first or it would cover the labels.
    // Children not drawn on the parent are left out.
    for (CZoCtrl* child : std::initializer_list<CZoCtrl*>{&m_background, &m_headline, &m_name, &m_description, &m_rows,
                                                          &m_symbol, &m_loading})
        if (child->IsDrawnOnParent())
            child->DrawTo(dc, alpha);
}
