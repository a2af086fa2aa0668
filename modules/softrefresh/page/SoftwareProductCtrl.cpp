// The product row's children, their looks, layout, painting, order and the ignore box.
#include "modules/softrefresh/page/SoftwareProductCtrl.h"

#include "modules/common/software/SoftwareProducts.h"
#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/softrefresh/page/SoftwarePageLooks.h"
#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace softrefresh
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kDummyIcon{9, 675, 36, 702};
constexpr RECT kLoadingStrip{263, 164, 467, 180};
constexpr RECT kProgressEmpty{445, 37, 569, 65};
constexpr RECT kProgressFull{578, 37, 702, 65};
constexpr RECT kIgnoreBox{141, 173, 181, 253};
constexpr COLORREF kLatestColor = 0x17C0FF;
constexpr COLORREF kStrip = 0xDCDCDC;
constexpr int kLoadingFrames = 12;
constexpr int kLoadingSpacing = 10;
constexpr int kBottomStrip = 3;
constexpr int kButtonHeight = 40;
constexpr int kIconColumn = 50;
constexpr int kRowFontSize = 13;
constexpr int kManufacturerFontSize = 12;
constexpr UINT kLeftSingleLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kCentredSingleLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

RECT CentreIn(const RECT& room, int width, int height)
{
    const int left = room.left + (room.right - room.left - width) / 2;
    const int top = room.top + (room.bottom - room.top - height) / 2;
    return {left, top, left + width, top + height};
}

std::wstring Formatted(std::wstring pattern, const std::wstring& value)
{
    const size_t at = pattern.find(L"%s");
    if (at != std::wstring::npos)
        pattern.replace(at, 2, value);
    return pattern;
}
} // namespace

CSoftwareProductCtrl::CSoftwareProductCtrl(software::CSoftwareProducts* products,
                                           const software::SoftwareUpdateEntry& entry, ProductRowSeams seams)
    : m_products(products), m_update(entry), m_seams(std::move(seams)), m_stateKey(L"IDS_STATUS_OLD")
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    m_stateText = Text(m_stateKey.c_str());
    m_trayHeader = Text(L"IDS_TITLE");
    m_trayFormat = Text(L"IDS_TRAY_MSG");
}

CSoftwareProductCtrl::CSoftwareProductCtrl(software::CSoftwareProducts* products,
                                           const software::IgnoredSoftwareEntry& entry, ProductRowSeams seams)
    : m_products(products), m_ignored(entry), m_seams(std::move(seams)), m_alpha(kIgnoredAlpha),
      m_stateKey(L"IDS_STATUS_USERIGNORED")
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    m_stateText = Text(m_stateKey.c_str());
}

std::wstring CSoftwareProductCtrl::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, kIdentifier).GetString();
}

const std::wstring& CSoftwareProductCtrl::Name() const
{
    return m_update ? m_update->DisplayName : m_ignored->DisplayName;
}

void CSoftwareProductCtrl::CreateLabels()
{
    const COLORREF font = SoftwareFontColor();
    const std::wstring installed = m_update ? m_update->InstalledVersion : m_ignored->InstalledVersion;
    const std::wstring manufacturer = m_update ? m_update->Manufacturer : m_ignored->Manufacturer;
    const struct
    {
        CZoCtrl_Label& label;
        UINT id;
        const wchar_t* style;
        int size;
        bool bold;
        COLORREF color;
        UINT format;
        std::wstring text;
    } labels[] = {
        {m_name, kNameId, L"LABEL_SOFTWAREUPDATE_COLUMN_NAME", kRowFontSize, true, font, kLeftSingleLine, Name()},
        {m_installedVersion, kVersionId, L"LABEL_SOFTWAREUPDATE_COLUMN_VERSION_INSTALLED", kRowFontSize, false, font,
         kCentredSingleLine, installed},
        {m_latestVersion, kVersionId, L"LABEL_SOFTWAREUPDATE_COLUMN_VERSION_LATEST", kRowFontSize, true,
         GetStyleColor(L"SOFTWAREUPDATE_COLOR_BTN_SOLVE_DEF", kLatestColor), kCentredSingleLine,
         m_update ? m_update->LatestVersion : L""},
        {m_state, kStateId, L"LABEL_SOFTWAREUPDATE_COLUMN_STATE", kRowFontSize, false, font, kCentredSingleLine,
         m_stateText},
        {m_manufacturer, kManufacturerId, L"LABEL_SOFTWAREUPDATE_COLUMN_MANUFACTURER", kManufacturerFontSize, false,
         font, kLeftSingleLine, manufacturer.empty() ? L"" : Formatted(Text(L"IDS_MANUFACTURER"), manufacturer)},
    };
    for (const auto& each : labels)
    {
        // The latest version shows on update rows only.
        const bool visible = &each.label != &m_latestVersion || m_update.has_value();
        if (!each.label.GetSafeHwnd() &&
            !each.label.Create(L"", WS_CHILD | (visible ? WS_VISIBLE : 0), kStartRect, this, each.id))
            continue;
        each.label.SetDrawOnParent(true, GetDrawTarget());
        if (!each.label.ApplyStyle(each.style))
        {
            each.label.SetTextColor(each.color);
            each.label.SetFontSize(each.size);
            each.label.SetBold(each.bold);
            each.label.SetTextFormat(each.format);
            each.label.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        }
        each.label.SetText(each.text.c_str());
    }
}

void CSoftwareProductCtrl::CreateButtons()
{
    const struct
    {
        CZoCtrl_Button& button;
        UINT id;
        bool visible;
        const wchar_t* style;
        const wchar_t* textKey;
    } buttons[] = {
        {m_updateButton, kUpdateId, true, L"BTN_SOFTWAREUPDATE_UPDATE", L"IDS_BTN_UPDATE"},
        {m_install, kInstallId, false, L"BTN_SOFTWAREUPDATE_INSTALL", L"IDS_BTN_INSTALL"},
        {m_cancel, kCancelId, false, L"BTN_SOFTWAREUPDATE_CANCEL", L"IDS_BTN_CANCEL"},
        {m_done, kDoneId, false, L"BTN_SOFTWAREUPDATE_DONE", L"IDS_BTN_DONE"},
    };
    for (const auto& each : buttons)
    {
        if (!each.button.GetSafeHwnd() &&
            !each.button.Create(L"", WS_CHILD | (each.visible ? WS_VISIBLE : 0), kStartRect, this, each.id))
            continue;
        each.button.SetDrawOnParent(true, GetDrawTarget());
        ApplySoftwareButtonLook(each.button, each.style);
        each.button.SetLabelText(Text(each.textKey).c_str(), 0);
    }
    (void)m_install.SetAnimation(SoftwareAtlas(), kLoadingSpacing, kLoadingFrames,
                                 GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kLoadingStrip), kLoadingFrames, true);
    // An ignored program is not updated until the box is cleared.
    m_updateButton.EnableWindow(m_update.has_value());
}

void CSoftwareProductCtrl::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    if (m_icon.GetSafeHwnd() || m_icon.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kIconId))
    {
        m_icon.SetDrawOnParent(true, GetDrawTarget());
        const std::wstring& icon = m_update ? m_update->IconPath : m_ignored->IconPath;
        const DWORD attributes = icon.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(icon.c_str());
        const bool own = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                         m_icon.SetImage(icon.c_str(), RECT{});
        if (!own)
            (void)m_icon.SetImage(SoftwareAtlas(), GetStyleRect(L"DUMMYICON_RECT", kDummyIcon));
        m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
    }
    CreateButtons();
    CreateLabels();
    if (m_progressBar.GetSafeHwnd() || m_progressBar.Create(L"", WS_CHILD, kStartRect, this, kProgressId))
    {
        m_progressBar.SetDrawOnParent(true, GetDrawTarget());
        (void)m_progressBar.SetImage(CZoCtrl_ProgressBar::kImageBackground, SoftwareAtlas(),
                                     GetStyleRect(L"SOFTWAREUPDATE_PROGRESSBAR_EMPTY", kProgressEmpty));
        (void)m_progressBar.SetImage(CZoCtrl_ProgressBar::kImageBar, SoftwareAtlas(),
                                     GetStyleRect(L"SOFTWAREUPDATE_PROGRESSBAR_FULL", kProgressFull));
        m_progressBar.SetRange(100);
        m_progressBar.SetPos(0, false, false);
    }
    if (m_ignore.GetSafeHwnd() || m_ignore.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kIgnoreId))
    {
        m_ignore.SetDrawOnParent(true, GetDrawTarget());
        (void)m_ignore.SetCheckImages(SoftwareAtlas(),
                                      GetStyleRect(L"SOFTWAREUPDATE_RECT_CHECKBOX_IGNORE", kIgnoreBox));
        m_ignore.SetCheck(m_ignored.has_value());
    }
    Layout();
}

CZoCtrl_Button& CSoftwareProductCtrl::Button(UINT id)
{
    switch (id)
    {
    case kInstallId:
        return m_install;
    case kCancelId:
        return m_cancel;
    case kDoneId:
        return m_done;
    default:
        return m_updateButton;
    }
}

bool CSoftwareProductCtrl::Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

void CSoftwareProductCtrl::SetState(const wchar_t* key)
{
    m_stateKey = key;
    m_stateText = Text(key);
    if (m_state.GetSafeHwnd())
        m_state.SetText(m_stateText.c_str());
}

void CSoftwareProductCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_updateButton.GetSafeHwnd())
        return;
    if (IsInstalled())
    {
        // An installed update: the new version, the state, and nothing more to press.
        m_installedVersion.SetText(m_update->LatestVersion.c_str());
        if (m_stateKey != L"IDS_STATE_INSTALLED")
            SetState(L"IDS_STATE_INSTALLED");
        m_state.ShowWindow(SW_SHOW);
        for (CZoCtrl_Button* button : {&m_updateButton, &m_install, &m_cancel, &m_done})
            button->ShowWindow(SW_HIDE);
    }
    RECT client{};
    GetClientRect(&client);
    const int width = SoftwareColumnWidth();
    const ProductColumns columns = PlaceProductColumns(client.right, 0, width);
    const int height = client.bottom - kBottomStrip;
    const int textRight = std::max(columns.installedLeft, kIconColumn);
    PlaceChild(m_icon, RECT{0, 0, kIconColumn, height});
    PlaceChild(m_name, RECT{kIconColumn, 0, textRight, height / 2});
    PlaceChild(m_manufacturer, RECT{kIconColumn, height / 2, textRight, height});
    PlaceChild(m_installedVersion, RECT{columns.installedLeft, 0, columns.installedLeft + width, height});
    PlaceChild(m_latestVersion, RECT{columns.latestLeft, 0, columns.latestLeft + width, height});
    PlaceChild(m_state, RECT{columns.stateLeft, 0, columns.stateLeft + width, height});
    const RECT buttons{columns.buttonsLeft, (height - kButtonHeight) / 2, columns.ignoreLeft,
                       (height + kButtonHeight) / 2};
    for (CZoCtrl_Button* button : {&m_updateButton, &m_install, &m_cancel, &m_done})
        PlaceChild(*button, buttons);
    PlaceChild(m_progressBar,
               CentreIn(RECT{columns.stateLeft, 0, columns.stateLeft + width, height},
                        kProgressEmpty.right - kProgressEmpty.left, kProgressEmpty.bottom - kProgressEmpty.top));
    PlaceChild(m_ignore,
               CentreIn(RECT{columns.ignoreLeft, 0, client.right, height}, std::max(m_ignore.GetCheckImageWidth(), 1),
                        std::max(m_ignore.GetCheckImageHeight(), 1)));
    Invalidate(FALSE);
}

void CSoftwareProductCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    RECT fill = rect;
    fill.bottom = std::max<LONG>(fill.top, fill.bottom - kBottomStrip);
    FillWithColor(dc, fill, GetStyleColor(L"SOFTWAREUPDATE_COLOR_ROW_BG", kSoftwareRowBackground));
    if (!IsTransparent())
        FillWithColor(dc, RECT{rect.left, fill.bottom, rect.right, rect.bottom},
                      GetStyleColor(L"DEFAULT_BACKGROUND", kStrip));
    const float shown = alpha * m_alpha;
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_icon), static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_manufacturer),
          static_cast<CZoCtrl*>(&m_installedVersion), static_cast<CZoCtrl*>(&m_latestVersion),
          static_cast<CZoCtrl*>(&m_state), static_cast<CZoCtrl*>(&m_updateButton), static_cast<CZoCtrl*>(&m_install),
          static_cast<CZoCtrl*>(&m_cancel), static_cast<CZoCtrl*>(&m_done), static_cast<CZoCtrl*>(&m_progressBar)})
    {
        if (Shown(*child))
            child->DrawTo(dc, shown);
    }
    // The box stays at full strength, or a dimmed row could not be told how to come back.
    if (Shown(m_ignore))
        m_ignore.DrawTo(dc, alpha);
}

bool CSoftwareProductCtrl::IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey)
{
    const auto* other = dynamic_cast<CSoftwareProductCtrl*>(previous);
    if (other == nullptr)
        return true;
    const auto order = [this](const CSoftwareProductCtrl& row) {
        ProductRowOrder result;
        result.updateRow = row.IsUpdateRow();
        result.name = row.Name();
        result.installedVersion = row.m_update ? row.m_update->InstalledVersion : row.m_ignored->InstalledVersion;
        result.latestVersion = row.m_update ? row.m_update->LatestVersion : L"";
        result.state = row.m_stateText;
        return result;
    };
    return IsProductRowInOrderAfter(order(*this), order(*other), sortKey);
}

void CSoftwareProductCtrl::OnIgnore()
{
    if (m_products == nullptr)
        return;
    const bool checked = m_ignore.GetCheck();
    const std::wstring& key = m_update ? m_update->ProductKey : m_ignored->ProductKey;
    if (checked)
    {
        m_alpha = kIgnoredAlpha;
        m_products->SetUserIgnore(key);
        SetState(L"IDS_STATUS_USERIGNORED");
    }
    else
    {
        m_alpha = 1.0f;
        m_products->ClearUserIgnore(key);
        SetState(m_ignored ? L"IDS_STATUS_ACTIVE" : L"IDS_STATUS_OLD");
    }
    if (m_update)
        m_updateButton.EnableWindow(!checked);
    Invalidate(FALSE);
}
} // namespace softrefresh
