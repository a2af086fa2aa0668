#include "modules/appremover/page/UninstallManagerListItem.h"

#include "modules/appremover/page/UninstallManagerCtrl.h"
#include "modules/appremover/page/UninstallPageLooks.h"
#include "modules/appremover/page/UninstallQuestions.h"
#include "modules/appremover/page/UninstallRun.h"
#include "modules/common/software/AdminPage.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/SystemInfo.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/fonts/ToolkitFonts.h"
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

} // namespace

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

CUninstallManagerListItem::CUninstallManagerListItem(software::CSoftwareProducts* database,
                                                     software::UninstallEntry entry, IUninstallRun* run,
                                                     CUninstallManagerCtrl* page, bool showRatio)
    : m_database(database), m_entry(std::move(entry)), m_page(page), m_showRatio(showRatio),
      m_category(m_entry.Category), m_run(run)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

CUninstallManagerListItem::CUninstallManagerListItem(int category, bool showRatio)
    : m_showRatio(showRatio), m_separator(true), m_category(category)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

std::wstring CUninstallManagerListItem::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, L"Appremover").GetString();
}

bool CUninstallManagerListItem::CurrentEntry(software::UninstallEntry& entry) const
{
    return m_database != nullptr && FindUninstallEntry(*m_database, m_entry.ProductKey, entry);
}

void CUninstallManagerListItem::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    if (m_separator)
        CreateSeparatorContent();
    else if (m_database != nullptr && !m_entry.ProductKey.empty())
        CreateProgramContent();
    // A row without its program stays empty.
    Layout();
}

void CUninstallManagerListItem::CreateSeparatorContent()
{
    if (!m_name.GetSafeHwnd() && !m_name.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kNameId))
        return;
    m_name.SetDrawOnParent(true, ChildTarget(*this));
    if (!m_name.ApplyStyle(L"LABEL_UNINSTALLER_CATEGORYNAME"))
    {
        m_name.SetFontSize(kCategorySize);
        m_name.SetBold(true);
        m_name.SetTextColor(GetStyleColor(L"UNINSTALLER_COLOR_FONT", kUninstallFontDefault));
        m_name.SetTextFormat(kLeftLine);
    }
    m_name.SetText(Text(CategoryNameKey(m_category)).c_str());
}

void CUninstallManagerListItem::CreateProgramContent()
{
    const COLORREF font = GetStyleColor(L"UNINSTALLER_COLOR_FONT", kUninstallFontDefault);
    const bool withRatio = m_showRatio && m_entry.UninstallRatio > 0;
    const struct
    {
        CZoCtrl_Label& label;
        UINT id;
        const wchar_t* style;
        UINT format;
        std::wstring text;
        bool visible;
    } labels[] = {
        {m_name, kNameId, L"LABEL_UNINSTALLER_COLUMN_NAME", kLeftLine, m_entry.DisplayName, true},
        {m_manufacturer, kManufacturerId, L"LABEL_UNINSTALLER_COLUMN_MANUFACTURER", kLeftLine, m_entry.Manufacturer,
         true},
        {m_size, kSizeId, L"LABEL_UNINSTALLER_COLUMN_SIZE", kRightLine,
         m_entry.Size > 0 ? FormatByteSize(static_cast<ULONGLONG>(m_entry.Size), true).GetString() : L"",
         m_entry.Size > 0},
        {m_ratio, kRatioId, nullptr, kLeftLine, withRatio ? RatioText(m_entry.UninstallRatio) : L"", withRatio},
    };
    for (const auto& each : labels)
    {
        if (!each.visible)
            continue;
        if (!each.label.GetSafeHwnd() && !each.label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, each.id))
            continue;
        each.label.SetDrawOnParent(true, ChildTarget(*this));
        if (each.style == nullptr || !each.label.ApplyStyle(each.style))
        {
            each.label.SetFontSize(kLabelSize);
            each.label.SetTextColor(font);
            each.label.SetTextFormat(each.format);
        }
        each.label.SetText(each.text.c_str());
    }
    if (m_name.GetSafeHwnd())
    {
        if (!m_name.ApplyStyle(L"LABEL_UNINSTALLER_COLUMN_NAME"))
            m_name.SetFontFace(GetStyleFontFace(ToolkitFonts::kLight));
        m_name.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        m_name.SetToolTip(m_entry.DisplayName.c_str(), L"", L"", RECT{}, RECT{}, false);
        m_name.SetToolTipDelay(false, kToolTipDelayMs);
    }
    if (withRatio &&
        (m_ratioBar.GetSafeHwnd() || m_ratioBar.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kRatioBarId)))
    {
        m_ratioBar.SetDrawOnParent(true, ChildTarget(*this));
        m_ratioBar.SetBarColors(GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kUninstallRowBackground),
                                GetStyleColor(L"UNINSTALLER_COLOR_RATIO_BAR", kRatioBar));
        m_ratioBar.SetRange(kRatioRange);
        m_ratioBar.SetPos(m_entry.UninstallRatio, false, false);
    }
    if (m_icon.GetSafeHwnd() || m_icon.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kIconId))
    {
        m_icon.SetDrawOnParent(true, ChildTarget(*this));
        const DWORD attributes =
            m_entry.IconPath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(m_entry.IconPath.c_str());
        const bool own = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                         m_icon.SetImage(m_entry.IconPath.c_str(), RECT{});
        if (!own)
            (void)m_icon.SetImage(UninstallAtlas(), GetStyleRect(L"DUMMYICON_RECT", kDummyIcon));
        m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
    }
    if (m_check.GetSafeHwnd() || m_check.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kCheckId))
    {
        m_check.SetDrawOnParent(true, ChildTarget(*this));
        (void)m_check.SetCheckImages(UninstallAtlas(),
                                     GetStyleRect(L"UNINSTALLER_RECT_CHECKBOX_UNINSTALL", kCheckBoxPart));
        // Bad programs are queued at once; the dialog names them before anything runs.
        if (m_category == software::kUninstallCategoryBad)
            m_check.SetCheckAndNotify(true);
        else
            m_check.SetCheck(false);
    }
}

int CUninstallManagerListItem::GetItemHeight()
{
    if (m_separator)
        return GetStyleInt(L"UNINSTALLER_SEPERATORROW_HEIGHT", kSeparatorRowHeight);
    return ProgramRowHeight(m_icon.GetSafeHwnd() ? m_icon.GetImageHeight() : 0);
}

void CUninstallManagerListItem::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    if (m_separator)
    {
        PlaceChild(m_name, RECT{kSeparatorLabelLeft, kSeparatorLabelTop,
                                client.right - kSeparatorLabelTrim + kSeparatorLabelLeft, client.bottom});
        return;
    }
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

void CUninstallManagerListItem::UpdateNameToolTip()
{
    if (!m_name.GetSafeHwnd() || m_separator)
        return;
    RECT place{};
    m_name.GetClientRect(&place);
    // The whole name is shown only where the label cuts it.
    m_nameToolTipOn = m_name.GetTextWidth(-1, nullptr) > place.right;
    m_name.SetToolTipDelay(m_nameToolTipOn, kToolTipDelayMs);
}

void CUninstallManagerListItem::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible())
        return;
    if (!m_separator)
    {
        RECT fill = rect;
        fill.bottom = std::max<LONG>(fill.top, fill.bottom - kBottomStrip);
        FillWithColor(dc, fill, GetStyleColor(L"UNINSTALLER_COLOR_ROW_BG", kUninstallRowBackground));
        const RECT strip{rect.left, fill.bottom, rect.right, rect.bottom};
        FillWithColor(dc, strip, m_list != nullptr ? m_list->GetBackgroundColor() : kUninstallBackground);
    }
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_icon), static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_manufacturer),
          static_cast<CZoCtrl*>(&m_size), static_cast<CZoCtrl*>(&m_ratio), static_cast<CZoCtrl*>(&m_ratioBar),
          static_cast<CZoCtrl*>(&m_check)})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
}

UninstallRowOrder CUninstallManagerListItem::Order() const
{
    UninstallRowOrder order;
    order.separator = m_separator;
    order.category = m_category;
    order.hasEntry = !m_separator && m_database != nullptr && !m_entry.ProductKey.empty();
    order.name = m_entry.DisplayName;
    order.manufacturer = m_entry.Manufacturer;
    order.size = m_entry.Size;
    return order;
}

bool CUninstallManagerListItem::IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey)
{
    const auto* other = dynamic_cast<CUninstallManagerListItem*>(previous);
    if (other == nullptr)
        return true;
    return IsUninstallRowInOrderAfter(Order(), other->Order(), sortKey);
}

void CUninstallManagerListItem::TickSilently(bool ticked)
{
    if (m_check.GetSafeHwnd())
        m_check.SetCheck(ticked);
}

void CUninstallManagerListItem::OnCheckClicked()
{
    if (m_run == nullptr || !m_check.GetSafeHwnd())
        return;
    software::UninstallEntry entry;
    if (!CurrentEntry(entry))
    {
        // Its program left the list: the row can queue nothing.
        m_check.SetCheck(false);
        m_run->Dequeue(m_entry.ProductKey);
        return;
    }
    const std::wstring caption = Text(L"IDS_TITLE");
    // The whole window waits for the answer, not only the page.
    const HWND owner = ::GetAncestor(GetSafeHwnd(), GA_ROOT);
    if (m_check.GetCheck())
    {
        if (entry.Category == software::kUninstallCategoryImportant &&
            !AskUninstallQuestion({owner, Text(L"IDS_WARNING"), caption, Text(L"IDS_YES"), Text(L"IDS_NO")}))
        {
            m_check.SetCheck(false);
            return;
        }
        (void)m_run->Enqueue(entry);
    }
    else
    {
        m_run->Dequeue(entry.ProductKey);
        if (entry.Category == software::kUninstallCategoryBad &&
            !m_database->IsUserUninstallIgnored(entry.ProductKey) &&
            AskUninstallQuestion(
                {owner, Text(L"IDS_WARNING_REMOVEBADSOFTWARE"), caption, Text(L"IDS_YES"), Text(L"IDS_NO")}))
        {
            m_database->AddUserUninstallIgnore(entry.ProductKey);
            if (m_page != nullptr && m_page->GetSafeHwnd())
                m_page->PostMessage(UM_REFRESH_LIST, 0, 0);
        }
    }
    if (m_page != nullptr)
        m_page->Invalidate(FALSE);
}

BOOL CUninstallManagerListItem::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kCheckId && HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        OnCheckClicked();
        return TRUE;
    }
    return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
}

void CUninstallManagerListItem::OnLButtonDblClk(UINT flags, CPoint point)
{
    CZoCtrl_ListItemCtrl::OnLButtonDblClk(flags, point);
    if ((flags & MK_CONTROL) == 0 || m_separator)
        return;
    // The update row's rule: only an https host that install.cfg names (none by default).
    const std::wstring url =
        software::AdminEditUrl(ReadInstallCfgString(L"web", L"AdminTarget").GetString(), m_entry.Id);
    if (!url.empty())
        ShellExecuteW(GetSafeHwnd(), L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace appremover
