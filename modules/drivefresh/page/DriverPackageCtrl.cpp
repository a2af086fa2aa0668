// The package row's children, their looks, layout, painting and order.
#include "modules/drivefresh/page/DriverPackageCtrl.h"

#include "modules/drivefresh/engine/DriverUpdater.h"
#include "modules/drivefresh/page/DriverPageLooks.h"
#include "modules/drivefresh/page/DriverPageRules.h"
#include "modules/drivefresh/page/DriverRowLayout.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/styles/StyleLookup.h"

namespace drivefresh
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kDummyIcon{9, 675, 36, 702};
constexpr RECT kLoadingStrip{263, 164, 467, 180};
constexpr RECT kProgressEmpty{445, 37, 569, 65};
constexpr RECT kProgressFull{578, 37, 702, 65};
constexpr RECT kIgnoreBox{141, 173, 181, 253};
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr COLORREF kSeparator = 0xDCDCDC;
constexpr int kLoadingFrames = 12;
constexpr int kBottomLines = 3;
constexpr UINT kLeftSingleLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr float kDimmed = 0.5f;

} // namespace

CDriverPackageCtrl::CDriverPackageCtrl(CDriverUpdater* updater, DriverPackageRecord package, IDriverRowsPage* page,
                                       int position, DriverRowSeams seams)
    : m_updater(updater), m_package(std::move(package)), m_page(page), m_position(position), m_seams(std::move(seams))
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

std::wstring CDriverPackageCtrl::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, L"Drivefresh").GetString();
}

std::wstring CDriverPackageCtrl::DeviceText() const
{
    if (m_package.Devices.empty())
        return L"";
    std::wstring text = Text(L"IDS_DEVICE");
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, m_package.Devices.front().Name);
    if (m_package.Devices.size() > 1)
        text += L"...";
    return text;
}

void CDriverPackageCtrl::CreateLabels()
{
    const COLORREF font = GetStyleColor(L"DRIVERUPDATE_COLOR_FONT", kDriverFontDefault);
    const struct
    {
        CZoCtrl_Label& label;
        UINT id;
        const wchar_t* style;
        int size;
        std::wstring text;
    } labels[] = {
        {m_name, kNameId, L"LABEL_DRIVERUPDATE_COLUMN_NAME", 13, m_package.Name},
        {m_class, kClassId, L"LABEL_DRIVERUPDATE_COLUMN_CLASS", 13, m_package.Class},
        {m_status, kStatusId, L"LABEL_DRIVERUPDATE_COLUMN_STATE", 13, Text(L"IDS_STATUS_OLD")},
        {m_devices, kDevicesId, L"LABEL_DRIVERUPDATE_COLUMN_SUBNAME", 12, DeviceText()},
    };
    for (const auto& each : labels)
    {
        if (!each.label.GetSafeHwnd() && !each.label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, each.id))
            continue;
        each.label.SetDrawOnParent(true, GetDrawTarget());
        if (!each.label.ApplyStyle(each.style))
        {
            each.label.SetTextColor(font);
            each.label.SetFontSize(each.size);
            each.label.SetTextFormat(kLeftSingleLine);
            each.label.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        }
        each.label.SetText(each.text.c_str());
    }
    if (m_package.Devices.size() > 1)
    {
        std::wstring all;
        for (const DriverDeviceRecord& device : m_package.Devices)
            all += (all.empty() ? L"" : L",\n") + device.Name;
        m_devices.SetToolTip(all.c_str(), L"", L"", RECT{}, RECT{}, false);
    }
}

void CDriverPackageCtrl::CreateButtons()
{
    const struct
    {
        CZoCtrl_Button& button;
        UINT id;
        bool visible;
        const wchar_t* style;
        const wchar_t* textKey;
    } buttons[] = {
        {m_update, kUpdateId, true, L"BTN_DRIVERUPDATE_UPDATE", L"IDS_BTN_UPDATE"},
        {m_install, kInstallId, false, L"BTN_DRIVERUPDATE_INSTALL", L"IDS_BTN_INSTALL"},
        {m_cancel, kCancelId, false, L"BTN_DRIVERUPDATE_CANCEL", L"IDS_BTN_CANCEL"},
        {m_restart, kRestartId, false, L"BTN_DRIVERUPDATE_RESTART", L"IDS_BTN_RESTART"},
        {m_done, kDoneId, false, L"BTN_DRIVERUPDATE_DONE", L"IDS_BTN_DONE"},
    };
    for (const auto& each : buttons)
    {
        if (!each.button.GetSafeHwnd() &&
            !each.button.Create(L"", WS_CHILD | (each.visible ? WS_VISIBLE : 0), kStartRect, this, each.id))
            continue;
        each.button.SetDrawOnParent(true, GetDrawTarget());
        ApplyDriverButtonLook(each.button, each.style);
        each.button.SetLabelText(Text(each.textKey).c_str(), 0);
    }
    (void)m_install.SetAnimation(DriverAtlas(), 10, 12, GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kLoadingStrip),
                                 kLoadingFrames, true);
    (void)m_done.SetAnimation(DriverAtlas(), 10, 12, GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kLoadingStrip),
                              kLoadingFrames, true);
}

void CDriverPackageCtrl::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    if (m_icon.GetSafeHwnd() || m_icon.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kIconId))
    {
        m_icon.SetDrawOnParent(true, GetDrawTarget());
        const DWORD attributes =
            m_package.IconPath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(m_package.IconPath.c_str());
        const bool ownIcon = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                             m_icon.SetImage(m_package.IconPath.c_str(), RECT{});
        if (!ownIcon)
            (void)m_icon.SetImage(DriverAtlas(), GetStyleRect(L"DUMMYICON_RECT", kDummyIcon));
        m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
    }
    CreateButtons();
    CreateLabels();
    if (m_progressBar.GetSafeHwnd() || m_progressBar.Create(L"", WS_CHILD, kStartRect, this, kProgressId))
    {
        m_progressBar.SetDrawOnParent(true, GetDrawTarget());
        (void)m_progressBar.SetImage(CZoCtrl_ProgressBar::kImageBackground, DriverAtlas(),
                                     GetStyleRect(L"DRIVERUPDATE_PROGRESSBAR_EMPTY", kProgressEmpty));
        (void)m_progressBar.SetImage(CZoCtrl_ProgressBar::kImageBar, DriverAtlas(),
                                     GetStyleRect(L"DRIVERUPDATE_PROGRESSBAR_FULL", kProgressFull));
        m_progressBar.SetRange(100);
        m_progressBar.SetPos(0, false, false);
    }
    if (m_ignore.GetSafeHwnd() || m_ignore.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kIgnoreId))
    {
        m_ignore.SetDrawOnParent(true, GetDrawTarget());
        (void)m_ignore.SetCheckImages(DriverAtlas(), GetStyleRect(L"DRIVERUPDATE_RECT_CHECKBOX_IGNORE", kIgnoreBox));
    }
    if (m_updater != nullptr && m_updater->IsIgnored(m_package.Id))
    {
        m_ignore.SetCheck(true);
        SetChildrenEnabled(false);
        m_ignore.EnableWindow(true);
        m_opacity = kDimmed;
    }
    Layout();
}

CZoCtrl_Button& CDriverPackageCtrl::Button(UINT id)
{
    switch (id)
    {
    case kInstallId:
        return m_install;
    case kCancelId:
        return m_cancel;
    case kRestartId:
        return m_restart;
    case kDoneId:
        return m_done;
    default:
        return m_update;
    }
}

bool CDriverPackageCtrl::Shown(CZoCtrl& control) const
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

void CDriverPackageCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_update.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const DriverRowColumns columns =
        PlaceRowColumns(client.right, client.bottom, GetStyleInt(L"DRIVERUPDATE_BTN_WIDTH", kDriverButtonWidth));
    PlaceChild(m_icon, columns.icon);
    PlaceChild(m_name, columns.name);
    PlaceChild(m_devices, columns.devices);
    PlaceChild(m_class, columns.deviceClass);
    PlaceChild(m_status, columns.status);
    for (CZoCtrl_Button* button : {&m_update, &m_install, &m_cancel, &m_restart, &m_done})
        PlaceChild(*button, columns.buttons);
    const RECT bar = CentreIn(columns.buttons, kProgressEmpty.right - kProgressEmpty.left,
                              kProgressEmpty.bottom - kProgressEmpty.top);
    PlaceChild(m_progressBar, bar);
    const int boxSide = std::max(m_ignore.GetCheckImageWidth(), 1);
    const int boxHeight = std::max(m_ignore.GetCheckImageHeight(), 1);
    PlaceChild(m_ignore, CentreIn(columns.ignore, boxSide, boxHeight));
    Invalidate(FALSE);
}

bool CDriverPackageCtrl::IsLastRow()
{
    return m_list != nullptr && m_list->GetItemCount() > 0 && m_list->GetItem(m_list->GetItemCount() - 1) == this;
}

void CDriverPackageCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    RECT fill = rect;
    fill.bottom = std::max<LONG>(fill.top, fill.bottom - kBottomLines);
    FillWithColor(dc, fill, GetStyleColor(L"DRIVERUPDATE_COLOR_ROW_BG", kRowBackground));
    const float shown = alpha * m_opacity;
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_class), static_cast<CZoCtrl*>(&m_status),
          static_cast<CZoCtrl*>(&m_devices), static_cast<CZoCtrl*>(&m_icon), static_cast<CZoCtrl*>(&m_update),
          static_cast<CZoCtrl*>(&m_cancel), static_cast<CZoCtrl*>(&m_install), static_cast<CZoCtrl*>(&m_restart),
          static_cast<CZoCtrl*>(&m_done), static_cast<CZoCtrl*>(&m_progressBar)})
    {
        if (Shown(*child))
            child->DrawTo(dc, shown);
    }
    if (Shown(m_ignore))
        m_ignore.DrawTo(dc, m_ignore.IsWindowEnabled() ? alpha : shown);
    if (!IsLastRow())
    {
        const RECT line{rect.left, rect.bottom - 1, rect.right, rect.bottom};
        FillWithColor(dc, line, GetStyleColor(L"DEFAULT_BACKGROUND_COLOR", kSeparator));
    }
}

bool CDriverPackageCtrl::IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey)
{
    auto* other = dynamic_cast<CDriverPackageCtrl*>(previous);
    const auto order = [this](const CDriverPackageCtrl* row) {
        DriverRowOrder result;
        result.hasPackage = row != nullptr && row->m_package.Id >= 0;
        if (result.hasPackage)
        {
            result.name = row->m_package.Name;
            result.deviceClass = row->m_package.Class;
            result.ignored = m_updater != nullptr && m_updater->IsIgnored(row->m_package.Id);
        }
        return result;
    };
    return IsRowInOrderAfter(order(this), order(other), sortKey);
}

void CDriverPackageCtrl::SetChildrenEnabled(bool enabled)
{
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_update), static_cast<CZoCtrl*>(&m_install), static_cast<CZoCtrl*>(&m_cancel),
          static_cast<CZoCtrl*>(&m_restart), static_cast<CZoCtrl*>(&m_done), static_cast<CZoCtrl*>(&m_ignore)})
    {
        if (child->GetSafeHwnd())
            child->EnableWindow(enabled);
    }
}

void CDriverPackageCtrl::Disable()
{
    if (m_updater != nullptr && m_updater->IsIgnored(m_package.Id))
        return;
    SetChildrenEnabled(false);
    m_opacity = kDimmed;
    Invalidate(FALSE);
}

void CDriverPackageCtrl::Enable()
{
    if (m_updater != nullptr && m_updater->IsIgnored(m_package.Id))
        return;
    SetChildrenEnabled(true);
    m_opacity = 1.0f;
    Invalidate(FALSE);
}

void CDriverPackageCtrl::OnIgnoreClicked()
{
    if (m_updater == nullptr)
        return;
    // The state file is saved with the page's other changes, not per click.
    const bool ignored = m_updater->IsIgnored(m_package.Id);
    if (ignored)
        m_updater->RemoveFromIgnoreList(m_package.Id);
    else
        m_updater->AddToIgnoreList(m_package.Id);
    SetChildrenEnabled(ignored);
    // The box itself stays usable, or the package could never be taken back.
    m_ignore.EnableWindow(true);
    m_ignore.SetCheck(!ignored);
    m_opacity = ignored ? 1.0f : kDimmed;
    Invalidate(FALSE);
}
} // namespace drivefresh
