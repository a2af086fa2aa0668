/*
 * Draws and runs the head of a module's details page: name, icon, solve and cancel buttons, a
 * loading animation and an optional second row. Create builds the child controls, registers the
 * head with the product machine and keeps the module's identifier text but not the module. Product
 * callbacks post a message to the head's own window, whose handler reads the product state again
 * and lets UpdateButtons decide what is visible, enabled or animated. Layout collects sizes and
 * visibility for ComputeHeadLayout and moves the children, which PaintContent then draws on the
 * head's surface. The host fields must be set before Create, or the head gets no product events.
 */
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"

#include "framework/include/ModuleInterfaces.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <functional>
#include <vector>

namespace
{
constexpr COLORREF kHeadBackground = 0x72706F;
constexpr COLORREF kAdditionalBackground = 0x5A5A5A;
// A COLORREF holds blue, green, red from the high byte down, so 0x17C0FF is red FF, green C0, blue
// 17: an amber, not a light blue.
constexpr COLORREF kButtonNormal = 0x17C0FF;
constexpr COLORREF kButtonHover = 0x62D5FF;
constexpr COLORREF kButtonPressed = 0x0B96C9;
constexpr float kDisabledAlpha = 0.2f;
constexpr UINT kSingleLineCentred = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr int kNameFontSize = 16;
constexpr int kButtonFontSize = 14;
constexpr int kSecondRowFontSize = 13;
constexpr int kLoadingFrames = 12;
constexpr int kLoadingInterval = 75;
// The strip is 671 - 263 = 408 wide, which kLoadingFrames divides evenly: 408 / 12 = 34. A new
// strip has to keep the width and the frame count in step.
constexpr RECT kLoadingPart{263, 120, 671, 151};
// The small rectangles are provisional: the children need some size at creation, and Layout gives
// them their real places at the end of Create.
constexpr RECT kSmall{0, 0, 1, 1};
constexpr RECT kLabelRect{0, 0, 100, 100};
constexpr RECT kHeadRect{0, 0, 10, 10};
// A window class accepts a system colour index plus one in place of a brush handle, so 16 means
// index 15 and nothing has to be deleted.
constexpr INT_PTR kClassBackground = 16;
constexpr int kDrawModeCentred = 2;
constexpr int kModuleTextLength = 1024;

// A getter that returns zero or less gives an empty string. The last character is forced to zero,
// so a getter that fills the whole buffer still yields a terminated text of at most 1023
// characters.
CString ReadModuleText(const std::function<int(wchar_t*, int)>& getter)
{
    std::vector<wchar_t> buffer(kModuleTextLength, L'\0');
    if (getter(buffer.data(), kModuleTextLength) <= 0)
        return CString();
    buffer.back() = L'\0';
    return CString(buffer.data());
}

void UpperCase(CString& text)
{
    // CharUpperW changes its text in place and stops at the terminator, hence a writable copy with
    // one extra element for the zero. An empty text becomes a buffer holding just that zero.
    std::vector<wchar_t> buffer(text.GetString(), text.GetString() + text.GetLength() + 1);
    CharUpperW(buffer.data());
    text = buffer.data();
}

// The look of a head button when the style store does not know its style.
void ApplyButtonFallback(CZoCtrl_Button& button, int fontSize)
{
    button.SetBackgroundColors(kButtonNormal, kButtonHover, kButtonPressed, kButtonNormal, 0, false,
                               static_cast<COLORREF>(-1));
    button.SetDisabledAlpha(kDisabledAlpha);
    button.SetLabelColors(0, 0, 0, 0, 0);
    button.SetFontSize(fontSize);
    button.SetBold(true);
}

// Its own visibility, whatever its parents show.
bool HasVisibleStyle(const CZoCtrl& control)
{
    // IsWindowVisible would answer false while a parent is hidden, and Layout would then leave out
    // a part that was switched on before the page appeared.
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

bool IsEmptyRect(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Turns edges into position and size: left 263 and right 671 become x 263 and width 408. The
// caller is responsible for the repaint.
void MoveWithoutRedraw(CZoCtrl& control, const RECT& rect)
{
    control.SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}
} // namespace

CDefaultCheckModuleHeadCtrl::CDefaultCheckModuleHeadCtrl()
{
    // The class has to exist before Create asks for a window of it.
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(kClassBackground));
    m_sharedLibraryStarted = InitSharedLibrary();
    (void)BindTracker(L"", 0, L"", 0);
}

CDefaultCheckModuleHeadCtrl::~CDefaultCheckModuleHeadCtrl()
{
    // The children go with the window; then the libraries they drew with.
    if (GetSafeHwnd())
        DestroyWindow();
    (void)UnbindTracker();
    // Balances only a start that succeeded in the constructor, so a failed start does not cause a
    // shutdown without its counterpart.
    if (m_sharedLibraryStarted)
        (void)ShutdownSharedLibrary();
}

bool CDefaultCheckModuleHeadCtrl::Create(CZoCtrl* parent, IModule* module, bool showSolve, const RECT& iconRect)
{
    m_showSolve = showSolve;
    m_iconRect = iconRect;
    // A page that is drawn by its own target has the head drawn there too.
    if (parent != nullptr && parent->IsDrawnOnParent())
        SetDrawOnParent(true, parent->GetDrawTarget());
    if (module == nullptr)
        return false;
    // Creation itself can send size and show messages while no child exists yet; Layout and
    // UpdateButtons return early on missing child windows for that reason.
    if (!CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kHeadRect, parent, 1))
        return false;
    m_moduleIdentifier = ReadModuleText([module](wchar_t* b, int l) { return module->GetIdentifier(b, l); });

    if (!ApplyStyle(L"DETAILS_HEADCTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND", kHeadBackground));
        SetTransparent(false);
    }
    // Registered once the head's window exists, because the callbacks post to it. Without a
    // product machine the head is still built, but its buttons stay as CreateButtons left them
    // until the page sets them.
    if (m_productMachine != nullptr)
        (void)m_productMachine->AddProductHost(this, m_productIndex);

    const CString header = ReadModuleText([module](wchar_t* b, int l) { return module->GetDescriptionHeader(b, l); });
    const CString description = ReadModuleText([module](wchar_t* b, int l) { return module->GetDescription(b, l); });
    CString tooltip = header;
    // The line break goes in only after a real header, so a module without one gets a tooltip that
    // starts with its description.
    if (!tooltip.IsEmpty())
        tooltip += L"\n";
    tooltip += description;
    CreateName(module, tooltip);

    const CString atlas = GetGrafixImagePath().GetPathString().GetString();
    m_icon.Create(L"", WS_CHILD | WS_VISIBLE, kLabelRect, this, kIconId);
    m_icon.SetDrawOnParent(true, this);
    (void)m_icon.SetImage(atlas, iconRect);
    m_icon.SetDrawMode(kDrawModeCentred);
    m_icon.SetToolTip(description, CString(), CString(), RECT{}, RECT{}, false);
    // An icon rectangle without area means the module has no icon. The control is still created,
    // so Layout can move it without a special case.
    if (IsEmptyRect(iconRect))
        m_icon.ShowWindow(SW_HIDE);

    m_loading.Create(L"", WS_CHILD, kSmall, this, kAnimationId);
    m_loading.SetDrawOnParent(true, this);
    (void)m_loading.SetImage(atlas, GetStyleRect(L"DCM_HEADCTRL_RECT_LOADING", kLoadingPart), kLoadingFrames, true);

    // The order matters: UpdateButtons does nothing until both buttons have windows, and Layout
    // measures texts and visibility that the steps before it set.
    CreateButtons(module);
    CreateSecondRow();
    UpdateButtons(true);
    Layout();
    return true;
}

void CDefaultCheckModuleHeadCtrl::CreateName(IModule* module, const CString& tooltip)
{
    CString title = ReadModuleText([module](wchar_t* b, int l) { return module->GetTitle(b, l); });
    m_nameLabel.Create(L"", WS_CHILD | WS_VISIBLE, kLabelRect, this, kLabelId);
    m_nameLabel.SetDrawOnParent(true, this);
    // A known style decides the look alone and leaves the title's case as the module gave it;
    // upper case belongs to the fallback look.
    if (!m_nameLabel.ApplyStyle(L"LABEL_DETAILS_NAME"))
    {
        UpperCase(title);
        m_nameLabel.SetTextColor(0xFFFFFF);
        m_nameLabel.SetFontSize(kNameFontSize);
        m_nameLabel.SetBold(true);
        m_nameLabel.SetTextFormat(kSingleLineCentred);
    }
    m_nameLabel.SetText(title);
    m_nameLabel.SetToolTip(tooltip, CString(), CString(), RECT{}, RECT{}, false);
}

void CDefaultCheckModuleHeadCtrl::CreateButtons(IModule* module)
{
    m_solveButton.Create(L"", WS_CHILD, kSmall, this, kSolveId);
    m_solveButton.SetDrawOnParent(true, this);
    CString solveTitle;
    // Not every module can resolve. For one without IResolveModule the cast gives null and the
    // solve title stays empty.
    if (auto* resolver = dynamic_cast<IResolveModule*>(module))
        solveTitle = ReadModuleText([resolver](wchar_t* b, int l) { return resolver->GetResolveBtnTitle(b, l); });
    if (!m_solveButton.ApplyStyle(L"BTN_DETAILS_SOLVE"))
    {
        ApplyButtonFallback(m_solveButton, kButtonFontSize);
        UpperCase(solveTitle);
    }
    // Set after the styling, because the fallback branch may still change the title to upper case.
    m_solveButton.SetLabelText(solveTitle, 0);
    // Starts disabled, so it cannot be clicked before UpdateButtons, or the page through
    // EnableSolveButton, has found that solving is possible.
    m_solveButton.EnableWindow(false);
    if (m_showSolve)
        m_solveButton.ShowWindow(SW_SHOW);
    (void)m_solveButton.ApplyStyle(L"BTN_DETAILHEAD");

    m_cancelButton.Create(L"", WS_CHILD, kSmall, this, kCancelId);
    m_cancelButton.SetDrawOnParent(true, this);
    if (!m_cancelButton.ApplyStyle(L"BTN_DETAILS_CANCEL"))
        ApplyButtonFallback(m_cancelButton, kButtonFontSize);
    m_cancelButton.SetLabelTextById(L"IDS_DEFAULTGUICTRL_CANCEL", 0);
}

// Creates the three controls of the second row hidden. They exist from the start, so
// SetAdditionalButton and SetAdditionalLabel merely fill and show them.
void CDefaultCheckModuleHeadCtrl::CreateSecondRow()
{
    m_additionalButton.Create(L"", WS_CHILD, kSmall, this, kAdditionalId);
    m_additionalButton.SetDrawOnParent(true, this);
    if (!m_additionalButton.ApplyStyle(L"BTN_DETAILS_ADDITIONAL"))
    {
        ApplyButtonFallback(m_additionalButton, kSecondRowFontSize);
        m_additionalButton.SetFontFace(GetStyleFontFace(1));
    }

    m_additionalLabel.Create(L"", WS_CHILD, kLabelRect, this, 1);
    m_additionalLabel.SetDrawOnParent(true, this);
    if (!m_additionalLabel.ApplyStyle(L"LABEL_DETAILS_ADDITONAL"))
    {
        m_additionalLabel.SetFont(GetStyleFontFace(1), 0xFFFFFF, kSecondRowFontSize, true, false, false);
        m_additionalLabel.SetTextFormat(kSingleLineCentred);
    }

    m_comboBox.CreateControl(WS_CHILD, kSmall, this, 1);
    m_comboBox.SetDrawOnParent(true, this);
    m_comboBox.Initialize(L"", 0, 0, kButtonPressed, kButtonNormal, kButtonNormal, kButtonHover, kButtonPressed, 0);
}

// The answer grows once SetAdditionalButton or SetAdditionalLabel has run, and nothing here turns
// it back, so a page that sizes the head must ask again after those calls.
int CDefaultCheckModuleHeadCtrl::GetHeight()
{
    return m_additionalRow ? kHeightWithAdditionalRow : kHeight;
}

// Copies the product's present state into a plain input, has DecideHeadButtons choose, and applies
// the choice. Without a machine, button windows or product the current look stays untouched.
void CDefaultCheckModuleHeadCtrl::UpdateButtons(bool allow)
{
    if (m_productMachine == nullptr || !m_solveButton.GetSafeHwnd() || !m_cancelButton.GetSafeHwnd())
        return;
    INorviProductState* product = m_productMachine->GetProductState(m_productIndex);
    if (product == nullptr)
        return;
    HeadButtonInput input;
    input.productState = product->GetModuleState();
    input.subModuleState = product->GetSubModuleState(m_subModuleIndex);
    const NorviResult* result = product->GetResultTextByIndex(m_subModuleIndex);
    // No result yet counts as level 0.0.
    input.level = result ? result->resultLevel : 0.0;
    input.showSolve = m_showSolve;
    input.solveAlwaysAllowed = m_solveAlwaysAllowed;
    input.allow = allow;
    const HeadButtons buttons = DecideHeadButtons(input);

    // A page with its own solve host animates the head for its own work too.
    if (buttons.animate)
        StartLoading();
    else if (m_ownSolveHost == nullptr)
        StopLoading();
    m_cancelButton.ShowWindow(buttons.cancelVisible ? SW_SHOW : SW_HIDE);
    // With an own solve host the button belongs to the page: its visibility and enabled state are
    // left alone here and come from SetOwnSolveButton and EnableSolveButton.
    if (m_ownSolveHost == nullptr)
    {
        // While the button is hidden during an animation its enabled state is kept. With
        // solveVisible false and animate true nothing is set; the first update with animate false
        // applies solveEnabled again.
        if (buttons.solveVisible || !buttons.animate)
            m_solveButton.EnableWindow(buttons.solveEnabled);
        m_solveButton.ShowWindow(buttons.solveVisible ? SW_SHOW : SW_HIDE);
    }
    Redraw(false);
}

void CDefaultCheckModuleHeadCtrl::SetAdditionalButton(const CString& text, IAdditionalButtonHost* host)
{
    // Recorded before the window check, so GetHeight counts the row even before Create. The text
    // is not kept, so the call has to come after Create for the button to show it.
    m_additionalRow = true;
    m_additionalButtonHost = host;
    if (!m_additionalButton.GetSafeHwnd())
        return;
    CString upper = text;
    UpperCase(upper);
    m_additionalButton.SetLabelText(upper, 0);
    m_additionalButton.ShowWindow(SW_SHOW);
    // Must follow ShowWindow: Layout reads the visible style and places the button only if it is
    // set.
    Layout();
}

void CDefaultCheckModuleHeadCtrl::SetAdditionalLabel(const CString& text)
{
    m_additionalRow = true;
    if (!m_additionalLabel.GetSafeHwnd())
        return;
    m_additionalLabel.SetText(text);
    m_additionalLabel.ShowWindow(SW_SHOW);
    Layout();
}

void CDefaultCheckModuleHeadCtrl::SetOwnSolveButton(const CString& text, IOwnSolveButtonHost* host)
{
    // Kept as a plain pointer and used on a later click, so the host must outlive that use. A null
    // host gives the button back to UpdateButtons and the product machine.
    m_ownSolveHost = host;
    if (!m_solveButton.GetSafeHwnd())
        return;
    CString upper = text;
    UpperCase(upper);
    m_solveButton.SetLabelText(upper, 0);
    m_solveButton.ShowWindow(SW_SHOW);
    Layout();
}

void CDefaultCheckModuleHeadCtrl::SetSolveButtonText(const CString& text)
{
    if (!m_solveButton.GetSafeHwnd())
        return;
    CString upper = text;
    UpperCase(upper);
    m_solveButton.SetLabelText(upper, 0);
    m_solveButton.Redraw(false);
}

void CDefaultCheckModuleHeadCtrl::EnableAdditionalButton(bool enable)
{
    if (m_additionalButton.GetSafeHwnd())
        m_additionalButton.EnableWindow(enable);
}

// Lasting only with an own solve host; otherwise the next UpdateButtons may set the state again
// from the product.
void CDefaultCheckModuleHeadCtrl::EnableSolveButton(bool enable)
{
    if (m_solveButton.GetSafeHwnd())
        m_solveButton.EnableWindow(enable);
}

void CDefaultCheckModuleHeadCtrl::StartLoading()
{
    // UpdateButtons asks for the animation again on each refresh while work runs; the flag keeps a
    // running animation from being started over.
    if (m_animating || !GetSafeHwnd() || !m_loading.GetSafeHwnd())
        return;
    m_animating = true;
    m_loading.StartAnimation(kLoadingInterval, 0, 0);
    m_loading.ShowWindow(SW_SHOW);
}

void CDefaultCheckModuleHeadCtrl::StopLoading()
{
    if (!m_animating)
        return;
    m_animating = false;
    m_loading.StopAnimation();
    m_loading.ShowWindow(SW_HIDE);
}

void CDefaultCheckModuleHeadCtrl::PostProductChange(WPARAM animation)
{
    // Merges progress refreshes. Of three progress calls before the window handles its message,
    // the first finds the flag false and posts, the other two find it true and return. Start and
    // stop skip this test, since dropping one would lose a change of the animation.
    if (animation == kAnimationKeep && m_refreshPosted.exchange(true))
        return;
    // Not posted (no window yet, or gone): the next progress tries again.
    if (!PostFromAnyThread(kProductChanged, animation) && animation == kAnimationKeep)
        m_refreshPosted = false;
}

void CDefaultCheckModuleHeadCtrl::OnCheckBegin(CNorviProduct*, int)
{
    PostProductChange(kAnimationStart);
}

void CDefaultCheckModuleHeadCtrl::OnCheckEnd(CNorviProduct*, int)
{
    PostProductChange(kAnimationStop);
}

void CDefaultCheckModuleHeadCtrl::OnSolveBegin(CNorviProduct*, int)
{
    PostProductChange(kAnimationStart);
}

void CDefaultCheckModuleHeadCtrl::OnSolveEnd(CNorviProduct*, int)
{
    PostProductChange(kAnimationStop);
}

int CDefaultCheckModuleHeadCtrl::OnProgress(CNorviProduct*, int)
{
    PostProductChange(kAnimationKeep);
    return 1;
}

bool CDefaultCheckModuleHeadCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != kProductChanged)
        return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
    // Cleared before the state is read: progress arriving during the update then posts a new
    // message. Cleared afterwards, that progress would be swallowed and the head could show an old
    // state.
    if (wParam == kAnimationKeep)
        m_refreshPosted = false;
    // UpdateButtons below has the last word: a stop message for a product whose state still asks
    // for animation starts it again. With an own solve host UpdateButtons does not stop the
    // animation, so the stop message is needed here.
    if (wParam == kAnimationStart)
        StartLoading();
    else if (wParam == kAnimationStop)
        StopLoading();
    UpdateButtons(true);
    *result = 0;
    return true;
}

// The pattern must hold exactly one %s, which takes the module's identifier: for identifier ABC,
// BTN_SOLVE_%s becomes BTN_SOLVE_ABC.
void CDefaultCheckModuleHeadCtrl::TrackClick(const wchar_t* labelPattern) const
{
    KvString label;
    label.Format(labelPattern, m_moduleIdentifier.GetString());
    (void)TrackEvent(L"CLICKS", L"DETAILS", label, L"", L"", 0);
}

BOOL CDefaultCheckModuleHeadCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word carries the notification and the low word the control id; anything but a click
    // goes to the base class.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kSolveId: {
        TrackClick(L"BTN_SOLVE_%s");
        // An own solve host replaces the product machine's Resolve; the two are not both called
        // for one click.
        if (m_ownSolveHost != nullptr)
            m_ownSolveHost->OnOwnSolveButton();
        else if (m_productMachine != nullptr)
            (void)m_productMachine->Resolve(m_productIndex, m_subModuleIndex);
        return TRUE;
    }
    case kAdditionalId: {
        TrackClick(L"BTN_ADDITIONAL_%s");
        if (m_additionalButtonHost != nullptr)
            m_additionalButtonHost->OnAdditionalButton();
        return TRUE;
    }
    // Cancel names just the product, not the sub-module, and goes to the machine even when the
    // page has its own solve host.
    case kCancelId:
        if (m_productMachine != nullptr)
            m_productMachine->Cancel(m_productIndex);
        return TRUE;
    default:
        return CZoCtrl::OnCommand(wParam, lParam);
    }
}

void CDefaultCheckModuleHeadCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (show)
        UpdateButtons(true);
}

void CDefaultCheckModuleHeadCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

void CDefaultCheckModuleHeadCtrl::Layout()
{
    // Size messages can arrive before the children exist; the solve button's window serves as the
    // sign that they are being built.
    if (!GetSafeHwnd() || !m_solveButton.GetSafeHwnd())
        return;
    RECT client{};
    ::GetClientRect(GetSafeHwnd(), &client);
    HeadLayoutInput input;
    input.width = client.right - client.left;
    // The input's own default is passed as the fallback, so a style store without this entry
    // leaves the value unchanged.
    input.marginLeft = GetStyleInt(L"DETAILS_MARGIN_LEFT", input.marginLeft);
    input.headlineMargin = GetStyleInt(L"DETAILS_MARGIN_LEFT_HEADLINE", input.headlineMargin);
    input.nameTextWidth = m_nameLabel.GetTextWidth(0, nullptr);
    input.additionalRow = m_additionalRow;
    input.additionalButtonVisible = HasVisibleStyle(m_additionalButton);
    input.additionalButtonPreferredWidth = m_additionalButton.GetPreferredWidth();
    input.additionalLabelVisible = HasVisibleStyle(m_additionalLabel);
    input.additionalLabelTextWidth = m_additionalLabel.GetTextWidth(0, nullptr);
    input.comboVisible = HasVisibleStyle(m_comboBox);
    input.frameWidth = m_loading.GetFrameWidth();
    input.frameHeight = m_loading.GetFrameHeight();
    input.solvePreferredWidth = m_solveButton.GetPreferredWidth();
    const HeadLayout layout = ComputeHeadLayout(input);

    MoveWithoutRedraw(m_nameLabel, layout.name);
    MoveWithoutRedraw(m_icon, layout.icon);
    if (m_additionalRow)
    {
        if (input.additionalButtonVisible)
        {
            MoveWithoutRedraw(m_additionalButton, layout.additionalButton);
            if (input.additionalLabelVisible)
                MoveWithoutRedraw(m_additionalLabel, layout.additionalLabel);
        }
        if (input.comboVisible)
            MoveWithoutRedraw(m_comboBox, layout.combo);
    }
    // Moved even while hidden, because UpdateButtons later shows and hides these three without a
    // new layout.
    MoveWithoutRedraw(m_loading, layout.loading);
    MoveWithoutRedraw(m_solveButton, layout.solve);
    MoveWithoutRedraw(m_cancelButton, layout.cancel);
}

void CDefaultCheckModuleHeadCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    // The children are set to draw on this parent, so a new child needs its own DrawTo call here
    // to appear. Later calls lie on top where places overlap.
    m_nameLabel.DrawTo(dc, alpha);
    m_solveButton.DrawTo(dc, alpha);
    m_cancelButton.DrawTo(dc, alpha);
    m_icon.DrawTo(dc, alpha);
    m_loading.DrawTo(dc, alpha);
    if (!m_additionalRow)
        return;
    RECT below = rect;
    // The second row's band starts kHeight below the top of the given rectangle, and its
    // background must be filled before the row's controls are drawn.
    below.top += kHeight;
    // The head may still be one row high when the second row is switched on; then there is no band
    // to fill.
    if (below.bottom > below.top)
    {
        const COLORREF color = GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND_ADDITIONAL", kAdditionalBackground);
        const HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &below, brush);
        // A brush is made for each paint, so it must be released here or the process would run out
        // of GDI handles over time.
        DeleteObject(brush);
    }
    m_additionalButton.DrawTo(dc, alpha);
    m_additionalLabel.DrawTo(dc, alpha);
    m_comboBox.DrawTo(dc, alpha);
}
