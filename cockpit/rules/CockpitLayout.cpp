/*
 * Decides which children a page shows, how large the pop-up is and where it stands. The three
 * functions share no state, only the page number and the measured facts. The size from
 * CockpitPageSize is what PlaceCockpit anchors, and there the height may still be cut while the
 * width stays. The taskbar is taken from the work area first, then from the shell; with neither,
 * the pop-up goes to the screen's bottom right corner.
 */
#include "cockpit/rules/CockpitLayout.h"

#include <algorithm>

namespace cockpit
{
CockpitPageParts PartsOfPage(int page)
{
    CockpitPageParts parts;
    // Set before the switch, so a page number without a case still shows the window, with no
    // children in it.
    parts.window = page != CockpitPage::kIdle;
    switch (page)
    {
    case CockpitPage::kInformation:
    case CockpitPage::kMessage:
        parts.caption = parts.mainText = true;
        break;
    case CockpitPage::kOptions:
        parts.caption = parts.optionsList = parts.resetButton = true;
        break;
    case CockpitPage::kPictureMessage:
        parts.picture = parts.clickAreas = true;
        break;
    case CockpitPage::kHostedControl:
    case CockpitPage::kHostedControlWithoutHeader:
        parts.hostedControl = true;
        break;
    case CockpitPage::kEmbeddedPage:
        parts.browser = true;
        break;
    default:
        break;
    }
    return parts;
}

namespace
{
// Header, margins, caption and main text: the height of the text pages.
int TextPageHeight(int width, const CockpitPageContent& content, const CockpitMetrics& metrics)
{
    // The two margins are the space above the first part and below the last. With a header of 60,
    // margin 10, a caption of 20 and a text of 50 the height is 60 + 20 + 30 + 60 = 170.
    int height = metrics.headerHeight + 2 * metrics.marginTop;
    if (content.hasCaption)
        height += metrics.marginTop + content.captionHeight;
    // An empty std::function throws when called, so it is tested along with the flag.
    if (content.mainTextShown && content.mainTextHeight)
        height += metrics.marginTop + content.mainTextHeight(width - 2 * metrics.marginLeft);
    return height;
}
} // namespace

SIZE CockpitPageSize(int page, const CockpitPageContent& content, const CockpitMetrics& metrics)
{
    const int captionSpan = content.captionWidth + 2 * metrics.marginLeft;
    switch (page)
    {
    case CockpitPage::kInformation: {
        // The width has to be final before the height is asked for, because the main text is
        // measured at that width.
        const int width = std::max(captionSpan, kCockpitMinMessageWidth);
        return {width, TextPageHeight(width, content, metrics)};
    }
    case CockpitPage::kOptions:
        // Five of the six lines are the list's (kCockpitOptionsListLines); the sixth holds the
        // reset button. Changing one count means changing the other.
        return {std::max(metrics.settingsWidth, captionSpan), metrics.headerHeight + 3 * metrics.marginTop +
                                                                  content.captionHeight + 2 * metrics.marginTop +
                                                                  6 * metrics.settingsLineHeight};
    case CockpitPage::kMessage: {
        int width = std::max(captionSpan, kCockpitMinMessageWidth);
        // The icon counts twice because the caption stays centred: the room it takes on the left
        // is needed on the right as well. The margin is the half-margin gap on both sides. An icon
        // of 32 with margin 30 adds 94.
        if (content.hasIcon)
            width += metrics.marginLeft + 2 * content.iconWidth;
        // The buttons share equal slots, so the widest one counts for all: three at 140 ask for
        // (140 + 20) * 3 = 480. This must precede the height, which depends on the width.
        width = std::max(width, (content.widestButton + kCockpitButtonPadding) * content.buttonCount);
        int height = TextPageHeight(width, content, metrics);
        if (content.buttonCount > 0)
            height += metrics.mainButtonHeight + 2 * metrics.marginTop;
        height += content.checkBoxCount * (2 * metrics.marginTop + kCockpitCheckBoxLine);
        return {width, height};
    }
    case CockpitPage::kPictureMessage:
        return content.picture;
    case CockpitPage::kHostedControl:
        return {content.hosted.cx, metrics.headerHeight + content.hosted.cy};
    case CockpitPage::kHostedControlWithoutHeader:
        return content.hosted;
    case CockpitPage::kEmbeddedPage:
        return {metrics.urlWidth, metrics.headerHeight + metrics.urlHeight};
    default: {
        // The idle page and unknown numbers end here too, with the smaller minimum width.
        const int width = captionSpan > kCockpitMinOtherWidth ? captionSpan : kCockpitMinOtherWidth;
        return {width, TextPageHeight(width, content, metrics)};
    }
    }
}

RECT PlaceCockpit(SIZE size, const CockpitScreenFacts& facts, int marginTop)
{
    const RECT& s = facts.screen;
    const int width = size.cx;
    int height = size.cy;
    RECT taskbar{};
    UINT edge = ABE_BOTTOM;
    if (facts.hasWorkArea)
    {
        const RECT& w = facts.workArea;
        // The first edge that matches wins, in the order left, top, right. The bottom is what
        // remains, also when the work area equals the screen and no edge is reserved.
        if (w.left > 0)
        {
            edge = ABE_LEFT;
            taskbar = {0, 0, w.left - 1, s.bottom};
        }
        else if (w.top != 0)
        {
            edge = ABE_TOP;
            taskbar = {0, 0, s.right, w.top - 1};
        }
        else if (w.right != s.right)
        {
            edge = ABE_RIGHT;
            taskbar = {w.right, 0, s.right, s.bottom};
        }
        else
            taskbar = {0, w.bottom + 1, s.right, s.bottom};
    }
    else if (facts.hasShellTaskbar)
    {
        taskbar = facts.shellTaskbar;
        edge = facts.shellEdge;
    }
    else
        return {s.right - width, s.bottom - height, s.right, s.bottom};

    // A page taller than the work area is cut before it is anchored, so it
    // stays on the screen beside a taskbar at any edge.
    const RECT& area = facts.hasWorkArea ? facts.workArea : s;
    // A work area 1040 high with margin 10 allows 1020, so a page of 1200 is cut to 1020.
    const int limit = (area.bottom - area.top) - 2 * marginTop;
    if (height >= limit)
        height = limit;

    RECT placed{};
    // The bar's shape picks the axis: wider than high means it lies along the top or bottom, and
    // the pop-up keeps to the screen's right edge. Only then does the edge choose the side.
    if (taskbar.right - taskbar.left > taskbar.bottom - taskbar.top)
    {
        placed.right = s.right;
        placed.left = s.right - width;
        if (edge == ABE_TOP)
        {
            placed.top = taskbar.bottom;
            placed.bottom = placed.top + height;
        }
        else
        {
            placed.bottom = taskbar.top;
            placed.top = placed.bottom - height;
        }
    }
    else
    {
        // Beside an upright bar the pop-up stands on the screen's bottom edge and grows away from
        // the bar: a shell taskbar from 0 to 80 at the left puts a page 400 wide at 80 to 480.
        placed.bottom = s.bottom;
        placed.top = s.bottom - height;
        if (edge == ABE_LEFT)
        {
            placed.left = taskbar.right;
            placed.right = placed.left + width;
        }
        else
        {
            placed.right = taskbar.left;
            placed.left = placed.right - width;
        }
    }
    return placed;
}
} // namespace cockpit
