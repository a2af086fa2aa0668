// The cockpit's pure rules: the full-screen test, page parts and sizes, where
// each child goes, the place beside the taskbar, show times, button ids, the fade
// and which clicks act.
#include "cockpit/rules/ClickRules.h"
#include "cockpit/rules/CockpitChildLayout.h"
#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/FullscreenRules.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/rules/TextRules.h"

#include <gtest/gtest.h>

#include <climits>

using namespace cockpit;

namespace
{
// The right and bottom edges are exclusive, as in any RECT, so this monitor is 1920 by 1080 and a
// window with bottom 1079 misses its last row.
constexpr RECT kMonitor{0, 0, 1920, 1080};

// Only the two rects and the style are set; the rest keeps the defaults of the struct. The tests
// rely on those defaults describing an existing, visible, enabled window that is not the desktop,
// because each refusal case changes just one fact from here.
FullscreenWindowFacts Covering(LONG style)
{
    FullscreenWindowFacts facts;
    facts.windowRect = kMonitor;
    facts.monitorRect = kMonitor;
    facts.style = style;
    return facts;
}

// RECT has no comparison operator of its own, so the edges are compared one by one. A failed check
// reports only false, which is why the table loops stream a case name or index beside it.
bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

TEST(CockpitFullscreen, WindowSizeRules)
{
    // The height sits in the high word and the width in the low word: 1080 * 65536 + 1920 =
    // 70780800. A refused window gives 0 instead.
    constexpr int kFull = (1080 << 16) + 1920;
    FullscreenWindowFacts hidden = Covering(WS_POPUP);
    hidden.visible = false;
    FullscreenWindowFacts disabled = Covering(WS_POPUP);
    disabled.enabled = false;
    FullscreenWindowFacts shell = Covering(WS_POPUP);
    shell.isDesktopOrShell = true;
    // This window reaches 8 pixels past the monitor on each side, so it does cover the screen.
    // Only its style can refuse it: WS_OVERLAPPEDWINDOW brings a caption and a sizing frame.
    FullscreenWindowFacts maximised = Covering(WS_OVERLAPPEDWINDOW);
    maximised.windowRect = {-8, -8, 1928, 1088};
    FullscreenWindowFacts shortByOne = Covering(WS_POPUP);
    shortByOne.windowRect.bottom = 1079;
    FullscreenWindowFacts none = Covering(WS_POPUP);
    none.exists = false;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together. The border row and the caption row
    // therefore pin that both bits must be set to count as a caption; a test for either bit would
    // refuse the plain border too.
    const struct
    {
        const char* name;
        FullscreenWindowFacts facts;
        int size;
    } cases[] = {
        {"borderless over the monitor", Covering(WS_POPUP | WS_VISIBLE), kFull},
        {"only a border", Covering(WS_POPUP | WS_BORDER), kFull},
        {"caption over the monitor", Covering(WS_POPUP | WS_CAPTION), 0},
        {"sizing frame", Covering(WS_POPUP | WS_THICKFRAME), 0},
        {"maximised with caption", maximised, 0},
        {"one pixel short", shortByOne, 0},
        {"hidden", hidden, 0},
        {"disabled", disabled, 0},
        {"desktop or shell", shell, 0},
        {"no window", none, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FullscreenWindowSize(c.facts), c.size) << c.name;
}

TEST(CockpitFullscreen, ParentChainDecides)
{
    // The sizes run from the window itself up through its parents. Where the chain changes, the
    // first size that differs from the window's own decides: {0, 5, 9} stops at 5 with index 1 and
    // never gets to 9. Without a change the window's own size stands with index 0, and an empty
    // chain also gives 0 and 0, so that index must not be used to read from it.
    const struct
    {
        std::vector<int> sizes;
        int size;
        size_t index;
    } cases[] = {
        {{}, 0, 0},
        {{7}, 7, 0},
        {{0}, 0, 0},
        // A full-screen child of a window that is not: not full screen.
        {{7, 0}, 0, 1},
        {{0, 0, 9}, 9, 2},
        {{0, 5, 9}, 5, 1},
    };
    for (const auto& c : cases)
    {
        const FullscreenChainResult result = DecideFullscreenChain(c.sizes);
        EXPECT_EQ(result.size, c.size) << c.sizes.size();
        EXPECT_EQ(result.decidingIndex, c.index) << c.sizes.size();
    }
}

TEST(CockpitFullscreen, SystemFolderExceptionIsAPrefix)
{
    // The folders are in lower case while the images mix cases, so the comparison has to ignore
    // case. One folder has no closing backslash and the others do. The closing backslash of the
    // first is what keeps C:\WindowsApps out, and a search anywhere in the path instead of at its
    // start would let C:\Games\windows in.
    const std::vector<std::wstring> folders{L"C:\\windows\\", L"C:\\windows\\system32", L"C:\\windows\\syswow64\\"};
    const struct
    {
        const wchar_t* image;
        bool below;
    } cases[] = {
        {L"C:\\Windows\\explorer.exe", true},
        {L"c:\\WINDOWS\\System32\\viewer.exe", true},
        {L"C:\\MyWindows\\game.exe", false},
        {L"C:\\Games\\windows\\game.exe", false},
        {L"C:\\WindowsApps\\game.exe", false},
        {L"D:\\windows\\game.exe", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsImageBelowSystemFolder(c.image, folders), c.below) << c.image;
    EXPECT_FALSE(IsImageBelowSystemFolder(L"C:\\Windows\\x.exe", {L""}));
}

TEST(CockpitPages, VisiblePartsPerPage)
{
    // caption, main text, picture, click areas, options, reset, hosted, browser, window
    const struct
    {
        int page;
        bool parts[9];
    } cases[] = {
        {0, {false, false, false, false, false, false, false, false, false}},
        {1, {true, true, false, false, false, false, false, false, true}},
        {2, {true, false, false, false, true, true, false, false, true}},
        {3, {true, true, false, false, false, false, false, false, true}},
        {4, {false, false, true, true, false, false, false, false, true}},
        {5, {false, false, false, false, false, false, true, false, true}},
        {6, {false, false, false, false, false, false, true, false, true}},
        {7, {false, false, false, false, false, false, false, true, true}},
    };
    for (const auto& c : cases)
    {
        // Page 0 is the one row without even the window. Pages 1 and 3 share the same parts, as do
        // 5 and 6, so what tells those apart has to come from the other page rules.
        const CockpitPageParts p = PartsOfPage(c.page);
        // The order must follow the table's columns, because the parts are compared by position. A
        // failure prints only that position: part 3 is the click areas, part 7 the browser.
        const bool got[9] = {p.caption,     p.mainText,      p.picture, p.clickAreas, p.optionsList,
                             p.resetButton, p.hostedControl, p.browser, p.window};
        for (int index = 0; index < 9; ++index)
            EXPECT_EQ(got[index], c.parts[index]) << "page " << c.page << " part " << index;
    }
}

TEST(CockpitPages, SizesPerPage)
{
    CockpitMetrics metrics; // the coded defaults: M 10, L 30
    metrics.headerHeight = 40;
    CockpitPageContent text;
    text.hasCaption = true;
    text.captionWidth = 100;
    text.captionHeight = 20;
    text.mainTextShown = true;
    // The lambda holds a reference to this variable, and the copies of the content made below
    // carry the same reference. It must outlive them, and it is checked before a later call can
    // overwrite it.
    int askedWidth = 0;
    text.mainTextHeight = [&askedWidth](int width) {
        askedWidth = width;
        return 50;
    };
    // header 40 + 2M + (M + 20) + (M + 50)
    constexpr int kTextHeight = 40 + 20 + 30 + 60;

    // The caption needs only 100 + 2 x 30 = 160, so the least width of 400 for a text page
    // applies.
    EXPECT_EQ(CockpitPageSize(1, text, metrics).cx, 400);
    EXPECT_EQ(CockpitPageSize(1, text, metrics).cy, kTextHeight);
    // The text is measured at the final page width less the left margin on both sides, so the
    // width has to be settled before the height.
    EXPECT_EQ(askedWidth, 400 - 60);

    CockpitPageContent wide = text;
    wide.captionWidth = 500;
    // Here the caption goes beyond the least width: 500 + 2 x 30 = 560.
    EXPECT_EQ(CockpitPageSize(1, wide, metrics).cx, 560);

    CockpitPageContent message = text;
    message.buttonCount = 2;
    message.widestButton = 100;
    message.checkBoxCount = 2;
    // + button row 72 + 2M, + 2 x (2M + 30)
    EXPECT_EQ(CockpitPageSize(3, message, metrics).cx, 400);
    EXPECT_EQ(CockpitPageSize(3, message, metrics).cy, kTextHeight + 92 + 100);
    message.hasIcon = true;
    message.iconWidth = 24;
    // The icon's share is added on top of the least width and not absorbed by it, although the
    // short caption would leave room: 400 becomes 478.
    EXPECT_EQ(CockpitPageSize(3, message, metrics).cx, 400 + 30 + 48);
    message.buttonCount = 3;
    message.widestButton = 200;
    // Three buttons of 200 and another 60 need 660, more than the 478 that caption and icon ask
    // for. The widest demand sets the page.
    EXPECT_EQ(CockpitPageSize(3, message, metrics).cx, 660);

    CockpitPageContent pictured;
    pictured.picture = {320, 240};
    pictured.hosted = {300, 200};
    EXPECT_EQ(CockpitPageSize(4, pictured, metrics).cx, 320);
    EXPECT_EQ(CockpitPageSize(4, pictured, metrics).cy, 240);
    // The hosted control's 200 plus the header of 40. That this equals the picture's height on
    // page 4 is chance; page 6 has no header and stays at 200.
    EXPECT_EQ(CockpitPageSize(5, pictured, metrics).cy, 240);
    EXPECT_EQ(CockpitPageSize(6, pictured, metrics).cy, 200);
    EXPECT_EQ(CockpitPageSize(6, pictured, metrics).cx, 300);
    EXPECT_EQ(CockpitPageSize(7, pictured, metrics).cx, 320);
    EXPECT_EQ(CockpitPageSize(7, pictured, metrics).cy, 320);
    // Options: the settings width, header + 3M + caption + 2M + 6 lines.
    EXPECT_EQ(CockpitPageSize(2, text, metrics).cx, 1000);
    // The 480 are six lines of 80: five for the list and a sixth in which the reset button is
    // centred, as the options layout further down places them.
    EXPECT_EQ(CockpitPageSize(2, text, metrics).cy, 40 + 30 + 20 + 20 + 480);
    // Any other page: at least 200 wide.
    CockpitPageContent empty;
    EXPECT_EQ(CockpitPageSize(0, empty, metrics).cx, 200);
    // With nothing to show, the header of 40 and two margins of 10 remain.
    EXPECT_EQ(CockpitPageSize(0, empty, metrics).cy, 60);
}

TEST(CockpitPages, KindsAndTheHeaderBand)
{
    // message page, hosted page, header; header height with a 16-high label, no logo, margin 5
    const struct
    {
        int page;
        bool message;
        bool hosted;
        bool header;
    } cases[] = {
        {0, false, false, true}, {1, false, false, true}, {2, false, false, true}, {3, true, false, true},
        {4, true, false, false}, {5, false, true, true},  {6, false, true, false}, {7, false, false, true},
    };
    // The page's kind does not settle the header: page 4 is a message page and page 6 a hosted
    // page, yet neither has one, and their header height is 0 whatever the label measures.
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsMessagePage(c.page), c.message) << "page " << c.page;
        EXPECT_EQ(IsHostedPage(c.page), c.hosted) << "page " << c.page;
        EXPECT_EQ(PageHasHeader(c.page), c.header) << "page " << c.page;
        // The close button's 20 is the least height; margins above and below.
        EXPECT_EQ(CockpitHeaderHeight(c.page, 16, 0, 5), c.header ? 30 : 0) << "page " << c.page;
    }
    // The tallest of close button, label and logo counts, plus the margin twice: 25 + 10 = 35
    // here, and 40 + 10 = 50 once a logo outgrows the label.
    EXPECT_EQ(CockpitHeaderHeight(1, 25, 0, 5), 35);
    EXPECT_EQ(CockpitHeaderHeight(1, 25, 40, 5), 50);
}

TEST(CockpitChildLayout, HeaderGroupIsCentredAndTheShorterMeetsTheTallersBottom)
{
    // Logo and label are centred as one group: 40 + 100 leaves 260, so the group starts at 130 and
    // the label follows at 170. The taller one starts at the margin. The shorter one ends two
    // pixels below the taller one's bottom, not level with it: 5 + 30 - 20 + 2 = 17 for the label
    // beside the 30-high logo.
    const struct
    {
        const char* name;
        bool hasLogo;
        SIZE logo;
        RECT logoRect;
        RECT labelRect;
    } cases[] = {
        {"no logo", false, {}, {}, {150, 5, 250, 25}},
        {"taller logo", true, {40, 30}, {130, 5, 170, 35}, {170, 17, 270, 37}},
        {"shorter logo", true, {40, 10}, {130, 17, 170, 27}, {170, 5, 270, 25}},
    };
    for (const auto& c : cases)
    {
        CockpitHeaderFacts facts;
        facts.width = 400;
        facts.headerHeight = 50;
        facts.margin = 5;
        facts.align = 2;
        facts.closeMarginRight = 8;
        facts.label = {100, 20};
        facts.hasLogo = c.hasLogo;
        facts.logo = c.logo;
        const CockpitHeaderRects rects = LayoutCockpitHeader(facts);
        // Without a logo the row's logo rect is only a filler, so the result is not compared.
        if (c.hasLogo)
        {
            EXPECT_TRUE(Same(rects.logo, c.logoRect)) << c.name;
        }
        EXPECT_TRUE(Same(rects.label, c.labelRect)) << c.name;
        // The close button is the same in each row, since it depends on the header alone: 400 - 8
        // - 20 = 372 across and (50 - 20) / 2 = 15 down.
        EXPECT_TRUE(Same(rects.close, {372, 15, 392, 35})) << c.name;
    }
}

TEST(CockpitChildLayout, MessagePictureAndOptionsParts)
{
    CockpitMessageFacts facts;
    facts.width = 400;
    facts.top = 40;
    facts.marginTop = 10;
    facts.marginLeft = 30;
    facts.hasCaption = true;
    facts.caption = {120, 20};
    facts.hasMainText = true;
    int askedWidth = 0;
    facts.mainTextHeight = [&askedWidth](int width) {
        askedWidth = width;
        return 45;
    };
    facts.buttonCount = 3;
    facts.buttonHeight = 72;
    // An image that is not loaded still takes one pixel.
    facts.checkBoxes = {{20, 16}, {0, 0}};
    const CockpitMessageRects message = LayoutCockpitMessage(facts);
    EXPECT_TRUE(Same(message.caption, {30, 60, 370, 80}));
    // The page's 400 less the left margin of 30 on both sides, the same width that the caption and
    // main text rects get.
    EXPECT_EQ(askedWidth, 340);
    EXPECT_TRUE(Same(message.mainText, {30, 90, 370, 135}));
    // Three slots of 340 / 3 rounded up, each inset by 10 on both sides.
    const RECT buttons[] = {{40, 155, 134, 227}, {154, 155, 248, 227}, {268, 155, 362, 227}};
    // This stops the test on a wrong count, because the loop below would otherwise read past the
    // end of the vector. The check boxes are guarded the same way.
    ASSERT_EQ(message.buttons.size(), 3u);
    for (int index = 0; index < 3; ++index)
        EXPECT_TRUE(Same(message.buttons[index], buttons[index])) << "button " << index;
    ASSERT_EQ(message.checkBoxes.size(), 2u);
    // Each check box line is 30 high with 20 above it, so the first label starts at 227 + 20 =
    // 247. The image is centred in that line, 247 + (30 - 16) / 2 = 254, and the label begins 10
    // after the image's right edge, at 60.
    EXPECT_TRUE(Same(message.checkBoxes[0], {30, 254, 50, 270}));
    EXPECT_TRUE(Same(message.checkBoxLabels[0], {60, 247, 370, 277}));
    EXPECT_TRUE(Same(message.checkBoxes[1], {30, 311, 31, 312}));
    EXPECT_TRUE(Same(message.checkBoxLabels[1], {41, 297, 370, 327}));

    // With an icon, caption and icon are centred on one line as high as the taller.
    CockpitMessageFacts iconic = facts;
    iconic.hasIcon = true;
    iconic.icon = {24, 32};
    const CockpitMessageRects withIcon = LayoutCockpitMessage(iconic);
    // Across the page the caption alone is centred, not the pair: (400 - 120) / 2 = 140. The icon
    // then stands 15 to its left, at 140 - 15 - 24 = 101. Downwards the line is as high as the
    // icon, so the caption drops to 60 + (32 - 20) / 2 = 66.
    EXPECT_TRUE(Same(withIcon.icon, {101, 60, 125, 92}));
    EXPECT_TRUE(Same(withIcon.caption, {140, 66, 260, 86}));

    const CockpitPictureRects picture = LayoutCockpitPicture(300, 200);
    EXPECT_TRUE(Same(picture.picture, {0, 0, 300, 200}));
    EXPECT_TRUE(Same(picture.close, {270, 10, 290, 30}));
    // The two click areas leave the top right corner, 270 to 300 across and 0 to 30 down, to the
    // close button. An area that covered it would compete for the clicks meant to close the page.
    EXPECT_TRUE(Same(picture.clickAreas[0], {0, 0, 270, 200}));
    EXPECT_TRUE(Same(picture.clickAreas[1], {270, 30, 300, 200}));

    CockpitOptionsFacts options;
    options.width = 1000;
    options.top = 40;
    options.marginTop = 10;
    options.marginLeft = 30;
    options.settingsLineHeight = 80;
    options.captionHeight = 20;
    options.resetPreferredWidth = 100;
    options.resetHeight = 30;
    const CockpitOptionsRects wide = LayoutCockpitOptions(options);
    EXPECT_TRUE(Same(wide.caption, {30, 60, 970, 80}));
    EXPECT_TRUE(Same(wide.list, {30, 100, 970, 500}));
    // The button is its preferred 100 plus 30 on either side, centred: (1000 - 160) / 2 = 420.
    // Downwards it sits in the middle of the 80-high line under the list: 500 + (80 - 30) / 2 =
    // 525.
    EXPECT_TRUE(Same(wide.reset, {420, 525, 580, 555}));
    // A reset text wider than the page is cut to the page less its margins.
    options.width = 200;
    options.resetPreferredWidth = 300;
    EXPECT_TRUE(Same(LayoutCockpitOptions(options).reset, {30, 525, 170, 555}));
}

TEST(CockpitPlacement, BesideTheTaskbarOnEachSide)
{
    const RECT screen{0, 0, 1024, 768};
    // The edge that the work area lacks tells where the taskbar is. At the bottom, top and left
    // the page reaches one pixel over the work area's edge (729 for 728, 39 for 40, 59 for 60),
    // but at the right it ends exactly on 964. Along the other axis it goes to the right or bottom
    // end of the screen.
    const struct
    {
        const char* name;
        RECT workArea;
        RECT placed;
    } cases[] = {
        {"bottom", {0, 0, 1024, 728}, {624, 529, 1024, 729}},
        {"top", {0, 40, 1024, 768}, {624, 39, 1024, 239}},
        {"left", {60, 0, 1024, 768}, {59, 568, 459, 768}},
        {"right", {0, 0, 964, 768}, {564, 568, 964, 768}},
    };
    for (const auto& c : cases)
    {
        CockpitScreenFacts facts;
        facts.screen = screen;
        facts.hasWorkArea = true;
        facts.workArea = c.workArea;
        // The margin of 10 changes nothing here, because each page is far lower than the work
        // area; it takes effect only when a page has to be cut.
        const RECT placed = PlaceCockpit({400, 200}, facts, 10);
        EXPECT_TRUE(Same(placed, c.placed))
            << c.name << ": " << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
    }
}

TEST(CockpitPlacement, TallPagesAreCutAndWithoutFactsTheCornerStays)
{
    CockpitScreenFacts facts;
    facts.screen = {0, 0, 1024, 768};
    facts.hasWorkArea = true;
    facts.workArea = {0, 0, 1024, 728};
    const RECT cut = PlaceCockpit({400, 900}, facts, 10);
    // A page of 900 does not fit, so its height becomes the work area's less the margin twice. It
    // is cut at the side away from the taskbar: the bottom stays at 729 and the top comes to 21.
    EXPECT_EQ(cut.bottom - cut.top, 728 - 20);
    EXPECT_GE(cut.top, 0);
    EXPECT_EQ(cut.bottom, 729);

    facts.workArea = {0, 40, 1024, 768};
    const RECT cutTop = PlaceCockpit({400, 900}, facts, 10);
    EXPECT_EQ(cutTop.top, 39);
    EXPECT_EQ(cutTop.bottom - cutTop.top, 708);

    // Without a work area the taskbar's own rect and edge are used. The page then starts exactly
    // at its right edge, 50, without the one-pixel overlap.
    CockpitScreenFacts shell;
    shell.screen = facts.screen;
    shell.hasShellTaskbar = true;
    shell.shellTaskbar = {0, 0, 50, 768};
    shell.shellEdge = ABE_LEFT;
    EXPECT_TRUE(Same(PlaceCockpit({400, 200}, shell, 10), RECT{50, 568, 450, 768}));

    // With neither source the page goes to the screen's bottom right corner: 1024 - 400 = 624 and
    // 768 - 200 = 568.
    CockpitScreenFacts nothing;
    nothing.screen = facts.screen;
    EXPECT_TRUE(Same(PlaceCockpit({400, 200}, nothing, 10), RECT{624, 568, 1024, 768}));
}

TEST(CockpitMessages, ShowTimesOfSimpleMessages)
{
    // Without a button the rows fit five seconds taken off and a floor of five: 20 gives 15, while
    // 8 would give 3 and is raised to 5. With a button the time is taken as given, and 0 stays 0,
    // which means no time-out.
    const struct
    {
        int seconds;
        bool button;
        int ms;
    } cases[] = {
        {20, false, 15000}, {8, false, 5000}, {3, false, 5000}, {0, false, 5000},
        {20, true, 20000},  {3, true, 3000},  {0, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimpleMessageShowTimeMs(c.seconds, c.button), c.ms) << c.seconds << " " << c.button;
}

TEST(CockpitMessages, ButtonIdsThatCollideAreRefused)
{
    // A button's window gets its id plus 2024. The sum has to fit 16 bits, so -2024 (0) and 63511
    // (65535) are the outermost usable ids. It also must not meet the pop-up's own controls: 237
    // would become 2261, the close button, and 19544 would become 21568, the reset button. INT_MAX
    // is there because adding 2024 to it overflows an int, so the range must be checked before the
    // sum is made.
    const struct
    {
        int id;
        bool usable;
    } cases[] = {
        {0, true},      {1, true},    {236, true},   {237, false},   {238, false},     {239, true},
        {2259, true},   {2260, true}, {19543, true}, {19544, false}, {19545, true},    {63511, true},
        {63512, false}, {-1, true},   {-2024, true}, {-2025, false}, {INT_MAX, false}, {INT_MIN, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUsableButtonId(c.id), c.usable) << c.id;
}

TEST(CockpitMessages, FadeStepsAndMouseOver)
{
    int alpha = 0;
    int steps = 0;
    // Direction 1 fades in, 2 fades out and 0 is at rest. The loop ends only when a step returns
    // 0, and that last step is counted too.
    for (int direction = 1; direction != 0; ++steps)
    {
        const CockpitFadeState next = NextFadeStep(alpha, direction);
        alpha = next.alpha;
        direction = next.direction;
        EXPECT_FALSE(next.pageEnded);
    }
    EXPECT_EQ(alpha, 255);
    // At the pause of 20 ms that the poll rule gives between fade steps, 27 steps make a fade of
    // about 540 ms.
    EXPECT_EQ(steps, 27);
    steps = 0;
    bool ended = false;
    // The fade out starts from the alpha of 255 that the first loop left behind. The flag is
    // overwritten on each round, so what is checked afterwards is the last step's report that the
    // page has ended.
    for (int direction = 2; direction != 0; ++steps)
    {
        const CockpitFadeState next = NextFadeStep(alpha, direction);
        alpha = next.alpha;
        direction = next.direction;
        ended = next.pageEnded;
    }
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(steps, 27);
    EXPECT_TRUE(ended);
    EXPECT_EQ(NextFadeStep(120, 0).alpha, 120);

    // The message gets its full show time again, counted from now: 1000 + 3000 = 4000, however
    // little was left before. A deadline of 0 means none. That is the result without a show time
    // and on the other pages tried here, and a page that had no deadline does not gain one.
    EXPECT_EQ(DeadlineAfterMouseOver(500, CockpitPage::kMessage, 3000, 1000), 4000u);
    EXPECT_EQ(DeadlineAfterMouseOver(500, CockpitPage::kMessage, 0, 1000), 0u);
    EXPECT_EQ(DeadlineAfterMouseOver(500, CockpitPage::kPictureMessage, 3000, 1000), 0u);
    EXPECT_EQ(DeadlineAfterMouseOver(500, CockpitPage::kInformation, 3000, 1000), 0u);
    EXPECT_EQ(DeadlineAfterMouseOver(0, CockpitPage::kMessage, 3000, 1000), 0u);
}

TEST(CockpitMessages, PollRoundsAndDeadlines)
{
    // A fade outranks everything; a shown page is only watched; only the idle page takes a message.
    const struct
    {
        int direction;
        int page;
        bool queueEmpty;
        bool fadeStep;
        bool takeNext;
        DWORD pauseMs;
    } cases[] = {
        {1, 3, false, true, false, 20},  {2, 0, false, true, false, 20},  {0, 3, false, false, false, 500},
        {0, 7, true, false, false, 500}, {0, 0, false, false, true, 100}, {0, 0, true, false, false, 100},
    };
    for (const auto& c : cases)
    {
        // The pause depends on the state alone: 20 ms during a fade, 500 ms with a page shown and
        // 100 ms when idle, whether or not messages wait.
        const CockpitPoll poll = NextPoll(c.direction, c.page, c.queueEmpty);
        EXPECT_EQ(poll.fadeStep, c.fadeStep) << c.direction << " " << c.page << " " << c.queueEmpty;
        EXPECT_EQ(poll.takeNext, c.takeNext) << c.direction << " " << c.page << " " << c.queueEmpty;
        EXPECT_EQ(poll.pauseMs, c.pauseMs) << c.direction << " " << c.page << " " << c.queueEmpty;
    }
    EXPECT_FALSE(DeadlinePassed(0, 5000));
    // The deadline's own moment does not count as passed; the time must be beyond it.
    EXPECT_FALSE(DeadlinePassed(5000, 5000));
    EXPECT_TRUE(DeadlinePassed(5000, 5001));
}

TEST(CockpitMessages, OnlyAClickActsAndOnTheOwnControlsOnlyOneThatBeganThere)
{
    // The handles are made up. They need only differ from each other and from 0, which stands for
    // no control.
    constexpr uintptr_t kClose = 0x1010;
    constexpr uintptr_t kReset = 0x2020;
    constexpr WORD kMove = 2;
    constexpr WORD kLeave = 3;
    constexpr WORD kDoubleClick = 5;
    // This numbers one showing of a page and is not a kind of page. Two messages in a row are of
    // the same kind and share the close button, so only such a number can tell a press begun on
    // the earlier one.
    constexpr unsigned kPage = 7;
    using Source = CockpitCommandSource;
    const struct
    {
        const char* name;
        WORD code;
        Source source;
        CockpitPress press;
        bool acts;
    } cases[] = {
        {"pressed and released on the close button", kCockpitClickCode, Source::kOwnControl, {kClose, kPage}, true},
        {"the pointer came onto it", kMove, Source::kOwnControl, {kClose, kPage}, false},
        {"the pointer left it", kLeave, Source::kOwnControl, {kClose, kPage}, false},
        {"a double click", kDoubleClick, Source::kOwnControl, {kClose, kPage}, false},
        {"pressed on the page before", kCockpitClickCode, Source::kOwnControl, {kClose, kPage - 1}, false},
        {"pressed on another control", kCockpitClickCode, Source::kOwnControl, {kReset, kPage}, false},
        {"never pressed on this page", kCockpitClickCode, Source::kOwnControl, {}, false},
        {"a message's button clicked", kCockpitClickCode, Source::kMessageButton, {}, true},
        {"the pointer came onto a message's button", kMove, Source::kMessageButton, {}, false},
    };
    // For the pop-up's own controls the code, the pressed control and the page number must all
    // match. A message's button needs only the click code, so its rows leave the press empty.
    for (const auto& c : cases)
        EXPECT_EQ(CommandActs(c.code, c.source, c.press, kClose, kPage), c.acts) << c.name;
    // An empty press would match control 0 on page 0 by plain comparison, so the missing control
    // has to be refused in its own right.
    EXPECT_FALSE(CommandActs(kCockpitClickCode, Source::kOwnControl, {}, 0, 0)) << "no control: nothing began there";
}

TEST(CockpitTexts, ArgumentsFillTheTextsPlacesAndNothingElse)
{
    // Arguments are used up from left to right. In the third row the first two %s take both, and
    // the third stays as written. A doubled percent sign is no escape: in %%s the first sign is
    // kept and the %s after it is filled.
    const struct
    {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"%s %s", L"Altivo 2.1"},
        {L"About %s (%s)", L"About Altivo (2.1)"},
        // Directives other than %s, a lone % at the end and %s beyond the arguments stay as they are.
        {L"%d%% %s %n %s %s %", L"%d%% Altivo %n 2.1 %s %"},
        {L"%%s", L"%Altivo"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillInArguments(c.text, {L"Altivo", L"2.1"}), c.expected) << c.text;
    // An argument is never read for directives of its own.
    EXPECT_EQ(FillInArguments(L"%s %s", {L"%s", L"x"}), L"%s x");
}
