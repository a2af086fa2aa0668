// The package row's children, their looks, layout, painting and order.
#include "modules/drivefresh/page/DriverPackageCtrl.h"

#include "modules/drivefresh/engine/DriverUpdater.h"
#include "modules/drivefresh/page/DriverPageLooks.h"
#include "modules/drivefresh/page/DriverPageRules.h"
#include "modules/drivefresh/page/DriverRowLayout.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "framework/gui/FlowRowParts.h"
#include "toolkit/styles/StyleLookup.h"

namespace drivefresh
{
namespace
{
// Draws one row of the driver page and passes its clicks to the CDriverItem it is bound to.
// CreateContent makes the child controls once the row has a window; after that Bind can point the
// row at any item, and ShowView copies the item's current view into the controls. A click runs
// through Act, which calls the item and then tells the page through m_changed, so that the row is
// bound again with the new state. PaintContent paints the background, the visible children and the
// separator, fading them by the item's opacity.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kDummyIcon{9, 675, 36, 702};
constexpr RECT kLoadingStrip{263, 164, 467, 180};
// Layout also takes the bar's size from this rectangle: 569 - 445 by 65 - 37, so 124 by 28. The
// full picture below has the same size.
constexpr RECT kProgressEmpty{445, 37, 569, 65};
constexpr RECT kProgressFull{578, 37, 702, 65};
constexpr RECT kIgnoreBox{141, 173, 181, 253};
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr COLORREF kSeparator = 0xDCDCDC;
// The default strip is 467 - 263 = 204 wide, which makes 17 for each of the 12 frames.
constexpr int kLoadingFrames = 12;
constexpr int kBottomLines = 3;
constexpr UINT kLeftSingleLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr int kInstallFrameMs = 50;
constexpr int kDoneFrameMs = 100;
constexpr int kToolTipDelayMs = 200; // the toolkit's own

} // namespace

CDriverPackageCtrl::CDriverPackageCtrl(std::function<void()> changed) : m_changed(std::move(changed))
{
    // The null brush keeps Windows from erasing the background; PaintContent fills the row itself.
    // The child controls are not made here, as they need the row's window first.
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

CDriverPackageCtrl::~CDriverPackageCtrl()
{
    // The window goes while the child controls, which are members, still exist.
    if (GetSafeHwnd())
        DestroyWindow();
}

std::wstring CDriverPackageCtrl::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, L"Drivefresh").GetString();
}

const DriverPackageRecord& CDriverPackageCtrl::Package() const
{
    // The function returns a reference, so an unbound row needs a record that outlives the call;
    // the static one serves all rows.
    static const DriverPackageRecord none;
    return m_item != nullptr ? m_item->Package() : none;
}

const std::wstring& CDriverPackageCtrl::DownloadedPath() const
{
    // Static for the same reason as in Package: the returned reference must stay valid without an
    // item.
    static const std::wstring none;
    return m_item != nullptr ? m_item->DownloadedPath() : none;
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
    } labels[] = {
        {m_name, kNameId, L"LABEL_DRIVERUPDATE_COLUMN_NAME", 13},
        {m_class, kClassId, L"LABEL_DRIVERUPDATE_COLUMN_CLASS", 13},
        {m_status, kStatusId, L"LABEL_DRIVERUPDATE_COLUMN_STATE", 13},
        {m_devices, kDevicesId, L"LABEL_DRIVERUPDATE_COLUMN_SUBNAME", 12},
    };
    for (const auto& each : labels)
    {
        // A label that already has a window is kept, and one that cannot be made is skipped
        // without holding up the others.
        if (!each.label.GetSafeHwnd() && !each.label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, each.id))
            continue;
        // The label is drawn through its parent, which is why PaintContent calls DrawTo on it with
        // the row's opacity.
        each.label.SetDrawOnParent(true, GetDrawTarget());
        // The colour, size and format from the table and constants only apply where the style
        // cannot be applied.
        if (!each.label.ApplyStyle(each.style))
        {
            each.label.SetTextColor(font);
            each.label.SetFontSize(each.size);
            each.label.SetTextFormat(kLeftSingleLine);
            each.label.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        }
    }
}

void CDriverPackageCtrl::CreateButtons()
{
    // The order of this list is the order in which the buttons are made. Their ids are the ones
    // OnCommand dispatches on.
    CreateFlowRowButtons(*this,
                         {{m_update, kUpdateId, true, L"BTN_DRIVERUPDATE_UPDATE", Text(L"IDS_BTN_UPDATE")},
                          {m_install, kInstallId, false, L"BTN_DRIVERUPDATE_INSTALL", Text(L"IDS_BTN_INSTALL")},
                          {m_cancel, kCancelId, false, L"BTN_DRIVERUPDATE_CANCEL", Text(L"IDS_BTN_CANCEL")},
                          {m_restart, kRestartId, false, L"BTN_DRIVERUPDATE_RESTART", Text(L"IDS_BTN_RESTART")},
                          {m_done, kDoneId, false, L"BTN_DRIVERUPDATE_DONE", Text(L"IDS_BTN_DONE")}},
                         &ApplyDriverButtonLook);
    (void)m_install.SetAnimation(DriverAtlas(), 10, 12, GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kLoadingStrip),
                                 kLoadingFrames, true);
    (void)m_done.SetAnimation(DriverAtlas(), 10, 12, GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kLoadingStrip),
                              kLoadingFrames, true);
}

void CDriverPackageCtrl::CreateContent()
{
    // Children need a parent window, so without one nothing is made, and Bind and Layout then
    // return early because m_update has no window.
    if (!GetSafeHwnd())
        return;
    CreateButtons();
    CreateLabels();
    // Made after the buttons and labels, in the order the row always made its children.
    CreateFlowRowParts(*this, m_icon, kIconId, m_progressBar, kProgressId, m_ignore, kIgnoreId,
                       {DriverAtlas(), GetStyleRect(L"DRIVERUPDATE_PROGRESSBAR_EMPTY", kProgressEmpty),
                        GetStyleRect(L"DRIVERUPDATE_PROGRESSBAR_FULL", kProgressFull),
                        GetStyleRect(L"DRIVERUPDATE_RECT_CHECKBOX_IGNORE", kIgnoreBox)});
    Layout();
}

void CDriverPackageCtrl::Bind(CDriverItem* item, bool last)
{
    // Compared before m_item is overwritten; afterwards it would always be true, and the bar would
    // glide from one package's progress to another's.
    const bool same = item == m_item;
    m_item = item;
    m_last = last;
    // The item is stored even when there is nothing to fill yet. A null item leaves the controls'
    // old contents, but PaintContent then draws nothing.
    if (item == nullptr || !m_update.GetSafeHwnd())
        return;
    const DriverPackageRecord& package = item->Package();
    m_class.SetText(package.Class.c_str());
    // Every device's name shows where there are several; made again only when they differ.
    if (item->AllDevices() != m_toolTipText)
    {
        m_toolTipText = item->AllDevices();
        if (!m_toolTipText.empty())
            m_devices.SetToolTip(m_toolTipText.c_str(), L"", L"", RECT{}, RECT{}, false);
        // Also called for an empty text, with false, so a row that moves from an item with several
        // devices to one with a single device does not go on showing the old names.
        m_devices.SetToolTipDelay(!m_toolTipText.empty(), kToolTipDelayMs);
    }
    // The picture was loaded with the item: this is the cache's copy.
    if (item->Icon().empty() || !m_icon.SetImage(CString(item->Icon().c_str()), RECT{}))
        (void)m_icon.SetImage(DriverAtlas(), GetStyleRect(L"DUMMYICON_RECT", kDummyIcon));
    // A row bound to another item jumps to its progress; its own item's moves there.
    m_progressBar.SetPos(item->Shown().progressPos, same && item->Shown().progress.shown, false);
    // After the texts and picture are set, the item's flow decides which parts show. The null
    // check above is what lets ShowView use m_item directly.
    ShowView();
    Layout();
}

// Needs a bound item. Every part is set on each call, shown or hidden, because the row may have
// displayed another package just before and nothing of it may remain.
void CDriverPackageCtrl::ShowView()
{
    const CDriverItem::View& view = m_item->Shown();
    const auto show = [](CZoCtrl& control, const CDriverItem::Part& part) {
        ShowFlowRowPart(control, part.shown, part.enabled);
    };
    show(m_update, view.update);
    show(m_install, view.install);
    show(m_cancel, view.cancel);
    show(m_restart, view.restart);
    show(m_done, view.done);
    show(m_progressBar, view.progress);
    show(m_status, view.status);
    show(m_ignore, view.ignore);
    m_ignore.SetCheck(view.ignoreChecked);
    m_name.SetText(view.name.c_str());
    m_status.SetText(view.statusText.c_str());
    m_devices.SetText(view.devices.c_str());
    // The row is bound again at each change, so m_installTurning and m_doneTurning carry over from
    // one call to the next whether the animation is already running.
    TurnFlowRowButton(m_install, view.installTurning, m_installTurning, kInstallFrameMs);
    TurnFlowRowButton(m_done, view.doneTurning, m_doneTurning, kDoneFrameMs);
}

// The common path of all the click handlers. An unbound row does nothing and does not report a
// change; otherwise the item acts first, with the top-level window as owner for any question it
// asks.
void CDriverPackageCtrl::Act(const std::function<void(CDriverItem& item, HWND owner)>& action)
{
    if (m_item == nullptr)
        return;
    action(*m_item, ::GetAncestor(GetSafeHwnd(), GA_ROOT));
    // Comes last, because the page may bind this row to another item in the call. The test is
    // needed since calling an empty std::function throws.
    if (m_changed)
        m_changed();
}

BOOL CDriverPackageCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Each id leads to the same public handler that code outside can call, so both ways pass
    // through Act.
    if (DispatchFlowRowClick(wParam, {{kUpdateId, [this] { OnUpdateClicked(); }},
                                      {kInstallId, [this] { OnInstallClicked(); }},
                                      {kCancelId, [this] { OnCancelClicked(); }},
                                      {kRestartId, [this] { OnRestartClicked(); }},
                                      {kDoneId, [this] { OnDoneClicked(); }},
                                      {kIgnoreId, [this] { OnIgnoreClicked(); }}}))
        return TRUE;
    return CZoCtrl::OnCommand(wParam, lParam);
}

void CDriverPackageCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    if ((flags & MK_CONTROL) == 0 || m_item == nullptr)
    {
        CZoCtrl::OnLButtonDblClk(flags, point);
        return;
    }
    m_item->OpenAdminPage();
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
    // Takes in kUpdateId and any unknown id as well, so the caller always gets a real button.
    default:
        return m_update;
    }
}

bool CDriverPackageCtrl::Shown(CZoCtrl& control) const
{
    // Reads the control's own style bit instead of IsWindowVisible, which also depends on the
    // parents: a part counts as shown even while the row or page around it is hidden.
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

void CDriverPackageCtrl::Layout()
{
    // Layout may be called before CreateContent has made the parts; the update button's window
    // stands for all of them.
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
    // All five buttons share one place, and ShowView decides which of them is seen there. The
    // progress bar is centred in the same column.
    for (CZoCtrl_Button* button : {&m_update, &m_install, &m_cancel, &m_restart, &m_done})
        PlaceChild(*button, columns.buttons);
    const RECT bar = CentreIn(columns.buttons, kProgressEmpty.right - kProgressEmpty.left,
                              kProgressEmpty.bottom - kProgressEmpty.top);
    PlaceChild(m_progressBar, bar);
    // At least 1, so the box keeps a usable size even when its check image reports a width or
    // height of 0.
    const int boxSide = std::max(m_ignore.GetCheckImageWidth(), 1);
    const int boxHeight = std::max(m_ignore.GetCheckImageHeight(), 1);
    PlaceChild(m_ignore, CentreIn(columns.ignore, boxSide, boxHeight));
    Invalidate(FALSE);
}

void CDriverPackageCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (m_item == nullptr)
        return;
    RECT fill = rect;
    // Leaves the three lowest lines out of the fill: a row 76 high is filled from 0 to 73. With
    // fewer than three lines the bottom is held at the top, so the rectangle is empty rather than
    // upside down.
    fill.bottom = std::max<LONG>(fill.top, fill.bottom - kBottomLines);
    FillWithColor(dc, fill, GetStyleColor(L"DRIVERUPDATE_COLOR_ROW_BG", kRowBackground));
    // The two factors multiply: a row painted at 0.5 whose item has an opacity of 0.5 draws its
    // children at 0.25.
    const float shown = alpha * m_item->Shown().opacity;
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_name), static_cast<CZoCtrl*>(&m_class), static_cast<CZoCtrl*>(&m_status),
          static_cast<CZoCtrl*>(&m_devices), static_cast<CZoCtrl*>(&m_icon), static_cast<CZoCtrl*>(&m_update),
          static_cast<CZoCtrl*>(&m_cancel), static_cast<CZoCtrl*>(&m_install), static_cast<CZoCtrl*>(&m_restart),
          static_cast<CZoCtrl*>(&m_done), static_cast<CZoCtrl*>(&m_progressBar)})
    {
        if (Shown(*child))
            child->DrawTo(dc, shown);
    }
    // While it is enabled, the ignore box skips the item's opacity and stays clear on a faded row,
    // which shows that it can still be clicked. Disabled, it fades with the rest.
    if (Shown(m_ignore))
        m_ignore.DrawTo(dc, m_ignore.IsWindowEnabled() ? alpha : shown);
    if (!m_last)
    {
        // The separator takes the lowest of the lines left free above: 75 to 76 in a row 76 high.
        const RECT line{rect.left, rect.bottom - 1, rect.right, rect.bottom};
        FillWithColor(dc, line, GetStyleColor(L"DEFAULT_BACKGROUND_COLOR", kSeparator));
    }
}

} // namespace drivefresh
