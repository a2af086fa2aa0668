// A window that shows the toolkit's controls with the atlas, the fonts and the
// style file of the grafix folder, for a look at them as a user sees them.
// It closes itself after the seconds given as its argument (default 20);
// with "box" it also asks a question in the toolkit's message box over itself.
// It tells scripts/screenshots.sh once drawn (tests/support/ScreenDrawn.h):
// the screen "toolkit-gallery", or "toolkit-messagebox" once the box is up.
//   ToolkitGallery.exe [seconds] [box]
#include "foundation/paths/InstallConfig.h"
#include "platform/MessagePump.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoComboBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoProgressBar.h"
#include "toolkit/controls/ZoScrollBar.h"
#include "toolkit/controls/ZoToolTip.h"
#include "toolkit/styles/StyleLookup.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <vector>

namespace
{
constexpr UINT_PTR kCloseTimer = 1;
constexpr int kDefaultSeconds = 20;
// The rightmost controls end at x = 736 and the list at y = 766, which leaves a margin of 24 px on
// both sides. A control added beyond that needs a larger page.
constexpr int kWidth = 760;
constexpr int kHeight = 790;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The page: an opaque control that closes the program when its window goes.
class GalleryPage : public CZoCtrl
{
  protected:
    // Destroying the window is enough to end the program: it leads to OnDestroy, whose quit
    // message ends the loop in Run.
    void OnTimer(UINT_PTR id) override
    {
        if (id == kCloseTimer)
            DestroyWindow();
    }
    void OnDestroy() override
    {
        // Posted here and not in OnTimer, so that the loop in Run ends however the window goes.
        PostQuitMessage(0);
        CZoCtrl::OnDestroy();
    }
};

// A list row: a module icon, a name and a line of detail on a background of its own.
class GalleryRow : public CZoCtrl_ListItemCtrl
{
  public:
    GalleryRow(const wchar_t* name, const wchar_t* detail, COLORREF background)
        : m_nameText(name), m_detailText(detail), m_background(background)
    {
    }
    // Makes the icon and the two labels as children of the row, but has them draw on the row's
    // draw target; PaintContent then draws them one by one. The constructor only stores the texts
    // and the colour that are used here.
    void CreateContent() override
    {
        CWnd* target = GetDrawTarget();
        SetBackgroundColor(m_background);
        m_icon.SetDrawMode(CZoCtrl_Image::kModeFit);
        if (m_icon.Create(L"", kChild, RECT{8, 4, 36, 32}, this, 1))
        {
            m_icon.SetDrawOnParent(true, target);
            m_icon.SetImage(CString(GetGrafixImagePath().GetPath()),
                            GetStyleRect(L"TOOLKIT_RECT_MODULE_ICON", RECT{1140, 300, 1188, 348}));
        }
        Text(m_name, m_nameText, RECT{46, 2, 380, 20}, 14, true, RGB(31, 78, 121));
        Text(m_detail, m_detailText, RECT{46, 19, 380, 35}, 12, false, RGB(90, 100, 110));
    }
    // Fits the rectangles in CreateContent: the icon runs from 4 to 32, with 4 px above and below,
    // and the detail line ends at 35. Change them together.
    int GetItemHeight() override { return 36; }
    // The three children get the alpha the row was given, so they fade together with it. A child
    // added to the row must be drawn here too.
    void PaintContent(HDC dc, const RECT&, float alpha) override
    {
        m_icon.DrawTo(dc, alpha);
        m_name.DrawTo(dc, alpha);
        m_detail.DrawTo(dc, alpha);
    }

  private:
    // Shared set-up of the two labels. If the label cannot be created, it gets no font and no
    // text, and the rest of the row is still built.
    void Text(CZoCtrl_Label& label, const wchar_t* text, const RECT& rect, int size, bool bold, COLORREF color)
    {
        if (!label.Create(L"", kChild, rect, this, 1))
            return;
        label.SetDrawOnParent(true, GetDrawTarget());
        label.SetFont(L"Roboto", color, size, bold, false, false);
        label.SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        label.SetText(text);
    }

    // Pointers, not copies: the texts must live until CreateContent has read them. Build passes
    // string literals, which live as long as the program.
    const wchar_t* m_nameText;
    const wchar_t* m_detailText;
    COLORREF m_background;
    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_detail;
};

// Owns the page and the controls on it. Members are destroyed in reverse order, so the controls go
// first, while the page object they were given as parent still exists.
struct Gallery
{
    GalleryPage page;
    std::vector<std::unique_ptr<CZoCtrl>> controls;

    // The vector holds pointers, so when it grows the controls stay where they are and the
    // references returned earlier remain valid. Build relies on this, as it keeps using a control
    // after adding others.
    template <typename T> T& Add()
    {
        controls.push_back(std::make_unique<T>());
        return static_cast<T&>(*controls.back());
    }

    // The named style wins: colour, size, bold and format are used only when ApplyStyle returns
    // false. Changing these arguments therefore shows no effect while the style file has the
    // style.
    CZoCtrl_Label& Label(const wchar_t* text, const RECT& rect, const wchar_t* style, COLORREF color, int size,
                         bool bold, UINT format)
    {
        auto& label = Add<CZoCtrl_Label>();
        (void)label.Create(L"", kChild, rect, &page, 1);
        if (!label.ApplyStyle(style))
        {
            label.SetFont(L"Roboto", color, size, bold, false, false);
            label.SetTextFormat(format);
        }
        label.SetText(text);
        return label;
    }

    CZoCtrl_Image& Image(const RECT& rect, const RECT& part, int mode)
    {
        auto& image = Add<CZoCtrl_Image>();
        image.SetDrawMode(mode);
        (void)image.Create(L"", kChild, rect, &page, 1);
        image.SetImage(CString(GetGrafixImagePath().GetPath()), part);
        return image;
    }

    // Fills the page from top to bottom. The page's window must exist already, since it is the
    // parent in each Create call, so Run calls this after CreateControl.
    void Build()
    {
        // The pictures are all parts of this one file. The place of a part is looked up by name in
        // the style, and the rectangle written beside the name is the value to fall back on.
        const CString atlas(GetGrafixImagePath().GetPath());
        page.SetBackgroundColor(GetStyleColor(L"TOOLKIT_GALLERY_BG", RGB(244, 246, 248)));
        page.SetTransparent(false);

        Image(RECT{24, 20, 129, 53}, GetStyleRect(L"TABCTRL_RECT_LOGO_COMPANY", RECT{0, 0, 105, 33}), 3);
        Label(L"Toolkit gallery", RECT{150, 16, 560, 56}, L"LABEL_TITLE", RGB(31, 78, 121), 22, true,
              DT_VCENTER | DT_SINGLELINE);
        Label(L"Labels, pictures, animated states and bars drawn from the atlas with the Roboto fonts.",
              RECT{24, 64, 736, 92}, L"LABEL_BODY", RGB(51, 63, 74), 15, false, DT_VCENTER | DT_SINGLELINE);

        // A panel stretched by nine-slice, with a label and an icon on it.
        auto& panel =
            Image(RECT{24, 108, 364, 300}, GetStyleRect(L"TOOLKIT_RECT_PANEL", RECT{1000, 300, 1120, 400}), 0);
        // By the rectangles given here a part of 120 x 100 is stretched to 340 x 192. Nine-slice
        // keeps the corners within the insets at their size and stretches only what lies between
        // them.
        panel.SetNineSliceInsets(8, 24, 8, 8);
        Image(RECT{40, 140, 88, 188}, GetStyleRect(L"TOOLKIT_RECT_MODULE_ICON", RECT{1140, 300, 1188, 348}), 2);
        Label(L"Registry", RECT{100, 140, 340, 166}, L"LABEL_PANEL_TITLE", RGB(31, 78, 121), 18, true,
              DT_VCENTER | DT_SINGLELINE);
        Label(L"No invalid entries were found. The last check ran a minute ago and took two seconds.",
              RECT{100, 168, 344, 236}, L"LABEL_PANEL_TEXT", RGB(90, 100, 110), 13, false, 0);
        auto& shrunk = Label(L"This line is shrunk until it fits its width", RECT{40, 248, 344, 280},
                             L"LABEL_PANEL_SHRUNK", RGB(46, 109, 164), 16, false, DT_VCENTER | DT_SINGLELINE);
        shrunk.SetShadow(true, RGB(220, 226, 234), 1, 1);

        // Check boxes from the atlas sheets, the level bars and the state icons.
        Label(L"Check boxes", RECT{392, 108, 560, 132}, L"LABEL_BODY", RGB(51, 63, 74), 15, false,
              DT_VCENTER | DT_SINGLELINE);
        CheckBox(L"Check at start", RECT{392, 140, 560, 160}, true, false, false);
        CheckBox(L"Show details", RECT{568, 140, 736, 160}, false, false, true);
        Label(L"Levels", RECT{392, 176, 560, 200}, L"LABEL_BODY", RGB(51, 63, 74), 15, false,
              DT_VCENTER | DT_SINGLELINE);
        // The two level pictures are 118 x 35 by their fallback rectangles, and so are their
        // controls, which shows them at their own size.
        Image(RECT{392, 206, 510, 241}, GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_EMPTY", RECT{453, 0, 571, 35}), 3);
        Image(RECT{524, 206, 642, 241}, GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_YELLOW", RECT{590, 0, 708, 35}), 3);
        auto& states = Add<CZoCtrl_StateCtrl>();
        (void)states.Create(L"", kChild, RECT{392, 252, 424, 284}, &page, 1);
        // The strip of 128 x 32 holds four pictures side by side, 128 / 4 = 32 px each, which is
        // the size of the control. A strip of another width needs another count.
        states.SetImage(atlas, GetStyleRect(L"TOOLKIT_RECT_STATE_ICONS", RECT{1000, 410, 1128, 442}), 4, true);
        states.StartAnimation(700, 0, 0);

        // A progress bar over the empty level bar, gliding to its value.
        Label(L"Progress", RECT{440, 256, 600, 280}, L"LABEL_BODY", RGB(51, 63, 74), 15, false,
              DT_VCENTER | DT_SINGLELINE);
        auto& progress = Add<CZoCtrl_ProgressBar>();
        (void)progress.Create(L"", kChild, RECT{440, 286, 570, 326}, &page, 1);
        // Background and bar are parts of equal size, 118 x 35 each by the fallbacks, so that the
        // filled bar lies exactly over the empty one.
        progress.SetImage(CZoCtrl_ProgressBar::kImageBackground, atlas,
                          GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_EMPTY", RECT{453, 0, 571, 35}));
        progress.SetImage(CZoCtrl_ProgressBar::kImageBar, atlas,
                          GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_YELLOW", RECT{590, 0, 708, 35}));
        progress.SetPos(65, true, false);

        // A scroll bar from the list's parts, a quarter of the way down.
        auto& scroll = Add<CZoCtrl_ScrollBar>();
        (void)scroll.Create(nullptr, L"", kChild, RECT{712, 108, 728, 400}, &page, 1);
        scroll.SetBackgroundImage(atlas, RECT{},
                                  GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BACKGROUND", RECT{529, 162, 545, 177}), 0);
        // The thumb's part is 12 x 12 by its fallback; insets of 2 px on each side leave a middle
        // of 8 x 8.
        scroll.SetThumbImage(atlas, GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX_BORDER", RECT{2, 2, 2, 2}),
                             GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX", RECT{515, 162, 527, 174}));
        scroll.SetUpButtonImages(atlas, GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_UP", RECT{479, 162, 495, 250}), 0);
        scroll.SetDownButtonImages(atlas, GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_DOWN", RECT{497, 162, 513, 250}),
                                   0);
        scroll.SetLineStep(20);
        scroll.SetScrollInfo(ZoScrollInfo{1000, 0, 250, 250}, true);

        // The loading strip, animated, beside a warning icon.
        Label(L"Loading", RECT{24, 320, 200, 344}, L"LABEL_BODY", RGB(51, 63, 74), 15, false,
              DT_VCENTER | DT_SINGLELINE);
        auto& loading = Add<CZoCtrl_StateCtrl>();
        (void)loading.Create(L"", kChild, RECT{24, 352, 58, 383}, &page, 1);
        // Twelve frames in a strip 671 - 263 = 408 px wide make 34 px each, and the strip is 31
        // high: the control is 34 x 31 too, so no frame is scaled.
        loading.SetImage(atlas, GetStyleRect(L"DCM_HEADCTRL_RECT_LOADING", RECT{263, 120, 671, 151}), 12, true);
        loading.StartAnimation(80, 0, 0);
        Image(RECT{80, 344, 128, 392}, GetStyleRect(L"TOOLKIT_RECT_WARNING_ICON", RECT{700, 300, 748, 348}), 2);

        // A combo box with the list arrow from the atlas, shown open over the buttons.
        Label(L"Schedule", RECT{150, 322, 300, 346}, L"LABEL_BODY", RGB(51, 63, 74), 15, false,
              DT_VCENTER | DT_SINGLELINE);
        auto& combo = Add<CZoCtrl_ComboBox>();
        (void)combo.CreateControl(kChild, RECT{150, 350, 330, 380}, &page, 1);
        combo.GetLabel()->SetFont(L"Roboto", RGB(51, 63, 74), 14, false, false, false);
        combo.GetLabel()->SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        combo.GetLabel()->SetTextPadding(8, 0, 0, 0);
        combo.Initialize(L"Every day", RGB(51, 63, 74), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                         RGB(220, 227, 234), RGB(238, 244, 250), RGB(197, 211, 224), 1);
        combo.AddItem(L"Every week");
        combo.AddItem(L"Every second week, on Sunday");
        combo.GetDropDown()->SetColors(RGB(51, 63, 74), RGB(255, 255, 255), RGB(255, 255, 255), RGB(46, 109, 164));
        combo.GetButton()->SetStateImages(atlas,
                                          GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_DOWN", RECT{497, 162, 513, 250}));
        combo.GetButton()->SetImageCentered(true);
        // Comes after the label, the items and the arrow button have been set up, and before the
        // list is opened.
        combo.Layout();
        combo.ToggleDropDown();
        // One and a half item heights down is the middle of the second row, so the picture shows a
        // highlighted row without a real mouse. With items 30 high this is 45, halfway between 30
        // and 60.
        combo.GetDropDown()->HoverAt(combo.GetItemHeight() + combo.GetItemHeight() / 2);

        // Buttons on the atlas backgrounds of each state, with their captions.
        const wchar_t* captions[] = {L"Repair", L"Hover", L"Pressed", L"Disabled"};
        // Runs parallel to the captions: entry i of both arrays describes button i, and the loop
        // below counts to 4 for both.
        const wchar_t* parts[] = {L"TOOLKIT_RECT_BUTTON_NORMAL", L"TOOLKIT_RECT_BUTTON_HOVER",
                                  L"TOOLKIT_RECT_BUTTON_PRESSED", L"TOOLKIT_RECT_BUTTON_DISABLED"};
        // Not a place in the atlas: the four fields are the widths of the left, top, right and
        // bottom borders.
        const RECT insets = GetStyleRect(L"TOOLKIT_INSETS_BUTTON", RECT{6, 6, 6, 6});
        for (int i = 0; i < 4; ++i)
        {
            // Buttons 136 wide every 150 px leave gaps of 14: they start at 24, 174, 324 and 474,
            // and the last ends at 610.
            const int x = 24 + 150 * i;
            auto& button = Button(captions[i], RECT{x, 420, x + 136, 460});
            // Each state's picture is set as the button's ordinary image, so all four can be seen
            // at once without a mouse. The fallback parts lie 45 px apart and are 40 high: for i =
            // 2 the part runs from 390 to 430.
            button.SetImage(atlas, GetStyleRect(parts[i], RECT{560, 300 + 45 * i, 680, 340 + 45 * i}));
            button.SetNineSlice(true, insets.left, insets.top, insets.right, insets.bottom);
            button.SetLabelColors(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(90, 104, 118), 0);
            // Only the last button really is in the state it shows; Hover and Pressed are enabled
            // buttons that merely look so.
            if (i == 3)
                button.EnableWindow(false);
        }

        // Buttons with colour backgrounds: a gradient, an animated icon, a faded disabled one.
        auto& scan = Button(L"Scan now", RECT{24, 476, 160, 512});
        scan.SetBackgroundColors(RGB(46, 109, 164), RGB(91, 155, 213), RGB(31, 78, 121), RGB(46, 109, 164), 8, true,
                                 RGB(31, 78, 121));
        // Its tooltip, shown at once with the cursor put on the button.
        scan.SetToolTip(L"Checks the registry, the junk files and the browsers, and lists what it found.", L"Scan now",
                        L"", RECT{}, RECT{}, true);
        RECT scanRect{};
        // SetCursorPos takes screen coordinates, so the button's place is read from its window and
        // not from the page's layout. The point 60, 18 lies inside the button of 136 x 36, at half
        // its height.
        GetWindowRect(scan.GetSafeHwnd(), &scanRect);
        // A tooltip shows only while the cursor is over its owner, hence no wait is started if the
        // cursor could not be moved. Even with a delay of 0 it appears only later, once messages
        // are being pumped.
        if (scan.GetToolTip() && SetCursorPos(scanRect.left + 60, scanRect.top + 18))
            scan.GetToolTip()->StartWait(0);
        auto& busy = Button(L"Checking", RECT{174, 476, 334, 512});
        busy.SetBackgroundColors(RGB(220, 227, 234), RGB(238, 244, 250), RGB(197, 211, 224), RGB(220, 227, 234), 6,
                                 false, CZoCtrl_Button::kGradientFromNormal);
        // Button() gives every caption white text, which would be hard to read on this pale
        // background.
        busy.SetTextColor(RGB(31, 78, 121));
        // The same loading strip as above: frames of 34 x 31, which fit the button's height of 36.
        busy.SetAnimation(atlas, 6, 3, GetStyleRect(L"DCM_HEADCTRL_RECT_LOADING", RECT{263, 120, 671, 151}), 12, true);
        busy.Layout();
        busy.StartAnimation(80, 0, 0);
        auto& faded = Button(L"Resolve", RECT{348, 476, 484, 512});
        faded.SetBackgroundColors(RGB(60, 154, 95), RGB(80, 176, 115), RGB(45, 120, 74), RGB(60, 154, 95), 8, false,
                                  CZoCtrl_Button::kGradientFromNormal);
        // Shows only because the button is disabled in the next line.
        faded.SetDisabledAlpha(0.5f);
        faded.EnableWindow(false);

        // Check boxes in the other states.
        CheckBox(L"Disabled", RECT{24, 536, 184, 556}, false, true, false);
        CheckBox(L"Disabled, checked", RECT{200, 536, 400, 556}, true, true, false);
        CheckBox(L"Small box, checked", RECT{416, 536, 616, 556}, true, false, true);

        // A list of rows, scrolled two rows down, with the list's own scroll bar.
        Label(L"List", RECT{24, 576, 200, 600}, L"LABEL_BODY", RGB(51, 63, 74), 15, false, DT_VCENTER | DT_SINGLELINE);
        // Filled in before the list exists, because the list's Create takes the whole set for its
        // scroll bar. The parts are those of the single scroll bar above.
        ZoScrollBarImages images;
        images.file = atlas;
        images.background = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BACKGROUND", RECT{529, 162, 545, 177});
        images.thumbInsets = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX_BORDER", RECT{2, 2, 2, 2});
        images.thumb = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BOX", RECT{515, 162, 527, 174});
        images.upStrip = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_UP", RECT{479, 162, 495, 250});
        images.downStrip = GetStyleRect(L"RECT_LISTCTRL_SCROLLBAR_BTN_DOWN", RECT{497, 162, 513, 250});
        auto& list = Add<CZoCtrl_ListCtrl>();
        list.SetTransparent(false);
        list.SetBackgroundColor(RGB(255, 255, 255));
        // Without a list there is nothing to put rows in. What was built so far stays on the page;
        // only the rows and the note beside them are left out.
        if (!list.Create(kChild, RECT{24, 606, 444, 766}, &page, 1, images))
            return;
        const wchar_t* names[][2] = {
            {L"Registry", L"12 invalid entries in 3 categories"},
            {L"Junk files", L"1.4 GB in temporary folders"},
            {L"Browsers", L"Cookies and history of 2 browsers"},
            {L"Drivers", L"All drivers are up to date"},
            {L"Programs", L"4 updates are available"},
            {L"Start-up", L"9 programs start with Windows"},
            {L"Disk space", L"C: has 38 GB free"},
            {L"Deleted files", L"No search has run yet"},
        };
        int index = 0;
        for (const auto& name : names)
        {
            // The remainder is taken before index goes up, so the first row is white, the second
            // grey, and so on in turn. The rows are handed to the list as plain pointers and,
            // unlike the other controls, are not kept in the controls vector.
            const COLORREF background = index++ % 2 ? RGB(240, 244, 248) : RGB(255, 255, 255);
            (void)list.AddItem(new GalleryRow(name[0], name[1], background), nullptr, true);
        }
        list.Layout();
        // Counted from 0, so "Browsers" comes to the top. Eight rows of 36 px make 288 in a list
        // 160 high, which leaves 128 px to scroll, more than the 72 of two rows. With five rows or
        // fewer, 180 px at most, this could not be shown.
        list.ScrollToItem(2);
        Label(L"Rows of their own height, scrolled by pixel or by row, with the wheel anywhere over them.",
              RECT{464, 606, 736, 680}, L"LABEL_PANEL_TEXT", RGB(90, 100, 110), 13, false, 0);
    }

    // Creates a button with a white caption and no background: the caller adds pictures or
    // colours, and another text colour if the background is light.
    CZoCtrl_Button& Button(const wchar_t* text, const RECT& rect)
    {
        auto& button = Add<CZoCtrl_Button>();
        (void)button.Create(text, kChild, rect, &page, 1);
        button.SetFont(L"Roboto", RGB(255, 255, 255), 15, true, false, false);
        button.SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return button;
    }

    CZoCtrl_CheckBox& CheckBox(const wchar_t* text, const RECT& rect, bool checked, bool disabled, bool small)
    {
        auto& box = Add<CZoCtrl_CheckBox>();
        // The small and the normal box come from different sheets, 32 x 64 and 40 x 80 by their
        // fallbacks.
        const RECT sheet = small ? GetStyleRect(L"DEFAULTCTRL_CHECKBOX_DETAILS", RECT{76, 609, 108, 673})
                                 : GetStyleRect(L"SETTINGSDLG_CHECKBOX", RECT{141, 173, 181, 253});
        box.SetCheckImages(CString(GetGrafixImagePath().GetPath()), sheet);
        (void)box.Create(text, kChild, rect, &page, 1);
        box.SetFont(L"Roboto", RGB(51, 63, 74), 14, false, false, false);
        box.SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        box.SetLabelColors(RGB(51, 63, 74), RGB(31, 78, 121), RGB(31, 78, 121), RGB(165, 180, 195), 0);
        // White, the default, would vanish on the light page.
        box.SetCheckedTextColor(RGB(51, 63, 74), 0);
        // The same text for both states, so that a click changes the box but not its caption.
        box.SetCheckTexts(text, text);
        box.SetCheck(checked);
        if (disabled)
            box.EnableWindow(false);
        return box;
    }
};

// Builds the page, starts its timer and pumps messages until the page has gone. Returns the quit
// code, 0 from the page's OnDestroy, or 1 if the page's window could not be created.
int Run(int seconds, bool askQuestion)
{
    // A local of this function, so that the controls are gone before wWinMain shuts the shared
    // library down.
    Gallery gallery;
    // Centres the page: on a screen of 1920 x 1080 it starts at (1920 - 760) / 2 = 580 and (1080 -
    // 790) / 2 = 145.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    if (!gallery.page.CreateControl(WS_POPUP | WS_VISIBLE | WS_BORDER, RECT{x, y, x + kWidth, y + kHeight}, nullptr, 0))
        return 1;
    gallery.Build();
    // Started after Build, so the time taken to build is not part of the seconds. The timer counts
    // in milliseconds: 5 seconds are 5000. wWinMain has made sure that the number is above 0.
    gallery.page.SetTimer(kCloseTimer, static_cast<UINT>(seconds) * 1000);
    ::InvalidateRect(gallery.page.GetSafeHwnd(), nullptr, TRUE);
    // The signal is arranged before the box is opened, since the call that shows the box returns
    // only when the question has ended. The page alone is already one top-level window, so the
    // condition waits for at least two.
    if (askQuestion)
        (void)TestSupport::SignalWhenDrawn(L"toolkit-messagebox",
                                           [] { return TestSupport::ShownTopLevelWindows() >= 2; });
    else
        (void)TestSupport::SignalWhenDrawn(L"toolkit-gallery");
    // The close timer ends the question with the page, which takes its box along.
    if (askQuestion)
        (void)ShowMessageBox(gallery.page.GetSafeHwnd(),
                             L"The browser is still open. Close it now so that its history, cookies and cache can be "
                             L"removed?",
                             L"Browser cleaning", L"Close the browser", L"Skip");
    int quitCode = 0;
    // Pumping does all the work, so the body is empty; the loop ends when PumpMessage returns
    // false, with the code in quitCode.
    while (PumpMessage(&quitCode))
    {
    }
    return quitCode;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    // _wtoi reads leading digits and gives 0 if there are none: "15 box" is 15 seconds, while
    // "box" alone gives 0 and so ends up as the default of 20, as does a negative number.
    int seconds = commandLine && *commandLine ? _wtoi(commandLine) : kDefaultSeconds;
    if (seconds <= 0)
        seconds = kDefaultSeconds;
    // Must come before Run, as the controls draw with the GDI+, styles, images and fonts it sets
    // up.
    InitSharedLibrary();
    // Looks for the letters anywhere in the command line, in lower case only, so the order of the
    // arguments does not matter for it. The seconds, however, must come first to be read.
    const bool askQuestion = commandLine && wcsstr(commandLine, L"box") != nullptr;
    const int result = Run(seconds, askQuestion);
    ShutdownSharedLibrary();
    return result;
}
