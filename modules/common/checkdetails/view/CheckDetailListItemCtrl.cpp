/*
 * Shows one entry or sub-entry of a CCheckDetails as a list row that can be bound again and again.
 * CreateContent makes the child controls, Bind points the row at a display position and fills
 * them, and Layout places them for that binding. The children are set to draw on their parent, so
 * PaintContent draws them itself. Clicks on the two boxes are passed to the page, and the row
 * changes no findings on its own.
 */
#include "modules/common/checkdetails/view/CheckDetailListItemCtrl.h"

#include "modules/common/checkdetails/view/CheckDetailsViewRules.h"
#include "modules/common/checkdetails/view/DefaultCheckModuleGUICtrl.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <string>

using namespace CheckDetailsView;

namespace
{
constexpr RECT kActivatePart = {141, 173, 181, 253};
constexpr RECT kDetailsPart = {76, 609, 108, 673};
constexpr RECT kFilePart = {58, 582, 72, 600};
constexpr RECT kFolderPart = {75, 584, 91, 602};
constexpr int kFontSize = 13;
constexpr int kIconGap = 10;
constexpr int kSubIndent = 15;
constexpr int kBoxLeftMargin = 10;
constexpr int kMinBoxHeight = 20;
constexpr UINT kNameFormat = 0x824;
constexpr int kDrawCentred = 2;
// Multiplies the alpha of a disabled row's children: 0.8 becomes 0.4.
constexpr float kDimmed = 0.5f;
// Shared by both icons and equal to the name label's id; OnCommand here looks for the ids of the
// two boxes only.
constexpr UINT kIconId = 1;
constexpr UINT kNameLabelId = 1;
constexpr UINT kSecondLabelId = 2;

// Negative sizes become 0, which happens to the name label when the row is too narrow for its
// columns. SWP_NOZORDER makes the null window argument irrelevant.
void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Rounds half up towards the larger value: 5 gives 3, and -3 gives -1, since integer division
// already cuts negatives towards zero.
int CeilHalf(int value)
{
    return value > 0 ? (value + 1) / 2 : value / 2;
}

bool Shown(const CZoCtrl& control)
{
    // Reads the control's own style bit. IsWindowVisible would also depend on the parents and
    // report a row on a hidden page as hidden.
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}
} // namespace

// Both pointers are only kept, not owned, so the findings and the page must outlive their use by
// the row.
CCheckDetailListItemCtrl::CCheckDetailListItemCtrl(CCheckDetails* details, CDefaultCheckModuleGUICtrl* page)
    : m_details(details), m_page(page)
{
    // Windows takes a system colour as a class brush in the form of its index plus one.
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CCheckDetailListItemCtrl::~CCheckDetailListItemCtrl()
{
    // The window goes while the child control members and this class's overrides still exist; both
    // are gone by the time the base destructor runs.
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CCheckDetailListItemCtrl::HasCountColumn() const
{
    return m_page != nullptr && m_page->HasCountColumn();
}

bool CCheckDetailListItemCtrl::ShowsEntryWithSubs() const
{
    // The last test is needed because GetCount returns the number of entries for a position past
    // the end: with 3 entries, position 7 would otherwise seem to have 3 sub-entries.
    return m_details != nullptr && m_sub < 0 && m_details->GetCount(m_entry, true) > 0 &&
           m_entry < m_details->GetCount(-1, false);
}

// May run again: windows that exist are kept and only their styles and images are applied anew.
void CCheckDetailListItemCtrl::CreateContent()
{
    if (m_details == nullptr || m_page == nullptr)
        return;
    const CString atlas = GetGrafixImagePath().GetPathString().GetString();
    const COLORREF fontColor = GetStyleColor(L"DEFAULTCTRL_FONTCOLOR", kDefaultFontColor);
    // Whether the skin styled the label; else it gets the defaults.
    auto makeLabel = [&](CZoCtrl_Label& label, UINT id, const wchar_t* style, bool visible) {
        if (!label.GetSafeHwnd())
            (void)label.Create(L"", WS_CHILD | (visible ? WS_VISIBLE : 0), kSmallRect, this, id);
        label.SetDrawOnParent(true, GetDrawTarget());
        if (label.ApplyStyle(style))
            return true;
        label.SetTextColor(fontColor);
        label.SetFontSize(kFontSize);
        return false;
    };
    // These settings apply only when the style lookup failed, so they do not override a styled
    // label.
    if (!makeLabel(m_nameLabel, kNameLabelId, L"LABEL_DETAILS_COLUMN_NAME", true))
    {
        m_nameLabel.SetTextFormat(kNameFormat);
        m_nameLabel.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        m_nameLabel.SetBold(true);
    }
    (void)makeLabel(m_additionalLabel, kSecondLabelId, L"LABEL_DETAILS_COLUMN_ADDITIONAL", true);
    // Without a count column this label gets no window, which is how Bind, Layout and PaintContent
    // know to leave it out.
    if (HasCountColumn())
        (void)makeLabel(m_countLabel, kSecondLabelId, L"LABEL_DETAILS_COLUMN_COUNT", true);

    auto makeBox = [&](CZoCtrl_CheckBox& box, UINT id, const wchar_t* key, const RECT& part) {
        if (!box.GetSafeHwnd())
            (void)box.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, id);
        box.SetDrawOnParent(true, GetDrawTarget());
        (void)box.SetCheckImages(atlas, GetStyleRect(key, part));
    };
    makeBox(m_activateBox, kActivateBoxId, L"DEFAULTCTRL_CHECKBOX_ACTIVATE", kActivatePart);
    makeBox(m_detailsBox, kDetailsBoxId, L"DEFAULTCTRL_CHECKBOX_DETAILS", kDetailsPart);

    // Icons start without WS_VISIBLE, since Bind decides which of the two is shown.
    auto makeIcon = [&](CZoCtrl_Image& icon, const wchar_t* key, const RECT& part) {
        if (!icon.GetSafeHwnd())
            (void)icon.Create(L"", WS_CHILD, kSmallRect, this, kIconId);
        icon.SetDrawOnParent(true, GetDrawTarget());
        (void)icon.SetImage(atlas, GetStyleRect(key, part));
        icon.SetDrawMode(kDrawCentred);
    };
    makeIcon(m_fileIcon, L"DEFAULTCTRL_RECT_ICON_FILE", kFilePart);
    makeIcon(m_folderIcon, L"DEFAULTCTRL_RECT_ICON_FOLDER", kFolderPart);
}

int CCheckDetailListItemCtrl::GetItemHeight()
{
    return GetStyleInt(L"CHECKDETAILS_ITEMHEIGHT", kDefaultItemHeight);
}

// The entry is a display position, and a negative sub means the entry's own row. A negative entry
// hides the row.
void CCheckDetailListItemCtrl::Bind(int32_t entry, int32_t sub, bool expanded)
{
    // Stored before anything else because ShowsEntryWithSubs and Layout read these members.
    m_entry = entry;
    m_sub = sub;
    m_expanded = expanded;
    if (entry < 0 || m_details == nullptr)
    {
        ShowWindow(SW_HIDE);
        return;
    }
    if (!Shown(*this))
        ShowWindow(SW_SHOW);
    m_nameLabel.SetText(m_details->GetName(entry, sub, true).c_str());
    // Stays empty for sub-rows and entries without sub-entries, which wipes the number left from
    // an earlier binding.
    std::wstring countText;
    if (ShowsEntryWithSubs())
    {
        countText = std::to_wstring(m_details->GetCount(entry, true));
        m_detailsBox.ShowWindow(SW_SHOW);
        // The checked image stands for a collapsed entry.
        m_detailsBox.SetCheck(!expanded);
        m_folderIcon.ShowWindow(SW_SHOW);
        m_fileIcon.ShowWindow(SW_HIDE);
    }
    else
    {
        m_folderIcon.ShowWindow(SW_HIDE);
        m_fileIcon.ShowWindow(SW_SHOW);
        m_detailsBox.ShowWindow(SW_HIDE);
    }
    if (m_countLabel.GetSafeHwnd())
        m_countLabel.SetText(countText.c_str());
    m_additionalLabel.SetText(m_details->GetAdditional(entry, sub, true).c_str());
    m_activateBox.SetCheck(m_details->IsActive(entry, sub, true));
    // The flag dims the painting and blocks clicks in OnCommand, while EnableWindow stops input to
    // the window itself.
    m_bright = m_details->IsEnabled(entry, sub, true);
    EnableWindow(m_bright);
    // Comes last, as the indent and the icon depend on what was just bound.
    Layout();
}

void CCheckDetailListItemCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_activateBox.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int w = client.right;
    const int h = client.bottom;
    const int column1 = GetStyleInt(L"CHECKDETAILSCTRL_COLUMN1_FROMLEFT", kNameLeft);

    const int boxWidth = std::max(m_activateBox.GetCheckImageWidth(), 0);
    const int boxHeight = std::max(m_activateBox.GetCheckImageHeight(), 0);
    // Columns of kColumnWidth are counted from the right edge: this box, the additional text, then
    // the count if present. The name takes what is left.
    Place(m_activateBox, w - kColumnWidth + CeilHalf(kColumnWidth - boxWidth), CeilHalf(h - boxHeight), boxWidth,
          boxHeight);

    const int detailsImageWidth = m_detailsBox.GetCheckImageWidth();
    // An empty caption: the box is its check image and the left text margin before it.
    const int detailsWidth = detailsImageWidth > 0 ? detailsImageWidth + kBoxLeftMargin : 0;
    const bool subRow = m_sub >= 0;
    // With column1 at 20 and a box image 16 wide, detailsWidth is 26. An entry with sub-entries
    // and a sub-row then start at 51, an entry without any at 20. Sub-rows keep the room of their
    // hidden box so that they line up below their entry.
    int x = column1 - 5;
    if (detailsWidth > 0 && (ShowsEntryWithSubs() || subRow))
        x = column1 + 5 + detailsWidth;
    else if (!subRow && !ShowsEntryWithSubs())
        x = column1;
    CZoCtrl_Image& icon = ShowsEntryWithSubs() ? m_folderIcon : m_fileIcon;
    const int iconWidth = std::max(icon.GetImageWidth(), 0);
    // From here x is the left edge of the name. With an icon 16 wide, the starts 51 and 20 become
    // 77 and 46, and a sub-row moves on by 31 to 108.
    x += kIconGap + iconWidth;
    if (subRow)
        x += kSubIndent + iconWidth;

    const int additionalLeft = w - 2 * kColumnWidth;
    Place(m_additionalLabel, additionalLeft, 0, kColumnWidth, h);
    int nameRight = additionalLeft - 5;
    if (m_countLabel.GetSafeHwnd())
    {
        Place(m_countLabel, additionalLeft - kColumnWidth, 0, kColumnWidth, h);
        nameRight = additionalLeft - kColumnWidth - 5;
    }
    Place(m_nameLabel, x, 0, nameRight - x, h);

    const int detailsHeight = std::max(kMinBoxHeight, m_detailsBox.GetCheckImageHeight());
    Place(m_detailsBox, column1 - 5, CeilHalf(h - detailsHeight), detailsWidth, detailsHeight);
    // Both icons are placed, each ending kIconGap before the name, whichever of them is visible.
    for (CZoCtrl_Image* each : {&m_fileIcon, &m_folderIcon})
    {
        const int width = std::max(each->GetImageWidth(), 0);
        Place(*each, x - kIconGap - width, 0, width, h);
    }
}

void CCheckDetailListItemCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    // Only the children are dimmed; the background keeps the full alpha.
    const float shown = m_bright ? alpha : alpha * kDimmed;
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_detailsBox), static_cast<CZoCtrl*>(&m_folderIcon),
          static_cast<CZoCtrl*>(&m_fileIcon), static_cast<CZoCtrl*>(&m_nameLabel), static_cast<CZoCtrl*>(&m_countLabel),
          static_cast<CZoCtrl*>(&m_additionalLabel), static_cast<CZoCtrl*>(&m_activateBox)})
    {
        if (child->GetSafeHwnd())
            child->DrawTo(dc, shown);
    }
}

BOOL CCheckDetailListItemCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A dimmed row's boxes do not react.
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick && m_page != nullptr && m_bright && m_entry >= 0)
    {
        if (LOWORD(wParam) == kActivateBoxId)
        {
            m_page->OnActivateClicked(*this);
            return TRUE;
        }
        if (LOWORD(wParam) == kDetailsBoxId)
        {
            m_page->OnDetailsClicked(*this);
            return TRUE;
        }
    }
    // Whatever is not handled above, including clicks on a dimmed or unbound row, goes on to the
    // base class.
    return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
}
