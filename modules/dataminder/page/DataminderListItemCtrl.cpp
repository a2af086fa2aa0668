/*
 * Shows one line of the page's list and passes its clicks on. A row holds only the folder and file
 * index and reads the scanner's record anew on binding and on opening. CreateContent must run
 * before SetRow, which fills the labels and chooses the visible children; SetContinues must follow
 * SetRow, which resets that flag. Layout fixes the children's places and the connector's offsets,
 * and PaintContent draws from both. A delete click goes to the page with the two indexes, while an
 * open click is handled by the row itself.
 */
#include "modules/dataminder/page/DataminderListItemCtrl.h"

#include "modules/dataminder/module/DataminderTexts.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/SystemInfo.h"
#include "toolkit/styles/StyleLookup.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

namespace dataminder
{
namespace
{
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr COLORREF kSeparator = 0xDCDCDC;
constexpr COLORREF kRowFont = 0x000000;
// A placeholder for creation only: Layout gives the children their real places.
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kOpenPart{1500, 600, 1524, 624};
constexpr RECT kDeletePart{1530, 600, 1554, 696};
constexpr UINT kLabelFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr int kLabelFontSize = 12;
constexpr int kSeparatorHeight = 3;
constexpr int kNameLeft = 65;
// The size column starts 135 from the right and is 80 wide, so it ends 55 from the right, just
// where the delete button's band begins. The three values must change together.
constexpr int kSizeFromRight = 135;
constexpr int kSizeWidth = 80;
constexpr int kDeleteBand = 55;
constexpr int kOpenBandHeight = 32;
constexpr int kGap = 10;
constexpr int kConnectorWidth = 2;

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    // Widths that come out negative in a narrow row become 0. With a row 200 wide the path would
    // get 200 - 135 - 10 - 115 = -60.
    control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Fill(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}
} // namespace

CDataminderListItemCtrl::CDataminderListItemCtrl(IDataminderRowHost* page, CFileManager* scanner)
    : m_page(page), m_scanner(scanner)
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CDataminderListItemCtrl::~CDataminderListItemCtrl()
{
    // The window must go here, while the labels and buttons are still alive: as members they are
    // destroyed only after this body.
    if (GetSafeHwnd())
        DestroyWindow();
}

// May be called again: a window is made only where none exists, while the draw target, pictures,
// colours and formats are set anew.
void CDataminderListItemCtrl::CreateContent()
{
    SetBackgroundColor(GetStyleColor(L"DATAMANAGER_COLOR_ROW_BG", kRowBackground));
    SetTransparent(false);
    const CString atlas = Atlas();
    // The children draw where the row draws: on the page's buffer when the page draws the row.
    CWnd* target = IsDrawnOnParent() ? GetDrawTarget() : this;
    if (!m_open.GetSafeHwnd())
        (void)m_open.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kOpenId);
    m_open.SetDrawOnParent(true, target);
    m_open.SetMouseCursor(true, IDC_HAND);
    (void)m_open.SetImage(atlas, GetStyleRect(L"DATAMANAGER_RECT_BUTTON_OPEN", kOpenPart));
    m_open.SetToolTip(DataminderText(L"IDS_TT_OPENFOLDER"), L"", L"", RECT{}, RECT{}, false);
    if (!m_delete.GetSafeHwnd())
        (void)m_delete.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kDeleteId);
    m_delete.SetDrawOnParent(true, target);
    m_delete.SetMouseCursor(true, IDC_HAND);
    (void)m_delete.SetStateImages(atlas, GetStyleRect(L"DATAMANAGER_RECT_BUTTON_DELETE", kDeletePart));
    for (CZoCtrl_Label* label : {&m_name, &m_path, &m_size})
    {
        if (!label->GetSafeHwnd())
            (void)label->Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
        label->SetDrawOnParent(true, target);
        label->SetFontSize(kLabelFontSize);
        label->SetTextColor(GetStyleColor(L"DATAMANAGER_COLOR_ROW_FONT", kRowFont));
        label->SetTextFormat(kLabelFormat);
    }
    m_name.SetTextTrimming(Gdiplus::StringTrimmingEllipsisPath);
    m_path.SetTextTrimming(Gdiplus::StringTrimmingEllipsisPath);
    // Needed last, because the buttons' places depend on the pictures set above.
    Layout();
}

// Binds the row to another line. The children are shown and hidden here without a window check, so
// CreateContent has to come first. Without a scanner only the indexes are stored.
void CDataminderListItemCtrl::SetRow(int32_t folder, int32_t file)
{
    m_folder = folder;
    m_file = file;
    if (m_scanner == nullptr)
        return;
    // A recycled row may still carry the flag of its former line; the caller sets it again after
    // this call.
    m_continues = false;
    // A negative index is caught before the cast, which would turn it into a huge unsigned one.
    const FolderRecord* record = folder >= 0 ? m_scanner->GetFolder(static_cast<uint32_t>(folder)) : nullptr;
    if (record == nullptr)
    {
        // The row keeps the indexes but hides its buttons. m_fileRow keeps its old value too,
        // which does not matter while the name is hidden: PaintContent then draws no connector.
        Clear();
        return;
    }
    if (file < 0)
    {
        m_fileRow = false;
        // A folder without a name of its own (a drive root) shows its path as the name.
        m_name.SetText(record->name.empty() ? record->path.c_str() : record->name.c_str());
        m_path.SetText(record->name.empty() ? L"" : record->path.c_str());
        m_size.SetText(FormatByteSize(record->size, true));
        // The path and the open button must be shown explicitly, since the same control may have
        // shown a file before and hidden them.
        for (CZoCtrl* child :
             {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_size), static_cast<CZoCtrl*>(&m_delete),
              static_cast<CZoCtrl*>(&m_path), static_cast<CZoCtrl*>(&m_open)})
            child->ShowWindow(SW_SHOW);
    }
    else if (static_cast<size_t>(file) < record->files.size())
    {
        m_fileRow = true;
        const FileRecord& entry = record->files[static_cast<size_t>(file)];
        m_name.SetText(entry.name.c_str());
        m_path.SetText(L"");
        m_size.SetText(FormatByteSize(entry.size, true));
        for (CZoCtrl* child :
             {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_size), static_cast<CZoCtrl*>(&m_delete)})
            child->ShowWindow(SW_SHOW);
        // A file's path and opening belong to its folder's row above; the open button's place is
        // left free for the connector.
        m_path.ShowWindow(SW_HIDE);
        m_open.ShowWindow(SW_HIDE);
    }
    else
        Clear();
    Redraw(false);
}

// Checks each child for a window, so it also works before CreateContent. Hiding the name is also
// what tells PaintContent to leave the connector out.
void CDataminderListItemCtrl::Clear()
{
    m_continues = false;
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_path), static_cast<CZoCtrl*>(&m_size),
          static_cast<CZoCtrl*>(&m_open), static_cast<CZoCtrl*>(&m_delete)})
    {
        if (child->GetSafeHwnd())
            child->ShowWindow(SW_HIDE);
    }
    Redraw(false);
}

// Places the children from both edges and gives the path what is left between. With a row 800 wide
// the name takes 65 to 225, the path 235 to 655, the size 665 to 745 and the delete button's band
// the last 55. Does nothing until the children exist, as a size message can come earlier.
void CDataminderListItemCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_name.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int w = client.right;
    // The separator's 3 pixels at the bottom are kept free: a row 35 high leaves 32 for the
    // children.
    const int h = client.bottom - kSeparatorHeight;
    Place(m_size, w - kSizeFromRight, 0, kSizeWidth, h);
    const int nameWidth = static_cast<int>(std::ceil(w * 20 / 100.0));
    Place(m_name, kNameLeft, 0, nameWidth, h);
    // A button's preferred size counts its caption alone: these two are pictures, and only
    // their pictures' size puts them in the middle of their bands, under their headings.
    const int openWidth = std::max(m_open.GetPreferredWidth(), m_open.GetStateImageWidth());
    const int openHeight = std::max(m_open.GetPreferredHeight(), m_open.GetStateImageHeight());
    const int openLeft = (kNameLeft - openWidth) / 2;
    Place(m_open, openLeft, (kOpenBandHeight - openHeight) / 2, openWidth, openHeight);
    // The connector is 2 pixels wide and runs under the middle of the open button: a button 24
    // wide stands at (65 - 24) / 2 = 20, so the line covers 31 and 32.
    m_connectorX = openLeft + static_cast<int>(std::ceil(openWidth / 2.0)) - 1;
    const int pathLeft = kNameLeft + nameWidth + kGap;
    Place(m_path, pathLeft, 0, w - kSizeFromRight - kGap - pathLeft, h);
    m_connectorY = static_cast<int>(std::ceil(h / 2.0)) - 1;
    const int deleteWidth = std::max(m_delete.GetPreferredWidth(), m_delete.GetStateImageWidth());
    const int deleteHeight = std::max(m_delete.GetPreferredHeight(), m_delete.GetStateImageHeight());
    Place(m_delete, w - kDeleteBand + (kDeleteBand - deleteWidth) / 2, (h - deleteHeight) / 2, deleteWidth,
          deleteHeight);
}

void CDataminderListItemCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

// Draws the row into rect on the target's dc. The offsets kept by Layout are relative to the row,
// so rect's corner is added to them.
void CDataminderListItemCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    const COLORREF line = GetStyleColor(L"DEFAULT_BACKGROUND_COLOR", kSeparator);
    Fill(dc, RECT{rect.left, rect.bottom - kSeparatorHeight, rect.right, rect.bottom}, line);
    // The style bit speaks of the child alone; IsWindowVisible would also ask whether the parents
    // are visible.
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_path), static_cast<CZoCtrl*>(&m_size),
          static_cast<CZoCtrl*>(&m_delete), static_cast<CZoCtrl*>(&m_open)})
    {
        if (child->GetSafeHwnd() && (child->GetStyle() & WS_VISIBLE) != 0)
            child->DrawTo(dc, alpha);
    }
    // A cleared row ends here, with only its background and separator.
    if (!m_name.GetSafeHwnd() || (m_name.GetStyle() & WS_VISIBLE) == 0)
        return;
    const int x = rect.left + m_connectorX;
    const int y = rect.top + m_connectorY;
    // A file row draws a vertical line from its top edge and a branch towards the name. A folder
    // row draws only the piece from below its open button to the bottom, and only when a file
    // follows.
    if (m_fileRow)
    {
        // With more files to come the line runs through the separator to meet the next row. For
        // the last file it stops at y + 2, the lower edge of the branch, which makes a corner.
        Fill(dc, RECT{x, rect.top, x + kConnectorWidth, m_continues ? rect.bottom : y + 2}, line);
        Fill(dc, RECT{x, y, rect.left + kNameLeft - 5, y + kConnectorWidth}, line);
    }
    else if (m_continues)
        Fill(dc, RECT{x, rect.top + m_open.GetBottom(), x + kConnectorWidth, rect.bottom}, line);
}

BOOL CDataminderListItemCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The buttons also tell of the mouse passing over them: only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kDeleteId:
        // Only the indexes are handed over; confirming and deleting are left to the page.
        if (m_page != nullptr)
            m_page->DeleteRow(m_folder, m_file);
        return TRUE;
    case kOpenId:
        OpenFolder();
        return TRUE;
    default:
        return CZoCtrl::OnCommand(wParam, lParam);
    }
}

void CDataminderListItemCtrl::OpenFolder()
{
    if (m_scanner == nullptr || m_folder < 0)
        return;
    // The record is looked up at the click, because the row keeps no pointer to it and the folder
    // may be gone since the row was bound.
    const FolderRecord* record = m_scanner->GetFolder(static_cast<uint32_t>(m_folder));
    if (record == nullptr)
        return;
    // Only a path that is still a folder: a file or a link put there since the scan is never started.
    const DWORD attributes = GetFileAttributesW(record->path.c_str());
    // A junction or a directory link carries the directory bit as well, so the reparse bit needs
    // its own test.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    ShellExecuteW(nullptr, L"open", record->path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace dataminder
