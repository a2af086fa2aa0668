// The product tile's children, layout, events and clicks.
#include "main/controls/dashboard/NorviProductMiniCtrl.h"

#include "main/controls/dashboard/DashboardAtlas.h"
#include "main/controls/rows/CheckRowAtlas.h"
#include "main/controls/tabs/AltivoTabCtrl.h"
#include "main/hosting/NorviProduct.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/text/TextConversion.h"
#include "foundation/text/TextFormat.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/styles/StyleLookup.h"

#include <cmath>

using namespace CheckRowAtlas;
using namespace DashboardAtlas;

namespace
{
// A placeholder for windows about to be made; Layout gives them their real place once it can
// measure their images and texts.
constexpr RECT kStartRect{0, 0, 10, 10};
// Moved children don't repaint one by one; Layout asks for one redraw of the whole tile at its
// end.
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr COLORREF kButtonText = 0x3A3A3A;
constexpr wchar_t kAutoCheckValue[] = L"AUTOCHECK_ACTIVE";

// Asked at most once per process, across all tiles.
std::atomic<bool> g_autoCheckAsked{false};

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

CString Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true);
}

// A missing or empty entry gives the default, but text that is not a number gives 0, because _wtoi
// returns 0 for it. So ShowIcon without a value stays 1 and keeps the icon, while "0" and "no"
// both come out as 0 and hide it.
int ProductConfigInt(const wchar_t* section, const wchar_t* key, int defaultValue)
{
    const KvString value = ReadIniString(section, key, KvString(), GetProductConfigPath().GetPathString());
    return value.IsEmpty() ? defaultValue : _wtoi(value.GetString());
}

// The children are drawn where the tile is drawn: on its target when it has one.
CWnd* DrawTargetOf(CZoCtrl& control)
{
    return control.IsDrawnOnParent() && control.GetDrawTarget() ? control.GetDrawTarget() : &control;
}

// Makes a child window unless it already exists, so Create can run again without doubling
// children. False means there is no window, and the callers then skip the child's setup. A new
// child draws on the tile's own draw target, which is why PaintContent has to draw it.
template <typename Control> bool Make(Control& child, DWORD style, CZoCtrl* tile, UINT id)
{
    if (child.GetSafeHwnd())
        return true;
    if (!child.Create(L"", style, kStartRect, tile, id))
        return false;
    child.SetDrawOnParent(true, DrawTargetOf(*tile));
    return true;
}

// A control without a window is ignored, so the rules can name children that were never made, such
// as the second headline label of a one-line tile. A control already in the wanted state is left
// alone.
void Show(CZoCtrl& control, bool shown)
{
    if (control.GetSafeHwnd() && (control.IsWindowVisible() != FALSE) != shown)
        control.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// The question after the first cancel of a run: whether the automatic check at
// program start should stay on.
void AskAutoCheckOnce()
{
    CRegistrySettings settings;
    // The order matters: while the setting is off, the test stops before exchange and the one
    // question of this process is not used up. exchange reads and sets the flag in one step, so a
    // single caller gets past it.
    if (!settings.ReadBool(kAutoCheckValue, true) || g_autoCheckAsked.exchange(true))
        return;
    CString product = ReadInstallCfgString(L"install", L"ProductName", L"%pro1%").GetString();
    // The configured name, like the default used here, may hold placeholders, and it serves both
    // as a part of the question and as the title of the box.
    ExpandPlaceholders(product);
    const KvString text =
        FormatLocalizedText(KvString(Text(L"IDS_DASHBOARD_MSG_AUTOSCAN").GetString()), {product.GetString()});
    const int answer =
        ShowMessageBox(nullptr, text.GetString(), product.GetString(), Text(L"IDS_DASHBOARD_MSG_BTN1").GetString(),
                       Text(L"IDS_DASHBOARD_MSG_BTN2").GetString());
    // Only the second button switches the automatic check off; with any other answer the setting
    // stays as it is.
    if (answer != CZoMessageBox::kResultButton2)
        return;
    if (!settings.WriteBool(kAutoCheckValue, false))
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### the automatic check could not be switched off");
}
} // namespace

// Clears only the flag of this process. The stored setting stays, so no question follows while the
// automatic check is switched off.
void ResetAutoCheckQuestion()
{
    g_autoCheckAsked = false;
}

// Only keeps its arguments and registers the window class; the product is looked up in Create. The
// class has a null brush because PaintContent fills the background itself.
CNorviProductMiniCtrl::CNorviProductMiniCtrl(CNorviProductsMachine* machine, int productIndex)
    : m_machine(machine), m_index(productIndex)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

CNorviProductMiniCtrl::~CNorviProductMiniCtrl()
{
    // First: once this returns no event of the product reaches the tile.
    m_events.Unregister();
}

// Can be called again: an existing window and its children are kept, while the tabs, the product
// and the shown state are taken anew. False comes back only when the tile's own window can't be
// made. The tile doesn't own the machine, the product or the tabs.
bool CNorviProductMiniCtrl::Create(CWnd* parent, CAltivoTabCtrl* tabs)
{
    if (!m_hWnd && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kStartRect, parent, 1))
        return false;
    m_tabs = tabs;
    m_product = m_machine ? m_machine->GetProduct(m_index) : nullptr;
    // Without a machine or a product at this index the tile stays an empty window, which still
    // counts as success. Every later method has to cope with a null m_product.
    if (!m_product)
    {
        Layout();
        return true;
    }
    // Registering comes before the module state is read below, so a run that begins in between
    // still reaches the tile as an event.
    if (!m_events.IsRegistered())
        (void)m_events.Register(m_machine, m_index);
    // Both settings must be known before CreateChildren, which chooses between logo and headline.
    // The icon is hidden only by 0 and the logo used only for 1, so a uselogo of 2 gives a
    // headline.
    m_hideIcon = ProductConfigInt(L"install", L"ShowIcon", 1) == 0;
    m_useLogo = ProductConfigInt(L"install", L"uselogo", 1) == 1;
    CreateChildren();
    Layout();
    // The tile may be made in the middle of a run whose begin event it never got, so the first
    // display comes from the product's state.
    const int state = m_product->GetModuleState();
    if (state == ModuleState::kChecking || state == ModuleState::kResolving)
        ShowWorking();
    else
        ShowResult(-1);
    return true;
}

// Without module info nothing is made. The main button and the bar then have no window, which is
// what Layout, ApplyButtonRule and ShowResult test before they do their work.
void CNorviProductMiniCtrl::CreateChildren()
{
    const NorviModuleInfo* info = m_product->GetInfo();
    if (!info)
        return;
    const CString atlas = Atlas();
    const CString description = info->description.GetString();
    // A tile has either the logo or the headline labels, never both; whichever is made carries the
    // description as its tooltip.
    if (m_useLogo)
    {
        if (Make(m_logo, WS_CHILD | WS_VISIBLE, this, 1))
        {
            (void)m_logo.SetImage(atlas, info->logoRect);
            m_logo.SetDrawMode(CZoCtrl_Image::kModeCentre);
            m_logo.SetToolTip(description, L"", L"", RECT{}, RECT{}, false);
        }
    }
    else
        CreateHeadline(*info);
    if (Make(m_icon, WS_CHILD | WS_VISIBLE, this, 1))
    {
        (void)m_icon.SetImage(atlas, info->iconRect);
        m_icon.SetToolTip(description, L"", L"", RECT{}, RECT{}, false);
    }
    if (!m_badge.GetSafeHwnd())
    {
        // Before the window: the badge's number and check image take its target when they are made.
        m_badge.SetDrawOnParent(true, DrawTargetOf(*this));
        // Made without WS_VISIBLE, like the two small buttons and the animation below: they stay
        // hidden until the rules show them.
        if (m_badge.CreateControl(WS_CHILD, kStartRect, this, 1))
        {
            m_badge.SetFontSize(14);
            m_badge.SetBold(true);
            const RECT inner = GetStyleRect(L"RESULTCTRL_RECT_INNERTEXT_OFFSET", RECT{1, 3, 0, 0});
            m_badge.SetInnerTextOffset(inner.left, inner.top, inner.right, inner.bottom);
            m_badge.SetText(L"");
            if (m_badge.GetStateImage().GetSafeHwnd())
                (void)m_badge.GetStateImage().ApplyStyle(L"IMAGE_DASHBOARD_GREENSTATE");
        }
    }
    if (Make(m_bar, WS_CHILD | WS_VISIBLE, this, 1))
    {
        m_bar.SetRange(100);
        (void)m_bar.SetImage(CZoCtrl_ProgressBar::kImageBackground, atlas,
                             GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_EMPTY", kBigEmpty));
        SetFill('Y');
    }
    CreateMainButton(*info);
    // Each small button pairs its command id, which OnCommand switches on, with a style key and
    // the atlas part used when the style has no such entry.
    const struct
    {
        CZoCtrl_Button& button;
        UINT id;
        const wchar_t* key;
        RECT part;
    } small[] = {{m_cancel, kCancelButtonId, L"DASHBOARDCTRL_RECT_BTN_CANCEL", kCancelStrip},
                 {m_scan, kScanButtonId, L"DASHBOARDCTRL_RECT_BTN_SCAN", kScanStrip}};
    for (const auto& s : small)
        if (Make(s.button, WS_CHILD, this, s.id))
            (void)s.button.SetStateImages(atlas, GetStyleRect(s.key, s.part));
    if (Make(m_loading, WS_CHILD, this, 1))
        (void)m_loading.SetImage(atlas, GetStyleRect(L"DASHBOARDCTRL_RECT_MINICTRL_LOADING", kLoadingPart),
                                 kLoadingFrames, true);
}

// Placeholders are expanded first, because the key looked up in the [dashboard] section is built
// from the finished title. The configured value and the title then go to ParseTileHeadline, which
// decides on one or two lines. The work is done on a copy, so the module info keeps its
// placeholders.
void CNorviProductMiniCtrl::CreateHeadline(const NorviModuleInfo& info)
{
    CString title = info.title.GetString();
    ExpandPlaceholders(title);
    const KvString value = ReadIniString(L"dashboard", Dashboard::TileHeadlineKey(title).GetString(), KvString(),
                                         GetProductConfigPath().GetPathString());
    m_headline = Dashboard::ParseTileHeadline(title, value.GetString());
    const COLORREF text = GetStyleColor(L"DASHBOARDCTRL_COLOR_BTNSOLVE_TEXT", kButtonText);
    // This label is made for one line and for two; m_labelA joins it only when the headline has
    // two lines. The font and colour set by hand apply only if the style can't be applied.
    if (Make(m_labelB, WS_CHILD | WS_VISIBLE, this, 1))
    {
        if (!m_labelB.ApplyStyle(L"LABEL_DASHBOARD_MINICTRL_HEADLINE"))
        {
            m_labelB.SetBold(true);
            m_labelB.SetFontSize(22);
            m_labelB.SetTextColor(text);
        }
        m_labelB.SetText(m_headline.labelB);
        m_labelB.SetToolTip(info.description.GetString(), L"", L"", RECT{}, RECT{}, false);
    }
    if (m_headline.twoLines && Make(m_labelA, WS_CHILD | WS_VISIBLE, this, 1))
    {
        if (!m_labelA.ApplyStyle(L"LABEL_DASHBOARD_MINICTRL_HEADLINE_2"))
        {
            m_labelA.SetFontSize(22);
            m_labelA.SetTextColor(text);
        }
        m_labelA.SetText(m_headline.labelA);
    }
}

// Keeps both captions, since ApplyButtonRule switches between them for as long as the tile lives.
void CNorviProductMiniCtrl::CreateMainButton(const NorviModuleInfo& info)
{
    m_resolveCaption = info.resolveBtnTitle.GetString();
    m_checkCaption = info.checkBtnTitle.GetString();
    if (!Make(m_main, WS_CHILD | WS_VISIBLE, this, kMainButtonId))
        return;
    if (!m_main.ApplyStyle(L"BTN_DASHBOARD_SOLVE"))
    {
        m_main.SetBackgroundColors(GetStyleColor(L"DASHBOARDCTRL_COLOR_BTNSOLVE", 0x17BFFF),
                                   GetStyleColor(L"DASHBOARDCTRL_COLOR_BTNSOLVE_OVER", 0x2CC9FF),
                                   GetStyleColor(L"DASHBOARDCTRL_COLOR_BTNSOLVE_DOWN", 0x0DB5F5),
                                   GetStyleColor(L"DASHBOARDCTRL_COLOR_BTNSOLVE_DISABLED", 0xEBEBEB), 0, false,
                                   static_cast<COLORREF>(-1));
        const COLORREF text = GetStyleColor(L"DASHBOARDCTRL_COLOR_BTNSOLVE_TEXT", kButtonText);
        m_main.SetLabelColors(text, text, text, text, 0);
        m_main.SetBold(true);
        m_main.SetFontSize(14);
        // The stored captions themselves are changed, not just the label, so a later switch by
        // ApplyButtonRule keeps the capitals. This happens only on logo tiles whose button has no
        // style of its own.
        if (m_useLogo)
        {
            MakeUpperText(m_resolveCaption);
            MakeUpperText(m_checkCaption);
        }
    }
    // A first caption only; Create ends in ShowWorking or ShowResult, and ApplyButtonRule then
    // picks the one that fits the state.
    m_main.SetLabelText(m_resolveCaption, 0);
}

// 'R' and 'G' choose red and green, and any other letter the yellow part. The style's rectangle
// for the key wins over the built-in part, so both choices must name the same colour.
void CNorviProductMiniCtrl::SetFill(char fill)
{
    m_fill = fill;
    const wchar_t* key = fill == 'R'   ? L"DASHBOARDCTRL_RECT_LEVELBAR_RED"
                         : fill == 'G' ? L"DASHBOARDCTRL_RECT_LEVELBAR_GREEN"
                                       : L"DASHBOARDCTRL_RECT_LEVELBAR_YELLOW";
    const RECT part = fill == 'R' ? kBigRed : fill == 'G' ? kBigGreen : kBigYellow;
    (void)m_bar.SetImage(CZoCtrl_ProgressBar::kImageBar, Atlas(), GetStyleRect(key, part));
}

// Collects the sizes of the children, lets Dashboard::LayOutTile turn them into rectangles and
// moves the windows there. It has to run after CreateChildren, as the images and texts set the
// measures. Without a main button there is nothing to place and the tile is only redrawn.
void CNorviProductMiniCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    if (m_main.GetSafeHwnd())
    {
        Dashboard::TileMeasures m;
        m.logo = m_logo.GetSafeHwnd() != nullptr;
        m.logoHeight = m.logo ? m_logo.GetImageHeight() : 0;
        m.twoLines = m_headline.twoLines;
        m.startsWithPercent = m_headline.startsWithPercent;
        // A tile with a logo has no headline label, so both heights keep the defaults of
        // TileMeasures.
        if (m_labelB.GetSafeHwnd())
        {
            m.headlineHeight = m_labelB.GetTextHeight(width);
            m.lineHeight = m_labelB.GetLineHeight();
        }
        m.iconHidden = m_hideIcon;
        m.icon = SIZE{m_icon.GetImageWidth(), m_icon.GetImageHeight()};
        m.hasBar = m_bar.GetSafeHwnd() != nullptr;
        m.bar = SIZE{m_bar.GetPreferredWidth(), m_bar.GetPreferredHeight()};
        m.cancel = SIZE{m_cancel.GetStateImageWidth(), m_cancel.GetStateImageHeight()};
        m.scan = SIZE{m_scan.GetStateImageWidth(), m_scan.GetStateImageHeight()};
        m.loading = SIZE{m_loading.GetFrameWidth(), m_loading.GetFrameHeight()};
        const Dashboard::TileLayout l = Dashboard::LayOutTile(width, height, m);
        const auto place = [](CZoCtrl& child, const RECT& r) {
            if (child.GetSafeHwnd())
                child.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kPlaceFlags);
        };
        place(m_logo, l.logo);
        place(m_labelA, l.labelA);
        place(m_labelB, l.labelB);
        // Kept for IsIconShown: the layout has the last word on the icon, not m_hideIcon alone.
        m_iconShown = l.iconShown;
        Show(m_icon, l.iconShown);
        if (l.iconShown)
            place(m_icon, l.icon);
        // The label needs both a two-line headline and the wish to show its first part.
        Show(m_labelA, m_headline.twoLines && m_headline.labelAShown);
        place(m_badge, l.badge);
        place(m_bar, l.bar);
        place(m_cancel, l.cancel);
        place(m_scan, l.scan);
        place(m_loading, l.loading);
        place(m_main, l.main);
    }
    Redraw(false);
}

// The children are drawn here in list order, so a later one covers an earlier one where they
// overlap.
void CNorviProductMiniCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    // The bar and the animation a second time: they stay on top of the main button.
    for (CZoCtrl* child : std::initializer_list<CZoCtrl*>{&m_logo, &m_labelA, &m_labelB, &m_icon, &m_badge, &m_bar,
                                                          &m_loading, &m_main, &m_bar, &m_loading, &m_cancel, &m_scan})
        child->DrawTo(dc, alpha);
}

// The rules.

void CNorviProductMiniCtrl::ApplyButtonRule()
{
    // Also covers a tile whose product gave no module info and which therefore has no buttons.
    if (!m_product || !m_main.GetSafeHwnd())
        return;
    // The rule sees the product's present state and whether cancel was pressed, and decides on
    // everything at once. ShowWorking and ShowResult both end here, so its answer overrides what
    // they showed or hid among the badge, the bar and the small buttons.
    const Dashboard::TileButtons b = Dashboard::TileButtonRule(m_product->GetModuleState(), m_cancelPressed);
    // The rule says when the press has served its purpose; nothing else in the tile resets the
    // flag.
    if (b.clearCancelPressed)
        m_cancelPressed = false;
    Show(m_badge, b.badge);
    Show(m_bar, b.bar);
    Show(m_cancel, b.cancel);
    Show(m_scan, b.scan);
    // Remembered for the next click on the main button, which then queues a check before it opens
    // the page.
    m_scanOnOpen = b.scanOnOpen;
    const CString& caption = b.resolveCaption ? m_resolveCaption : m_checkCaption;
    if (m_main.GetLabelText(0) != caption)
        m_main.SetLabelText(caption, 0);
    Redraw(false);
}

// Puts the tile into its running look: an empty yellow bar, the animation, and no badge from the
// last result. It may be called several times in one run, and each call sets the bar back to 0 of
// 100.
void CNorviProductMiniCtrl::ShowWorking()
{
    if (m_bar.GetSafeHwnd())
    {
        m_bar.SetRange(100);
        m_bar.SetPos(0.0, false, false);
        SetFill('Y');
        if (m_loading.GetSafeHwnd())
        {
            // A running animation is left alone; starting it again on a repeated call would make
            // it jump back.
            if (!m_loading.IsAnimating())
                m_loading.StartAnimation(kFrameMs, 0, 0);
            Show(m_loading, true);
        }
        Show(m_badge, false);
    }
    ApplyButtonRule();
}

// Brings the bar, the animation and the badge in line with the product's result. TileResultFor
// judges the state, the level and the index together, and its answer may be that nothing applies;
// then only the buttons are brought up to date.
void CNorviProductMiniCtrl::ShowResult(int index)
{
    if (!m_product || !m_bar.GetSafeHwnd())
        return;
    const NorviResult* result = m_product->GetResultText();
    // Without a result the rule is asked with level 0.0, and the badge can be reset but not
    // filled.
    const double level = result ? result->resultLevel : 0.0;
    const Dashboard::TileResult r = Dashboard::TileResultFor(m_product->GetModuleState(), level, index);
    if (r.applies)
    {
        m_bar.SetRange(100);
        // Keep leaves the present colour, and a negative position below leaves the bar where it
        // stands.
        if (r.fill != Dashboard::BarFill::Keep)
            SetFill(r.fill == Dashboard::BarFill::Red ? 'R' : 'G');
        if (r.position >= 0)
            m_bar.SetPos(static_cast<double>(r.position), false, false);
        if (r.stopLoading)
        {
            m_loading.StopAnimation();
            Show(m_loading, false);
        }
        if (r.badge == Dashboard::BadgeChange::Reset)
            m_badge.SetResult(-1.0, L"");
        else if (r.badge == Dashboard::BadgeChange::ShowResult && result)
            m_badge.SetResult(*result);
    }
    ApplyButtonRule();
}

// The product's events, posted by m_events; the rules apply here, on the window's thread.
void CNorviProductMiniCtrl::OnProductEvent(ProductEvent event, int index)
{
    // A check's begin counts only with index -1, while a solve's begin counts with any index. A
    // check's end always goes to the rule with its index, but a solve's end only with -1. So a
    // check of module 2 changes nothing when it begins and calls ShowResult(2) when it ends.
    switch (event)
    {
    case ProductEvent::kCheckBegin:
        if (index == -1)
            ShowWorking();
        break;
    case ProductEvent::kSolveBegin:
        ShowWorking();
        break;
    case ProductEvent::kCheckEnd:
        ShowResult(index);
        break;
    case ProductEvent::kSolveEnd:
        if (index == -1)
            ShowResult(index);
        break;
    case ProductEvent::kProgress:
        if (m_product && m_bar.GetSafeHwnd())
        {
            // The run's begin may have been read before the product took its working state.
            const int state = m_product->GetModuleState();
            // Catches up on a missed start: a working state without a running animation means
            // ShowWorking has not taken effect yet. It also empties the bar, so the real progress
            // has to be set after it.
            if ((state == ModuleState::kChecking || state == ModuleState::kResolving) && !m_loading.IsAnimating())
                ShowWorking();
            else
                ApplyButtonRule();
            // A progress message may be handled after the run has ended; without this test it
            // would move the bar away from the result.
            if (m_product->IsBusy())
                m_bar.SetPos(m_product->GetProgress(), false, false);
        }
        break;
    default:
        break;
    }
}

LRESULT CNorviProductMiniCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kProductEvent)
        return CZoCtrl::WindowProc(message, wParam, lParam);
    // No exception may leave a window procedure, so a failing event is logged and dropped, and the
    // tile goes on with the next one.
    try
    {
        const ProductEventPoster::Event posted = m_events.Take(wParam, lParam);
        OnProductEvent(posted.event, posted.index);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### a product tile failed on event %u",
                           static_cast<unsigned>(wParam));
    }
    return 0;
}

// Clicks.

BOOL CNorviProductMiniCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Buttons also tell of the pointer passing over them; only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl::OnCommand(wParam, lParam);
    // TRUE marks the click as handled; other ids go to the base class.
    switch (LOWORD(wParam))
    {
    case kMainButtonId:
        OnMainButton();
        return TRUE;
    case kCancelButtonId:
        OnCancelButton();
        return TRUE;
    case kScanButtonId:
        OnScanButton();
        return TRUE;
    default:
        return CZoCtrl::OnCommand(wParam, lParam);
    }
}

// Builds the label from the prefix and the product's identifier in capitals: "BTN_SCAN_" and an
// identifier "abc" give "BTN_SCAN_ABC". Without a product or its info the prefix is sent alone.
void CNorviProductMiniCtrl::Track(const wchar_t* prefix)
{
    CString label(prefix);
    if (m_product)
        if (const NorviModuleInfo* info = m_product->GetInfo())
        {
            CString identifier = info->identifier.GetString();
            MakeUpperText(identifier);
            label += identifier;
        }
    (void)TrackEvent(L"CLICKS", L"DASHBOARD", label.GetString(), L"", L"", 0);
}

void CNorviProductMiniCtrl::OnMainButton()
{
    Track(L"BTN_SHOWPRODUCT_");
    if (!m_product)
        return;
    // The flag comes from the last ApplyButtonRule. The check is only queued, so the page opens
    // without waiting for it, and the scan button is hidden at once instead of at the first event.
    if (m_scanOnOpen)
    {
        (void)m_machine->Check(m_index, -1, -1);
        Show(m_scan, false);
    }
    // The tabs may be null; the click then does no more than queue the check.
    if (m_tabs)
        (void)m_tabs->SelectProductTab(m_product->GetProductKind());
}

void CNorviProductMiniCtrl::OnScanButton()
{
    Track(L"BTN_SCAN_");
    // A product can only have come from a machine that was not null, so this test covers m_machine
    // as well.
    if (!m_product)
        return;
    (void)m_machine->Check(m_index, -1, -1);
    Show(m_scan, false);
}

void CNorviProductMiniCtrl::OnCancelButton()
{
    Track(L"BTN_CANCEL_");
    if (!m_product)
        return;
    m_machine->Cancel(m_index);
    Show(m_cancel, false);
    // Set before the question, which waits for an answer: events handled in the meantime must
    // already find the press when they apply the button rule.
    m_cancelPressed = true;
    AskAutoCheckOnce();
}
