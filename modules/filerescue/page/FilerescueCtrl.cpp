/*
 * Drives the window that lists recoverable files: a loading face until the check of its sub-module
 * ends, then a result face with category buttons, a name search, a partition box and a scrolled
 * list. The found items pass through two stages, first a view by category, partition and sort
 * direction, then the search over that view, and each stage holds indices into m_items rather than
 * copies. Handlers change one input, rerun the stages that depend on it and call Layout, which
 * places the controls and sizes the list. Rows are few and reused: BindRow gives each the item for
 * its current line. The item pointers stay valid only while m_tree is held, so both are replaced
 * together.
 */
#include "modules/filerescue/page/FilerescueCtrl.h"

#include "modules/filerescue/module/FilerescueCheckModule.h"
#include "modules/filerescue/page/PageTexts.h"

#include "foundation/paths/InstallConfig.h"
#include "framework/gui/HeadIcons.h"
#include "framework/include/ModuleTypes.h"
#include "platform/WaitCursor.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>

namespace filerescue
{
namespace
{
// Placeholder for controls whose real place is not known at creation; Layout moves them before
// they matter.
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kLoadingPart{263, 120, 671, 151};
constexpr RECT kComboArrowPart{555, 222, 570, 230};
constexpr COLORREF kPageBackground = 0xDCDCDC;
constexpr COLORREF kBand = 0x5A5A5A;
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr COLORREF kRowBackground2 = 0xF0F0F0;
constexpr COLORREF kLightFont = 0xFFFFFF;
constexpr COLORREF kDarkFont = 0x000000;
// A COLORREF is stored as 0x00BBGGRR, so 0x17C0FF means red 0xFF, green 0xC0 and blue 0x17.
constexpr COLORREF kCategoryDef = 0x17C0FF;
constexpr COLORREF kCategoryOver = 0x62D5FF;
constexpr COLORREF kCategoryDown = 0x0B96C9;
constexpr COLORREF kCategoryDis = 0x7C7A79;
// Frames are numbered from 0, so the animation runs from 0 to 11; at 75 ms a step one round takes
// 900 ms.
constexpr int kLoadingFrames = 12;
constexpr int kLoadingStepMs = 75;
constexpr int kCaptionSize = 14;
constexpr int kHeaderSize = 12;
constexpr int kButtonTextSize = 10;
constexpr int kCategoryWidth = 80;
constexpr int kCategoryHeight = 56;
constexpr int kCategoryGap = 2;
constexpr int kBoxWidth = 180;
constexpr int kBoxHeight = 30;
constexpr int kMarginLeft = 10;
// Measured from the bottom of the head, like kBandHeight: the band ends at 95 and the column
// headers begin at 105, which leaves 10 pixels of background between them.
constexpr int kListBelowHead = 105;
constexpr int kBandHeight = 95;
constexpr int kHeaderHeight = 20;
constexpr int kRowsBelowHeader = 23;
constexpr int kSelectWidth = 55;
constexpr int kSearchInset = 10;
constexpr int kSearchInsetTop = 5;

struct CategoryLook
{
    const wchar_t* textKey;
    const wchar_t* iconKey;
    RECT icon;
};
// The order must match kCategories and the ids counted up from kFirstCategoryId, because one index
// selects the text, the icon, the button and the category.
constexpr CategoryLook kCategoryLooks[] = {
    {L"IDS_BTN_OTHER", L"UNDELETE_RECT_ICON_OTHERS", {424, 272, 445, 298}},
    {L"IDS_BTN_VIDEO", L"UNDELETE_RECT_ICON_VIDEO", {473, 272, 507, 298}},
    {L"IDS_BTN_PHOTOS", L"UNDELETE_RECT_ICON_PHOTOS", {508, 272, 535, 298}},
    {L"IDS_BTN_AUDIO", L"UNDELETE_RECT_ICON_AUDIO", {536, 272, 553, 298}},
};

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    PlaceChild(control, RECT{x, y, x + width, y + height});
}

// Tests the control's own style bit instead of IsWindowVisible, so the answer does not depend on
// whether its parents are visible.
bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

int Ceil(double value)
{
    return static_cast<int>(std::ceil(value));
}

} // namespace

// Members are initialized in the order the class declares them. The flag stands before the
// controls there, so InitSharedLibrary runs before any control is constructed.
CFilerescueCtrl::CFilerescueCtrl(CFilerescueCheckModule* module, PageSeams seams)
    : m_module(module), m_seams(seams.WithDefaults()), m_sharedLibraryStarted(InitSharedLibrary())
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CFilerescueCtrl::~CFilerescueCtrl()
{
    // No report of the module, nor any product event, may reach a page that is going.
    if (m_module != nullptr)
        m_module->SetPageHost(nullptr);
    m_events.Unregister();
    // The machine must not keep a pointer to the head, which is a member and dies with the page.
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    m_dialog.reset();
    // The window is destroyed while this object is still whole: once the base destructor runs,
    // virtual calls no longer reach the handlers of this class.
    if (GetSafeHwnd())
        DestroyWindow();
    m_list.Clear();
    // Only a successful start is paired with a shutdown.
    if (m_sharedLibraryStarted)
        ShutdownSharedLibrary();
}

// Can be called again on a living page: the window, the module's page host and the poll are set up
// only when there is no window yet, while the styles and texts below are applied each time.
// Without a module the page stays a bare window.
bool CFilerescueCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!GetSafeHwnd())
    {
        if (!Create(kClassName, L"", style, rect, parent, id))
            return true;
        if (m_module != nullptr)
        {
            m_module->SetPageOpen(true);
            m_module->SetPageHost(this);
        }
        if (m_productMachine != nullptr)
        {
            // Registration needs both the window and the product machine. Whichever of
            // CreateControl and OnHostAssigned finds both present first does it, and IsRegistered
            // keeps the other from doing it twice.
            if (!m_events.IsRegistered())
                (void)m_events.Register(m_productMachine, m_productIndex);
            m_checkTimer.Arm();
        }
    }
    if (m_module == nullptr)
        return true;
    SetBackgroundColor(GetStyleColor(L"DEFAULT_BACKGROUND", kPageBackground));
    SetTransparent(false);
    if (m_head.Create(this, static_cast<IUndoResolveModule*>(m_module), true,
                      GetStyleRect(HeadIcons::kUndelete.key, HeadIcons::kUndelete.fallback)))
    {
        // The module writes the title into this buffer and is told its size in characters, not
        // bytes.
        std::vector<wchar_t> title(256);
        m_module->GetResolveBtnTitle(title.data(), static_cast<int>(title.size()));
        m_head.SetOwnSolveButton(title.data(), this);
        // There is nothing to restore yet; the button is enabled after a check that found at least
        // one item.
        m_head.EnableSolveButton(false);
    }
    // Created without WS_VISIBLE and shown below, after its image has been set.
    if (!m_loading.GetSafeHwnd())
        (void)m_loading.Create(L"", WS_CHILD, kSmallRect, this, 0);
    m_loading.SetDrawOnParent(true, PartTarget());
    (void)m_loading.SetImage(Atlas(), GetStyleRect(L"UNDELETE_RECT_LOADING", kLoadingPart), kLoadingFrames, true);
    m_loading.ShowWindow(SW_SHOW);
    m_loading.StartAnimation(kLoadingStepMs, 0, kLoadingFrames - 1);
    if (!m_progressText.GetSafeHwnd())
        (void)m_progressText.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
    m_progressText.SetDrawOnParent(true, PartTarget());
    m_progressText.SetFontSize(kCaptionSize);
    m_progressText.SetTextColor(GetStyleColor(L"UNDELETE_COLOR_ROW_FONT", kDarkFont));
    m_progressText.SetTextFormat(DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    m_progressText.SetText(PageText(L"IDS_STRING_PROGRESS"));
    Layout();
    return true;
}

// If the host is assigned before CreateControl there is no window to post events to, so only the
// head receives the host here and CreateControl registers for the events.
void CFilerescueCtrl::OnHostAssigned()
{
    if (m_productMachine == nullptr)
        return;
    PassHostTo(m_head);
    if (GetSafeHwnd() && !m_events.IsRegistered())
        (void)m_events.Register(m_productMachine, m_productIndex);
}

// A page that is itself drawn on its parent hands its own draw target on, so that its parts end up
// on the same surface; otherwise the parts draw on the page.
CWnd* CFilerescueCtrl::PartTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

// Prefers the main window while it exists and falls back to the top-level window that contains the
// page.
HWND CFilerescueCtrl::DialogParent()
{
    if (m_mainWindow != nullptr && m_mainWindow->GetSafeHwnd())
        return m_mainWindow->GetSafeHwnd();
    return ::GetAncestor(GetSafeHwnd(), GA_ROOT);
}

void CFilerescueCtrl::OnTimer(UINT_PTR id)
{
    m_checkTimer.OnTick(id);
}

void CFilerescueCtrl::StartPageLoading()
{
    if (!m_loading.GetSafeHwnd())
        return;
    m_loading.ShowWindow(SW_SHOW);
    m_loading.StartAnimation(kLoadingStepMs, 0, kLoadingFrames - 1);
}

// Restarts the loading face and the poll when the page is shown again after its check was aborted.
// A page that already has results keeps them, and in every other state the poll armed by
// CreateControl is left alone.
void CFilerescueCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (!show || m_resultsShown || PageModuleState(*this) != ModuleState::kCheckAborted)
        return;
    if (m_module != nullptr)
        m_module->SetPageOpen(true);
    m_head.StartLoadingAnimation();
    StartPageLoading();
    if (m_productMachine != nullptr)
        m_checkTimer.Arm();
}

void CFilerescueCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

// Runs on the page's thread. The first successful check builds the result face; later ones only
// refill it.
void CFilerescueCtrl::OnCheckEndMessage(int subModule)
{
    // The product reports the check end of its other sub-modules too; those are not for this page.
    if (subModule != m_subModuleIndex)
        return;
    if (m_loading.GetSafeHwnd())
        m_loading.StopAnimation();
    if (m_resultsShown)
    {
        // A later check: its tree replaces the one shown, which the module may have let go.
        TakeFoundFiles();
        FillPartitions();
        RebuildList();
        m_head.EnableSolveButton(!m_items.empty());
        Layout();
        return;
    }
    if (m_head.GetSafeHwnd())
    {
        m_head.StopLoadingAnimation();
        m_head.LoadingAnimation().ShowWindow(SW_HIDE);
    }
    // A check that ended in another state, such as aborted, leaves the loading face up with its
    // animation stopped; OnShowWindow can start it again.
    if (m_module == nullptr || m_module->GetState() != ModuleState::kChecked)
        return;
    BuildResultView();
}

void CFilerescueCtrl::TakeFoundFiles()
{
    // The items are plain pointers into this tree, so the shared pointer has to be held as long as
    // m_items is used.
    m_tree = m_module != nullptr ? m_module->Found() : nullptr;
    m_items = m_tree ? m_tree->found : std::vector<FoundItem*>();
    m_volumeNames = m_tree ? m_tree->volumeNames : std::vector<std::wstring>();
    // The marks are indices into the previous items and would select other files in the new ones.
    m_checked.clear();
    m_list.SetFirst(0);
}

// Reached only while m_resultsShown is false, which it sets near its end. The controls are created
// where they do not exist yet, styled, and then filled from the module's tree.
void CFilerescueCtrl::BuildResultView()
{
    const CString atlas = Atlas();
    if (m_loading.GetSafeHwnd())
        m_loading.ShowWindow(SW_HIDE);
    if (m_progressText.GetSafeHwnd())
        m_progressText.ShowWindow(SW_HIDE);

    (void)m_list.CreateScrollBar(PartTarget(), kScrollBarId, WS_CHILD | WS_VISIBLE, RECT{0, 0, 16, 100});

    const COLORREF light = GetStyleColor(L"UNDELETE_COLOR_FONT", kLightFont);
    const COLORREF dark = GetStyleColor(L"UNDELETE_COLOR_ROW_FONT", kDarkFont);
    const std::pair<CZoCtrl_Label*, const wchar_t*> captions[] = {{&m_categoryLabel, L"IDS_LABEL_CATEGORY"},
                                                                  {&m_searchLabel, L"IDS_LABEL_SEARCH"},
                                                                  {&m_partitionsLabel, L"IDS_LABEL_PARTITIONS"},
                                                                  {&m_selectHeader, L"IDS_HEADLINE_SELECT"}};
    for (const auto& [label, key] : captions)
    {
        if (!label->GetSafeHwnd())
            (void)label->Create(PageText(key), WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
        label->SetDrawOnParent(true, PartTarget());
        label->SetFontSize(label == &m_selectHeader ? kHeaderSize : kCaptionSize);
        // The select header lies on the light strip of the column headers and needs dark text; the
        // other captions lie on the dark band.
        label->SetTextColor(label == &m_selectHeader ? dark : light);
        label->SetText(PageText(key));
    }
    m_selectHeader.SetTextFormat(DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    // The id carries the index: button 1 gets id 2026, and OnCommand subtracts kFirstCategoryId to
    // get back to kCategories[1], the videos.
    for (size_t i = 0; i < m_categoryButtons.size(); ++i)
    {
        CZoCtrl_Button& button = m_categoryButtons[i];
        if (!button.GetSafeHwnd())
            (void)button.Create(PageText(kCategoryLooks[i].textKey), WS_CHILD | WS_VISIBLE, kSmallRect, this,
                                kFirstCategoryId + static_cast<UINT>(i));
        button.SetDrawOnParent(true, PartTarget());
        button.SetFontSize(kButtonTextSize);
        button.SetBold(true);
        button.SetTextColor(GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_FONT", kDarkFont));
        button.SetMouseCursor(true, IDC_HAND);
        const RECT icon = GetStyleRect(kCategoryLooks[i].iconKey, kCategoryLooks[i].icon);
        (void)button.SetImage(atlas, icon);
        button.SetImageCentered(true);
        // Keeps the text below the icon. The fallback icons are all 26 high, so the inset is 34 in
        // a button 56 high, and with the 2 at the other end 20 pixels remain for the text.
        button.SetContentInset(0, (icon.bottom - icon.top) + 8, 0, 2);
    }
    ColorCategories();

    if (!m_searchBox.GetSafeHwnd())
        (void)m_searchBox.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, kBoxWidth, kBoxHeight}, this, kSearchId);
    m_searchBox.SetDrawOnParent(true, PartTarget());
    m_searchBox.SetBackgroundColor(GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DEF", kCategoryDef));
    m_searchBox.SetTransparent(false);
    const COLORREF boxFont = GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_FONT", kDarkFont);
    m_searchBox.SetStateTextColors(boxFont, boxFont, boxFont, boxFont);
    m_searchBox.SetTextInsets(kSearchInset, kSearchInsetTop, kSearchInset, kSearchInsetTop);

    const std::pair<CZoCtrl_Button*, std::pair<UINT, const wchar_t*>> headers[] = {
        {&m_nameHeader, {kNameHeaderId, L"IDS_HEADLINE_NAME"}},
        {&m_pathHeader, {kPathHeaderId, L"IDS_HEADLINE_PATH"}},
        {&m_sizeHeader, {kSizeHeaderId, L"IDS_HEADLINE_SIZE"}}};
    for (const auto& [button, look] : headers)
    {
        if (!button->GetSafeHwnd())
            (void)button->Create(PageText(look.second), WS_CHILD | WS_VISIBLE, kSmallRect, this, look.first);
        button->SetDrawOnParent(true, PartTarget());
        button->SetFontSize(kHeaderSize);
        button->SetTextColor(dark);
        if (CZoCtrl_Label* label = button->GetLabel(0))
            label->SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    m_nameHeader.SetMouseCursor(true, IDC_SIZENS);
    // The list can be sorted by name only. A disabled window gets no mouse input, so these two
    // headers serve as plain captions.
    m_pathHeader.EnableWindow(false);
    m_sizeHeader.EnableWindow(false);

    if (!m_partitions.GetSafeHwnd())
        (void)m_partitions.CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, kBoxWidth, kBoxHeight}, this, kPartitionsId);
    m_partitions.SetDrawOnParent(true, PartTarget());
    m_partitions.Initialize(L"", boxFont, boxFont, GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OVER", kCategoryOver),
                            GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DEF", kCategoryDef),
                            GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DEF", kCategoryDef),
                            GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OVER", kCategoryOver),
                            GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DOWN", kCategoryDown), 0);
    // The combo box may have no label yet, so both the pointer and its window are checked.
    if (CZoCtrl_Label* label = m_partitions.GetLabel(); label != nullptr && label->GetSafeHwnd())
    {
        label->SetBold(true);
        label->SetFontSize(kHeaderSize);
        label->SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        label->SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        label->SetTextPadding(13, 0, 13, 0);
    }

    // The order matters: FillPartitions needs the volume names taken here and chooses the volume
    // that RebuildList filters by, and Layout picks the face to place by m_resultsShown.
    TakeFoundFiles();
    FillPartitions();
    m_resultsShown = true;
    RebuildList();
    m_head.EnableSolveButton(!m_items.empty());
    Layout();
}

// Keeps two parallel lists in display order: m_volumeOrder holds the volume index behind each
// entry, m_volumeDisplay its name. With the order {2, 0, 1} the first entry in the box stands for
// volume 2. The selection goes back to the first entry, or to 0 when there are no volumes.
void CFilerescueCtrl::FillPartitions()
{
    m_volumeOrder = VolumeDisplayOrder(m_volumeNames);
    m_volumeDisplay.clear();
    for (const int index : m_volumeOrder)
        m_volumeDisplay.push_back(m_volumeNames[static_cast<size_t>(index)]);
    m_selectedVolume = m_volumeOrder.empty() ? 0 : static_cast<uint32_t>(m_volumeOrder.front());
    if (!m_partitions.GetSafeHwnd())
        return;
    m_partitions.RemoveAllItems();
    for (const std::wstring& name : m_volumeDisplay)
        (void)m_partitions.AddItem(name.c_str());
    m_partitions.SetShownText(m_volumeDisplay.empty() ? L"" : m_volumeDisplay.front().c_str());
}

void CFilerescueCtrl::ColorCategories()
{
    for (size_t i = 0; i < m_categoryButtons.size(); ++i)
    {
        CZoCtrl_Button& button = m_categoryButtons[i];
        if (!button.GetSafeHwnd())
            continue;
        // The selected category gets the strong colors; the others get the paler set whose keys
        // contain OUT.
        if (kCategories[i] == m_category)
            button.SetBackgroundColors(GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DEF", kCategoryDef),
                                       GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OVER", kCategoryOver),
                                       GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DOWN", kCategoryDown),
                                       GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_DIS", kCategoryDis), 0, false,
                                       CLR_INVALID);
        else
            button.SetBackgroundColors(GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OUT_DEF", 0xF0F0F0),
                                       GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OUT_OVER", 0xFFFFFF),
                                       GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OUT_DOWN", 0xDCDCDC),
                                       GetStyleColor(L"UNDELETE_COLOR_BTN_CATEGORY_OUT_DIS", kCategoryDis), 0, false,
                                       CLR_INVALID);
        button.Redraw(false);
    }
}

// Needed whenever the items, the category, the partition or the direction change. The search
// pattern is kept, so a typed search goes on applying to the new view.
void CFilerescueCtrl::RebuildList()
{
    if (m_module == nullptr)
        return;
    CWaitCursor wait;
    m_categoryView = CategoryView(m_items, m_category, m_selectedVolume, m_reverse);
    // The state of the search belongs to the old view and must be dropped before it is applied to
    // the new one.
    m_search.Reset();
    ApplySearch();
}

// Also called alone when just the pattern changes; the category view stays valid then and is not
// computed again.
void CFilerescueCtrl::ApplySearch()
{
    m_search.Apply(m_items, m_categoryView, m_pattern);
}

// The scroll position is not reset here; Layout clamps it to the length of the new list.
void CFilerescueCtrl::OnCategoryClicked(FileCategory category)
{
    if (category == m_category)
        return;
    m_category = category;
    ColorCategories();
    RebuildList();
    Layout();
}

void CFilerescueCtrl::OnPartitionChanged(int displayIndex)
{
    // Rejects a negative index, as for no choice, and one past the end, since the index is used on
    // both parallel lists below.
    if (displayIndex < 0 || static_cast<size_t>(displayIndex) >= m_volumeOrder.size())
        return;
    m_selectedVolume = static_cast<uint32_t>(m_volumeOrder[static_cast<size_t>(displayIndex)]);
    m_partitions.SetShownText(m_volumeDisplay[static_cast<size_t>(displayIndex)].c_str());
    RebuildList();
    Layout();
}

void CFilerescueCtrl::OnNameHeaderClicked()
{
    m_reverse = !m_reverse;
    RebuildList();
    Layout();
}

void CFilerescueCtrl::OnSearchTextChanged()
{
    if (!m_searchBox.GetSafeHwnd())
        return;
    m_pattern = SearchPattern(m_searchBox.GetFullText().GetString());
    ApplySearch();
    Layout();
}

// Any id other than the path and size headers yields the name header.
CZoCtrl_Button& CFilerescueCtrl::Header(UINT id)
{
    return id == kPathHeaderId ? m_pathHeader : id == kSizeHeaderId ? m_sizeHeader : m_nameHeader;
}

// Places one of two faces, depending on m_resultsShown, and does nothing before the window exists.
// It runs after each change of the list as well as on resizing, because it also updates the rows
// and the scroll range.
void CFilerescueCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    const int headBottom = m_head.GetSafeHwnd() ? m_head.GetHeight() : 0;
    Place(m_head, 0, 0, width, headBottom);
    if (!m_resultsShown)
    {
        const int line = m_progressText.GetSafeHwnd() ? m_progressText.GetLineHeight() : 0;
        const int textTop = Ceil((height - headBottom - line) / 2.0);
        Place(m_progressText, 0, textTop, width, line);
        if (m_loading.GetSafeHwnd())
        {
            const int frameWidth = m_loading.GetFrameWidth();
            Place(m_loading, (width - frameWidth) / 2, textTop + line + 20, frameWidth, m_loading.GetFrameHeight());
        }
        // Nothing is erased, as PaintContent fills the background itself.
        Invalidate(FALSE);
        return;
    }

    const int margin = GetStyleInt(L"DETAILS_MARGIN_LEFT", kMarginLeft);
    const int captionTop = headBottom + 10;
    const int captionHeight = m_categoryLabel.GetLineHeight();
    Place(m_categoryLabel, margin, captionTop, m_categoryLabel.GetTextWidth(-1, nullptr), captionHeight);
    const int buttonsTop = captionTop + captionHeight + 5;
    // Each button starts 82 pixels after the one before: with a margin of 10 they begin at 10, 92,
    // 174 and 256.
    for (size_t i = 0; i < m_categoryButtons.size(); ++i)
        Place(m_categoryButtons[i], margin + static_cast<int>(i) * (kCategoryWidth + kCategoryGap), buttonsTop,
              kCategoryWidth, kCategoryHeight);
    // These two groups are anchored to the right edge. The partition box ends 30 pixels before it,
    // and the search box ends 110 pixels before the partition box.
    Place(m_searchLabel, width - 500, captionTop, m_searchLabel.GetTextWidth(-1, nullptr), captionHeight);
    Place(m_searchBox, width - 500, buttonsTop, kBoxWidth, kBoxHeight);
    Place(m_partitionsLabel, width - 210, captionTop, m_partitionsLabel.GetTextWidth(-1, nullptr), captionHeight);
    Place(m_partitions, width - 210, buttonsTop, kBoxWidth, kBoxHeight);

    const int barWidth = ScrollBar().GetSafeHwnd() ? ScrollBar().GetBarWidth() : 0;
    const int headerTop = headBottom + kListBelowHead;
    // The select header's text fits its column less one pixel.
    int selectSize = kHeaderSize;
    // Each layout starts again from the full size, so a size reduced earlier does not stick. The
    // loop stops at 54 pixels or less, or at size 1.
    m_selectHeader.SetFontSize(selectSize);
    while (selectSize > 1 && m_selectHeader.GetTextWidth(-1, nullptr) > kSelectWidth - 1)
        m_selectHeader.SetFontSize(--selectSize);
    Place(m_selectHeader, width - barWidth - kSelectWidth, headerTop, kSelectWidth, kHeaderHeight);
    Place(m_sizeHeader, width - barWidth - 140, headerTop, 80, kHeaderHeight);
    // A fifth of the width left after the bar and 10 pixels, rounded up. A page 800 wide with a
    // bar of 16 gives 774 * 20 / 100 = 154.8, so 155, and the path header then starts at 25 + 155
    // + 25 = 205.
    const int nameWidth = Ceil((width - barWidth - 10) * 20 / 100.0);
    Place(m_nameHeader, 25, headerTop, nameWidth, kHeaderHeight);
    const int nameRight = 25 + nameWidth;
    Place(m_pathHeader, nameRight + 25, headerTop, (width - barWidth - 140) - nameRight - 20, kHeaderHeight);

    // Only as many rows as fit: scrolling binds them to other items.
    const int rowsTop = headerTop + kRowsBelowHeader;
    const int rowWidth = width - margin - barWidth;
    size_t fit = 0;
    // A row counts once its top is above the bottom of the page, so the last one may be cut off:
    // 100 pixels and rows of 30 would give tops at 0, 30, 60 and 90, hence four rows.
    while (rowsTop + static_cast<int>(fit) * CFilerescueListItemCtrl::kItemHeight < height)
        ++fit;
    m_list.ShowRows(fit, margin, rowsTop, rowWidth, CFilerescueListItemCtrl::kItemHeight);

    const int listed = static_cast<int>(m_search.listed.size());
    // Must follow ShowRows, since the clamp uses the new number of rows. It pulls the first line
    // back when the list got shorter or the page taller.
    if (ScrollBar().GetSafeHwnd())
        m_list.SetLines(listed, ClampFirstVisible(m_list.First(), listed, static_cast<int>(m_list.ShownRows())),
                        RECT{width - barWidth - 5, headerTop, width - 5, height});
    Invalidate(FALSE);
}

// The row keeps the addresses of m_items and m_checked. Both are members that are refilled in
// place, so the rows outlast a new check.
std::unique_ptr<CZoCtrl> CFilerescueCtrl::MakeRow(UINT id)
{
    std::unique_ptr<CZoCtrl> row =
        CreatedRow(std::make_unique<CFilerescueListItemCtrl>(&m_items, &m_checked), *this, id, PartTarget());
    // The stripes follow the row's id and not its item, so they stand still while the list scrolls
    // through them.
    if (row && id % 2 == 1)
        row->SetBackgroundColor(GetStyleColor(L"UNDELETE_COLOR_ROW_BG_2", kRowBackground2));
    return row;
}

// Turns a line of the list into an index into m_items through m_search.listed. A negative line, or
// one past the end, binds -1, meaning no item.
void CFilerescueCtrl::BindRow(CZoCtrl& row, int32_t line)
{
    // A negative line is raised to 0 first, because converting it to size_t would give a huge
    // number.
    const size_t position = static_cast<size_t>(std::max(line, 0));
    static_cast<CFilerescueListItemCtrl&>(row).BindItem(
        line >= 0 && position < m_search.listed.size() ? m_search.listed[position] : -1);
}

// Later fills cover earlier ones, so the order is fixed: background, band, the controls on the
// band, then the header strip, its captions and finally the rows.
void CFilerescueCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    if (!IsVisible())
        return;
    const int headBottom = m_head.GetSafeHwnd() ? m_head.GetHeight() : 0;
    if (m_resultsShown)
        FillWithColor(dc, RECT{rect.left, rect.top + headBottom, rect.right, rect.top + headBottom + kBandHeight},
                      GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND_ADDITIONAL", kBand));
    std::vector<CZoCtrl*> drawn = {&m_head,          &m_loading,     &m_progressText,
                                   &m_categoryLabel, &m_searchLabel, &m_partitionsLabel};
    for (CZoCtrl_Button& button : m_categoryButtons)
        drawn.push_back(&button);
    drawn.insert(drawn.end(), {&m_partitions, &m_searchBox, &ScrollBar()});
    for (CZoCtrl* control : drawn)
    {
        if (Shown(*control))
            control->DrawTo(dc, alpha);
    }
    if (!m_resultsShown)
        return;
    const int barWidth = ScrollBar().GetSafeHwnd() ? ScrollBar().GetBarWidth() : 0;
    // Takes the strip's place from the header that Layout positioned and computes it only if that
    // header has no window.
    const int headerTop = m_selectHeader.GetSafeHwnd() ? m_selectHeader.GetTop() : headBottom + kListBelowHead;
    FillWithColor(
        dc, RECT{rect.left + 10, rect.top + headerTop, rect.right - barWidth - 5, rect.top + headerTop + kHeaderHeight},
        GetStyleColor(L"UNDELETE_COLOR_ROW_BG", kRowBackground));
    for (CZoCtrl* control : {static_cast<CZoCtrl*>(&m_selectHeader), static_cast<CZoCtrl*>(&m_nameHeader),
                             static_cast<CZoCtrl*>(&m_pathHeader), static_cast<CZoCtrl*>(&m_sizeHeader)})
    {
        if (Shown(*control))
            control->DrawTo(dc, alpha);
    }
    m_list.DrawRows(dc, alpha);
}

bool CFilerescueCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case kCheckEndMessage: {
        // Unpacks the event that was posted to this window, so that it is handled here on the
        // page's thread.
        const ProductEventPoster::Event posted = m_events.Take(wParam, lParam);
        if (posted.event == ProductEvent::kCheckEnd)
            OnCheckEndMessage(posted.index);
        break;
    }
    case CZoCtrl_TextBox::kTextChanged:
        // The message carries the id of the text box, and only the search box counts.
        if (static_cast<UINT>(wParam) == kSearchId)
            OnSearchTextChanged();
        break;
    case CZoCtrl_ComboBox::kItemChosen:
        OnPartitionChanged(m_partitions.GetCurSel());
        break;
    default:
        return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
    }
    *result = 0;
    return true;
}

BOOL CFilerescueCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // The buttons send other notifications as well; anything but a click goes to the base class.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl::OnCommand(wParam, lParam);
    // Covers ids 2025 to 2028; 2029 is already the partition box.
    if (id >= kFirstCategoryId && id < kFirstCategoryId + kCategories.size())
    {
        OnCategoryClicked(kCategories[id - kFirstCategoryId]);
        return TRUE;
    }
    if (id == kNameHeaderId)
    {
        OnNameHeaderClicked();
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

BOOL CFilerescueCtrl::PreTranslateMessage(MSG* message)
{
    // Windows sends wheel messages to the window with the focus, so the list is offered them here
    // before they are dispatched; otherwise it would not scroll while the search box has the
    // focus.
    if (m_list.ForwardWheel(*message))
        return TRUE;
    if (m_searchBox.GetSafeHwnd() && m_searchBox.PreTranslateMessage(message))
        return TRUE;
    return FALSE;
}
} // namespace filerescue
