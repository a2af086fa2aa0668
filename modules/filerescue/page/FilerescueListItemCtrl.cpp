/*
 * Draws one list row from five child controls and keeps its box in step with the page's vector of
 * checked indices. CreateContent needs the row's window and creates the children hidden; BindItem
 * then fills and shows them for one index, or hides them when there is no item. The shared vector
 * is the source of the mark: a click edits it, and UpdateCheck reads it back. PaintContent draws
 * the children itself, over the background.
 */
#include "modules/filerescue/page/FilerescueListItemCtrl.h"

#include "modules/filerescue/page/FilerescuePageRules.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/system/SystemInfo.h"
#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>

namespace filerescue
{
namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kIconPart{58, 582, 72, 600};
constexpr RECT kCheckPart{141, 173, 181, 253};
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr COLORREF kSeparator = 0xDCDCDC;
constexpr COLORREF kRowFont = 0x000000;
constexpr UINT kLabelFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr int kFontSize = 13;
constexpr int kSeparatorHeight = 3;
constexpr int kIconLeft = 20;
constexpr int kIconBand = 32;
// The size column starts 135 from the right edge and is 80 wide, which leaves exactly the 55 of
// kCheckBand for the box; change the three together.
constexpr int kSizeFromRight = 135;
constexpr int kSizeWidth = 80;
constexpr int kCheckBand = 55;

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    PlaceChild(control, RECT{x, y, x + width, y + height});
}

// Half the value, rounded towards positive infinity: 5 gives 3 and -5 gives -2, so content taller
// than its band starts above it.
int HalfUp(int value)
{
    return static_cast<int>(std::ceil(value / 2.0));
}

// Tests the control's own style bit; IsWindowVisible would also say no whenever a parent is
// hidden.
bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}
} // namespace

CFilerescueListItemCtrl::CFilerescueListItemCtrl(const std::vector<FoundItem*>* items, std::vector<int>* checked)
    : m_items(items), m_checked(checked)
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CFilerescueListItemCtrl::~CFilerescueListItemCtrl()
{
    // The child windows go with the row's window here, while the member controls that wrap them
    // still exist.
    if (GetSafeHwnd())
        DestroyWindow();
}

// A second call keeps the existing child windows and applies the styles, images and draw target
// again.
void CFilerescueListItemCtrl::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    SetBackgroundColor(GetStyleColor(L"UNDELETE_COLOR_ROW_BG", kRowBackground));
    SetTransparent(false);
    const CString atlas = GetGrafixImagePath().GetPathString().GetString();
    // The children draw where the row draws: on the page's picture when the page draws the row.
    CWnd* target = IsDrawnOnParent() ? GetDrawTarget() : this;
    if (!m_icon.GetSafeHwnd())
        (void)m_icon.Create(L"", WS_CHILD, kSmallRect, this, 0);
    m_icon.SetDrawOnParent(true, target);
    (void)m_icon.SetImage(atlas, GetStyleRect(L"UNDELETE_RECT_ICON_FILE", kIconPart));
    for (CZoCtrl_Label* label : {&m_name, &m_folder, &m_size})
    {
        if (!label->GetSafeHwnd())
            (void)label->Create(L"", WS_CHILD, kSmallRect, this, 0);
        label->SetDrawOnParent(true, target);
        label->SetFontSize(kFontSize);
        label->SetTextColor(GetStyleColor(L"UNDELETE_COLOR_ROW_FONT", kRowFont));
        label->SetTextFormat(kLabelFormat);
    }
    m_name.SetFontFace(GetStyleFontFace(ToolkitFonts::kLight));
    m_name.SetBold(true);
    m_name.SetTextTrimming(Gdiplus::StringTrimmingEllipsisPath);
    m_folder.SetTextTrimming(Gdiplus::StringTrimmingEllipsisPath);
    if (!m_check.GetSafeHwnd())
        (void)m_check.Create(L"", WS_CHILD, kSmallRect, this, kCheckId);
    m_check.SetDrawOnParent(true, target);
    (void)m_check.SetCheckImages(atlas, GetStyleRect(L"UNDELETE_RECT_CHECKBOX", kCheckPart));
    // Comes last, since Layout takes the icon and box sizes from the images set above.
    Layout();
}

// The folder takes what the other columns leave. In a row 600 wide with an icon 14 wide, the name
// covers 39 to 159, the folder 169 to 455 and the size 465 to 545.
void CFilerescueListItemCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int w = client.right;
    const int h = client.bottom;
    const int iconWidth = m_icon.GetSafeHwnd() ? m_icon.GetImageWidth() : 0;
    const int iconHeight = m_icon.GetSafeHwnd() ? m_icon.GetImageHeight() : 0;
    // The band of 32 is kItemHeight less the separator, so an icon 18 high starts at 7.
    Place(m_icon, kIconLeft, HalfUp(kIconBand - iconHeight), iconWidth, iconHeight);
    const int labelHeight = h - kSeparatorHeight;
    Place(m_size, w - kSizeFromRight, 0, kSizeWidth, labelHeight);
    const int nameLeft = kIconLeft + iconWidth + 5;
    const int nameWidth = static_cast<int>(std::ceil(w * 20 / 100.0));
    Place(m_name, nameLeft, 0, nameWidth, labelHeight);
    const int nameRight = nameLeft + nameWidth;
    Place(m_folder, nameRight + 10, 0, (w - kSizeFromRight) - nameRight - 20, labelHeight);
    const int boxWidth = m_check.GetSafeHwnd() ? m_check.GetCheckImageWidth() : 0;
    const int boxHeight = m_check.GetSafeHwnd() ? m_check.GetCheckImageHeight() : 0;
    Place(m_check, w - kCheckBand + HalfUp(kCheckBand - boxWidth), HalfUp(h - boxHeight - kSeparatorHeight), boxWidth,
          boxHeight);
}

// The order matters: the background would cover anything drawn before it. Children hidden by
// ShowChildren are skipped, so an empty row is background and separator only.
void CFilerescueListItemCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    const RECT separator{rect.left, rect.bottom - kSeparatorHeight, rect.right, rect.bottom};
    FillWithColor(dc, separator, GetStyleColor(L"DEFAULT_BACKGROUND_COLOR", kSeparator));
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_folder), static_cast<CZoCtrl*>(&m_size),
          static_cast<CZoCtrl*>(&m_check), static_cast<CZoCtrl*>(&m_icon)})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
}

void CFilerescueListItemCtrl::ShowChildren(bool show)
{
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_folder), static_cast<CZoCtrl*>(&m_size),
          static_cast<CZoCtrl*>(&m_check), static_cast<CZoCtrl*>(&m_icon)})
    {
        if (child->GetSafeHwnd())
            child->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    m_showsItem = show;
}

// The index is kept even when it names no item, so BoundIndex can return one while ShowsItem is
// false. UpdateCheck looks that index up, so it has to be set first.
void CFilerescueListItemCtrl::BindItem(int index)
{
    m_index = index;
    if (m_items == nullptr)
        return;
    const FoundItem* item =
        index >= 0 && static_cast<size_t>(index) < m_items->size() ? (*m_items)[static_cast<size_t>(index)] : nullptr;
    if (item == nullptr)
    {
        ShowChildren(false);
        Redraw(false);
        return;
    }
    m_name.SetText(item->GetSortKey().c_str());
    m_folder.SetText(item->GetFolderPath().c_str());
    m_size.SetText(FormatSignedByteSize(item->size));
    UpdateCheck();
    ShowChildren(true);
    Redraw(false);
}

void CFilerescueListItemCtrl::UpdateCheck()
{
    if (!m_check.GetSafeHwnd())
        return;
    const bool checked =
        m_checked != nullptr && std::find(m_checked->begin(), m_checked->end(), m_index) != m_checked->end();
    m_check.SetCheck(checked);
}

// Carries the box's present state into the shared vector. An index is added at most once, and at
// the end, which keeps the order of checking that SelectForRestore passes on. A row bound to -1
// changes nothing.
void CFilerescueListItemCtrl::OnCheckClicked()
{
    if (!m_check.GetSafeHwnd() || m_checked == nullptr || m_index < 0)
        return;
    const auto found = std::find(m_checked->begin(), m_checked->end(), m_index);
    if (m_check.GetCheck())
    {
        if (found == m_checked->end())
            m_checked->push_back(m_index);
    }
    else if (found != m_checked->end())
        m_checked->erase(found);
}

BOOL CFilerescueListItemCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kCheckId && HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        OnCheckClicked();
        return TRUE;
    }
    return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
}
} // namespace filerescue
