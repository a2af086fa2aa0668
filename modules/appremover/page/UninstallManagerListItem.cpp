/*
 * Builds, fills, places and paints one row of the list. CreateContent makes the child controls
 * hidden; Bind then copies a line's values into them, chooses which are visible and ends in
 * Layout, so that a recycled row shows no part of its previous line. SettleUninstallLine has to
 * run on a line before it is bound, because BindProgram takes its picture from the icon path
 * settled there. Clicks on the box travel back through OnCommand and OnCheckClicked to the page,
 * with the index given to Bind.
 */
#include "modules/appremover/page/UninstallManagerListItem.h"

#include "modules/appremover/page/UninstallManagerCtrl.h"
#include "modules/appremover/page/UninstallPageLooks.h"
#include "modules/common/software/AdminPage.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/net/AddressLength.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/SystemInfo.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/images/ZoImageCache.h"
#include "toolkit/styles/StyleLookup.h"

#include <shellapi.h>

#include <algorithm>

namespace appremover
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kDummyIcon{9, 675, 41, 702};
constexpr RECT kCheckBoxPart{141, 173, 181, 253};
constexpr COLORREF kRatioBar = RGB(255, 191, 23);
constexpr int kLabelSize = 13;
constexpr int kCategorySize = 15;
constexpr int kBottomStrip = 3;
constexpr int kSeparatorLabelLeft = 65;
constexpr int kSeparatorLabelTop = 13;
constexpr int kSeparatorLabelTrim = 130;
constexpr unsigned kRatioRange = 100;

RECT DummyIconPart()
{
    return GetStyleRect(L"DUMMYICON_RECT", kDummyIcon);
}

void ShowPart(CZoCtrl& part, bool shown)
{
    if (part.GetSafeHwnd())
        part.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}
} // namespace

// Compares the keys exactly, case included, and stops at the first match. An empty key is refused
// up front, since otherwise it would match the first entry that has no key. Unless true is
// returned, entry keeps what the caller had in it.
bool FindUninstallEntry(const software::CSoftwareProducts& database, const std::wstring& productKey,
                        software::UninstallEntry& entry)
{
    if (productKey.empty())
        return false;
    for (software::UninstallEntry& each : database.CopyUninstallList())
        if (each.ProductKey == productKey)
        {
            entry = std::move(each);
            return true;
        }
    return false;
}

void SettleUninstallLine(UninstallLine& line)
{
    if (line.separator)
    {
        line.height = GetStyleInt(L"UNINSTALLER_SEPERATORROW_HEIGHT", kSeparatorRowHeight);
        return;
    }
    const std::wstring& path = line.entry.IconPath;
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    CZoImage* own = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
                        ? GetCachedImageFile(CString(path.c_str()))
                        : nullptr;
    if (own != nullptr && !own->IsEmpty())
    {
        line.icon = path;
        line.height = ProgramRowHeight(own->GetHeight());
        return;
    }
    line.icon.clear();
    CZoImage* stand = GetCachedImagePart(GetCachedImageFile(UninstallAtlas()), DummyIconPart());
    line.height = ProgramRowHeight(stand != nullptr ? stand->GetHeight() : 0);
}

CUninstallManagerListItem::CUninstallManagerListItem(CUninstallManagerCtrl* page) : m_page(page)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

std::wstring CUninstallManagerListItem::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, L"Appremover").GetString();
}

// Needs the row's own window, as the parts are its children. Each part starts at a dummy rectangle
// and without WS_VISIBLE, waiting for Bind to place and show it. Placing, showing and painting
// skip a part that could not be created.
void CUninstallManagerListItem::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    CreateLabels();
    if (m_ratioBar.Create(L"", WS_CHILD, kStartRect, this, kRatioBarId))
    {
        m_ratioBar.SetDrawOnParent(true, ChildTarget(*this));
        m_ratioBar.SetBarColors(GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kUninstallRowBackground),
                                GetStyleColor(L"UNINSTALLER_COLOR_RATIO_BAR", kRatioBar));
        m_ratioBar.SetRange(kRatioRange);
    }
    if (m_icon.Create(L"", WS_CHILD, kStartRect, this, kIconId))
    {
        m_icon.SetDrawOnParent(true, ChildTarget(*this));
        m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
    }
    if (m_check.Create(L"", WS_CHILD, kStartRect, this, kCheckId))
    {
        m_check.SetDrawOnParent(true, ChildTarget(*this));
        (void)m_check.SetCheckImages(UninstallAtlas(),
                                     GetStyleRect(L"UNINSTALLER_RECT_CHECKBOX_UNINSTALL", kCheckBoxPart));
    }
}

void CUninstallManagerListItem::CreateLabels()
{
    const COLORREF font = GetStyleColor(L"UNINSTALLER_COLOR_FONT", kUninstallFontDefault);
    // The style name and the fixed values are alternatives: size, colour, format and bold apply
    // only when the label has no style or ApplyStyle fails. The ratio label names no style, so it
    // takes the fixed values.
    const struct
    {
        CZoCtrl_Label& label;
        UINT id;
        const wchar_t* style;
        UINT format;
        int size;
    } labels[] = {
        {m_categoryName, kCategoryId, L"LABEL_UNINSTALLER_CATEGORYNAME", kLeftLine, kCategorySize},
        {m_name, kNameId, L"LABEL_UNINSTALLER_COLUMN_NAME", kLeftLine, kLabelSize},
        {m_manufacturer, kManufacturerId, L"LABEL_UNINSTALLER_COLUMN_MANUFACTURER", kLeftLine, kLabelSize},
        {m_size, kSizeId, L"LABEL_UNINSTALLER_COLUMN_SIZE", kRightLine, kLabelSize},
        {m_ratio, kRatioId, nullptr, kLeftLine, kLabelSize},
    };
    for (const auto& each : labels)
    {
        if (!each.label.Create(L"", WS_CHILD, kStartRect, this, each.id))
            continue;
        each.label.SetDrawOnParent(true, ChildTarget(*this));
        if (each.style == nullptr || !each.label.ApplyStyle(each.style))
        {
            each.label.SetFontSize(each.size);
            each.label.SetTextColor(font);
            each.label.SetTextFormat(each.format);
            if (&each.label == &m_categoryName)
                each.label.SetBold(true);
        }
    }
    if (m_name.GetSafeHwnd())
    {
        if (!m_name.ApplyStyle(L"LABEL_UNINSTALLER_COLUMN_NAME"))
            m_name.SetFontFace(GetStyleFontFace(ToolkitFonts::kLight));
        m_name.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    }
}

// The flags are set first because BindProgram and Layout read them. A separator shows only its
// category name, a program its own parts, and a null line or one without a ProductKey shows none.
// Those last two differ in m_bound: at -1 PaintContent draws nothing, while a line without a key
// still gets its background.
void CUninstallManagerListItem::Bind(const UninstallLine* line, int32_t index, bool showRatio)
{
    m_bound = line != nullptr ? index : -1;
    m_showRatio = showRatio;
    m_separator = line != nullptr && line->separator;
    m_program = line != nullptr && !line->separator && !line->entry.ProductKey.empty();
    m_category = line != nullptr ? line->category : software::kUninstallCategoryOrdinary;
    m_entryId = m_program ? line->entry.Id : 0;
    ShowPart(m_categoryName, m_separator);
    if (m_separator)
        m_categoryName.SetText(Text(CategoryNameKey(m_category)).c_str());
    if (m_program)
        BindProgram(*line);
    else
        for (CZoCtrl* part :
             {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_manufacturer), static_cast<CZoCtrl*>(&m_size),
              static_cast<CZoCtrl*>(&m_ratio), static_cast<CZoCtrl*>(&m_ratioBar), static_cast<CZoCtrl*>(&m_icon),
              static_cast<CZoCtrl*>(&m_check)})
            ShowPart(*part, false);
    // Layout comes last, since the tooltip test in it measures the name just set.
    Layout();
}

void CUninstallManagerListItem::BindProgram(const UninstallLine& line)
{
    const software::UninstallEntry& entry = line.entry;
    // Both conditions count: with the column on, a program at ratio 0 still gets no figure and no
    // bar.
    const bool withRatio = m_showRatio && entry.UninstallRatio > 0;
    m_name.SetText(entry.DisplayName.c_str());
    m_name.SetToolTip(entry.DisplayName.c_str(), L"", L"", RECT{}, RECT{}, false);
    m_manufacturer.SetText(entry.Manufacturer.c_str());
    m_size.SetText(entry.Size > 0 ? FormatByteSize(static_cast<ULONGLONG>(entry.Size), true).GetString() : L"");
    m_ratio.SetText(withRatio ? RatioText(entry.UninstallRatio).c_str() : L"");
    if (withRatio)
        m_ratioBar.SetPos(entry.UninstallRatio, false, false);
    // The picture was loaded when the list was built: this is the cache's copy.
    if (line.icon.empty() || !m_icon.SetImage(CString(line.icon.c_str()), RECT{}))
        (void)m_icon.SetImage(UninstallAtlas(), DummyIconPart());
    // The tick comes from the line, as this box may still hold the state of the line shown before.
    m_check.SetCheck(line.ticked);
    ShowPart(m_name, true);
    ShowPart(m_manufacturer, true);
    ShowPart(m_size, entry.Size > 0);
    ShowPart(m_ratio, withRatio);
    ShowPart(m_ratioBar, withRatio);
    ShowPart(m_icon, true);
    ShowPart(m_check, true);
}

// Places the parts whether visible or not. The bottom three pixels stay free for the strip
// PaintContent draws, so a row 43 high gives its program columns 40.
void CUninstallManagerListItem::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    // The trim of 130 less the left offset of 65 leaves 65 free on both sides: in a row 800 wide
    // the label runs from 65 to 735.
    PlaceChild(m_categoryName, RECT{kSeparatorLabelLeft, kSeparatorLabelTop,
                                    client.right - kSeparatorLabelTrim + kSeparatorLabelLeft, client.bottom});
    const int height = std::max<int>(client.bottom - kBottomStrip, 0);
    const UninstallRowColumns columns = PlaceUninstallRow(client.right, height, m_showRatio);
    PlaceChild(m_icon, columns.icon);
    PlaceChild(m_name, columns.name);
    PlaceChild(m_manufacturer, columns.manufacturer);
    PlaceChild(m_size, columns.size);
    PlaceChild(m_ratio, columns.ratioLabel);
    PlaceChild(m_ratioBar, columns.ratioBar);
    if (m_check.GetSafeHwnd())
    {
        // The box keeps its image's size and is centred in its column: 20 wide in a room of 60, it
        // starts 20 from the room's left.
        const int side = std::max(m_check.GetCheckImageWidth(), 1);
        const int boxHeight = std::max(m_check.GetCheckImageHeight(), 1);
        const RECT& room = columns.check;
        const int left = room.left + (room.right - room.left - side) / 2;
        const int top = room.top + (room.bottom - room.top - boxHeight) / 2;
        PlaceChild(m_check, RECT{left, top, left + side, top + boxHeight});
    }
    UpdateNameToolTip();
    Invalidate(FALSE);
}

// Has to follow the placing of the name label, whose client width it compares with the text's
// width.
void CUninstallManagerListItem::UpdateNameToolTip()
{
    if (!m_name.GetSafeHwnd())
        return;
    RECT place{};
    m_name.GetClientRect(&place);
    // The whole name is shown only where the label cuts it.
    m_nameToolTipOn = m_program && m_name.GetTextWidth(-1, nullptr) > place.right;
    m_name.SetToolTipDelay(m_nameToolTipOn, kToolTipDelayMs);
}

// A separator gets no fill, only its label. In other rows the lowest three pixels take the page's
// background colour, which makes the gap between two rows; the clamp keeps the fill from turning
// over when rect is lower than that strip.
void CUninstallManagerListItem::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible() || m_bound < 0)
        return;
    if (!m_separator)
    {
        RECT fill = rect;
        fill.bottom = std::max<LONG>(fill.top, fill.bottom - kBottomStrip);
        FillWithColor(dc, fill, GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kUninstallRowBackground));
        const RECT strip{rect.left, fill.bottom, rect.right, rect.bottom};
        FillWithColor(dc, strip, m_page != nullptr ? m_page->GetBackgroundColor() : kUninstallBackground);
    }
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_categoryName), static_cast<CZoCtrl*>(&m_icon), static_cast<CZoCtrl*>(&m_name),
          static_cast<CZoCtrl*>(&m_manufacturer), static_cast<CZoCtrl*>(&m_size), static_cast<CZoCtrl*>(&m_ratio),
          static_cast<CZoCtrl*>(&m_ratioBar), static_cast<CZoCtrl*>(&m_check)})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
}

// Reports the box's present state under the bound index; a row bound to no program reports
// nothing.
void CUninstallManagerListItem::OnCheckClicked()
{
    if (m_page != nullptr && m_program && m_bound >= 0)
        m_page->OnTickClicked(m_bound, m_check.GetCheck() != FALSE);
}

BOOL CUninstallManagerListItem::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kCheckId && HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        OnCheckClicked();
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

// The base class sees the double click first in every case. An address that comes back empty or
// too long opens nothing.
void CUninstallManagerListItem::OnLButtonDblClk(UINT flags, CPoint point)
{
    CZoCtrl::OnLButtonDblClk(flags, point);
    if ((flags & MK_CONTROL) == 0 || !m_program)
        return;
    // The update row's rule: only an https host that install.cfg names (none by default).
    const std::wstring url =
        software::AdminEditUrl(ReadInstallCfgString(L"web", L"AdminTarget").GetString(), m_entryId);
    if (!url.empty() && IsHandableAddressLength(url))
        ShellExecuteW(GetSafeHwnd(), L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace appremover
