/*
 * Runs the data manager's page from the first check to the filtered list of files. Product events
 * and scanner reports arrive as window messages in OnWndMsg; a finished check leads through
 * OnCheckEnded and a posted kContentReady to OnContentReady, which builds the controls once and
 * afterwards only refreshes them. RefreshRows turns the scanner's folders and m_filter into
 * m_rows, and Layout then gives the list its line count, so each refilter is followed by a Layout.
 * ShowsList decides whether rows may be laid out, painted or deleted, which keeps the page off the
 * scanner's results while a check runs.
 */
#include "modules/dataminder/page/DataminderCtrl.h"

#include "modules/dataminder/module/DataminderGuiModule.h"
#include "modules/dataminder/module/DataminderTexts.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "framework/gui/HeadIcons.h"
#include "framework/include/ModuleTypes.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>

namespace dataminder
{
namespace
{
// Controls are created at this size; Layout gives them their real place.
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kGradientPart{1710, 630, 1720, 650};
// A COLORREF is 0x00BBGGRR. For greys the order makes no difference, but 0x17C0FF further down is
// red FF, green C0, blue 17.
constexpr COLORREF kPageBackground = 0xDCDCDC;
constexpr COLORREF kBand = 0x5A5A5A;
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr COLORREF kRowBackground2 = 0xF0F0F0;
constexpr COLORREF kLightFont = 0xFFFFFF;
constexpr COLORREF kDarkFont = 0x000000;
constexpr int kLoadingStep = 75;
constexpr int kCaptionSize = 14;
constexpr int kHeadingSize = 12;
constexpr int kButtonSize = 10;
constexpr int kCategoryWidth = 80;
constexpr int kCategoryHeight = 56;
constexpr int kCategoryGap = 2;
// Equals the height of the icon parts in kCategoryLooks (517 - 480), whose width of 80 equals
// kCategoryWidth. Change them together.
constexpr int kCategoryIconBand = 37;
// The captions and tools must fit in here: 10 above the caption, its line, 5 between and the 56 of
// the category buttons, so a caption line of up to 34 pixels fits.
constexpr int kListBelowHead = 105;
constexpr int kHeadingHeight = 20;
// The heading's 20 pixels and a gap of 3.
constexpr int kRowsBelowHeadings = 23;
constexpr int kBarHeight = 100;
constexpr int kChooserWidth = 180;
constexpr int kChooserHeight = 30;
constexpr int kChooserFromSlider = 20;
constexpr RECT kChooserArrowPart{2088, 722, 2110, 810};
constexpr int kOpenBandLeft = 10; // the rows' left edge: the open buttons' band starts there
constexpr int kOpenBand = 65;
constexpr UINT kCentredHeading = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr int kGradientHeight = 20;
constexpr float kGradientAlpha = 0.1f;
constexpr BYTE kDimAlpha = 0x64;

// What one category button shows: the key of its text, and the key of its icon part with the
// rectangle passed along to the style lookup.
struct CategoryLook
{
    const wchar_t* textKey;
    const wchar_t* iconKey;
    RECT icon;
};
// The index is the category number: it is compared with m_filter.category and added to
// kFirstCategoryId for the button's id. Reordering the entries would put the wrong text and icon
// on a filter.
constexpr CategoryLook kCategoryLooks[kGroupCount] = {
    {L"IDS_BUTTON_OTHER", L"DATAMANAGER_RECT_ICON_OTHERS", {1400, 480, 1480, 517}},
    {L"IDS_BUTTON_VIDEO", L"DATAMANAGER_RECT_ICON_VIDEO", {1480, 480, 1560, 517}},
    {L"IDS_BUTTON_PHOTOS", L"DATAMANAGER_RECT_ICON_PHOTOS", {1560, 480, 1640, 517}},
    {L"IDS_BUTTON_AUDIO", L"DATAMANAGER_RECT_ICON_AUDIO", {1640, 480, 1720, 517}},
};
// Indexes both m_headings and kHeadingKeys, so a new column needs its value and its key at the
// same position.
enum Heading : size_t
{
    kHeadingDelete,
    kHeadingPreview,
    kHeadingName,
    kHeadingPath,
    kHeadingSizeColumn,
};
constexpr const wchar_t* kHeadingKeys[] = {L"IDS_BUTTON_DELETE", L"IDS_HEADLINE_PREVIEW", L"IDS_HEADLINE_NAME",
                                           L"IDS_HEADLINE_PATH", L"IDS_HEADLINE_SIZE"};

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

// Skips a control without a window, so Layout may run before everything is created. Sizes are cut
// at 0 because on a narrow page the subtractions in Layout can go negative.
void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

// The brush is made and deleted on each call; without the delete, every paint would leave a GDI
// object behind.
void Fill(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Tests the control's own style bit. IsWindowVisible would also ask for visible ancestors, and so
// say no to a shown control inside a hidden parent.
bool Visible(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

// Can be called again for the same label: the window is created only once, while size, colour and
// text are set each time. The label draws onto the page, or onto the page's own target if the page
// is itself drawn on a parent.
void MakeLabel(CZoCtrl_Label& label, CZoCtrl* page, DWORD style, const CString& text, int size, COLORREF color)
{
    if (!label.GetSafeHwnd())
        (void)label.Create(text, style, kSmallRect, page, 0);
    label.SetDrawOnParent(true, page->IsDrawnOnParent() ? page->GetDrawTarget() : page);
    label.SetFontSize(size);
    label.SetTextColor(color);
    label.SetText(text);
}
} // namespace

CDataminderCtrl::CDataminderCtrl(CDataminderGuiModule* module, CFileManager* scanner)
    : m_module(module), m_scanner(scanner)
{
    // Adding 1 to a system colour index is the Win32 convention for passing it as a class brush.
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CDataminderCtrl::~CDataminderCtrl()
{
    // No product event or scanner report may reach a page or head that is going.
    if (m_scanner != nullptr)
        m_scanner->RemoveListener(this);
    m_events.Unregister();
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    // The window has to go here, while this class's members and overrides still exist; in a base
    // destructor they would already be gone.
    if (GetSafeHwnd())
        DestroyWindow();
    // MakeRow gave the rows plain pointers to this page and the scanner, so they are dropped
    // before the other members.
    m_list.Clear();
}

// The window, the listener and the event registration are made once; a repeated call only sets up
// the head, the checking labels and the layout again. Without a module it still succeeds, but
// leaves a bare window.
bool CDataminderCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!GetSafeHwnd())
    {
        if (!Create(kClassName, L"", style, rect, parent, id))
            return false;
        // Only after the window exists, because progress reports are passed on as messages to it.
        if (m_scanner != nullptr)
            m_scanner->AddListener(this);
        if (m_module != nullptr)
            m_module->SetPageReady(true);
        // The host can be assigned before or after the window is made. Whichever of this and
        // OnHostAssigned comes second registers, and IsRegistered keeps it from happening twice.
        if (m_productMachine != nullptr && !m_events.IsRegistered())
            (void)m_events.Register(m_productMachine, m_productIndex);
    }
    if (m_module == nullptr)
        return true;
    SetBackgroundColor(GetStyleColor(L"DEFAULT_BACKGROUND", kPageBackground));
    SetTransparent(false);
    (void)m_head.Create(this, m_module, false,
                        GetStyleRect(HeadIcons::kDataManager.key, HeadIcons::kDataManager.fallback));
    // Needs the head created just above, since the animation belongs to it; without its window
    // StartLoading does nothing.
    StartLoading(true);
    const COLORREF checking = GetStyleColor(L"DATAMANAGER_COLOR_LABEL_CHECKING_FONT", kDarkFont);
    MakeLabel(m_checking[0], this, WS_CHILD | WS_VISIBLE, DataminderText(L"IDS_CHECKING"), kCaptionSize, checking);
    // No DT_SINGLELINE here: Layout reserves two lines for this text so that it can wrap.
    m_checking[0].SetTextFormat(DT_CENTER | DT_NOPREFIX);
    MakeLabel(m_checking[1], this, WS_CHILD | WS_VISIBLE, L"", kCaptionSize, checking);
    m_checking[1].SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Cuts a long path in its middle, so that its start and the file name stay readable.
    m_checking[1].SetTextTrimming(Gdiplus::StringTrimmingEllipsisPath);
    Layout();
    return true;
}

void CDataminderCtrl::OnHostAssigned()
{
    if (m_productMachine == nullptr)
        return;
    PassHostTo(m_head);
    if (GetSafeHwnd() && !m_events.IsRegistered())
        (void)m_events.Register(m_productMachine, m_productIndex);
}

void CDataminderCtrl::StartLoading(bool start)
{
    CZoCtrl_StateCtrl& loading = m_head.LoadingAnimation();
    if (!loading.GetSafeHwnd())
        return;
    if (start)
    {
        loading.StartAnimation(kLoadingStep, 0, 0);
        loading.ShowWindow(SW_SHOW);
    }
    else
    {
        loading.StopAnimation();
        loading.ShowWindow(SW_HIDE);
    }
}

// Starts a check when the page is shown and the product has not yet marked this submodule as
// shown. Once marked, further shows do nothing until the mark is taken back. Without a product
// state nothing starts.
void CDataminderCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    INorviProductState* product = m_productMachine ? m_productMachine->GetProductState(m_productIndex) : nullptr;
    if (!show || product == nullptr || product->IsSubModuleShownOnce(m_subModuleIndex))
        return;
    if (!m_contentBuilt)
    {
        if (m_module != nullptr)
            m_module->SetPageReady(true);
        StartLoading(true);
    }
    else
    {
        // A new scan was asked from the check row since the list was made. The
        // scanner forgets the results when its next scan starts: this thread
        // never waits for a scan that may be running now.
        EnableTools(false);
        ShowChecking(false);
        // Set before Layout: ShowsList turns false, so the old rows are neither laid out nor
        // painted while the new scan is awaited.
        m_rescanning = true;
        if (m_scanner != nullptr)
            m_scanner->RequestRefresh();
        Layout();
    }
    product->SetSubModuleShownOnce(m_subModuleIndex, true);
    m_checkTimer.Arm();
}

void CDataminderCtrl::OnTimer(UINT_PTR id)
{
    m_checkTimer.OnTick(id);
}

// Ends in one of three ways: wait for another check if a refresh is still pending, show the
// content if the first partition has results, or ask the parent to close the details.
void CDataminderCtrl::OnCheckEnded()
{
    if (m_rescanning && m_scanner != nullptr && m_scanner->IsRefreshPending())
    {
        // A check that was already running when the refresh was asked for: its results are the old ones.
        m_checkTimer.Arm();
        return;
    }
    // Partition 0 is tested even if another one was chosen. If the check of partition 2 gave
    // nothing but 0 has results, the page stays open and OnContentReady falls back to 0.
    if (m_scanner != nullptr && m_scanner->IsScanned(0))
    {
        m_rescanning = false;
        // Posted rather than called, so the content is built after the handling of the product
        // event has returned.
        PostMessage(kContentReady);
        return;
    }
    if (CWnd* parent = GetParent())
        parent->PostMessage(HostMessage::kCloseDetails);
}

// Touches no control, since the report may come from another thread; it only posts. The handler
// reads the text from the scanner and does not use the percent.
void CDataminderCtrl::OnScanProgress(int32_t percent)
{
    (void)PostFromAnyThread(kScanProgress, static_cast<WPARAM>(percent));
}

void CDataminderCtrl::OnProgressText()
{
    if (m_checking[1].GetSafeHwnd() && m_scanner != nullptr)
    {
        m_checking[1].SetText(m_scanner->GetProgressText().c_str());
        Redraw(false);
    }
}

// OnContentReady calls this before BuildContent has created the tools, hence the window test on
// each.
void CDataminderCtrl::EnableTools(bool enable)
{
    for (CZoCtrl_Button& button : m_categories)
    {
        if (button.GetSafeHwnd())
            button.EnableWindow(enable);
    }
    if (m_slider.GetSafeHwnd())
        m_slider.EnableWindow(enable);
    if (m_chooser.GetSafeHwnd())
        m_chooser.EnableWindow(enable);
}

void CDataminderCtrl::ShowChecking(bool show)
{
    for (CZoCtrl_Label& label : m_checking)
    {
        if (label.GetSafeHwnd())
            label.ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
}

// Brings the page in line with the scanner's results. The first time it builds the content; later
// it shows the chosen partition if that is scanned, or starts the check that waited for a
// cancelled one. If neither applies, it falls back to partition 0.
void CDataminderCtrl::OnContentReady()
{
    if (!m_contentBuilt)
    {
        EnableTools(false);
        ShowChecking(true);
        if (BuildContent())
        {
            EnableTools(true);
            ShowChecking(false);
            Redraw(false);
            return;
        }
        // Even the first partition gave nothing to build from, so there is no other to fall back
        // to and the details are closed.
        if (m_filter.partition == 0)
        {
            if (CWnd* parent = GetParent())
                parent->PostMessage(HostMessage::kCloseDetails);
            return;
        }
    }
    else if (m_scanner != nullptr && m_scanner->IsScanned(m_filter.partition))
    {
        EnableTools(true);
        ShowChecking(false);
        StartLoading(false);
        m_bar.SetPartition(m_scanner->GetPartition(static_cast<uint32_t>(m_filter.partition)));
        RefreshRows();
        Layout();
        Redraw(false);
        return;
    }
    else if (m_resumeAfterCancel)
    {
        // The check this page cancelled for another partition has ended: ask for the new one now.
        m_resumeAfterCancel = false;
        m_checkTimer.Arm();
        return;
    }
    else if (m_filter.partition == 0)
        return;
    // The chosen partition has no results after a check: back to the first one.
    m_filter.partition = 0;
    if (const PartitionRecord* first = m_scanner ? m_scanner->GetPartition(0) : nullptr)
        m_chooser.SetShownText(first->root.c_str());
    // Goes only one level deep: with partition 0 set, every path of the second call returns before
    // it gets here again.
    OnContentReady();
}

// Creates the tools, captions and list once and returns true at once when that is done. Returns
// false without creating anything if the module or scanner is missing or the module is not in the
// checked state; the loading animation is stopped even then.
bool CDataminderCtrl::BuildContent()
{
    if (m_contentBuilt)
        return true;
    StartLoading(false);
    if (m_module == nullptr || m_scanner == nullptr || m_module->GetState() != ModuleState::kChecked)
        return false;
    const CString atlas = Atlas();
    (void)m_slider.Create(this, this, m_filter.minimumSize);

    (void)m_list.CreateScrollBar(PartTarget(), kScrollBarId, WS_CHILD, RECT{0, 0, 100, 100});

    // The light captions stand on the band that PaintContent fills below the head, the dark
    // headings on the row background.
    const COLORREF light = GetStyleColor(L"DATAMANAGER_COLOR_FONT", kLightFont);
    const COLORREF dark = GetStyleColor(L"DATAMANAGER_COLOR_ROW_FONT", kDarkFont);
    MakeLabel(m_categoryCaption, this, WS_CHILD | WS_VISIBLE, DataminderText(L"IDS_LABEL_CATEGORY"), kCaptionSize,
              light);
    MakeLabel(m_sizeCaption, this, WS_CHILD | WS_VISIBLE, DataminderText(L"IDS_LABEL_MINSIZE"), kCaptionSize, light);
    MakeLabel(m_partitionCaption, this, WS_CHILD | WS_VISIBLE, DataminderText(L"IDS_PARTITION_HEADLINE"), kCaptionSize,
              light);
    for (size_t i = 0; i < m_headings.size(); ++i)
    {
        MakeLabel(m_headings[i], this, WS_CHILD | WS_VISIBLE, DataminderText(kHeadingKeys[i]), kHeadingSize, dark);
        // The two button columns name their pictures, which stand in the middle of their bands.
        m_headings[i].SetTextFormat(
            i == kHeadingDelete || i == kHeadingPreview ? kCentredHeading : DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // Created without WS_VISIBLE: RefreshRows shows it only when the filter leaves no rows.
    MakeLabel(m_noElements, this, WS_CHILD, DataminderText(L"IDS_LABEL_NOELEMENTS"), 23, light);
    m_noElements.SetBackgroundColor(GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND_ADDITIONAL", kBand));
    m_noElements.SetTransparent(false);
    m_noElements.SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    for (size_t i = 0; i < kGroupCount; ++i)
    {
        CZoCtrl_Button& button = m_categories[i];
        if (!button.GetSafeHwnd())
            (void)button.Create(DataminderText(kCategoryLooks[i].textKey), WS_CHILD | WS_VISIBLE, kSmallRect, this,
                                kFirstCategoryId + static_cast<UINT>(i));
        button.SetDrawOnParent(true, PartTarget());
        button.SetFontSize(kButtonSize);
        button.SetBold(true);
        button.SetTextColor(GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_FONT", kDarkFont));
        button.SetMouseCursor(true, IDC_HAND);
        // The part is the button's width with the icon 5 pixels below its top, centred; the text goes below.
        (void)button.SetImage(atlas, GetStyleRect(kCategoryLooks[i].iconKey, kCategoryLooks[i].icon));
        // Of the button's 56 pixels, 37 at the top stay with the icon and 2 at the bottom stay
        // free, which leaves 17 for the text.
        button.SetContentInset(0, kCategoryIconBand, 0, 2);
    }
    ColorCategories();

    if (!m_gradient.GetSafeHwnd())
        (void)m_gradient.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
    m_gradient.SetDrawOnParent(true, PartTarget());
    (void)m_gradient.SetImage(atlas, GetStyleRect(L"DATAMANAGER_RECT_GRADIENT", kGradientPart));
    m_gradient.SetDrawMode(0);

    if (!m_chooser.GetSafeHwnd())
        (void)m_chooser.CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, kChooserWidth, kChooserHeight}, this,
                                      kChooserId);
    m_chooser.SetDrawOnParent(true, PartTarget());
    m_chooser.RemoveAllItems();
    m_chooser.Initialize(L"", GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_FONT", kDarkFont),
                         GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_FONT", kDarkFont),
                         GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DEF", 0x17C0FF),
                         GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OVER", 0x62D5FF),
                         GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DEF", 0x17C0FF),
                         GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OVER", 0x62D5FF),
                         GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DOWN", 0x0B96C9), 3);
    if (CZoCtrl_Label* label = m_chooser.GetLabel(); label != nullptr && label->GetSafeHwnd())
    {
        label->SetBold(true);
        label->SetFontSize(kHeadingSize);
        label->SetTextFormat(DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        label->SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        label->SetTextPadding(13, 0, 13, 0);
    }
    if (CZoCtrl_Button* arrow = m_chooser.GetArrowButton(); arrow->GetSafeHwnd())
    {
        (void)arrow->SetStateImages(atlas, GetStyleRect(L"DATAMANAGER_RECT_COMBOBOX_BTN", kChooserArrowPart));
        arrow->SetImageCentered(true);
    }
    // Items are added in partition order because OnPartitionChosen takes the index of the chosen
    // item as the partition number.
    const int32_t partitions = m_scanner->GetPartitionCount();
    for (int32_t i = 0; i < partitions; ++i)
    {
        if (const PartitionRecord* partition = m_scanner->GetPartition(static_cast<uint32_t>(i)))
            (void)m_chooser.AddItem(partition->root.c_str());
    }
    m_filter.partition = 0;

    (void)m_bar.Create(this);
    m_bar.SetPartition(m_scanner->GetPartition(0));
    // Must be set before Layout, which otherwise places only the head and the checking labels and
    // returns.
    m_contentBuilt = true;
    RefreshRows();
    Layout();
    return true;
}

// Gives the button of m_filter.category the accent colours and the others the neutral ones. It has
// to run after each change of the category, as the buttons keep no chosen state of their own here.
void CDataminderCtrl::ColorCategories()
{
    for (size_t i = 0; i < kGroupCount; ++i)
    {
        CZoCtrl_Button& button = m_categories[i];
        if (!button.GetSafeHwnd())
            continue;
        if (static_cast<int32_t>(i) == m_filter.category)
            button.SetBackgroundColors(GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DEF", 0x17C0FF),
                                       GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OVER", 0x62D5FF),
                                       GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DOWN", 0x0B96C9),
                                       GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DIS", 0x7C7A79), 0, false,
                                       CLR_INVALID);
        else
            button.SetBackgroundColors(GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OUT_DEF", 0xF0F0F0),
                                       GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OUT_OVER", 0xFFFFFF),
                                       GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OUT_DOWN", 0xDCDCDC),
                                       GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_OUT_DIS", 0x7C7A79), 0, false,
                                       CLR_INVALID);
        button.Redraw(false);
    }
}

// Rebuilds m_rows completely from the scanner's folders, so line numbers from before the call no
// longer hold. Only the "no elements" label is updated here; the list learns of the new count in
// the Layout that follows.
void CDataminderCtrl::RefreshRows()
{
    if (m_module == nullptr || m_scanner == nullptr)
        return;
    ++m_refilters;
    m_rows = FilterRows([this](uint32_t i) { return m_scanner->GetFolder(i); }, m_filter);
    if (m_noElements.GetSafeHwnd())
        m_noElements.ShowWindow(m_rows.empty() ? SW_SHOW : SW_HIDE);
}

// If the page is itself drawn on a parent, its parts must draw on that same target; otherwise they
// draw on the page.
CWnd* CDataminderCtrl::PartTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

// The strip kept free at the right for the scroll bar, with 5 pixels on either side. With a bar 12
// wide it is 22: the rows end at width - 22 and the bar runs from width - 17 to width - 5.
int CDataminderCtrl::ListAllowance()
{
    return ScrollBar().GetSafeHwnd() ? ScrollBar().GetBarWidth() + 10 : 10;
}

// Rows may be used only when the content is built, no rescan is awaited, the chosen partition has
// results and no check is running. Layout, PaintContent and DeleteRow all rely on this one test,
// so a new condition belongs here.
bool CDataminderCtrl::ShowsList()
{
    return m_contentBuilt && !m_rescanning && m_scanner != nullptr && m_scanner->IsScanned(m_filter.partition) &&
           PageModuleState(*this) != ModuleState::kChecking;
}

// Works in three stages: head and checking labels at any time, tools and headings once the content
// is built, and the rows with their bars only if ShowsList agrees. It can be called at any time,
// since it returns early while the page or head has no window.
void CDataminderCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_head.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    Place(m_head, 0, 0, width, m_head.GetHeight());
    const int headBottom = m_head.GetHeight();

    const int line = m_checking[0].GetSafeHwnd() ? m_checking[0].GetLineHeight() : 20;
    // Centres a block of three lines and a gap of 5 below the head. With a head of 60, a height of
    // 500 and lines of 20: (500 - 60 - 60 - 5) / 2 = 187, so the block starts at 247.
    const int checkingTop = headBottom + (height - headBottom - 3 * line - 5) / 2;
    Place(m_checking[0], 0, checkingTop, width, 2 * line);
    Place(m_checking[1], 0, checkingTop + 2 * line + 5, width, line);
    if (!m_contentBuilt)
    {
        Redraw(false);
        return;
    }

    const int captionTop = headBottom + 10;
    const int captionHeight = m_categoryCaption.GetLineHeight();
    Place(m_categoryCaption, 10, captionTop, m_categoryCaption.GetTextWidth(-1, nullptr), captionHeight);
    // The buttons start at 10, 92, 174 and 256: each is 80 wide with a gap of 2.
    for (size_t i = 0; i < kGroupCount; ++i)
        Place(m_categories[i], 10 + static_cast<int>(i) * (kCategoryWidth + kCategoryGap),
              captionTop + captionHeight + 5, kCategoryWidth, kCategoryHeight);
    Place(m_sizeCaption, width - 500, captionTop, m_sizeCaption.GetTextWidth(-1, nullptr), captionHeight);
    Place(m_slider, width - 500, captionTop + captionHeight + 5, m_slider.GetBarPreferredWidth() + 20,
          CDataManagerSizeSliderCtrl::kHeight);
    // A long root (a folder scanned as a partition) widens the chooser towards the slider rather than being cut.
    const int sliderRight = width - 500 + m_slider.GetBarPreferredWidth() + 20;
    const ChooserPlace chooser = PlaceChooser(width, m_chooser.GetFittingWidth(), sliderRight + kChooserFromSlider);
    Place(m_partitionCaption, chooser.left, captionTop, m_partitionCaption.GetTextWidth(-1, nullptr), captionHeight);
    Place(m_chooser, chooser.left, captionTop + captionHeight + 5, chooser.width, kChooserHeight);

    const int listTop = headBottom + kListBelowHead;
    const int allowance = ListAllowance();
    // The name takes a fifth of the row, rounded up. With a width of 1000 and an allowance of 22:
    // 968 * 20 / 100 = 193.6, so 194. The path then runs from 279 to 833, 10 before the size
    // column at 843, and the delete column fills 923 to 978, the rows' right edge.
    const int nameWidth = static_cast<int>(std::ceil((width - allowance - 10) * 20 / 100.0));
    Place(m_headings[kHeadingDelete], width - allowance - 55, listTop, 55, kHeadingHeight);
    Place(m_headings[kHeadingSizeColumn], width - allowance - 135, listTop, 80, kHeadingHeight);
    Place(m_headings[kHeadingName], 75, listTop, nameWidth, kHeadingHeight);
    Place(m_headings[kHeadingPath], 75 + nameWidth + 10, listTop, width - allowance - 135 - 10 - (75 + nameWidth + 10),
          kHeadingHeight);
    Place(m_headings[kHeadingPreview], kOpenBandLeft, listTop, kOpenBand, kHeadingHeight);

    if (!ShowsList())
    {
        Redraw(false);
        return;
    }
    const int rowsTop = listTop + kRowsBelowHeadings;
    const int rowsBottom = height - kBarHeight;
    const int rowWidth = width - allowance - 10;
    // Cut at 0 because the next line converts to an unsigned type: a negative room on a low page
    // would become a huge row count.
    const int room = std::max(rowsBottom - rowsTop, 0);
    // The division drops the remainder, so a row that would fit only in part gets no control.
    const size_t fit = static_cast<size_t>(room / CDataminderListItemCtrl::kItemHeight);
    // Only as many row controls as fit: scrolling binds them to other lines.
    m_list.ShowRows(fit, 10, rowsTop, rowWidth, CDataminderListItemCtrl::kItemHeight);
    Place(m_noElements, 10, rowsTop, rowWidth, room);
    Place(m_bar, 0, rowsBottom, width, kBarHeight);
    // Lies over the last 20 pixels of the rows, directly above the bar.
    Place(m_gradient, 10, rowsBottom - kGradientHeight, rowWidth, kGradientHeight);

    // A new filter keeps the bar where it stood.
    const int barWidth = ScrollBar().GetBarWidth();
    m_list.SetLines(static_cast<int32_t>(m_rows.size()), ScrollBar().GetScrollInfo().position,
                    RECT{width - barWidth - 5, listTop, width - 5, rowsBottom});
}

// Sizes can arrive while the window is still being created; Layout then returns because the head
// has no window yet.
void CDataminderCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

// Makes one reusable row control for the list. The result can be null, hence the test before the
// colour is set.
std::unique_ptr<CZoCtrl> CDataminderCtrl::MakeRow(UINT id)
{
    std::unique_ptr<CZoCtrl> row =
        CreatedRow(std::make_unique<CDataminderListItemCtrl>(this, m_scanner), *this, id, PartTarget());
    // The stripes belong to the controls and not to the lines, so they stand still while the
    // contents scroll through them.
    if (row && id % 2 == 1)
        row->SetBackgroundColor(GetStyleColor(L"DATAMANAGER_COLOR_ROW_BG2", kRowBackground2));
    return row;
}

// Puts the row of m_rows that belongs to the line into a control. The cast holds because MakeRow
// creates no other type. The free function needs its namespace, as this member hides its name.
void CDataminderCtrl::BindRow(CZoCtrl& control, int32_t line)
{
    auto& row = static_cast<CDataminderListItemCtrl&>(control);
    const RowBinding bound = dataminder::BindRow(m_rows, line, 0);
    // A control without a row is cleared, or it would go on showing the file it was bound to
    // before.
    if (!bound.shown)
    {
        row.Clear();
        return;
    }
    row.SetRow(bound.row.folder, bound.row.file);
    row.SetContinues(bound.continues);
}

// A click on the category already chosen is dropped, which saves filtering everything again for
// the same result.
void CDataminderCtrl::OnCategoryClicked(int32_t category)
{
    if (category == m_filter.category || category < 0 || category >= static_cast<int32_t>(kGroupCount))
        return;
    m_filter.category = category;
    ColorCategories();
    RefreshRows();
    Layout();
}

void CDataminderCtrl::OnMinimumSizeChosen(uint64_t size)
{
    if (size == m_filter.minimumSize)
        return;
    m_filter.minimumSize = size;
    RefreshRows();
    Layout();
}

// Shows another partition in one of three ways: cancel the running check and go on when it has
// ended, show the results that are already there, or start a check for it.
void CDataminderCtrl::OnPartitionChosen(int32_t partition)
{
    if (partition < 0 || m_scanner == nullptr || partition >= m_scanner->GetPartitionCount())
        return;
    // Stored before anything else, because OnContentReady uses it later to decide which results to
    // show.
    m_filter.partition = partition;
    if (const PartitionRecord* record = m_scanner->GetPartition(static_cast<uint32_t>(partition)))
        m_chooser.SetShownText(record->root.c_str());
    if (PageModuleState(*this) == ModuleState::kChecking && m_productMachine != nullptr)
    {
        // Never waits here: the check's end brings the page back (OnContentReady).
        m_resumeAfterCancel = true;
        EnableTools(false);
        ShowChecking(true);
        StartLoading(true);
        // Example: partition 1 is chosen while a check runs. When that check ends, OnCheckEnded
        // posts kContentReady if partition 0 has results; OnContentReady finds 1 unscanned and
        // m_resumeAfterCancel set, and arms the timer for the new check.
        m_productMachine->Cancel(m_productIndex);
        Layout();
        return;
    }
    if (m_scanner->IsScanned(partition))
    {
        m_bar.SetPartition(m_scanner->GetPartition(static_cast<uint32_t>(partition)));
        RefreshRows();
        Layout();
        return;
    }
    EnableTools(false);
    ShowChecking(true);
    StartLoading(true);
    m_checkTimer.Arm();
    Layout();
}

// Asks through the modal dialog, then filters again and refreshes the bar, as files may be gone.
// Paths that could not be deleted are listed in a message at the end.
void CDataminderCtrl::DeleteRow(int32_t folder, int32_t file)
{
    // While a check runs the scanner holds its data: the page shows no rows then, and never waits for it.
    if (folder < 0 || m_scanner == nullptr || !ShowsList())
        return;
    // Without a main window the top-level window above the page becomes the owner, since a modal
    // dialog disables its owner while it is open.
    HWND owner = m_mainWindow != nullptr ? m_mainWindow->GetSafeHwnd() : ::GetAncestor(GetSafeHwnd(), GA_ROOT);
    if (!m_dialog)
        m_dialog = std::make_unique<CDataManagerDeleteDlg>(m_scanner, m_filter.minimumSize, owner,
                                                           static_cast<uint32_t>(folder), file);
    // The dialog is kept and used again, so it still holds the row and minimum size of the last
    // call until they are set here.
    m_dialog->SetRow(static_cast<uint32_t>(folder), file, m_filter.minimumSize);
    if (m_dialog->DoModal() != IDOK)
        return;
    // Done even if some files could not be deleted, because others may have been.
    RefreshRows();
    m_bar.SetPartition(m_scanner->GetPartition(static_cast<uint32_t>(m_filter.partition)));
    Layout();
    // A reference into the dialog's report; it stays valid because m_dialog is kept after DoModal.
    const std::vector<std::wstring>& failed = m_dialog->Report().notDeleted;
    if (failed.empty())
        return;
    std::wstring message = DataminderText(L"IDS_DELETE_FAILED").GetString();
    for (const std::wstring& path : failed)
        message += L"\n" + path;
    (void)ShowMessageBox(owner, message.c_str(), DataminderText(L"IDS_BUTTON_DELETE").GetString(), L"OK", nullptr);
}

// Paints from back to front: background, band and row background, head and tools, then the list,
// the gradient and last the slider. Controls whose visible style is off are left out.
void CDataminderCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    // Comes after the background, so that keeps the alpha passed in, while the controls below are
    // drawn at 100 / 255, about 0.39, of it until the rescan is over.
    if (m_rescanning)
        alpha *= static_cast<float>(kDimAlpha) / 255.0f;
    const int headBottom = m_head.GetSafeHwnd() ? m_head.GetHeight() : 0;
    if (m_contentBuilt)
    {
        const int listTop = headBottom + kListBelowHead;
        Fill(dc, RECT{rect.left, rect.top + headBottom, rect.right, rect.top + listTop},
             GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND_ADDITIONAL", kBand));
        Fill(dc, RECT{rect.left + 10, rect.top + listTop, rect.right - ListAllowance(), rect.bottom - kBarHeight},
             GetStyleColor(L"DATAMANAGER_COLOR_ROW_BG", kRowBackground));
    }
    std::vector<CZoCtrl*> drawn = {&m_head,        &m_checking[0],     &m_checking[1], &m_categoryCaption,
                                   &m_sizeCaption, &m_partitionCaption};
    for (CZoCtrl_Button& button : m_categories)
        drawn.push_back(&button);
    drawn.push_back(&m_chooser);
    for (CZoCtrl_Label& heading : m_headings)
        drawn.push_back(&heading);
    for (CZoCtrl* control : drawn)
    {
        if (Visible(*control))
            control->DrawTo(dc, alpha);
    }
    if (ShowsList())
    {
        if (Visible(ScrollBar()))
            ScrollBar().DrawTo(dc, alpha);
        m_list.DrawRows(dc, alpha);
        // The casts give both pointers one type; without them the braced list would have no common
        // type to loop over.
        for (CZoCtrl* control : {static_cast<CZoCtrl*>(&m_noElements), static_cast<CZoCtrl*>(&m_bar)})
        {
            if (Visible(*control))
                control->DrawTo(dc, alpha);
        }
        // After the rows, as it has to lie on top of them, and at a tenth of the alpha so that
        // they show through.
        if (Visible(m_gradient))
            m_gradient.DrawTo(dc, alpha * kGradientAlpha);
    }
    // Outside the ShowsList block, so the slider stays in view while another partition is being
    // checked.
    if (Visible(m_slider))
        m_slider.DrawTo(dc, alpha);
}

// Receives what was posted to the page. A handled message sets the result to 0 and returns true;
// everything else goes to the base class.
bool CDataminderCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case kProductEventMessage: {
        // Progress is accepted whatever index it carries, but a check end counts only for this
        // page's own submodule; the end of another one must not start building the content.
        const ProductEventPoster::Event posted = m_events.Take(wParam, lParam);
        if (posted.event == ProductEvent::kProgress)
            OnProgressText();
        else if (posted.event == ProductEvent::kCheckEnd && posted.index == m_subModuleIndex)
            OnCheckEnded();
        break;
    }
    case kScanProgress:
        OnProgressText();
        break;
    case kContentReady:
        OnContentReady();
        break;
    case CZoCtrl_ComboBox::kItemChosen:
        OnPartitionChosen(m_chooser.GetCurSel());
        break;
    default:
        return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
    }
    *result = 0;
    return true;
}

BOOL CDataminderCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Accepts only clicks from the kGroupCount ids starting at kFirstCategoryId; the distance to
    // the first is the category number.
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick && id >= kFirstCategoryId && id < kFirstCategoryId + kGroupCount)
    {
        OnCategoryClicked(static_cast<int32_t>(id - kFirstCategoryId));
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

// Looks at messages before they are dispatched, so the wheel can scroll the list even when another
// control has the focus.
BOOL CDataminderCtrl::PreTranslateMessage(MSG* message)
{
    if (m_list.ForwardWheel(*message))
        return TRUE;
    return CZoCtrl::PreTranslateMessage(message);
}
} // namespace dataminder
