// The pop-up's life: its window and children, the end that answers every waiting
// message, the window messages its threads and the host post, and its commands.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/ClickRules.h"
#include "cockpit/rules/CockpitChildLayout.h"
#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "cockpit/window/CockpitMessages.h"
#include "cockpit/window/CockpitStyles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "framework/include/Cockpit.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

namespace cockpit
{
using namespace CockpitCtrlParts;

// Registers the window class and makes the stop event, unset and manual-reset. Window and threads
// come only with CreateCockpitWindow, whose retry pauses already wait on this event.
CCockpitCtrl::CCockpitCtrl(CockpitQueue& queue, CockpitEmbeddedPage& embedded) : m_queue(queue), m_embedded(embedded)
{
    RegisterWindowClass(kClassName, nullptr);
    m_stopEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// Shutdown returns at once if it has already run, so an explicit call before destruction does no
// harm.
CCockpitCtrl::~CCockpitCtrl()
{
    Shutdown();
}

// Can be called again at any time before shutdown: an existing window is kept and reported as
// true. PrepareForMessage relies on this to make a missing window when a page is due.
bool CCockpitCtrl::CreateCockpitWindow()
{
    if (m_hWnd != nullptr)
        return true;
    const RECT rect{0, 0, 10, 10};
    // Six tries with a pause after each but the last make five pauses of 500 ms, so a window that
    // cannot be made holds the caller for about 2.5 seconds plus the tries.
    for (int attempt = 1; attempt <= kCreateTries && m_hWnd == nullptr; ++attempt)
    {
        m_rect = rect;
        if (CreateEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"", WS_POPUP, rect, nullptr))
            break;
        CrashHandlerTraceW(TraceLevel::kError, L"CPC ### the pop-up could not be made (try %d, %lu)", attempt,
                           GetLastError());
        // True means the stop event was set during the pause, and no further try is made.
        if (attempt < kCreateTries && Pause(kCreateRetryMs))
            break;
    }
    if (m_hWnd == nullptr)
        return false;
    ::ShowWindow(m_hWnd, SW_HIDE);
    SetTransparent(false);
    SetBackgroundColor(CockpitStyleColor(CockpitStyle::kBackground));
    CreateChildren();
    ApplyAlpha();
    // The threads are made once; if the window has to be made again, the running ones go on
    // serving it.
    if (!m_fadeThread)
    {
        m_fadeThread =
            std::make_unique<WorkerThread>(&FadeThread, this, CrashHandlerThreadFilter, "CCockpitCtrl::FadeThread");
        m_hideThread =
            std::make_unique<WorkerThread>(&HideThread, this, CrashHandlerThreadFilter, "CCockpitCtrl::HideThread");
        (void)m_fadeThread->Start();
        (void)m_hideThread->Start();
    }
    return true;
}

// Makes the children with provisional sizes. Where ApplyStyle reports false for a text or button,
// built-in font sizes and colours are used, so the pop-up stays readable without a style.
void CCockpitCtrl::CreateChildren()
{
    // The logo and the labels are made disabled, so Windows passes mouse input over them to the
    // pop-up, whose OnMouseMove then sees it.
    if (m_logo.Create(L"", kDrawnChild, RECT{0, 0, 1, 1}, this, kLogoId))
    {
        m_logo.SetDrawOnParent(true, this);
        m_hasLogo = m_logo.ApplyStyle(L"COCKPITCTRL_IMG_HEADER");
        if (m_hasLogo)
            m_logo.ResizeToImage();
    }
    else
        CrashHandlerTraceW(TraceLevel::kError, L"COCKPIT: Error create header logo #%lu", GetLastError());

    (void)m_headerLabel.Create(L"", kDrawnChild, RECT{0, 0, 100, 20}, this, kHeaderLabelId);
    m_headerLabel.SetDrawOnParent(true, this);
    StyleLabel(m_headerLabel, L"COCKPITCTRL_LBL_HEADER", kDefaultTextSize, true);
    m_headerLabel.SetText(LoadLocalizedString(L"IDS_LBL_HEADER", true));

    (void)m_closeButton.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, kCockpitCloseButtonSize, kCockpitCloseButtonSize},
                               this, kCockpitCloseButtonId);
    m_closeButton.SetDrawOnParent(true, this);
    if (!m_closeButton.ApplyStyle(L"COCKPITCTRL_BTN_CLOSE"))
    {
        m_closeButton.SetFontSize(kDefaultTextSize);
        // Without a style the button shows a multiplication sign as its cross.
        m_closeButton.SetLabelText(L"\u00D7", 0);
    }

    (void)m_mainText.Create(L"", kDrawnChild, RECT{0, 0, 100, 20}, this, kMainTextId);
    m_mainText.SetDrawOnParent(true, this);
    (void)m_caption.Create(L"", kDrawnChild, RECT{0, 0, 100, 20}, this, kCaptionId);
    m_caption.SetDrawOnParent(true, this);

    (void)m_picture.Create(L"", WS_CHILD | WS_DISABLED, RECT{0, 0, 1, 1}, this, kPictureId);
    m_picture.SetDrawOnParent(true, this);
    m_picture.SetDrawMode(2);
    // Both areas are made with the same id, so IsOwnControl tells them by window handle instead.
    for (CZoCtrl_Button& area : m_clickAreas)
    {
        (void)area.Create(L"", WS_CHILD, RECT{0, 0, 1, 1}, this, kClickAreaId);
        area.SetDrawOnParent(true, this);
        area.SetMouseCursor(true, IDC_HAND);
    }
    // The list's scroll bar is cut out of one shared image. Each rectangle is a place in that
    // image, looked up by style name with a built-in default: the default background, 529 to 545
    // by 162 to 177, is 16 wide and 15 high.
    ZoScrollBarImages bar;
    bar.file = GetGrafixImagePath().GetPath();
    bar.background = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BACKGROUND", RECT{529, 162, 545, 177});
    bar.thumbInsets = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX_BORDER", RECT{2, 2, 2, 2});
    bar.thumb = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX", RECT{515, 162, 527, 174});
    bar.upStrip = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_UP", RECT{479, 162, 495, 250});
    bar.downStrip = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_DOWN", RECT{497, 162, 513, 250});
    if (m_optionsList.Create(WS_CHILD, RECT{0, 0, 10, 10}, this, kOptionsListId, bar))
    {
        m_optionsList.SetBackgroundColor(CockpitStyleColor(CockpitStyle::kBackground));
        m_optionsList.SetTransparent(false);
    }
    (void)m_resetButton.Create(L"", WS_CHILD, RECT{0, 0, 10, 10}, this, kCockpitResetButtonId);
    m_resetButton.SetDrawOnParent(true, this);
    if (!m_resetButton.ApplyStyle(L"COCKPITCTRL_BTN_RESET_NOTIFICATIONS"))
    {
        m_resetButton.SetFontSize(kDefaultTextSize);
        m_resetButton.SetTextColor(CockpitStyleColor(CockpitStyle::kBackground));
        m_resetButton.SetBackgroundColors(0xF0F0F0, 0xFFFFFF, 0xDCDCDC, 0x464646, 0, false,
                                          CZoCtrl_Button::kGradientFromNormal);
    }
    m_resetButton.SetLabelText(LoadLocalizedString(L"IDS_OPTIONS_RESET", true), 0);
    // The window exists by now, so this only sets the label styles and does not start another
    // creation.
    PrepareForMessage();
}

// Puts caption, main text and background back to their standard style before a page fills them.
// Without a window it makes one instead, and CreateChildren calls back here for the styles. If
// that fails, m_hWnd stays null, which callers must test before using the window.
void CCockpitCtrl::PrepareForMessage()
{
    if (m_hWnd == nullptr)
    {
        (void)CreateCockpitWindow();
        return;
    }
    StyleLabel(m_caption, L"COCKPITCTRL_LBL_CAPTION", kDefaultCaptionSize, true);
    StyleLabel(m_mainText, L"COCKPITCTRL_LBL_MAIN", kDefaultTextSize, false);
    SetBackgroundColor(CockpitStyleColor(CockpitStyle::kBackground));
}

// The order matters: the shown message is answered while its view still stands, then the waiting
// ones, then the threads end, and only after that do the view, the hosted control, the browser and
// the window go.
void CCockpitCtrl::Shutdown()
{
    // The exchange lets only the first call through; the flag also stops the thread loops and
    // turns away fade steps and takes still in the window's queue.
    if (m_stopping.exchange(true))
        return;
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Destroy");
    // Wakes both threads from their pauses, so the waits below need not last a whole polling
    // interval.
    SetEvent(m_stopEvent.Get());
    const int page = m_page.load();
    if (m_current && IsMessagePage(page))
        CallAnswerCallback(kCockpitNoButton);
    // Messages still waiting get their answer too: the host may be waiting for it.
    for (auto& waiting : m_queue.TakeAll())
        (void)AnswerCockpitMessage(*waiting, kCockpitNoButton);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Wait for FadeThread");
    // Waiting here on the window's thread cannot lock up: the fade and hide threads only post to
    // the window and never wait for it to answer.
    m_fadeThread.reset();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Wait for HideThread");
    m_hideThread.reset();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### FreeMessage");
    FreeMessageView();
    ReleaseHostedControl();
    // Covers a message still held when the page is no longer a message page, which the test
    // further up passes over.
    if (m_current)
        (void)AnswerCockpitMessage(*m_current, kCockpitNoButton);
    // The control is torn down on this thread, its apartment's, before the window it lives in goes.
    if (m_browser)
    {
        if (m_browser->GetSafeHwnd() != nullptr)
            m_browser->DestroyWindow();
        m_browser.reset();
    }
    // Last, after the browser, the hosted control and the threads have let go of the window.
    if (m_hWnd != nullptr)
        DestroyWindow();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Destroy done");
}

LRESULT CCockpitCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case CockpitWindowMessage::kFadeStep:
        // Lowered before the step runs, so the fade thread can post the next one in the meantime;
        // at most one step waits in the queue.
        m_fadePosted = false;
        OnFadeStep();
        return 0;
    case CockpitWindowMessage::kTakeNextMessage:
        m_takePosted = false;
        OnTakeNextMessage();
        return 0;
    case CockpitWindowMessage::kDeadlineCheck:
        OnDeadlineCheck();
        return 0;
    case CockpitWindowMessage::kClosePage:
        ClosePage();
        return 0;
    case CockpitWindowMessage::kShowEmbeddedUrl:
        ShowEmbeddedUrl();
        return 0;
    case CockpitWindowMessage::kCreateHostedControl:
        // Both are null again if another page released the control after HostControl posted this.
        if (m_hostedInterface != nullptr && m_hosted != nullptr)
        {
            (void)m_hostedInterface->CreateInCockpit(this);
            // Only a control that really made its window goes on to be taken over, with the same
            // packed size and header choice. Otherwise the current page stays.
            if (m_hosted->GetSafeHwnd() != nullptr)
                ::PostMessageW(m_hWnd, CockpitWindowMessage::kTakeHostedControl, wParam, lParam);
        }
        return 0;
    case CockpitWindowMessage::kTakeHostedControl:
        OnTakeHostedControl(wParam, lParam != 0);
        return 0;
    case CockpitWindowMessage::kResizeHostedControl:
        OnResizeHostedControl(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    default:
        return CZoCtrl::WindowProc(message, wParam, lParam);
    }
}

// Moving the mouse over the pop-up recalculates when it hides, from the old deadline, the page and
// the message's show time. Without a message that time is passed as 0.
void CCockpitCtrl::OnMouseMove(UINT flags, CPoint point)
{
    CZoCtrl::OnMouseMove(flags, point);
    const int showTime = m_current ? m_current->showTimeMs : 0;
    m_hideDeadline = DeadlineAfterMouseOver(m_hideDeadline.load(), m_page.load(), showTime, GetTickCount64());
}

// Every change to a new page must pass through here. The raised number makes older presses stale:
// one noted in view 4 no longer fits once m_view is 5, so a button held down across the change
// does not act on the new page.
void CCockpitCtrl::BeginView()
{
    ++m_view;
    m_press = CockpitPress();
    // Drawn as they are now, not pressed or hovered as they were on the page before.
    for (CZoCtrl* own : {static_cast<CZoCtrl*>(&m_closeButton), static_cast<CZoCtrl*>(&m_resetButton),
                         static_cast<CZoCtrl*>(&m_clickAreas[0]), static_cast<CZoCtrl*>(&m_clickAreas[1])})
    {
        // A disabled button stays disabled; resetting it to normal would make it look usable.
        if (own->GetSafeHwnd() != nullptr && own->GetMouseState() != kStateDisabled)
            own->SetState(kStateNormal);
    }
}

BOOL CCockpitCtrl::PreTranslateMessage(MSG* message)
{
    // The second press of a quick pair arrives as a double-click message instead of a button-down,
    // so both count as a press.
    if ((message->message == WM_LBUTTONDOWN || message->message == WM_LBUTTONDBLCLK) && m_hWnd != nullptr)
    {
        // The pop-up's child the press went to; a label inside a button passes it to the button.
        HWND child = message->hwnd;
        // Climbs from the pressed window to the pop-up's direct child. It stops with null at a
        // window that is not a child, because GetParent would return that window's owner.
        while (child != nullptr && ::GetParent(child) != m_hWnd)
            child = (::GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD) != 0 ? ::GetParent(child) : nullptr;
        // Stored even when the child is null, so a press elsewhere wipes out the earlier one.
        m_press = CockpitPress{reinterpret_cast<uintptr_t>(child), m_view};
    }
    return CZoCtrl::PreTranslateMessage(message);
}

// The close and reset buttons are known by id, the two click areas by handle. The null test keeps
// a command without a window from matching a click area that was never made.
bool CCockpitCtrl::IsOwnControl(int control, HWND window) const
{
    return control == kCockpitCloseButtonId || control == kCockpitResetButtonId ||
           (window != nullptr && (window == m_clickAreas[0].GetSafeHwnd() || window == m_clickAreas[1].GetSafeHwnd()));
}

// Handles the pop-up's own controls first, then a message's buttons, and leaves the rest to the
// base class. A click acts only if CommandActs accepts its code and the noted press.
BOOL CCockpitCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The click rules carry their own copy of the button's click code; the build fails if the two
    // ever differ.
    static_assert(kCockpitClickCode == CZoCtrl_Button::kNotifyClick);
    const int control = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    const HWND from = reinterpret_cast<HWND>(lParam);
    const int page = m_page.load();
    if (IsOwnControl(control, from))
    {
        // The pointer arriving on the close button, leaving it, or a press left over from the page before: nothing.
        if (!CommandActs(code, CockpitCommandSource::kOwnControl, m_press, reinterpret_cast<uintptr_t>(from), m_view))
            return TRUE;
        // The press is used up before the action runs, so one press cannot set off a second
        // command.
        m_press = CockpitPress();
        if (control == kCockpitCloseButtonId)
            ClosePage();
        else if (control == kCockpitResetButtonId)
        {
            if (page == CockpitPage::kOptions)
                OnResetNotifications();
        }
        else if (IsMessagePage(page))
            // A news item's picture acts as its button.
            (void)PressMessageButton(control - kCockpitButtonIdOffset);
        // Reported as handled even if the page had no use for it, such as a reset outside the
        // options page, so the base class does not see it.
        return TRUE;
    }
    // PressMessageButton stands last because it acts: the page, the check box id and the press are
    // tested first. Its argument is the id less the offset, so offset + 2 presses button 2. If it
    // returns false, the base class gets the command.
    if (IsMessagePage(page) && control != kCockpitCheckBoxId &&
        CommandActs(code, CockpitCommandSource::kMessageButton, m_press, reinterpret_cast<uintptr_t>(from), m_view) &&
        PressMessageButton(control - kCockpitButtonIdOffset))
        return TRUE;
    return CZoCtrl::OnCommand(wParam, lParam);
}
} // namespace cockpit
