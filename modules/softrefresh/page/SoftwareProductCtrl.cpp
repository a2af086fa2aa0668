// The product row's children, their looks, layout, painting, order and the ignore box.
#include "modules/softrefresh/page/SoftwareProductCtrl.h"

#include "modules/common/software/SoftwareProducts.h"
#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/softrefresh/page/SoftwarePageLooks.h"
#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "foundation/paths/LocalizedTexts.h"
#include "framework/gui/FlowRowParts.h"
#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace softrefresh
{
namespace
{
// Only a placeholder size for creating the labels; Layout gives them their real places.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kDummyIcon{9, 675, 36, 702};
constexpr RECT kLoadingStrip{263, 164, 467, 180};
// These atlas areas are the defaults handed to GetStyleRect. Both progress pictures measure 124 by
// 28, and Layout sizes the bar from the empty one, so they should stay equal.
constexpr RECT kProgressEmpty{445, 37, 569, 65};
constexpr RECT kProgressFull{578, 37, 702, 65};
constexpr RECT kIgnoreBox{141, 173, 181, 253};
// A COLORREF keeps red in its lowest byte, so this is red 255, green 192, blue 23: an amber, not a
// blue.
constexpr COLORREF kLatestColor = 0x17C0FF;
constexpr COLORREF kStrip = 0xDCDCDC;
constexpr int kLoadingFrames = 12;
constexpr int kLoadingSpacing = 10;
constexpr int kInstallFrameMs = 50;
constexpr int kBottomStrip = 3;
constexpr int kButtonHeight = 40;
constexpr int kIconColumn = 50;
constexpr int kRowFontSize = 13;
constexpr int kManufacturerFontSize = 12;
constexpr UINT kLeftSingleLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kCentredSingleLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

// In a room from 615 to 765, a width of 124 leaves 26 over, so the result runs from 628 to 752.
// Something larger than the room sticks out on both sides.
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

// The null brush leaves the background alone, because PaintContent fills it. The manufacturer
// pattern is loaded once here, since Bind needs it for each item the row is given.
CSoftwareProductCtrl::CSoftwareProductCtrl(std::function<void()> changed) : m_changed(std::move(changed))
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    m_manufacturerFormat = Text(L"IDS_MANUFACTURER");
}

// The window goes while this class's members still exist, so messages sent during its destruction
// find them intact.
CSoftwareProductCtrl::~CSoftwareProductCtrl()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::wstring CSoftwareProductCtrl::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, kIdentifier).GetString();
}

// The result is a reference, so an unbound row needs a string that outlives the call, hence the
// static empty one. For a bound row the reference lives only as long as the item. DownloadedPath
// and StateKey follow the same rule.
const std::wstring& CSoftwareProductCtrl::Name() const
{
    static const std::wstring none;
    return m_item != nullptr ? m_item->Name() : none;
}

const std::wstring& CSoftwareProductCtrl::DownloadedPath() const
{
    static const std::wstring none;
    return m_item != nullptr ? m_item->DownloadedPath() : none;
}

const std::wstring& CSoftwareProductCtrl::StateKey() const
{
    static const std::wstring none;
    return m_item != nullptr ? m_item->StateKey() : none;
}

void CSoftwareProductCtrl::CreateLabels()
{
    const COLORREF font = SoftwareFontColor();
    const struct
    {
        CZoCtrl_Label& label;
        UINT id;
        const wchar_t* style;
        int size;
        bool bold;
        COLORREF color;
        UINT format;
    } labels[] = {
        {m_name, kNameId, L"LABEL_SOFTWAREUPDATE_COLUMN_NAME", kRowFontSize, true, font, kLeftSingleLine},
        {m_installedVersion, kVersionId, L"LABEL_SOFTWAREUPDATE_COLUMN_VERSION_INSTALLED", kRowFontSize, false, font,
         kCentredSingleLine},
        {m_latestVersion, kVersionId, L"LABEL_SOFTWAREUPDATE_COLUMN_VERSION_LATEST", kRowFontSize, true,
         GetStyleColor(L"SOFTWAREUPDATE_COLOR_BTN_SOLVE_DEF", kLatestColor), kCentredSingleLine},
        {m_state, kStateId, L"LABEL_SOFTWAREUPDATE_COLUMN_STATE", kRowFontSize, false, font, kCentredSingleLine},
        {m_manufacturer, kManufacturerId, L"LABEL_SOFTWAREUPDATE_COLUMN_MANUFACTURER", kManufacturerFontSize, false,
         font, kLeftSingleLine},
    };
    // This can run again: a label that has its window is not created twice, only given its look
    // anew, and one that cannot be created is skipped. The coded size, weight, colour and format
    // apply only when ApplyStyle returns false.
    for (const auto& each : labels)
    {
        if (!each.label.GetSafeHwnd() && !each.label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, each.id))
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
    }
}

void CSoftwareProductCtrl::CreateButtons()
{
    CreateFlowRowButtons(*this,
                         {{m_updateButton, kUpdateId, true, L"BTN_SOFTWAREUPDATE_UPDATE", Text(L"IDS_BTN_UPDATE")},
                          {m_install, kInstallId, false, L"BTN_SOFTWAREUPDATE_INSTALL", Text(L"IDS_BTN_INSTALL")},
                          {m_cancel, kCancelId, false, L"BTN_SOFTWAREUPDATE_CANCEL", Text(L"IDS_BTN_CANCEL")},
                          {m_done, kDoneId, false, L"BTN_SOFTWAREUPDATE_DONE", Text(L"IDS_BTN_DONE")}},
                         &ApplySoftwareButtonLook);
    (void)m_install.SetAnimation(SoftwareAtlas(), kLoadingSpacing, kLoadingFrames,
                                 GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kLoadingStrip), kLoadingFrames, true);
}

// Needs the row's own window. The buttons have to be there before Layout runs, because it returns
// early while the Update button has no window.
void CSoftwareProductCtrl::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    CreateButtons();
    CreateLabels();
    // Made after the buttons and labels, in the order the row always made its children.
    CreateFlowRowParts(*this, m_icon, kIconId, m_progressBar, kProgressId, m_ignore, kIgnoreId,
                       {SoftwareAtlas(), GetStyleRect(L"SOFTWAREUPDATE_PROGRESSBAR_EMPTY", kProgressEmpty),
                        GetStyleRect(L"SOFTWAREUPDATE_PROGRESSBAR_FULL", kProgressFull),
                        GetStyleRect(L"SOFTWAREUPDATE_RECT_CHECKBOX_IGNORE", kIgnoreBox)});
    Layout();
}

// An id that is not listed gives the Update button, so a caller cannot tell a wrong id from the
// result.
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

// Reads the control's own WS_VISIBLE bit. IsWindowVisible would also ask the parents, and children
// would then drop out of a row drawn while its list is hidden.
bool CSoftwareProductCtrl::Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

// Shows an item in this row. The row does not own the item and keeps only the pointer, so it must
// be bound elsewhere, or to null, before the item goes. Null leaves the old texts in the children,
// but PaintContent then draws nothing.
void CSoftwareProductCtrl::Bind(CSoftwareItem* item)
{
    const bool same = item == m_item;
    m_item = item;
    // The pointer is already stored at this point, but the children stay unfilled if the buttons
    // do not exist yet. Bind has to be called again after CreateContent.
    if (item == nullptr || !m_updateButton.GetSafeHwnd())
        return;
    m_name.SetText(item->Name().c_str());
    m_manufacturer.SetText(
        item->Manufacturer().empty() ? L"" : Formatted(m_manufacturerFormat, item->Manufacturer()).c_str());
    m_installedVersion.SetText(item->ShownVersion().c_str());
    m_latestVersion.SetText(item->LatestVersion().c_str());
    // The latest version shows on update rows only.
    m_latestVersion.ShowWindow(item->IsUpdate() ? SW_SHOW : SW_HIDE);
    m_state.SetText(item->StateText().c_str());
    // The picture was loaded with the item: this is the cache's copy.
    if (item->Icon().empty() || !m_icon.SetImage(CString(item->Icon().c_str()), RECT{}))
        (void)m_icon.SetImage(SoftwareAtlas(), GetStyleRect(L"DUMMYICON_RECT", kDummyIcon));
    const CSoftwareItem::View& view = item->Shown();
    // A row bound to another item jumps to its progress; its own item's moves there.
    m_progressBar.SetPos(view.progress, same && view.progressShown, false);
    ShowView();
    Layout();
}

// Visibility, enabling and the ignore mark all come from the item's view, so a change belongs in
// the item and reaches the controls through Bind. m_item must not be null here.
void CSoftwareProductCtrl::ShowView()
{
    const CSoftwareItem::View& view = m_item->Shown();
    ShowFlowRowPart(m_updateButton, view.updateShown, view.updateEnabled);
    ShowFlowRowPart(m_install, view.installShown, view.installEnabled);
    ShowFlowRowPart(m_cancel, view.cancelShown, view.cancelEnabled);
    ShowFlowRowPart(m_done, view.doneShown, view.doneEnabled);
    m_progressBar.ShowWindow(view.progressShown ? SW_SHOW : SW_HIDE);
    m_state.ShowWindow(view.stateShown ? SW_SHOW : SW_HIDE);
    m_ignore.SetCheck(view.ignored);
    TurnFlowRowButton(m_install, view.installTurning, m_turning, kInstallFrameMs);
}

// Runs one of the item's actions and binds the same item again, so the row shows the new state.
// m_changed comes last, when row and item already agree.
void CSoftwareProductCtrl::Act(void (CSoftwareItem::*action)())
{
    if (m_item == nullptr)
        return;
    (m_item->*action)();
    Bind(m_item);
    if (m_changed)
        m_changed();
}

BOOL CSoftwareProductCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (DispatchFlowRowClick(wParam, {{kUpdateId, [this] { OnUpdate(); }},
                                      {kInstallId, [this] { OnInstall(); }},
                                      {kCancelId, [this] { OnCancel(); }},
                                      {kDoneId, [this] { OnDone(); }},
                                      {kIgnoreId, [this] { OnIgnore(); }}}))
        return TRUE;
    return CZoCtrl::OnCommand(wParam, lParam);
}

void CSoftwareProductCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    if ((flags & MK_CONTROL) == 0 || !IsUpdateRow())
    {
        CZoCtrl::OnLButtonDblClk(flags, point);
        return;
    }
    m_item->OpenAdminPage();
}

// Places the children in the columns of PlaceProductColumns. In a client area 63 high the contents
// take 60, above the bottom strip of 3, and the 40 high buttons stand from 10 to 50.
void CSoftwareProductCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_updateButton.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = SoftwareColumnWidth();
    const ProductColumns columns = PlaceProductColumns(client.right, 0, width);
    const int height = client.bottom - kBottomStrip;
    // On a narrow row the first column can start left of the icon's end: 700 wide with 150 columns
    // gives 5. Raising it to 50 leaves the name an empty width, not a negative one.
    const int textRight = std::max(columns.installedLeft, kIconColumn);
    PlaceChild(m_icon, RECT{0, 0, kIconColumn, height});
    PlaceChild(m_name, RECT{kIconColumn, 0, textRight, height / 2});
    PlaceChild(m_manufacturer, RECT{kIconColumn, height / 2, textRight, height});
    PlaceChild(m_installedVersion, RECT{columns.installedLeft, 0, columns.installedLeft + width, height});
    PlaceChild(m_latestVersion, RECT{columns.latestLeft, 0, columns.latestLeft + width, height});
    PlaceChild(m_state, RECT{columns.stateLeft, 0, columns.stateLeft + width, height});
    const RECT buttons{columns.buttonsLeft, (height - kButtonHeight) / 2, columns.ignoreLeft,
                       (height + kButtonHeight) / 2};
    // The four buttons share one rectangle, and ShowView decides which of them is seen.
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
    if (m_item == nullptr)
        return;
    RECT fill = rect;
    // Leaves the strip that separates the rows, the same height that Layout keeps free. The max
    // stops the fill from turning upside down when the rectangle is lower than the strip.
    fill.bottom = std::max<LONG>(fill.top, fill.bottom - kBottomStrip);
    FillWithColor(dc, fill, GetStyleColor(L"SOFTWAREUPDATE_COLOR_ROW_BG", kSoftwareRowBackground));
    if (!IsTransparent())
        FillWithColor(dc, RECT{rect.left, fill.bottom, rect.right, rect.bottom},
                      GetStyleColor(L"DEFAULT_BACKGROUND", kStrip));
    // The two strengths multiply: a list at 0.5 and an item at 0.6 draw the children at 0.3. The
    // fills above take no alpha, so only the children fade.
    const float shown = alpha * m_item->Alpha();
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

void CSoftwareProductCtrl::OnIgnore()
{
    if (m_item == nullptr)
        return;
    // The item gets the box's new state and has the last word: Bind then sets the box from the
    // item's view, so the two cannot drift apart.
    m_item->OnIgnore(m_ignore.GetCheck());
    Bind(m_item);
    if (m_changed)
        m_changed();
}
} // namespace softrefresh
