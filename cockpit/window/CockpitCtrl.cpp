#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/window/CockpitMessages.h"
#include "cockpit/window/CockpitStyles.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/system/FileVersionInfo.h"
#include "framework/include/Cockpit.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr UINT kLogoId = 2269;
constexpr UINT kHeaderLabelId = 2266;
constexpr UINT kCaptionId = 2268;
constexpr UINT kMainTextId = 2267;
constexpr UINT kPictureId = 2270;
constexpr UINT kClickAreaId = 4284;
constexpr UINT kCheckBoxLabelId = 2;
constexpr UINT kIconId = 1;
constexpr UINT kOptionsListId = 1;
constexpr UINT kBrowserId = 2264;
constexpr int kOptionsListLines = 5;
constexpr DWORD kDrawnChild = WS_CHILD | WS_VISIBLE | WS_DISABLED;
constexpr UINT kPlaceFlags = SWP_NOZORDER | SWP_NOACTIVATE;
constexpr int kCloseButtonSize = 20;
constexpr int kInsideTopRight = 10;
constexpr int kCheckBoxLabelGap = 10;
constexpr int kButtonInset = 10;
constexpr int kDefaultCaptionSize = 18;
constexpr int kDefaultTextSize = 14;
constexpr COLORREF kDefaultTextColor = 0xFFFFFF;
// Left, vertically centred, one line.
constexpr UINT kCheckBoxLabelFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr RECT kNoPart{0, 0, 0, 0};

void Place(CWnd& control, const RECT& r)
{
    if (control.GetSafeHwnd() != nullptr)
        ::SetWindowPos(control.GetSafeHwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kPlaceFlags);
}

void ShowPart(CWnd& control, bool shown)
{
    if (control.GetSafeHwnd() != nullptr)
        ::ShowWindow(control.GetSafeHwnd(), shown ? SW_SHOWNA : SW_HIDE);
}

bool PartShown(const CWnd& control)
{
    return control.GetSafeHwnd() != nullptr && ::IsWindowVisible(control.GetSafeHwnd());
}

void StyleLabel(CZoCtrl_Label& label, const wchar_t* style, int size, bool bold)
{
    if (!label.ApplyStyle(style))
    {
        label.SetFontSize(size);
        label.SetBold(bold);
        label.SetTextColor(kDefaultTextColor);
    }
}

// The text's "%s" taken in turn by the arguments; a text from the language file
// is never used as a format, so a stray directive in it prints as it stands.
CString FillIn(const CString& text, std::initializer_list<CString> arguments)
{
    std::wstring out;
    const std::wstring in = text.GetString();
    auto next = arguments.begin();
    for (size_t index = 0; index < in.size(); ++index)
    {
        if (in[index] == L'%' && index + 1 < in.size() && in[index + 1] == L's' && next != arguments.end())
        {
            out += (next++)->GetString();
            ++index;
        }
        else
            out += in[index];
    }
    return CString(out.c_str());
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

CCockpitCtrl::CCockpitCtrl(CockpitQueue& queue, CockpitEmbeddedPage& embedded) : m_queue(queue), m_embedded(embedded)
{
    RegisterWindowClass(kClassName, nullptr);
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CCockpitCtrl::~CCockpitCtrl()
{
    Shutdown();
    if (m_stopEvent != nullptr)
        CloseHandle(m_stopEvent);
}

bool CCockpitCtrl::CreateCockpitWindow()
{
    if (m_hWnd != nullptr)
        return true;
    const RECT rect{0, 0, 10, 10};
    for (int attempt = 1; attempt <= kCreateTries && m_hWnd == nullptr; ++attempt)
    {
        m_rect = rect;
        if (CreateEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"", WS_POPUP, rect, nullptr))
            break;
        CrashHandlerTraceW(TraceLevel::kError, L"CPC ### the pop-up could not be made (try %d, %lu)", attempt,
                           GetLastError());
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

void CCockpitCtrl::CreateChildren()
{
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

    (void)m_closeButton.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, kCloseButtonSize, kCloseButtonSize}, this,
                               kCockpitCloseButtonId);
    m_closeButton.SetDrawOnParent(true, this);
    if (!m_closeButton.ApplyStyle(L"COCKPITCTRL_BTN_CLOSE"))
    {
        m_closeButton.SetFontSize(kDefaultTextSize);
        m_closeButton.SetLabelText(L"\u00D7", 0);
    }

    (void)m_mainText.Create(L"", kDrawnChild, RECT{0, 0, 100, 20}, this, kMainTextId);
    m_mainText.SetDrawOnParent(true, this);
    (void)m_caption.Create(L"", kDrawnChild, RECT{0, 0, 100, 20}, this, kCaptionId);
    m_caption.SetDrawOnParent(true, this);

    (void)m_picture.Create(L"", WS_CHILD | WS_DISABLED, RECT{0, 0, 1, 1}, this, kPictureId);
    m_picture.SetDrawOnParent(true, this);
    m_picture.SetDrawMode(2);
    for (CZoCtrl_Button& area : m_clickAreas)
    {
        (void)area.Create(L"", WS_CHILD, RECT{0, 0, 1, 1}, this, kClickAreaId);
        area.SetDrawOnParent(true, this);
        area.SetMouseCursor(true, IDC_HAND);
    }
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
    PrepareForMessage();
}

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

void CCockpitCtrl::Shutdown()
{
    if (m_stopping.exchange(true))
        return;
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Destroy");
    SetEvent(m_stopEvent);
    const int page = m_page.load();
    if (m_current && (page == CockpitPage::kMessage || page == CockpitPage::kPictureMessage))
        CallAnswerCallback(kCockpitNoButton);
    // Messages still waiting get their answer too: the host may be waiting for it.
    for (auto& waiting : m_queue.TakeAll())
        (void)AnswerCockpitMessage(*waiting, kCockpitNoButton);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Wait for FadeThread");
    m_fadeThread.reset();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Wait for HideThread");
    m_hideThread.reset();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### FreeMessage");
    FreeMessageView();
    ReleaseHostedControl();
    if (m_current)
        (void)AnswerCockpitMessage(*m_current, kCockpitNoButton);
    // The control is torn down on this thread, its apartment's, before the window it lives in goes.
    if (m_browser)
    {
        if (m_browser->GetSafeHwnd() != nullptr)
            m_browser->DestroyWindow();
        m_browser.reset();
    }
    if (m_hWnd != nullptr)
        DestroyWindow();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CPC ### Destroy done");
}

bool CCockpitCtrl::Pause(DWORD milliseconds) const
{
    return WaitForSingleObject(m_stopEvent, milliseconds) == WAIT_OBJECT_0;
}

DWORD __cdecl CCockpitCtrl::FadeThread(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CCockpitCtrl*>(parameter);
    if (self == nullptr)
        return 0;
    while (!self->m_stopping.load())
    {
        DWORD pause = kIdlePollMs;
        const int direction = self->m_fadeDirection.load();
        if (direction == 1 || direction == 2)
        {
            // One step at a time: a window that is slow to run them does not get a pile.
            if (!self->m_fadePosted.exchange(true) && !self->PostFromAnyThread(CockpitWindowMessage::kFadeStep))
                self->m_fadePosted = false;
            pause = kFadeStepMs;
        }
        else if (self->m_page.load() != CockpitPage::kIdle)
            pause = kPagePollMs;
        else if (!self->m_queue.Empty() && !self->m_takePosted.exchange(true))
        {
            if (!self->PostFromAnyThread(CockpitWindowMessage::kTakeNextMessage))
                self->m_takePosted = false;
        }
        if (self->Pause(pause))
            break;
    }
    return 0;
}

DWORD __cdecl CCockpitCtrl::HideThread(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CCockpitCtrl*>(parameter);
    if (self == nullptr)
        return 0;
    while (!self->Pause(kDeadlinePollMs) && !self->m_stopping.load())
    {
        const ULONGLONG deadline = self->m_hideDeadline.load();
        if (deadline != 0 && deadline < GetTickCount64())
            (void)self->PostFromAnyThread(CockpitWindowMessage::kDeadlineCheck);
    }
    return 0;
}

LRESULT CCockpitCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case CockpitWindowMessage::kFadeStep:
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
        if (m_hostedInterface != nullptr && m_hosted != nullptr)
        {
            (void)m_hostedInterface->CreateInCockpit(this);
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

void CCockpitCtrl::OnFadeStep()
{
    if (m_stopping.load())
        return;
    if (m_current && !m_viewBuilt &&
        (m_page.load() == CockpitPage::kMessage || m_page.load() == CockpitPage::kPictureMessage))
        BuildMessageView();
    const CockpitFadeState next = NextFadeStep(m_alpha.load(), m_fadeDirection.load());
    m_alpha = next.alpha;
    m_fadeDirection = next.direction;
    if (next.pageEnded)
    {
        m_page = CockpitPage::kIdle;
        ReleaseHostedControl();
        ApplyPageVisibility();
        return;
    }
    ApplyAlpha();
}

void CCockpitCtrl::OnTakeNextMessage()
{
    if (m_stopping.load() || m_page.load() != CockpitPage::kIdle || m_fadeDirection.load() != 0)
        return;
    std::unique_ptr<CockpitOwnedMessage> next = m_queue.TakeFirst();
    if (!next)
        return;
    PrepareForMessage();
    m_current = std::move(next);
    m_viewBuilt = false;
    m_alpha = 0;
    m_page = m_current->imagePath.empty() ? CockpitPage::kMessage : CockpitPage::kPictureMessage;
    ApplyPageVisibility();
    m_fadeDirection = 1;
}

void CCockpitCtrl::OnDeadlineCheck()
{
    const ULONGLONG deadline = m_hideDeadline.load();
    if (deadline == 0 || deadline >= GetTickCount64())
        return;
    m_hideDeadline = 0;
    const int page = m_page.load();
    if (page == CockpitPage::kMessage || page == CockpitPage::kPictureMessage)
        CallAnswerCallback(kCockpitNoButton);
    m_fadeDirection = 2;
}

void CCockpitCtrl::ClosePage()
{
    const int page = m_page.load();
    if ((page == CockpitPage::kHostedControl || page == CockpitPage::kHostedControlWithoutHeader) &&
        m_hostedInterface != nullptr)
    {
        if (!m_hostedInterface->MayCloseCockpitPage() || m_hostedInterface->IsCockpitPageBusy())
            return;
    }
    if (page == CockpitPage::kMessage || page == CockpitPage::kPictureMessage)
        CallAnswerCallback(kCockpitNoButton);
    if (page == CockpitPage::kOptions)
        SaveOptions();
    m_hideDeadline = 0;
    m_fadeDirection = 2;
}

void CCockpitCtrl::AnswerPendingOnPageChange()
{
    const int page = m_page.load();
    if (page == CockpitPage::kMessage || page == CockpitPage::kPictureMessage)
        CallAnswerCallback(kCockpitNoButton);
}

void CCockpitCtrl::ShowInfoPage()
{
    PrepareForMessage();
    if (m_hWnd == nullptr)
        return;
    AnswerPendingOnPageChange();
    ReleaseHostedControl();
    m_page = CockpitPage::kInformation;
    m_alpha = 0;
    ::ShowWindow(m_hWnd, SW_HIDE);
    const CString product = ReadInstallCfgString(L"install", L"ProductName").GetString();
    // Filled in before the product placeholders are expanded, which would take "%s %" for one.
    CString caption = FillIn(LoadLocalizedString(L"IDS_ABOUT_PRODUCTNAME", false), {product, GetHostProductVersion()});
    ExpandPlaceholders(caption);
    m_caption.SetText(caption);
    m_mainText.SetText(LoadLocalizedString(L"IDS_ABOUT_COPYRIGHT", true));
    ApplyPageVisibility();
    PlaceWindow();
    m_hideDeadline = 0;
    m_fadeDirection = 1;
    (void)TrackEvent(L"TRAY", L"SHOWABOUT", L"", L"", L"", false);
}

bool CCockpitCtrl::EnsureBrowser()
{
    if (m_browser && m_browser->GetSafeHwnd() != nullptr)
        return true;
    if (m_embedded.EngineMissing())
        return false;
    auto browser = std::make_unique<CWebBrowser2>();
    // A page's new window never opens inside the elevated tray: its address goes to the default browser's rule.
    browser->SetNewWindowHandler([this](const std::wstring& address) { m_embedded.OpenNewWindow(address); });
    if (!browser->Create(L"", WS_CHILD | WS_CLIPSIBLINGS, RECT{0, 0, 10, 10}, this, kBrowserId, m_embedded.Engine()))
    {
        // Create named the reason; the machine will not grow an engine while the tray runs.
        m_embedded.MarkEngineMissing();
        return false;
    }
    // Script errors and the control's other dialogs stay silent.
    browser->SetSilent(true);
    m_browser = std::move(browser);
    return true;
}

void CCockpitCtrl::ShowEmbeddedUrl()
{
    std::unique_ptr<CockpitPageRequest> request = m_embedded.Take();
    if (!request)
        return;
    PrepareForMessage();
    if (m_hWnd == nullptr || !EnsureBrowser())
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"CPC ### %ls is shown as a link message", request->address.c_str());
        if (request->fallback)
            m_queue.Push(std::move(request->fallback));
        return;
    }
    AnswerPendingOnPageChange();
    ReleaseHostedControl();
    m_page = CockpitPage::kEmbeddedPage;
    m_alpha = 0;
    ::ShowWindow(m_hWnd, SW_HIDE);
    ApplyPageVisibility();
    (void)m_browser->Navigate(request->address);
    PlaceWindow();
    m_hideDeadline = 0;
    m_fadeDirection = 1;
    (void)TrackEvent(L"TRAY", L"SHOWURLEMBEDDED", request->address.c_str(), L"", L"", false);
}

void CCockpitCtrl::HostControl(CZoCtrl* control, int height, int width, bool withoutHeader)
{
    if (m_hWnd == nullptr)
        return;
    if (control == nullptr)
    {
        m_fadeDirection = 2;
        return;
    }
    const WPARAM size = (static_cast<WPARAM>(height & 0xFFFF) << 16) | static_cast<WPARAM>(width & 0xFFFF);
    auto* asCockpitCtrl = dynamic_cast<ICockpitCtrl*>(control);
    if (control->GetSafeHwnd() != nullptr)
    {
        m_hosted = control;
        m_hostedInterface = asCockpitCtrl;
        ::PostMessageW(m_hWnd, CockpitWindowMessage::kTakeHostedControl, size, withoutHeader ? 1 : 0);
    }
    else if (asCockpitCtrl != nullptr)
    {
        m_hosted = control;
        m_hostedInterface = asCockpitCtrl;
        ::PostMessageW(m_hWnd, CockpitWindowMessage::kCreateHostedControl, size, withoutHeader ? 1 : 0);
    }
}

void CCockpitCtrl::OnTakeHostedControl(WPARAM size, bool withoutHeader)
{
    if (m_hosted == nullptr || m_hosted->GetSafeHwnd() == nullptr)
        return;
    const HWND control = m_hosted->GetSafeHwnd();
    if (::GetParent(control) != m_hWnd)
    {
        ::SetWindowLongPtrW(control, GWL_STYLE, (::GetWindowLongPtrW(control, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
        ::SetParent(control, m_hWnd);
    }
    m_hosted->SetDrawOnParent(true, this);
    if (m_hostedInterface != nullptr)
    {
        m_hostedWidth = m_hostedInterface->GetCockpitPreferredWidth();
        m_hostedHeight = m_hostedInterface->GetCockpitPreferredHeight();
    }
    else
    {
        m_hostedWidth = LOWORD(size);
        m_hostedHeight = HIWORD(size);
    }
    AnswerPendingOnPageChange();
    m_alpha = 0;
    m_page = withoutHeader ? CockpitPage::kHostedControlWithoutHeader : CockpitPage::kHostedControl;
    ::ShowWindow(m_hWnd, SW_HIDE);
    ApplyPageVisibility();
    PlaceWindow();
    m_hideDeadline = 0;
    m_fadeDirection = 1;
}

void CCockpitCtrl::OnResizeHostedControl(int width, int height)
{
    const int page = m_page.load();
    if (page != CockpitPage::kHostedControl && page != CockpitPage::kHostedControlWithoutHeader)
        return;
    if (width != 0)
        m_hostedWidth = width;
    if (height > 0)
        m_hostedHeight = height;
    PlaceWindow();
}

void CCockpitCtrl::ReleaseHostedControl()
{
    // Hidden and given back to the desktop, so the pop-up's end never takes its window along.
    if (m_hosted != nullptr && m_hosted->GetSafeHwnd() != nullptr)
    {
        ::ShowWindow(m_hosted->GetSafeHwnd(), SW_HIDE);
        ::SetParent(m_hosted->GetSafeHwnd(), nullptr);
    }
    // The control belongs to whoever handed it over: forgotten, never deleted.
    m_hosted = nullptr;
    m_hostedInterface = nullptr;
}

void CCockpitCtrl::ApplyPageVisibility()
{
    if (m_hWnd == nullptr)
        return;
    const int page = m_page.load();
    const CockpitPageParts parts = PartsOfPage(page);
    if (m_browser && m_browser->GetSafeHwnd() != nullptr)
    {
        // A page left behind is stopped, so it neither loads nor plays on out of sight.
        if (!parts.browser && ::IsWindowVisible(m_browser->GetSafeHwnd()))
            m_browser->Stop();
        ShowPart(*m_browser, parts.browser);
    }
    if (!parts.window)
    {
        m_alpha = 0;
        ApplyAlpha();
        ::ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    ShowPart(m_caption, parts.caption);
    ShowPart(m_mainText, parts.mainText && !m_mainText.GetText().IsEmpty());
    ShowPart(m_picture, parts.picture);
    for (CZoCtrl_Button& area : m_clickAreas)
        ShowPart(area, parts.clickAreas);
    ShowPart(m_optionsList, parts.optionsList);
    ShowPart(m_resetButton, parts.resetButton);
    const bool header = page != CockpitPage::kHostedControlWithoutHeader && page != CockpitPage::kPictureMessage;
    ShowPart(m_headerLabel, header);
    if (m_hasLogo)
        ShowPart(m_logo, header);
    if (m_hosted != nullptr)
        ShowPart(*m_hosted, parts.hostedControl);
    const bool messageParts = page == CockpitPage::kMessage;
    for (auto& button : m_actionButtons)
        ShowPart(*button, messageParts);
    for (auto& box : m_checkBoxes)
        ShowPart(*box, messageParts);
    for (auto& label : m_checkBoxLabels)
        ShowPart(*label, messageParts);
    if (m_icon)
        ShowPart(*m_icon, messageParts);
    // The transparency first: a page shown at once in place of another never
    // flashes up at the old page's full opacity.
    ApplyAlpha();
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    Redraw(false);
}

void CCockpitCtrl::ApplyAlpha()
{
    if (m_hWnd != nullptr)
        ::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(std::clamp(m_alpha.load(), 0, 255)), LWA_ALPHA);
}

int CCockpitCtrl::HeaderHeight() const
{
    const int page = m_page.load();
    if (page == CockpitPage::kHostedControlWithoutHeader || page == CockpitPage::kPictureMessage)
        return 0;
    auto& self = const_cast<CCockpitCtrl&>(*this);
    int tallest = std::max(self.m_headerLabel.GetLineHeight(), kCloseButtonSize);
    if (m_hasLogo)
        tallest = std::max(tallest, self.m_logo.GetImageHeight());
    return tallest + 2 * CockpitStyleInt(CockpitStyle::kHeaderMarginTop);
}

void CCockpitCtrl::MeasureContent(CockpitPageContent& content, const CockpitMetrics& metrics)
{
    content.hasCaption = !m_caption.GetText().IsEmpty();
    content.captionWidth = content.hasCaption ? m_caption.GetTextWidth(-1, nullptr) : 0;
    content.captionHeight = content.hasCaption ? m_caption.GetLineHeight() : 0;
    content.mainTextShown = !m_mainText.GetText().IsEmpty();
    content.mainTextHeight = [this](int width) { return m_mainText.GetTextHeight(std::max(width, 1)); };
    if (m_icon)
    {
        content.hasIcon = true;
        content.iconWidth = m_icon->GetImageWidth();
        // The icon shares the caption's line, which is as high as the taller of the two.
        if (content.hasCaption)
            content.captionHeight = std::max(content.captionHeight, m_icon->GetImageHeight());
    }
    content.buttonCount = static_cast<int>(m_actionButtons.size());
    for (auto& button : m_actionButtons)
        content.widestButton = std::max(content.widestButton, button->GetPreferredWidth());
    content.checkBoxCount = static_cast<int>(m_checkBoxes.size());
    content.picture = {m_picture.GetImageWidth(), m_picture.GetImageHeight()};
    content.hosted = {m_hostedWidth, m_hostedHeight};
}

void CCockpitCtrl::PlaceWindow()
{
    const HWND desktop = GetDesktopWindow();
    if (m_hWnd == nullptr || desktop == nullptr)
        return;
    const CockpitMetrics metrics = ReadCockpitMetrics(HeaderHeight());
    CockpitPageContent content;
    MeasureContent(content, metrics);
    const SIZE size = CockpitPageSize(m_page.load(), content, metrics);

    CockpitScreenFacts facts;
    ::GetWindowRect(desktop, &facts.screen);
    facts.hasWorkArea = SystemParametersInfoW(SPI_GETWORKAREA, 0, &facts.workArea, 0) != FALSE;
    if (!facts.hasWorkArea)
    {
        APPBARDATA bar{};
        bar.cbSize = sizeof(bar);
        if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar) != 0)
        {
            facts.hasShellTaskbar = true;
            facts.shellTaskbar = bar.rc;
            facts.shellEdge = bar.uEdge;
        }
    }
    const RECT placed = PlaceCockpit(size, facts, metrics.marginTop);
    m_rect = placed;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, placed.left, placed.top, placed.right - placed.left,
                   placed.bottom - placed.top, SWP_NOACTIVATE);
    Layout();
}

void CCockpitCtrl::LayoutHeader(int width, int headerHeight)
{
    const int margin = CockpitStyleInt(CockpitStyle::kHeaderMarginTop);
    const int align = CockpitStyleInt(CockpitStyle::kHeaderLabelAlign);
    const int labelWidth = m_headerLabel.GetTextWidth(-1, nullptr);
    const int labelHeight = m_headerLabel.GetLineHeight();
    const int logoWidth = m_hasLogo ? m_logo.GetImageWidth() : 0;
    const int logoHeight = m_hasLogo ? m_logo.GetImageHeight() : 0;
    const int groupLeft = (width - logoWidth - labelWidth) / 2;
    const int tallest = std::max(labelHeight, logoHeight);
    const int tallBottom = margin + tallest;
    if (m_hasLogo)
    {
        const int logoTop = logoHeight >= labelHeight ? margin : tallBottom + align - logoHeight;
        Place(m_logo, {groupLeft, logoTop, groupLeft + logoWidth, logoTop + logoHeight});
    }
    const int labelTop = labelHeight >= logoHeight ? margin : tallBottom + align - labelHeight;
    Place(m_headerLabel, {groupLeft + logoWidth, labelTop, groupLeft + logoWidth + labelWidth, labelTop + labelHeight});
    const int closeRight = width - CockpitStyleInt(CockpitStyle::kCloseMarginRight);
    const int closeTop = (headerHeight - kCloseButtonSize) / 2;
    Place(m_closeButton, {closeRight - kCloseButtonSize, closeTop, closeRight, closeTop + kCloseButtonSize});
}

void CCockpitCtrl::LayoutMessage(int width, int top, const CockpitMetrics& metrics)
{
    const int m = metrics.marginTop;
    const int l = metrics.marginLeft;
    int y = top + m;
    const bool hasCaption = !m_caption.GetText().IsEmpty();
    if (hasCaption)
    {
        y += m;
        const int captionHeight = m_caption.GetLineHeight();
        if (m_icon)
        {
            const int iconWidth = m_icon->GetImageWidth();
            const int iconHeight = m_icon->GetImageHeight();
            const int captionWidth = m_caption.GetTextWidth(-1, nullptr);
            const int line = std::max(captionHeight, iconHeight);
            const int captionLeft = (width - captionWidth) / 2;
            Place(*m_icon, {captionLeft - l / 2 - iconWidth, y + (line - iconHeight) / 2, captionLeft - l / 2,
                            y + (line - iconHeight) / 2 + iconHeight});
            Place(m_caption, {captionLeft, y + (line - captionHeight) / 2, captionLeft + captionWidth,
                              y + (line - captionHeight) / 2 + captionHeight});
            y += line;
        }
        else
        {
            Place(m_caption, {l, y, width - l, y + captionHeight});
            y += captionHeight;
        }
    }
    if (!m_mainText.GetText().IsEmpty())
    {
        y += m;
        const int textHeight = m_mainText.GetTextHeight(std::max(width - 2 * l, 1));
        Place(m_mainText, {l, y, width - l, y + textHeight});
        y += textHeight;
    }
    if (!m_actionButtons.empty())
    {
        y += 2 * m;
        const int count = static_cast<int>(m_actionButtons.size());
        const int slot = static_cast<int>(std::ceil(static_cast<double>(width - 2 * l) / count));
        for (int index = 0; index < count; ++index)
        {
            const int left = l + index * slot + kButtonInset;
            Place(*m_actionButtons[index], {left, y, left + slot - 2 * kButtonInset, y + metrics.mainButtonHeight});
        }
        y += metrics.mainButtonHeight;
    }
    for (size_t index = 0; index < m_checkBoxes.size(); ++index)
    {
        y += 2 * m;
        CZoCtrl_CheckBox& box = *m_checkBoxes[index];
        const int boxWidth = std::max(box.GetCheckImageWidth(), 1);
        const int boxHeight = std::max(box.GetCheckImageHeight(), 1);
        const int boxTop = y + (kCockpitCheckBoxLine - boxHeight) / 2;
        Place(box, {l, boxTop, l + boxWidth, boxTop + boxHeight});
        Place(*m_checkBoxLabels[index], {l + boxWidth + kCheckBoxLabelGap, y, width - l, y + kCockpitCheckBoxLine});
        y += kCockpitCheckBoxLine;
    }
}

void CCockpitCtrl::Layout()
{
    if (m_hWnd == nullptr)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    const int page = m_page.load();
    const int header = HeaderHeight();
    const CockpitMetrics metrics = ReadCockpitMetrics(header);
    if (page == CockpitPage::kPictureMessage)
    {
        Place(m_picture, {0, 0, width, height});
        const int closeRight = width - kInsideTopRight;
        const RECT close{closeRight - kCloseButtonSize, kInsideTopRight, closeRight,
                         kInsideTopRight + kCloseButtonSize};
        Place(m_closeButton, close);
        Place(m_clickAreas[0], {0, 0, close.left, height});
        Place(m_clickAreas[1], {close.left, close.bottom, width, height});
        return;
    }
    if (page == CockpitPage::kHostedControlWithoutHeader)
    {
        if (m_hosted != nullptr)
            Place(*m_hosted, {0, 0, m_hostedWidth, m_hostedHeight});
        Place(m_closeButton, {width - kInsideTopRight - kCloseButtonSize, kInsideTopRight, width - kInsideTopRight,
                              kInsideTopRight + kCloseButtonSize});
        return;
    }
    LayoutHeader(width, header);
    if (page == CockpitPage::kOptions)
    {
        LayoutOptions(width, header, metrics);
        return;
    }
    if (page == CockpitPage::kHostedControl)
    {
        if (m_hosted != nullptr)
            Place(*m_hosted, {0, header, m_hostedWidth, header + m_hostedHeight});
        return;
    }
    if (page == CockpitPage::kEmbeddedPage)
    {
        if (m_browser)
            Place(*m_browser, {0, header, width, height});
        return;
    }
    LayoutMessage(width, header, metrics);
}

void CCockpitCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!::IsWindowVisible(m_hWnd))
        return;
    const int page = m_page.load();
    if (m_current && !m_viewBuilt && (page == CockpitPage::kMessage || page == CockpitPage::kPictureMessage))
        BuildMessageView();
    FillBackground(dc, rect, alpha);
    RECT band = rect;
    band.bottom = band.top + HeaderHeight();
    if (band.bottom > band.top)
    {
        HBRUSH brush = CreateSolidBrush(CockpitStyleColor(CockpitStyle::kHeaderBackground));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
    const auto draw = [&](CZoCtrl& part) {
        if (PartShown(part))
            part.DrawTo(dc, alpha);
    };
    draw(m_logo);
    draw(m_headerLabel);
    draw(m_caption);
    draw(m_mainText);
    draw(m_picture);
    draw(m_resetButton);
    if (page == CockpitPage::kMessage)
    {
        for (auto& button : m_actionButtons)
            draw(*button);
        for (auto& box : m_checkBoxes)
            draw(*box);
        for (auto& label : m_checkBoxLabels)
            draw(*label);
        if (m_icon)
            draw(*m_icon);
    }
    if ((page == CockpitPage::kHostedControl || page == CockpitPage::kHostedControlWithoutHeader) &&
        m_hosted != nullptr)
        draw(*m_hosted);
    draw(m_closeButton);
}

void CCockpitCtrl::OnMouseMove(UINT flags, CPoint point)
{
    CZoCtrl::OnMouseMove(flags, point);
    const int showTime = m_current ? m_current->showTimeMs : 0;
    m_hideDeadline = DeadlineAfterMouseOver(m_hideDeadline.load(), m_page.load(), showTime, GetTickCount64());
}

BOOL CCockpitCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int control = LOWORD(wParam);
    if (control == kCockpitCloseButtonId)
    {
        ClosePage();
        return TRUE;
    }
    if (control == kCockpitResetButtonId && m_page.load() == CockpitPage::kOptions)
    {
        OnResetNotifications();
        return TRUE;
    }
    const int page = m_page.load();
    if ((page == CockpitPage::kMessage || page == CockpitPage::kPictureMessage) &&
        HIWORD(wParam) == CZoCtrl_Button::kNotifyClick && control != kCockpitCheckBoxId &&
        PressMessageButton(control - kCockpitButtonIdOffset))
        return TRUE;
    return CZoCtrl::OnCommand(wParam, lParam);
}

void CCockpitCtrl::FreeMessageView()
{
    m_actionButtons.clear();
    m_checkBoxes.clear();
    m_checkBoxLabels.clear();
    m_icon.reset();
}

void CCockpitCtrl::BuildMessageView()
{
    if (!m_current || m_hWnd == nullptr)
        return;
    m_viewBuilt = true;
    const CockpitOwnedMessage& message = *m_current;
    FreeMessageView();
    if (message.hasTextColor)
    {
        m_caption.SetTextColor(message.textColor);
        m_mainText.SetTextColor(message.textColor);
    }
    SetBackgroundColor(message.hasBackgroundColor ? message.backgroundColor
                                                  : CockpitStyleColor(CockpitStyle::kBackground));
    if (!message.captionStyle.empty())
        m_caption.ApplyStyle(message.captionStyle.c_str());
    if (!message.textStyle.empty())
        m_mainText.ApplyStyle(message.textStyle.c_str());
    m_caption.SetText(message.header.c_str());
    m_mainText.SetText(message.text.c_str());

    const bool picture = !message.imagePath.empty() && FileExists(message.imagePath) &&
                         m_picture.SetImage(message.imagePath.c_str(), kNoPart);
    if (!picture && m_page.load() == CockpitPage::kPictureMessage)
        m_page = CockpitPage::kMessage;
    ShowPart(m_picture, picture);
    for (CZoCtrl_Button& area : m_clickAreas)
    {
        // A news item's picture acts as its button.
        if (message.clickAreaId != 0 && area.GetSafeHwnd() != nullptr)
            ::SetWindowLongPtrW(area.GetSafeHwnd(), GWLP_ID, message.clickAreaId);
        ShowPart(area, picture);
    }
    ShowPart(m_caption, !picture);
    ShowPart(m_mainText, !picture && !message.text.empty());

    if (message.icon == 1 || message.icon == 2)
    {
        m_icon = std::make_unique<CZoCtrl_Image>();
        const wchar_t* style = message.icon == 2 ? L"IMAGE_COCKPIT_ICON_SUCCESS" : L"IMAGE_COCKPIT_ICON_WARNING";
        if (m_icon->Create(L"", kDrawnChild, RECT{0, 0, 1, 1}, this, kIconId))
        {
            m_icon->SetDrawOnParent(true, this);
            if (m_icon->ApplyStyle(style))
                m_icon->ResizeToImage();
            else
                m_icon.reset();
        }
        else
            m_icon.reset();
    }

    m_hideDeadline = message.showTimeMs != 0 ? GetTickCount64() + static_cast<ULONGLONG>(message.showTimeMs) : 0;

    for (const CockpitOwnedButton& spec : message.buttons)
    {
        auto button = std::make_unique<CZoCtrl_Button>();
        if (!button->Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, spec.id + kCockpitButtonIdOffset))
            continue;
        button->SetDrawOnParent(true, this);
        CString typed = L"BTN_COCKPIT_ACTION_";
        typed += std::to_wstring(spec.type).c_str();
        const bool styled = spec.type != 0
                                ? (button->ApplyStyle(typed) || button->ApplyStyle(L"COCKPITCTRL_BTN_ACTION"))
                                : button->ApplyStyle(L"COCKPITCTRL_BTN_ACTION");
        if (!styled)
        {
            button->SetFontSize(kDefaultTextSize);
            button->SetTextColor(CockpitStyleColor(CockpitStyle::kBackground));
            button->SetBackgroundColors(0xF0F0F0, 0xFFFFFF, 0xDCDCDC, 0x464646, 0, false,
                                        CZoCtrl_Button::kGradientFromNormal);
        }
        button->SetLabelText(spec.text.c_str(), 0);
        m_actionButtons.push_back(std::move(button));
    }
    const CString sheet = GetGrafixImagePath().GetPath();
    const RECT cells = GetStyleRect(L"RECT_COCKPIT_CHECKBOX_ACTIVATE", RECT{141, 173, 181, 253});
    for (const CockpitOwnedCheckBox& spec : message.checkBoxes)
    {
        auto box = std::make_unique<CZoCtrl_CheckBox>();
        auto label = std::make_unique<CZoCtrl_Label>();
        if (!box->Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 20, 20}, this, kCockpitCheckBoxId) ||
            !label->Create(L"", kDrawnChild, RECT{0, 0, 100, 20}, this, kCheckBoxLabelId))
            continue;
        box->SetDrawOnParent(true, this);
        (void)box->SetCheckImages(sheet, cells);
        box->SetCheck(spec.isChecked);
        label->SetDrawOnParent(true, this);
        if (!label->ApplyStyle(L"COCKPITCTRL_LBL_CHECKBOX"))
        {
            StyleLabel(*label, L"COCKPITCTRL_LBL_CHECKBOX", kDefaultTextSize, false);
            label->SetTextFormat(kCheckBoxLabelFormat);
        }
        label->SetText(spec.text.c_str());
        m_checkBoxes.push_back(std::move(box));
        m_checkBoxLabels.push_back(std::move(label));
    }
    PlaceWindow();
    ApplyPageVisibility();
}

bool CCockpitCtrl::PressMessageButton(int buttonId)
{
    if (!m_current)
        return false;
    const auto& buttons = m_current->buttons;
    if (std::none_of(buttons.begin(), buttons.end(),
                     [buttonId](const CockpitOwnedButton& button) { return button.id == buttonId; }))
        return false;
    if (!m_current->HasCallback())
        return true;
    CallAnswerCallback(buttonId);
    m_hideDeadline = 0;
    m_fadeDirection = 2;
    return true;
}

void CCockpitCtrl::CallAnswerCallback(int buttonId)
{
    if (!m_current)
        return;
    for (size_t index = 0; index < m_current->checkBoxes.size() && index < m_checkBoxes.size(); ++index)
        m_current->checkBoxes[index].isChecked = m_checkBoxes[index]->GetCheck();
    (void)AnswerCockpitMessage(*m_current, buttonId);
}

void CCockpitCtrl::ShowOptionsPage()
{
    PrepareForMessage();
    if (m_hWnd == nullptr)
        return;
    AnswerPendingOnPageChange();
    ReleaseHostedControl();
    m_page = CockpitPage::kOptions;
    m_alpha = 0;
    ::ShowWindow(m_hWnd, SW_HIDE);
    m_caption.SetText(LoadLocalizedString(L"IDS_OPTIONS_HEADLINE", true));
    m_mainText.SetText(L"");
    // Opening again drops what an earlier opening left unsaved.
    m_optionsList.RemoveAllItems();
    m_options.Clear();
    m_optionsSettings = nullptr;
    m_optionsEdits = OptionsEdits();
    m_optionsPath = OptionsFilePath();
    CrashHandlerTraceW(TraceLevel::kInfo2, L"COCKPIT load %ls", m_optionsPath.c_str());
    if (m_options.LoadFromFile(m_optionsPath.c_str()))
        m_optionsSettings = m_options.FindChild(L"settings");
    if (m_optionsSettings != nullptr)
    {
        for (size_t index = 0; index < m_optionsSettings->GetChildCount(); ++index)
        {
            const SimpleXMLElement* module = m_optionsSettings->GetChild(index);
            auto* row = new CCockpitOptionsRow(m_optionsSettings, module->GetName().GetString(), this);
            (void)m_optionsList.AddItem(row, CCockpitOptionsRow::kClassName, true);
        }
    }
    ApplyPageVisibility();
    PlaceWindow();
    m_optionsList.Layout();
    m_hideDeadline = 0;
    m_fadeDirection = 1;
    (void)TrackEvent(L"TRAY", L"SHOWOPTIONS", L"", L"", L"", false);
}

void CCockpitCtrl::LayoutOptions(int width, int top, const CockpitMetrics& metrics)
{
    const int m = metrics.marginTop;
    const int l = metrics.marginLeft;
    int y = top + 2 * m;
    const int captionHeight = m_caption.GetLineHeight();
    Place(m_caption, {l, y, width - l, y + captionHeight});
    y += captionHeight + 2 * m;
    const int listHeight = kOptionsListLines * metrics.settingsLineHeight;
    Place(m_optionsList, {l, y, width - l, y + listHeight});
    y += listHeight;
    const int resetHeight = CockpitStyleInt(CockpitStyle::kSettingsResetHeight);
    const int resetWidth = std::min(m_resetButton.GetPreferredWidth() + 2 * l, width - 2 * l);
    const int resetTop = y + (metrics.settingsLineHeight - resetHeight) / 2;
    Place(m_resetButton,
          {(width - resetWidth) / 2, resetTop, (width - resetWidth) / 2 + resetWidth, resetTop + resetHeight});
}

void CCockpitCtrl::OnOptionChosen(const std::wstring& module, int index)
{
    if (m_optionsSettings == nullptr || module.empty())
        return;
    SimpleXMLElement* element = m_optionsSettings->FindChild(module.c_str());
    if (element == nullptr || !ApplyOptionsChoice(*element, index))
        return;
    m_optionsEdits.Choose(module, index);
    static constexpr const wchar_t* kSuffixes[] = {L"_VIDARARID_SET_DISABLED", L"_VIDARARID_SET_MONITOR",
                                                   L"_VIDARARID_SET_AUTOMATIC_SOLVE"};
    (void)TrackEvent(L"TRAY", L"SHOWOPTIONS", (module + kSuffixes[index]).c_str(), L"", L"", false);
}

void CCockpitCtrl::OnResetNotifications()
{
    if (m_optionsSettings != nullptr)
        RemoveOptionsNotifications(*m_optionsSettings);
    m_optionsEdits.reset = true;
    (void)TrackEvent(L"TRAY", L"SHOWOPTIONS", L"RESETNOTIFICATIONS", L"", L"", false);
}

void CCockpitCtrl::SaveOptions()
{
    // Nothing chosen, nothing written: the outside host's file stays as it wrote it.
    if (m_optionsEdits.Empty() || m_optionsPath.empty())
        return;
    if (SaveOptionsFile(m_optionsPath, m_optionsEdits))
        m_optionsEdits = OptionsEdits();
}
