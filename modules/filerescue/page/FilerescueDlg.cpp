/*
 * Shows the progress of a restore and then its result in a dialog of fixed size with Open, Cancel
 * and Done buttons. SetTarget supplies the folder and the owner to cancel through, SetProgress
 * moves the bar, and OnRestoreFinished swaps the bar for a result text and enables Done. Progress
 * and the end of the restore are kept in members, so they may be reported before the window
 * exists. The child controls draw into the dialog's own buffered Paint, and the dialog closes with
 * IDOK from Done or IDCANCEL after a cancel.
 */
#include "modules/filerescue/page/FilerescueDlg.h"

#include "modules/filerescue/page/PageSeams.h"
#include "modules/filerescue/page/PageTexts.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/ModulePaths.h"
#include "platform/Dc.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>

namespace filerescue
{
namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kBarEmptyPart{453, 0, 571, 35};
constexpr RECT kBarFullPart{590, 0, 708, 35};
constexpr COLORREF kBackground = 0xBD7D00;
constexpr COLORREF kText = 0xFFFFFF;
constexpr int kLabelSize = 14;
constexpr int kButtonSize = 12;
constexpr int kMargin = 24;
constexpr int kLabelHeight = 60;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 30;
constexpr int kButtonFromBottom = 40;
// The bar's range equals 100 percent, so a percentage is used as its position without conversion.
constexpr unsigned kRange = 100;
constexpr UINT kWrapped = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    PlaceChild(control, RECT{x, y, x + width, y + height});
}

bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}
} // namespace

CFilerescueDlg::CFilerescueDlg(HWND parent)
    : CDialog(kTemplateId, parent, GetOwnModuleHandle()), m_sharedLibraryStarted(InitSharedLibrary()),
      m_openFolder(PageSeams().WithDefaults().openFolder)
{
}

CFilerescueDlg::~CFilerescueDlg()
{
    if (m_sharedLibraryStarted)
        ShutdownSharedLibrary();
}

// An empty folder makes Open do nothing, and a null owner makes Cancel merely close the dialog.
void CFilerescueDlg::SetTarget(const std::wstring& folder, INorviProductsMachine* owner, int productIndex)
{
    m_target = folder;
    m_owner = owner;
    m_productIndex = productIndex;
}

CZoCtrl_Button& CFilerescueDlg::Button(UINT id)
{
    return id == kCancelId ? m_cancel : id == kDoneId ? m_done : m_open;
}

// Each color is looked up in two steps: the key of the about dialog first, then the category
// button's key, whose own fallback is the constant.
void CFilerescueDlg::StyleButton(CZoCtrl_Button& button, UINT id, const wchar_t* textKey)
{
    if (!button.GetSafeHwnd())
        (void)button.Create(PageText(textKey), WS_CHILD | WS_VISIBLE, kSmallRect, this, id);
    button.SetDrawOnParent(true, this);
    button.SetFontSize(kButtonSize);
    button.SetBold(true);
    const COLORREF font = GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_FONT", 0x000000);
    button.SetTextColor(GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_TEXT", font));
    button.SetBackgroundColors(
        GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE", GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DEF", 0x17C0FF)),
        GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_OVER", GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OVER", 0x62D5FF)),
        GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_DOWN", GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DOWN", 0x0B96C9)),
        GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_DISABLED", GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DIS", 0x7C7A79)),
        0, false, CLR_INVALID);
    button.SetMouseCursor(true, IDC_HAND);
}

BOOL CFilerescueDlg::OnInitDialog()
{
    SetWindowText(PageText(L"IDS_STRING_TITLE").GetString());
    for (CZoCtrl_Label* label : {&m_info, &m_result})
    {
        if (!label->GetSafeHwnd())
            (void)label->Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
        label->SetDrawOnParent(true, this);
        label->SetFontSize(kLabelSize);
        label->SetBold(true);
        label->SetTextColor(GetStyleColor(L"ABOUTDLG_COLOR_TEXT", kText));
        label->SetTextFormat(kWrapped);
    }
    m_info.SetText(PageText(L"IDS_RESOLVEINFOTEXT"));
    m_result.SetText(L"");
    // The result text shares its place with the progress bar, so only one of them is visible at a
    // time.
    m_result.ShowWindow(SW_HIDE);
    StyleButton(m_open, kOpenId, L"IDS_BTN_OPEN");
    StyleButton(m_cancel, kCancelId, L"IDS_BTN_CANCEL");
    StyleButton(m_done, kDoneId, L"IDS_BTN_DONE");
    // Stays disabled until OnRestoreFinished, so a running restore can only be left by canceling
    // it.
    m_done.EnableWindow(false);
    if (!m_progress.GetSafeHwnd())
        (void)m_progress.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
    m_progress.SetDrawOnParent(true, this);
    m_progress.SetRange(kRange);
    const CString atlas = GetGrafixImagePath().GetPathString().GetString();
    (void)m_progress.SetImage(CZoCtrl_ProgressBar::kImageBackground, atlas,
                              GetStyleRect(L"UNDELETE_RECT_LEVELBAR_EMPTY", kBarEmptyPart));
    (void)m_progress.SetImage(CZoCtrl_ProgressBar::kImageBar, atlas,
                              GetStyleRect(L"UNDELETE_RECT_LEVELBAR_YELLOW", kBarFullPart));
    // Shows a value that SetProgress may have stored before the bar was created.
    m_progress.SetPos(m_progressValue, false, false);
    Layout();
    // FALSE tells the dialog manager not to set the focus to a default control.
    return FALSE;
}

void CFilerescueDlg::Layout()
{
    // A WM_SIZE can arrive before OnInitDialog has built the controls. Done is created after the
    // labels and the other two buttons, so its window shows that those are there.
    if (!m_done.GetSafeHwnd())
        return;
    RECT window{};
    GetWindowRect(&window);
    // The resize sends WM_SIZE and so enters Layout again; the size matches by then, and the inner
    // call goes straight on to placing the controls.
    if (window.right - window.left != kWidth || window.bottom - window.top != kHeight)
        SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(&client);
    const int w = client.right;
    const int h = client.bottom;
    const int infoWidth = w - 2 * kMargin;
    Place(m_info, kMargin, kMargin, infoWidth, kLabelHeight);
    const int barWidth = m_progress.GetPreferredWidth();
    const int barTop = kMargin + kLabelHeight;
    // Centers the bar and rounds half pixels up: 401 pixels of room and a bar of 118 leave 283,
    // half of that is 141.5, so the bar is shifted by 142.
    Place(m_progress, kMargin + static_cast<int>(std::ceil((infoWidth - barWidth) / 2.0)), barTop, barWidth,
          m_progress.GetPreferredHeight());
    Place(m_result, kMargin, barTop, infoWidth, kLabelHeight);
    Place(m_cancel, kMargin, h - kButtonFromBottom, kButtonWidth, kButtonHeight);
    Place(m_done, w - kButtonWidth - kMargin, h - kButtonFromBottom, kButtonWidth, kButtonHeight);
    // 144 is the width of Done plus one margin, 120 + 24, so the gap between Open and Done equals
    // the margin.
    Place(m_open, w - kButtonWidth - kMargin - 144, h - kButtonFromBottom, kButtonWidth, kButtonHeight);
    Invalidate(FALSE);
}

// Everything is drawn into a bitmap in memory and copied to the screen in one step, so no
// half-painted state is seen.
void CFilerescueDlg::Paint()
{
    CPaintDC paint(GetSafeHwnd());
    RECT client{};
    GetClientRect(&client);
    HDC memory = CreateCompatibleDC(paint.GetSafeHdc());
    HBITMAP bitmap = CreateCompatibleBitmap(paint.GetSafeHdc(), client.right, client.bottom);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    FillWithColor(memory, client, GetStyleColor(L"ABOUTDLG_COLOR_BG", kBackground));
    for (CZoCtrl* control :
         {static_cast<CZoCtrl*>(&m_info), static_cast<CZoCtrl*>(&m_result), static_cast<CZoCtrl*>(&m_open),
          static_cast<CZoCtrl*>(&m_cancel), static_cast<CZoCtrl*>(&m_done), static_cast<CZoCtrl*>(&m_progress)})
    {
        if (Shown(*control))
            control->DrawTo(memory, 1.0f);
    }
    BitBlt(paint.GetSafeHdc(), 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // is put back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void CFilerescueDlg::SetProgress(int percent)
{
    // Values out of range are limited, so 130 becomes 100 and -5 becomes 0. The value is stored
    // even without a window, for OnInitDialog to use.
    m_progressValue = std::clamp(percent, 0, static_cast<int>(kRange));
    if (m_progress.GetSafeHwnd())
        m_progress.SetPos(m_progressValue, false, false);
}

void CFilerescueDlg::OnRestoreFinished(bool success, int count)
{
    // Set before the window check, so the end is recorded even when there is nothing to update.
    // Done closes the dialog only once this is true.
    m_ended = true;
    if (!GetSafeHwnd())
        return;
    m_progress.ShowWindow(SW_HIDE);
    m_info.ShowWindow(SW_HIDE);
    // Nothing is left to cancel: a disabled Cancel beside Done would only ask which one ends it.
    m_cancel.EnableWindow(false);
    m_cancel.ShowWindow(SW_HIDE);
    m_done.EnableWindow(true);
    // The count is put into the text in both cases, so a restore that failed in part still tells
    // its number.
    m_result.SetText(
        FormatPageText(success ? L"IDS_SUCCESSFULLY_RESOLVE" : L"IDS_UNSUCCESSFULLY_RESOLVE", std::to_wstring(count))
            .c_str());
    m_result.ShowWindow(SW_SHOW);
    Invalidate(FALSE);
}

// Asks the owner to cancel the product's work, then closes the dialog. IDCANCEL lets the result be
// told apart from Done's IDOK.
void CFilerescueDlg::CancelRestore()
{
    if (m_owner != nullptr)
        m_owner->Cancel(m_productIndex);
    EndDialog(IDCANCEL);
}

bool CFilerescueDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case WM_PAINT:
        Paint();
        *result = 0;
        return true;
    // Reports the background as erased; Paint covers the whole client area, and erasing first
    // would flicker.
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_CLOSE:
        // The close box cancels like the Cancel button; Escape does nothing.
        CancelRestore();
        *result = 0;
        return true;
    case WM_SIZE: {
        // The base class handles the new size first, then the controls are placed; its answer is
        // passed on unchanged.
        const bool handled = CDialog::OnWndMsg(message, wParam, lParam, result);
        Layout();
        return handled;
    }
    default:
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

BOOL CFilerescueDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The buttons also tell of the mouse passing over them: only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kOpenId:
        // Opening the folder leaves the dialog up and is possible while the restore is still
        // running.
        if (m_openFolder && !m_target.empty())
            m_openFolder(m_target);
        return TRUE;
    case kCancelId:
        CancelRestore();
        return TRUE;
    case kDoneId:
        if (m_ended)
            EndDialog(IDOK);
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}
} // namespace filerescue
