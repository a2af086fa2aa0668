/*
 * Shows a small modal window while an update downloads, then starts the patch and ends with a
 * result for the caller. A worker thread runs the download and never touches the controls: its
 * callbacks store a value or flag and post a message, and OnWndMsg does the rest on the window's
 * thread. The end message is what closes the dialog, so each path of the thread that has a dialog
 * must post it. Until that message arrives, closing, OK and Cancel have no effect. The label and
 * bar are drawn by the parent's buffered paint.
 */
#include "main/window/AutoUpdateDlg.h"

#include "main/resources/resource.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ZoBufferedPaint.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
constexpr COLORREF kDefaultTextColor = 0xFFFFFF;
constexpr COLORREF kDefaultBackground = 0xBD7D00;
constexpr RECT kDefaultEmptyBar = {453, 0, 571, 35};
constexpr RECT kDefaultFullBar = {590, 0, 708, 35};
constexpr int kLabelFontSize = 14;
constexpr UINT kLabelFormat = DT_CENTER | DT_WORDBREAK;
constexpr int kLabelX = 10;
constexpr int kLabelY = 20;
constexpr int kBarGap = 10;

COLORREF BackgroundColor()
{
    // The inner lookup supplies the fallback of the outer one: the about colour wins, then the
    // news feed colour, then the constant.
    return GetStyleColor(L"ABOUTDLG_COLOR_BG", GetStyleColor(L"DASHBOARDCTRL_COLOR_NEWSFEED_BG", kDefaultBackground));
}

// The localised text with its one "%s" replaced; the text is never used as a format.
CString UpdateText()
{
    CString productName = ReadInstallCfgString(L"install", L"ProductName", L"%pro1%").GetString();
    ExpandPlaceholders(productName);
    std::wstring text = LoadLocalizedString(L"IDS_UPDATE_TEXT", true).GetString();
    // Only the first "%s" is replaced, and a text without one is returned unchanged. "Loading %s
    // now" with the product name "Abc" becomes "Loading Abc now".
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, productName.GetString());
    return CString(text.c_str());
}
} // namespace

// The thread object is only built here. It starts in OnInitDialog, once there is a window to post
// to.
CAutoUpdateDlg::CAutoUpdateDlg(CAltivoAutoUpdate* update, HWND parent)
    : CDialog(IDD_AUTOUPDATE_DIALOG, parent), m_update(update),
      m_thread(std::make_unique<WorkerThread>(DownloadThread, this, CrashHandlerThreadFilter, kThreadName))
{
}

CAutoUpdateDlg::~CAutoUpdateDlg()
{
    // The thread posts to this window: it ends before the window's object does.
    m_thread.reset();
}

DWORD __cdecl CAutoUpdateDlg::DownloadThread(ThreadParam* parameter)
{
    auto* dialog = dynamic_cast<CAutoUpdateDlg*>(parameter);
    if (!dialog)
        return 1;
    // Without an update there is nothing to download, but the end is still posted so that the
    // dialog closes, with IDCANCEL.
    if (!dialog->m_update)
    {
        dialog->OnDownloadEnd();
        return 1;
    }
    (void)dialog->m_update->Download(dialog);
    // A download that ended before it began (no offer) never told its end, and
    // only that message ends the dialog.
    if (!dialog->m_endPosted)
        dialog->OnDownloadEnd();
    return 0;
}

void CAutoUpdateDlg::OnDownloadProgress(double value)
{
    // The value is stored before the message is posted, so the handler reads this value or a newer
    // one. The message itself carries no number.
    m_progress = value;
    (void)PostFromAnyThread(kDownloadProgress);
}

void CAutoUpdateDlg::OnDownloadStart()
{
    (void)PostFromAnyThread(kDownloadStart);
}

void CAutoUpdateDlg::OnDownloadEnd()
{
    // Set before posting, so DownloadThread sees after Download returns that the end was already
    // told and does not post it twice.
    m_endPosted = true;
    (void)PostFromAnyThread(kDownloadEnd);
}

BOOL CAutoUpdateDlg::OnInitDialog()
{
    SetWindowText(LoadLocalizedString(L"IDS_UPDATE_HEADER", true).GetString());

    m_label.SetDrawOnParent(true, this);
    (void)m_label.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, kLabelId);
    m_label.SetFontSize(kLabelFontSize);
    m_label.SetBold(true);
    m_label.SetTextColor(GetStyleColor(L"ABOUTDLG_COLOR_TEXT", kDefaultTextColor));
    m_label.SetTextFormat(kLabelFormat);
    m_label.SetText(UpdateText());
    m_label.ShowWindow(SW_SHOW);

    m_progressBar.SetDrawOnParent(true, this);
    (void)m_progressBar.Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, RECT{0, 0, 500, 30}, this, kBarId);
    const CString atlas = GetGrafixImagePath().GetPath();
    (void)m_progressBar.SetImage(CZoCtrl_ProgressBar::kImageBackground, atlas,
                                 GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_EMPTY", kDefaultEmptyBar));
    (void)m_progressBar.SetImage(CZoCtrl_ProgressBar::kImageBar, atlas,
                                 GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_YELLOW", kDefaultFullBar));
    m_progressBar.SetPos(0, false, false);
    m_progressBar.ShowWindow(SW_SHOW);

    // The explicit Layout is needed as well, because Windows sends no WM_SIZE when the size stays
    // the same. The thread starts after both, so its first progress message finds the bar created.
    SizeAndPlace();
    Layout();
    if (!m_thread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"AUTOUPDATE - ERROR the download thread did not start");
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_hWnd);
    return TRUE;
}

void CAutoUpdateDlg::SizeAndPlace()
{
    RECT window{0, 0, kClientWidth, kClientHeight};
    // Grows the wanted client size by the frame and caption of the window's actual styles; FALSE
    // means there is no menu.
    AdjustWindowRectEx(&window, static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_EXSTYLE)));
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    RECT around{};
    const HWND parent = ::GetWindow(m_hWnd, GW_OWNER);
    // Centres on the owner only if it is visible, otherwise on the primary monitor's work area.
    if (parent && ::IsWindowVisible(parent))
        ::GetWindowRect(parent, &around);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    // An owner spanning 100 to 1164 and a dialog 500 wide give 100 + (1064 - 500) / 2 = 382.
    const int x = around.left + (around.right - around.left - width) / 2;
    const int y = around.top + (around.bottom - around.top - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(SW_SHOW);
}

void CAutoUpdateDlg::Layout()
{
    // WM_SIZE can arrive before OnInitDialog has created both controls.
    if (!m_label.GetSafeHwnd() || !m_progressBar.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int labelWidth = width - 2 * kLabelX;
    // The text wraps, so its height depends on the width, and the bar's top follows from that
    // height.
    const int labelHeight = m_label.GetTextHeight(labelWidth);
    m_label.MoveWindow(kLabelX, kLabelY, labelWidth, labelHeight, FALSE);
    // A client 501 wide and a bar 118 wide give (501 - 118 + 1) / 2 = 192, where plain division
    // would give 191.
    const int barWidth = m_progressBar.GetPreferredWidth();
    const int barHeight = m_progressBar.GetPreferredHeight();
    // Rounded up, as the layout has always placed it.
    const int barX = (width - barWidth + 1) / 2;
    m_progressBar.MoveWindow(barX, kLabelY + labelHeight + kBarGap, barWidth, barHeight, FALSE);
    Invalidate(FALSE);
}

void CAutoUpdateDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

BOOL CAutoUpdateDlg::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area.
    return TRUE;
}

void CAutoUpdateDlg::OnPaint()
{
    PaintBuffered(m_hWnd, BackgroundColor(), [&](HDC dc) {
        m_label.DrawTo(dc, 1.0f);
        m_progressBar.DrawTo(dc, 1.0f);
    });
}

void CAutoUpdateDlg::OnClose()
{
    // The close box does nothing: the dialog ends when the download has.
}

void CAutoUpdateDlg::OnOK()
{
    // Enter would otherwise end the dialog while the thread is still downloading; OnCancel does
    // the same for Escape.
    if (m_done)
        EndDialog(IDOK);
}

void CAutoUpdateDlg::OnCancel()
{
    if (m_done)
        EndDialog(IDCANCEL);
}

bool CAutoUpdateDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case kDownloadProgress:
        if (m_progressBar.GetSafeHwnd())
            m_progressBar.SetPosRoundedUp(m_progress, false, false);
        *result = 0;
        return true;
    case kDownloadStart:
        *result = 0;
        return true;
    case kDownloadEnd:
        m_done = true;
        // StartPatch runs here on the window's thread, and only if there is an update. IDOK tells
        // the caller that it returned true, IDCANCEL covers everything else.
        EndDialog(m_update && m_update->StartPatch() ? IDOK : IDCANCEL);
        *result = 0;
        return true;
    default:
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}
