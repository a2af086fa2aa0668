// The pages shown at once in place of another: the information page, the
// embedded web page and a hosted control; and the close of any page.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitChildLayout.h"
#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/rules/TextRules.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "cockpit/window/CockpitMessages.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/system/FileVersionInfo.h"
#include "framework/include/Cockpit.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace cockpit
{
using namespace CockpitCtrlParts;

// Closing only starts the fade-out: direction 2 keeps the fade thread posting steps until
// OnFadeStep sees the page ended and sets it idle. What the page owes is settled before that: a
// message gets the no-button answer, and changed options are saved.
void CCockpitCtrl::ClosePage()
{
    const int page = m_page.load();
    if (IsHostedPage(page) && m_hostedInterface != nullptr)
    {
        // A hosted control can refuse, or be busy. The page, the deadline and the fade direction
        // then stay as they were, and the caller is not told.
        if (!m_hostedInterface->MayCloseCockpitPage() || m_hostedInterface->IsCockpitPageBusy())
            return;
    }
    if (IsMessagePage(page))
        CallAnswerCallback(kCockpitNoButton);
    if (page == CockpitPage::kOptions)
        SaveOptions();
    // Zero means no deadline, so the hide thread does not act on a page that is already fading
    // out.
    m_hideDeadline = 0;
    m_fadeDirection = 2;
}

// Must run while m_page still holds the old page. Called after the new page is set, it would test
// the wrong one and leave the shown message without its answer.
void CCockpitCtrl::AnswerPendingOnPageChange()
{
    const int page = m_page.load();
    if (IsMessagePage(page))
        CallAnswerCallback(kCockpitNoButton);
}

void CCockpitCtrl::ShowInfoPage()
{
    // This may make the window if there is none yet, so m_hWnd is tested after it and not before.
    PrepareForMessage();
    if (m_hWnd == nullptr)
        return;
    AnswerPendingOnPageChange();
    // A control left over from a hosted page is given back before the page changes, or it would
    // stay a child of the pop-up under the new page.
    ReleaseHostedControl();
    m_page = CockpitPage::kInformation;
    // Transparent and hidden before the content is exchanged, so the old page is not seen with the
    // new texts and the fade-in starts from nothing.
    m_alpha = 0;
    ::ShowWindow(m_hWnd, SW_HIDE);
    BeginView();
    const CString product = ReadInstallCfgString(L"install", L"ProductName").GetString();
    // Filled in before the product placeholders are expanded, which would take "%s %" for one.
    CString caption = FillInArguments(LoadLocalizedString(L"IDS_ABOUT_PRODUCTNAME", false).GetString(),
                                      {product.GetString(), GetHostProductVersion().GetString()})
                          .c_str();
    ExpandPlaceholders(caption);
    m_caption.SetText(caption);
    m_mainText.SetText(LoadLocalizedString(L"IDS_ABOUT_COPYRIGHT", true));
    ApplyPageVisibility();
    PlaceWindow();
    m_hideDeadline = 0;
    // Set last, when texts, visibility and place are ready: the fade thread polls this value and
    // begins to post steps for direction 1.
    m_fadeDirection = 1;
    (void)TrackEvent(L"TRAY", L"SHOWABOUT", L"", L"", L"", false);
}

// Makes the browser on first use and keeps it for later pages. A failed try is marked in
// m_embedded, which is asked before another try is made.
bool CCockpitCtrl::EnsureBrowser()
{
    // The object alone is not enough: if its window has gone, a new browser is made and replaces
    // it in m_browser.
    if (m_browser && m_browser->GetSafeHwnd() != nullptr)
        return true;
    if (m_embedded.EngineMissing())
        return false;
    // Held locally until Create succeeds, so m_browser never holds a browser that failed; on
    // failure it is freed on return.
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
    // The request now belongs to this method. With none waiting, the current page is left
    // untouched.
    std::unique_ptr<CockpitPageRequest> request = m_embedded.Take();
    if (!request)
        return;
    PrepareForMessage();
    // Tested before anything on screen changes: without a window or an engine the current page
    // stays, and only the fallback message is queued, to be taken when the pop-up is idle.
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
    BeginView();
    ApplyPageVisibility();
    (void)m_browser->Navigate(request->address);
    PlaceWindow();
    m_hideDeadline = 0;
    m_fadeDirection = 1;
    (void)TrackEvent(L"TRAY", L"SHOWURLEMBEDDED", request->address.c_str(), L"", L"", false);
}

// Stores the control and posts the rest of the work to the window. A control with a window is
// taken over directly; one without must offer ICockpitCtrl, so that it can be asked to make its
// window first. A control with neither is ignored.
void CCockpitCtrl::HostControl(CZoCtrl* control, int height, int width, bool withoutHeader)
{
    if (m_hWnd == nullptr)
        return;
    if (control == nullptr)
    {
        m_fadeDirection = 2;
        return;
    }
    // Both sizes travel in one WPARAM, height in the high word: height 300 and width 400 give
    // 0x012C0190. Each keeps only its low 16 bits, so sizes must lie between 0 and 65535.
    const WPARAM size = (static_cast<WPARAM>(height & 0xFFFF) << 16) | static_cast<WPARAM>(width & 0xFFFF);
    // Null for a plain control, which then has no say in closing or in its preferred size.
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
    // The post may arrive late: another page may have released the control since, or its window
    // may be gone.
    if (m_hosted == nullptr || m_hosted->GetSafeHwnd() == nullptr)
        return;
    const HWND control = m_hosted->GetSafeHwnd();
    // A pop-up window must become a child by style before SetParent, which does not change
    // WS_POPUP or WS_CHILD itself. A control already made inside the pop-up skips this.
    if (::GetParent(control) != m_hWnd)
    {
        ::SetWindowLongPtrW(control, GWL_STYLE, (::GetWindowLongPtrW(control, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
        ::SetParent(control, m_hWnd);
    }
    m_hosted->SetDrawOnParent(true, this);
    if (m_hostedInterface != nullptr)
    {
        // The control's own preferred size wins over the one packed into the message.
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
    BeginView();
    ApplyPageVisibility();
    PlaceWindow();
    m_hideDeadline = 0;
    m_fadeDirection = 1;
}

void CCockpitCtrl::OnResizeHostedControl(int width, int height)
{
    const int page = m_page.load();
    // A resize posted for a hosted page that has since been replaced does nothing.
    if (!IsHostedPage(page))
        return;
    // A width of 0, or a height of 0 or less, keeps the old value: (0, 250) changes only the
    // height.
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
    // Cleared together with m_hosted, since ClosePage calls through it whenever a hosted page is
    // shown.
    m_hostedInterface = nullptr;
}
} // namespace cockpit
