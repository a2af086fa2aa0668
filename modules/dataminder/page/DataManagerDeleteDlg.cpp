/*
 * Asks how one row of the scanner's results should be deleted and carries out the answer. A
 * negative file index gives the folder form with three buttons, any other the file form with two.
 * OnInitDialog settles that form, fills in the texts and ends in RepositionControls, which sizes
 * the window to match. A click in OnCommand runs the delete through the scanner, which reports
 * into m_report, and closes the dialog. The row is only an index into the scanner's list, so it
 * must still name the same folder when a button is clicked.
 */
#include "modules/dataminder/page/DataManagerDeleteDlg.h"

#include "modules/dataminder/module/DataminderTexts.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/text/TextFormat.h"
#include "platform/Dc.h"
#include "toolkit/styles/StyleLookup.h"

#include <cmath>

namespace dataminder
{
namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr COLORREF kBackground = 0x5A5A5A;
constexpr COLORREF kHeadlineFont = 0xFFFFFF;
constexpr int kFontSize = 14;
constexpr int kMargin = 24;
constexpr int kHeadlineHeight = 24;
constexpr int kButtonTop = 72;
constexpr int kFileButtonHeight = 30;
constexpr int kFileButtonFromBottom = 54;
constexpr int kLabelSideMargin = 10;
// DT_VCENTER works only together with DT_SINGLELINE, so wrapped labels are centred vertically by
// the insets that RepositionControls computes.
constexpr UINT kWrappedFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
constexpr UINT kSingleFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

// Sizes are clamped at zero because the callers subtract margins: a client 40 wide would give the
// headline 40 - 48 = -8.
void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

// The scanner is borrowed, not owned, and may be null; each use here tests for that.
CDataManagerDeleteDlg::CDataManagerDeleteDlg(CFileManager* scanner, uint64_t minimumSize, HWND parent, uint32_t row,
                                             int32_t file)
    : CDialog(kTemplateId, parent, GetOwnModuleHandle()), m_scanner(scanner), m_minimumSize(minimumSize), m_row(row),
      m_file(file)
{
}

CDataManagerDeleteDlg::~CDataManagerDeleteDlg() = default;

// Only stores the values. Name, count and form are worked out in OnInitDialog, so call this before
// the dialog opens; on an open one the buttons would act on a row other than the one displayed.
void CDataManagerDeleteDlg::SetRow(uint32_t row, int32_t file, uint64_t minimumSize)
{
    m_row = row;
    m_file = file;
    m_minimumSize = minimumSize;
}

CZoCtrl_Button& CDataManagerDeleteDlg::Button(UINT id)
{
    return id == kCancelId ? m_cancel : id == kGroupAndSizeId ? m_groupAndSize : m_delete;
}

void CDataManagerDeleteDlg::StyleButton(CZoCtrl_Button& button, UINT id)
{
    // A button that already has its window is only restyled. The tiny rectangle is provisional
    // until RepositionControls places the button.
    if (!button.GetSafeHwnd())
        (void)button.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, id);
    button.SetDrawOnParent(true, this);
    // Colours are COLORREF values, laid out 0x00BBGGRR: 0x17C0FF is red FF, green C0, blue 17.
    button.SetBackgroundColors(GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DEF", 0x17C0FF),
                               GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OVER", 0x62D5FF),
                               GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DOWN", 0x0B96C9),
                               GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DIS", 0x7C7A79), 0, false, CLR_INVALID);
    button.SetTextColor(GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_FONT", 0x000000));
    button.SetFontSize(kFontSize);
    button.SetBold(true);
    button.SetMouseCursor(true, IDC_HAND);
}

BOOL CDataManagerDeleteDlg::OnInitDialog()
{
    SetWindowText(DataminderText(L"IDS_BUTTON_DELETE").GetString());
    m_folderForm = m_file < 0;
    // Cleared on every opening, so a cancelled dialog leaves an empty report and not the previous
    // delete's.
    m_report = DeleteReport{};
    std::wstring name;
    int32_t group = kGroupOther;
    // With no scanner or a row out of range, the name stays empty and the group stays kGroupOther.
    // The name is copied because the record is valid only until the lists change.
    if (const FolderRecord* folder = m_scanner ? m_scanner->GetFolder(m_row) : nullptr)
    {
        group = folder->group;
        // A drive root has no last component, so its path is displayed instead.
        if (m_folderForm)
            name = folder->name.empty() ? folder->path : folder->name;
        else if (static_cast<size_t>(m_file) < folder->files.size())
            name = folder->files[static_cast<size_t>(m_file)].name;
    }

    if (!m_headline.GetSafeHwnd())
        (void)m_headline.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, kHeadlineId);
    m_headline.SetDrawOnParent(true, this);
    m_headline.SetFontSize(kFontSize);
    m_headline.SetBold(true);
    m_headline.SetTextColor(GetStyleColor(L"DATAMANAGER_COLOR_FONT", kHeadlineFont));
    m_headline.SetTextFormat(DT_CENTER | DT_SINGLELINE);
    m_headline.SetTextTrimming(Gdiplus::StringTrimmingEllipsisPath);
    m_headline.SetText(
        FormatLocalizedText(KvString(DataminderText(L"IDS_DELETEDLG_HEADLINE_FILE").GetString()), {name.c_str()})
            .GetString());

    StyleButton(m_cancel, kCancelId);
    m_cancel.SetLabelText(
        DataminderText(m_folderForm ? L"IDS_DELETEDLG_BUTTON_DIR_CANCEL" : L"IDS_DELETEDLG_BUTTON_FILE_CANCEL"), 0);
    StyleButton(m_delete, kDeleteId);
    StyleButton(m_groupAndSize, kGroupAndSizeId);
    if (m_folderForm)
    {
        m_delete.GetLabel(0)->SetTextFormat(kWrappedFormat);
        m_delete.SetLabelText(DataminderText(L"IDS_DELETEDLG_BUTTON_DIR_DELETE_ALL"), 0);
        // Counts with the same group, minimum size and row that the button's delete will use, so
        // the number on the label matches what it tries to remove.
        m_count = m_scanner ? m_scanner->CountGroupAndSize(group, m_minimumSize, m_row) : 0;
        m_groupAndSize.GetLabel(0)->SetTextFormat(kWrappedFormat);
        m_groupAndSize.SetLabelText(
            FormatLocalizedText(KvString(DataminderText(L"IDS_DELETEDLG_BUTTON_DIR_DELETE_TYPESIZE").GetString()),
                                {m_count})
                .GetString(),
            0);
        m_groupAndSize.EnableWindow(m_count > 0);
        m_groupAndSize.ShowWindow(SW_SHOW);
    }
    else
    {
        // Undoes the insets the folder form gives this button, in case this object displayed a
        // folder before.
        m_delete.SetContentInset(0, 0, 0, 0);
        m_delete.GetLabel(0)->SetTextFormat(kSingleFormat);
        m_delete.SetLabelText(DataminderText(L"IDS_DELETEDLG_BUTTON_FILE_DELETE"), 0);
        m_groupAndSize.ShowWindow(SW_HIDE);
    }
    RepositionControls();
    // FALSE keeps the system from setting the default keyboard focus.
    return FALSE;
}

void CDataManagerDeleteDlg::RepositionControls()
{
    // A size message can arrive before OnInitDialog has created the buttons.
    if (!m_delete.GetSafeHwnd())
        return;
    RECT window{};
    GetWindowRect(&window);
    RECT client{};
    GetClientRect(&client);
    // The wanted client size, whatever frame the dialog has.
    const int height = m_folderForm ? kFolderHeight : kFileHeight;
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    // SetWindowPos leads back here through OnSize. The nested call finds the client size already
    // right and only places the controls, which ends the recursion.
    if (client.right != kWidth || client.bottom != height)
    {
        // Over the middle of the window it belongs to.
        RECT owner = window;
        // Without an owner the dialog is centred on its own old rectangle.
        if (HWND parent = ::GetWindow(GetSafeHwnd(), GW_OWNER))
            ::GetWindowRect(parent, &owner);
        const int x = owner.left + ((owner.right - owner.left) - (kWidth + frameWidth)) / 2;
        const int y = owner.top + ((owner.bottom - owner.top) - (height + frameHeight)) / 2;
        SetWindowPos(nullptr, x, y, kWidth + frameWidth, height + frameHeight, SWP_NOZORDER);
        GetClientRect(&client);
    }
    const int w = client.right;
    const int h = client.bottom;
    Place(m_headline, kMargin, kMargin, w - 2 * kMargin, kHeadlineHeight);
    if (m_folderForm)
    {
        // Three columns share what four margins of 24 leave. For w = 500 that is 404 / 3, rounded
        // up to 135; the last column then ends at 477, taking one pixel from the right margin.
        const int c = static_cast<int>(std::ceil((w - 96) / 3.0));
        // 96 is the button top of 72 plus a bottom margin of 24.
        const int e = h - 96;
        Place(m_delete, kMargin, kButtonTop, c, e);
        // Each column starts from the right edge of the one just placed, so the order of these
        // calls matters.
        Place(m_groupAndSize, m_delete.GetRight() + kMargin, kButtonTop, c, e);
        Place(m_cancel, m_groupAndSize.GetRight() + kMargin, kButtonTop, c, e);
        for (CZoCtrl_Button* button : {&m_delete, &m_groupAndSize})
        {
            CZoCtrl_Label* label = button->GetLabel(0);
            // Measured at the width left between the side insets, so the labels must be set before
            // this runs. With e = 100 and a text 35 high, the inset is 32.5, rounded up to 33;
            // text taller than the button gets 0.
            const int textHeight = label ? label->GetTextHeight(c - 2 * kLabelSideMargin) : 0;
            const int vertical = static_cast<int>(std::ceil((e - textHeight) * 0.5));
            button->SetContentInset(kLabelSideMargin, std::max(vertical, 0), kLabelSideMargin, std::max(vertical, 0));
        }
    }
    else
    {
        // Two buttons and three margins of 24: w = 500 gives 214 each, with Cancel at 262, counted
        // from the right edge.
        const int c = static_cast<int>(std::ceil((w - 72) / 2.0));
        Place(m_delete, kMargin, h - kFileButtonFromBottom, c, kFileButtonHeight);
        Place(m_cancel, w - c - kMargin, h - kFileButtonFromBottom, c, kFileButtonHeight);
    }
    Invalidate(FALSE);
}

void CDataManagerDeleteDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    RepositionControls();
}

void CDataManagerDeleteDlg::OnPaint()
{
    CPaintDC paint(GetSafeHwnd());
    RECT client{};
    GetClientRect(&client);
    // Everything is drawn into a bitmap and copied once, so no half-drawn state reaches the
    // screen.
    HDC memory = CreateCompatibleDC(paint.GetSafeHdc());
    HBITMAP bitmap = CreateCompatibleBitmap(paint.GetSafeHdc(), client.right, client.bottom);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND_ADDITIONAL", kBackground));
    FillRect(memory, &client, brush);
    DeleteObject(brush);
    for (CZoCtrl* control : {static_cast<CZoCtrl*>(&m_headline), static_cast<CZoCtrl*>(&m_cancel),
                             static_cast<CZoCtrl*>(&m_delete), static_cast<CZoCtrl*>(&m_groupAndSize)})
    {
        // Tests the control's own style bit, which skips the group button that the file form
        // hides.
        if (control->GetSafeHwnd() && (control->GetStyle() & WS_VISIBLE) != 0)
            control->DrawTo(memory, 1.0f);
    }
    BitBlt(paint.GetSafeHdc(), 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

BOOL CDataManagerDeleteDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The buttons also tell of the mouse passing over them: only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kDeleteId:
        if (m_scanner != nullptr)
            (void)m_scanner->DeleteItem(m_row, m_file, &m_report);
        // IDOK means a delete was chosen, not that everything went; m_report lists what stayed.
        EndDialog(IDOK);
        return TRUE;
    case kGroupAndSizeId:
        if (m_scanner != nullptr && m_folderForm)
        {
            // The group is read from the record at click time. If the row no longer exists,
            // nothing is deleted and the dialog still closes with IDOK.
            const FolderRecord* folder = m_scanner->GetFolder(m_row);
            if (folder != nullptr)
                (void)m_scanner->DeleteByGroupAndSize(folder->group, m_minimumSize, m_row, m_file, &m_report);
        }
        EndDialog(IDOK);
        return TRUE;
    case kCancelId:
        EndDialog(IDCANCEL);
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}
} // namespace dataminder
