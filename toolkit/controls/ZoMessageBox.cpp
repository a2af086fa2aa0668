/*
 * Puts up a modal box with a message, a caption, up to two buttons and a close button, and returns
 * which one was clicked. ShowMessageBoxWith keeps the order: Setup makes or restyles the window
 * and its parts, RunModal disables the owner, shows the box and pumps messages until OnCommand
 * stores a result and sets m_done, then the window is destroyed. Style metrics and the button
 * sizes from Parts feed ZoMessageBoxLayout twice: in ComputePlacement for the outer rectangle and
 * in Layout for the parts inside it.
 */
#include "toolkit/controls/ZoMessageBox.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/App.h"
#include "platform/Handles.h"
#include "platform/MessagePump.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace
{
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
// Disabled windows take no mouse or keyboard input, so the labels and the caption image never
// compete with the buttons.
constexpr DWORD kPartStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED;
constexpr int kDefaultFontSize = 14;
constexpr UINT kMessageFormat = 0x811;
constexpr UINT kCaptionFormat = 0x824;
constexpr UINT kButtonFormat = 0x825;

// Shared by the caption text and the close button's X, so both keep the same colour when they have
// no style of their own.
COLORREF CaptionFontColor()
{
    return GetStyleColor(L"MESSAGEBOX_CAPTION_FONT", 0x000000);
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color)
{
    const UniqueBrush brush(CreateSolidBrush(color));
    FillRect(dc, &rect, brush.Get());
}
} // namespace

// Looked up anew on each call and not stored, so sizing and layout both work from the styles as
// they are at that moment.
ZoBoxMetrics ReadMessageBoxMetrics()
{
    ZoBoxMetrics metrics;
    metrics.minWidth = GetStyleInt(L"MESSAGEBOX_MINWIDTH", 400);
    metrics.borderWidth = GetStyleInt(L"MESSAGEBOX_BORDERWIDTH", 1);
    metrics.captionHeight = GetStyleInt(L"MESSAGEBOX_CAPTIONHEIGHT", 30);
    metrics.marginHorizontal = GetStyleInt(L"MESSAGEBOX_MARGIN_HORIZONTAL", 20);
    metrics.marginVertical = GetStyleInt(L"MESSAGEBOX_MARGIN_VERTICAL", 20);
    metrics.marginCloseButton = GetStyleInt(L"MESSAGEBOX_MARGIN_CLOSEBTN", 10);
    metrics.buttonWidth = GetStyleInt(L"MESSAGEBOX_BUTTONWIDTH", 150);
    metrics.buttonHeight = GetStyleInt(L"MESSAGEBOX_BUTTONHEIGHT", 30);
    return metrics;
}

CZoMessageBox::CZoMessageBox() : m_width(GetStyleInt(L"MESSAGEBOX_MINWIDTH", 400))
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CZoMessageBox::~CZoMessageBox()
{
    // The parts go before the box, each with its window.
    if (m_hWnd)
        DestroyWindow();
}

bool CZoMessageBox::CreateBoxWindow(HWND owner)
{
    // A placeholder size; ComputePlacement works out the real one before the box is shown.
    const RECT rect{0, 0, 10, 10};
    m_rect = rect;
    // Stays null when the owner is no toolkit control: the lookup finds only windows that already
    // have an object, and the cast drops those of another type.
    m_parentCtrl = dynamic_cast<CZoCtrl*>(CWnd::FromHandlePermanent(owner));
    return CreateEx(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, rect, owner);
}

// Setup overwrites both flags from the style options, so a caller who wants other values must call
// this between Setup and RunModal.
void CZoMessageBox::SetButtonArrangement(bool vertical, bool sameWidth)
{
    m_buttonsVertical = vertical;
    m_buttonsSameWidth = sameWidth;
}

CZoCtrl_Button& CZoMessageBox::GetButton(UINT id)
{
    if (id == kButton1Id)
        return m_button1;
    if (id == kButton2Id)
        return m_button2;
    // Any id other than the two button ids yields the close button.
    return m_closeButton;
}

void CZoMessageBox::SetupLabel(CZoCtrl_Label& label, const wchar_t* style, COLORREF color, UINT format,
                               const wchar_t* text)
{
    label.SetDrawOnParent(true, this);
    // The fixed font, colour and format apply only when the named style cannot be applied; the
    // text is set either way, with null shown as empty.
    if (!label.ApplyStyle(style))
    {
        label.SetFontSize(kDefaultFontSize);
        label.SetTextColor(color);
        label.SetTextFormat(format);
    }
    label.SetText(text ? text : L"");
}

void CZoMessageBox::SetupButton(CZoCtrl_Button& button, UINT id, const wchar_t* style, const wchar_t* text)
{
    if (!button.GetSafeHwnd())
    {
        // A null text means the button is not wanted: without a window Parts reports it as absent
        // and Layout passes it over. A button that already has a window stays and gets an empty
        // label.
        if (!text)
            return;
        if (!button.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, id))
            return;
    }
    button.SetDrawOnParent(true, this);
    if (!button.ApplyStyle(style))
    {
        button.SetFontSize(kDefaultFontSize);
        // Without a text colour of its own the button takes the box's background colour, and the
        // fixed value only if that is missing too.
        button.SetTextColor(GetStyleColor(L"MESSAGEBOX_BTN_FONT", GetStyleColor(L"MESSAGEBOX_BG", 0xBD7D00)));
        button.SetTextFormat(kButtonFormat);
        button.SetBackgroundColors(
            GetStyleColor(L"MESSAGEBOX_BTN_DEFAULT", 0xF0F0F0), GetStyleColor(L"MESSAGEBOX_BTN_OVER", 0xFFFFFF),
            GetStyleColor(L"MESSAGEBOX_BTN_DOWN", 0xDCDCDC), GetStyleColor(L"MESSAGEBOX_BTN_DISABLED", 0x464646), 0,
            false, CZoCtrl_Button::kGradientFromNormal);
    }
    button.SetLabelText(text ? text : L"", 0);
}

// May run again on a box that still has its window: windows are made only where missing, while
// styles and texts are applied each time. Only a failure to make the box itself returns false; a
// part that could not be made is skipped by the handle tests later on.
bool CZoMessageBox::Setup(HWND owner, const wchar_t* message, const wchar_t* caption, const wchar_t* button1,
                          const wchar_t* button2)
{
    m_owner = owner;
    if (!m_hWnd && !CreateBoxWindow(owner))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### the message box window could not be made (%lu)",
                           GetLastError());
        return false;
    }
    // A pop-up has no parent pixels to show through.
    SetTransparent(false);
    SetBackgroundColor(GetStyleColor(L"MESSAGEBOX_BG", 0xBD7D00));
    ApplyStyle(L"MESSAGEBOX");
    m_buttonsVertical = HasStyleOption(L"btns_vertical");
    m_buttonsSameWidth = HasStyleOption(L"btns_samewidth");

    if (!m_messageLabel.GetSafeHwnd())
        (void)m_messageLabel.Create(L"", kPartStyle, RECT{0, 0, 100, 100}, this, 1);
    SetupLabel(m_messageLabel, L"LABEL_MESSAGEBOX_MESSAGE", GetStyleColor(L"MESSAGEBOX_FONT", 0xFFFFFF), kMessageFormat,
               message);

    if (!m_captionImage.GetSafeHwnd())
    {
        m_captionImage.SetDrawMode(CZoCtrl_Image::kModeStretch);
        (void)m_captionImage.Create(L"", kPartStyle, RECT{0, 0, 1, 1}, this, 1);
    }
    m_captionImage.SetDrawOnParent(true, this);
    const bool captionImage = m_captionImage.ApplyStyle(L"IMAGE_MESSAGEBOX_CAPTION");
    // The image window is kept and merely hidden when there is no style for it, so a later Setup
    // can show it again.
    m_captionImage.ShowWindow(captionImage ? SW_SHOW : SW_HIDE);
    // With a caption image no caption label is made, so the image stands in place of the caption
    // text.
    if (!captionImage && !m_captionLabel.GetSafeHwnd())
        (void)m_captionLabel.Create(L"", kPartStyle, RECT{0, 0, 100, 100}, this, 1);
    if (m_captionLabel.GetSafeHwnd())
        SetupLabel(m_captionLabel, L"LABEL_MESSAGEBOX_CAPTION", CaptionFontColor(), kCaptionFormat, caption);

    if (!m_closeButton.GetSafeHwnd())
        (void)m_closeButton.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, kCloseButtonId);
    if (m_closeButton.GetSafeHwnd())
    {
        m_closeButton.SetDrawOnParent(true, this);
        if (!m_closeButton.ApplyStyle(L"BTN_MESSAGEBOX_CLOSE"))
        {
            m_closeButton.SetFontSize(kDefaultFontSize);
            m_closeButton.SetTextColor(CaptionFontColor());
            m_closeButton.SetTextFormat(kButtonFormat);
            // The X is only for a close button without a style; a styled one gets no text here.
            m_closeButton.SetLabelText(L"X", 0);
        }
    }
    SetupButton(m_button1, kButton1Id, L"BTN_MESSAGEBOX_BTN1", button1);
    SetupButton(m_button2, kButton2Id, L"BTN_MESSAGEBOX_BTN2", button2);
    return true;
}

// Describes the buttons for the layout functions, which see no windows. The preferred sizes are
// asked for only when the button has a window; otherwise the description keeps its defaults.
ZoBoxParts CZoMessageBox::Parts()
{
    ZoBoxParts parts;
    parts.vertical = m_buttonsVertical;
    parts.sameWidth = m_buttonsSameWidth;
    const auto describe = [](CZoCtrl_Button& button) {
        ZoBoxButton described;
        described.present = button.GetSafeHwnd() != nullptr;
        if (described.present)
        {
            described.preferredWidth = button.GetPreferredWidth();
            described.preferredHeight = button.GetPreferredHeight();
        }
        return described;
    };
    parts.button1 = describe(m_button1);
    parts.button2 = describe(m_button2);
    return parts;
}

int CZoMessageBox::ComputeWidth()
{
    return ZoMessageBoxLayout::Width(ReadMessageBoxMetrics(), Parts());
}

int CZoMessageBox::ComputeHeight(int width)
{
    const ZoBoxMetrics metrics = ReadMessageBoxMetrics();
    // The text wraps within the box minus both side margins: a width of 400 with margins of 20
    // leaves 360. A height of -1 says that there is no message label.
    const int textHeight =
        m_messageLabel.GetSafeHwnd() ? m_messageLabel.GetTextHeight(width - 2 * metrics.marginHorizontal) : -1;
    return ZoMessageBoxLayout::Height(metrics, Parts(), textHeight);
}

// The width has to come first, because the height depends on how the message wraps in it. Layout
// later holds the box to the four values stored here, so a new size must be set through this
// method.
void CZoMessageBox::ComputePlacement()
{
    m_width = ComputeWidth();
    m_height = ComputeHeight(m_width);
    // A missing or already destroyed owner is replaced by the desktop, so the box then opens in
    // the middle of the desktop window.
    RECT reference{};
    ::GetWindowRect(m_owner && ::IsWindow(m_owner) ? m_owner : ::GetDesktopWindow(), &reference);
    const POINT at = ZoMessageBoxLayout::Centre(reference, m_width, m_height);
    m_x = at.x;
    m_y = at.y;
}

void CZoMessageBox::Show()
{
    ComputePlacement();
    // HWND_TOP: an owned pop-up stays above its owner.
    SetWindowPos(nullptr, m_x, m_y, m_width, m_height, SWP_NOREDRAW | SWP_NOACTIVATE);
    // Shown only after it has been placed, so the small placeholder window never appears. The
    // placing did not activate the box, which is why it is brought to the front separately below.
    ShowWindow(SW_SHOW);
    ::BringWindowToTop(m_hWnd);
    ::SetForegroundWindow(m_hWnd);
}

void CZoMessageBox::Layout()
{
    if (!m_hWnd)
        return;
    const ZoBoxMetrics metrics = ReadMessageBoxMetrics();
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;

    if (m_captionImage.GetSafeHwnd())
        m_captionImage.SetWindowPos(nullptr, metrics.marginHorizontal, metrics.borderWidth,
                                    width - 2 * metrics.marginHorizontal, metrics.captionHeight, kPlaceFlags);
    if (m_captionLabel.GetSafeHwnd())
        m_captionLabel.SetWindowPos(nullptr, metrics.marginHorizontal, metrics.borderWidth,
                                    m_captionLabel.GetTextWidth(-1, nullptr), metrics.captionHeight, kPlaceFlags);
    if (m_closeButton.GetSafeHwnd())
    {
        // The button must hold both its picture and its label, so it takes the larger of the two
        // heights, and likewise the larger width.
        int bh = m_closeButton.GetStateImageHeight();
        if (CZoCtrl_Label* label = m_closeButton.GetLabel(0))
            bh = std::max(bh, label->GetLineHeight());
        const int cw = std::max(m_closeButton.GetStateImageWidth(), m_closeButton.GetPreferredWidth());
        // Centred in the caption height and set in from the right edge: a caption of 30 and a
        // button 20 high give y = 5; a box width of 400, a button width of 16 and a margin of 10
        // give x = 374.
        m_closeButton.SetWindowPos(nullptr, width - cw - metrics.marginCloseButton, (metrics.captionHeight - bh) / 2,
                                   cw, bh, kPlaceFlags);
    }

    const ZoBoxPlacement placement = ZoMessageBoxLayout::Place(metrics, Parts(), width, height);
    const auto place = [](CZoCtrl& part, const RECT& r) {
        part.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kPlaceFlags);
    };
    if (m_button1.GetSafeHwnd())
        place(m_button1, placement.button1);
    // The layout may find no place for the message, and its rectangle is then not used.
    if (placement.messagePlaced && m_messageLabel.GetSafeHwnd())
        place(m_messageLabel, placement.message);
    if (m_button2.GetSafeHwnd())
        place(m_button2, placement.button2);
    // The box keeps the place and size its placement chose, whatever resized it.
    const RECT now = GetRect();
    // Comparing first skips the call once the rectangle matches, so a layout caused by this very
    // resize does not start another.
    if (now.left != m_x || now.top != m_y || now.right - now.left != m_width || now.bottom - now.top != m_height)
        SetWindowPos(nullptr, m_x, m_y, m_width, m_height, SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CZoMessageBox::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible())
        return;
    const int border = GetStyleInt(L"MESSAGEBOX_BORDERWIDTH", 1);
    // Painted in layers: the whole box in the border colour, the inside over it, then the caption
    // strip and the parts. What stays uncovered at the edge is the border.
    FillSolid(dc, rect, GetStyleColor(L"MESSAGEBOX_BORDER", 0x646464));
    RECT inner = rect;
    InflateRect(&inner, -border, -border);
    FillSolid(dc, inner, m_backgroundColor);
    // The border is subtracted because inner already starts below it: with border 1 and caption
    // height 30 the strip runs from 1 to 30, so the caption height counts from the box's outer
    // edge.
    inner.bottom = inner.top + GetStyleInt(L"MESSAGEBOX_CAPTIONHEIGHT", 30) - border;
    FillSolid(dc, inner, GetStyleColor(L"MESSAGEBOX_CAPTION_BG", 0xC8C8C8));
    m_captionImage.DrawTo(dc, alpha);
    m_captionLabel.DrawTo(dc, alpha);
    m_messageLabel.DrawTo(dc, alpha);
    m_button1.DrawTo(dc, alpha);
    m_button2.DrawTo(dc, alpha);
    m_closeButton.DrawTo(dc, alpha);
}

BOOL CZoMessageBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word carries the notification and the low word the control id; anything but a click
    // on one of the three buttons goes to the base class and leaves the box open.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kButton1Id:
        m_result = kResultButton1;
        break;
    case kButton2Id:
        m_result = kResultButton2;
        break;
    case kCloseButtonId:
        m_result = kResultClose;
        break;
    default:
        return CZoCtrl::OnCommand(wParam, lParam);
    }
    // Set after the result, so the loop in RunModal never ends with the answer still missing.
    m_done = true;
    // A click that another thread sent ran inside the loop's wait: wake it to see the end.
    PostMessage(WM_NULL);
    return TRUE;
}

int CZoMessageBox::RunModal()
{
    if (!m_hWnd)
        return m_result;
    const bool hasOwner = m_owner && ::IsWindow(m_owner);
    if (hasOwner)
    {
        // An owner that was already disabled, for instance by another modal window, must stay so
        // afterwards; only what this method switched off is switched on again.
        m_ownerWasEnabled = ::IsWindowEnabled(m_owner) != FALSE;
        if (m_ownerWasEnabled)
            ::EnableWindow(m_owner, FALSE);
    }
    Show();
    // Called once the box is on screen and before the first message is pumped, so the hook
    // receives a live window.
    CallMessageBoxShownHook(m_hWnd);
    bool quit = false;
    int quitCode = 0;
    // The loop also ends when something else destroys the window; m_result then keeps the value it
    // had.
    while (!m_done && ::IsWindow(m_hWnd))
    {
        int code = 0;
        // A quit message does not close the box: its code is kept, and the loop goes on until a
        // button is clicked or the window is gone.
        if (!PumpMessage(&code))
        {
            // The program's loop must still see the quit: it is posted again once the box is gone.
            quit = true;
            quitCode = code;
            Sleep(1);
        }
    }
    // Tested again because the owner may have been destroyed while messages were pumped.
    if (hasOwner && ::IsWindow(m_owner))
    {
        if (m_ownerWasEnabled)
            ::EnableWindow(m_owner, TRUE);
        // The owner takes the activation back before the box goes, so no other program's window gets it.
        if (::GetActiveWindow() == m_hWnd)
            ::SetActiveWindow(m_owner);
    }
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    // Posted only after the loop, since the loop's own pump would otherwise take it out of the
    // queue again.
    if (quit)
        PostQuitMessage(quitCode);
    return m_result;
}

int ShowMessageBoxWith(CZoMessageBox& box, HWND owner, const wchar_t* message, const wchar_t* caption,
                       const wchar_t* button1, const wchar_t* button2)
{
    // Without an owner the program's main window is used; if there is none either, the box has no
    // owner, disables nothing and sends no notices.
    if (!owner)
    {
        if (CWnd* main = GetMainWindow())
            owner = main->GetSafeHwnd();
    }
    if (!box.Setup(owner, message, caption, button1, button2))
        return CZoMessageBox::kResultNotShown;
    // The owner handles this notice before the box appears. A matching one with 0 follows after
    // RunModal, when the owner is enabled again; a box that could not be set up sends neither.
    if (owner)
        ::SendMessageW(owner, CZoMessageBox::kOwnerNotice, 1, 0);
    const int result = box.RunModal();
    if (owner)
        ::SendMessageW(owner, CZoMessageBox::kOwnerNotice, 0, 0);
    // The box object belongs to the caller and may outlive this call, so its window is destroyed
    // here and not left to the destructor.
    box.DestroyWindow();
    return result;
}

int ShowMessageBox(HWND owner, const wchar_t* message, const wchar_t* caption, const wchar_t* button1,
                   const wchar_t* button2)
{
    CZoMessageBox box;
    return ShowMessageBoxWith(box, owner, message, caption, button1, button2);
}
