/*
 * Turns measured sizes into rectangles for the pop-up's children, counted from its top left
 * corner. No state is kept: each layout function fills its result from the facts alone. The header
 * comes first, since its layout takes the finished band height, and the message and options
 * layouts start below the top they are given. They then walk down the page with a running y. The
 * gaps they add have to match those counted in CockpitPageSize, or the last rows no longer fit the
 * window.
 */
#include "cockpit/rules/CockpitChildLayout.h"

#include <algorithm>
#include <cmath>

namespace cockpit
{
bool IsMessagePage(int page)
{
    return page == CockpitPage::kMessage || page == CockpitPage::kPictureMessage;
}

bool IsHostedPage(int page)
{
    return page == CockpitPage::kHostedControl || page == CockpitPage::kHostedControlWithoutHeader;
}

bool PageHasHeader(int page)
{
    return page != CockpitPage::kHostedControlWithoutHeader && page != CockpitPage::kPictureMessage;
}

int CockpitHeaderHeight(int page, int labelHeight, int logoHeight, int margin)
{
    if (!PageHasHeader(page))
        return 0;
    // The close button sets the least height: with a margin of 10 the band is never under 40, and
    // a logo 40 high makes it 60.
    return std::max({labelHeight, kCockpitCloseButtonSize, logoHeight}) + 2 * margin;
}

CockpitHeaderRects LayoutCockpitHeader(const CockpitHeaderFacts& facts)
{
    CockpitHeaderRects rects;
    // A missing logo counts as 0 by 0, so the same sums centre the label alone.
    const SIZE logo = facts.hasLogo ? facts.logo : SIZE{};
    const int groupLeft = (facts.width - logo.cx - facts.label.cx) / 2;
    // The shared bottom line before the alignment. With width 400, margin 10, align 0, a 40 by 40
    // logo and a 100 by 24 label, the group starts at 130, tallBottom is 50, the logo's top is 10
    // and the label's is 26. At equal heights both sit at the margin and the alignment is not
    // used.
    const int tallBottom = facts.margin + std::max(facts.label.cy, logo.cy);
    if (facts.hasLogo)
    {
        const int logoTop = logo.cy >= facts.label.cy ? facts.margin : tallBottom + facts.align - logo.cy;
        rects.logo = {groupLeft, logoTop, groupLeft + logo.cx, logoTop + logo.cy};
    }
    const int labelTop = facts.label.cy >= logo.cy ? facts.margin : tallBottom + facts.align - facts.label.cy;
    rects.label = {groupLeft + logo.cx, labelTop, groupLeft + logo.cx + facts.label.cx, labelTop + facts.label.cy};
    const int closeRight = facts.width - facts.closeMarginRight;
    const int closeTop = (facts.headerHeight - kCockpitCloseButtonSize) / 2;
    rects.close = {closeRight - kCockpitCloseButtonSize, closeTop, closeRight, closeTop + kCockpitCloseButtonSize};
    return rects;
}

RECT CockpitInsideCloseButton(int width)
{
    const int right = width - kCockpitInsideTopRight;
    return {right - kCockpitCloseButtonSize, kCockpitInsideTopRight, right,
            kCockpitInsideTopRight + kCockpitCloseButtonSize};
}

CockpitPictureRects LayoutCockpitPicture(int width, int height)
{
    CockpitPictureRects rects;
    rects.picture = {0, 0, width, height};
    rects.close = CockpitInsideCloseButton(width);
    // The areas must not cover the close button. For a picture of 300 by 200 the button spans 270
    // to 290 across and 10 to 30 down; the first area takes 0 to 270 at full height, the second
    // 270 to 300 from 30 down.
    rects.clickAreas[0] = {0, 0, rects.close.left, height};
    rects.clickAreas[1] = {rects.close.left, rects.close.bottom, width, height};
    return rects;
}

CockpitMessageRects LayoutCockpitMessage(const CockpitMessageFacts& facts)
{
    CockpitMessageRects rects;
    const int width = facts.width;
    const int m = facts.marginTop;
    const int l = facts.marginLeft;
    // y is the top of the next row. Each part adds its own gap before its height, so an absent
    // part leaves no hole.
    int y = facts.top + m;
    if (facts.hasCaption)
    {
        y += m;
        const int captionHeight = facts.caption.cy;
        if (facts.hasIcon)
        {
            const SIZE icon = facts.icon;
            const int line = std::max(captionHeight, static_cast<int>(icon.cy));
            // The caption is centred by itself and the icon hangs half a left margin before it.
            // With width 500, margin 30, a caption of 200 and an icon of 32, the caption starts at
            // 150 and the icon spans 103 to 135.
            const int captionLeft = (width - facts.caption.cx) / 2;
            const int iconTop = y + (line - icon.cy) / 2;
            rects.icon = {captionLeft - l / 2 - icon.cx, iconTop, captionLeft - l / 2, iconTop + icon.cy};
            const int captionTop = y + (line - captionHeight) / 2;
            rects.caption = {captionLeft, captionTop, captionLeft + facts.caption.cx, captionTop + captionHeight};
            y += line;
        }
        else
        {
            rects.caption = {l, y, width - l, y + captionHeight};
            y += captionHeight;
        }
    }
    if (facts.hasMainText)
    {
        y += m;
        // The measuring function gets at least 1, even when the margins use up the width; without
        // a function the text takes no height.
        const int textHeight = facts.mainTextHeight ? facts.mainTextHeight(std::max(width - 2 * l, 1)) : 0;
        rects.mainText = {l, y, width - l, y + textHeight};
        y += textHeight;
    }
    if (facts.buttonCount > 0)
    {
        y += 2 * m;
        // Rounded up, so the slots together can pass the right margin by a few pixels, which the
        // inset takes up. Width 400, margin 30 and three buttons give slots of 114: the buttons
        // start at 40, 154 and 268, and the last ends at 362, before the margin at 370.
        const int slot = static_cast<int>(std::ceil(static_cast<double>(width - 2 * l) / facts.buttonCount));
        for (int index = 0; index < facts.buttonCount; ++index)
        {
            const int left = l + index * slot + kCockpitButtonInset;
            rects.buttons.push_back({left, y, left + slot - 2 * kCockpitButtonInset, y + facts.buttonHeight});
        }
        y += facts.buttonHeight;
    }
    for (const SIZE& image : facts.checkBoxes)
    {
        y += 2 * m;
        // An image without a size still gets a box of one pixel, so the rectangle is never empty.
        const int boxWidth = std::max(static_cast<int>(image.cx), 1);
        const int boxHeight = std::max(static_cast<int>(image.cy), 1);
        const int boxTop = y + (kCockpitCheckBoxLine - boxHeight) / 2;
        rects.checkBoxes.push_back({l, boxTop, l + boxWidth, boxTop + boxHeight});
        rects.checkBoxLabels.push_back(
            {l + boxWidth + kCockpitCheckBoxLabelGap, y, width - l, y + kCockpitCheckBoxLine});
        y += kCockpitCheckBoxLine;
    }
    return rects;
}

CockpitOptionsRects LayoutCockpitOptions(const CockpitOptionsFacts& facts)
{
    CockpitOptionsRects rects;
    const int width = facts.width;
    const int m = facts.marginTop;
    const int l = facts.marginLeft;
    // Four top margins are used down to the list; the page size counts five, which leaves one at
    // the bottom.
    int y = facts.top + 2 * m;
    rects.caption = {l, y, width - l, y + facts.captionHeight};
    y += facts.captionHeight + 2 * m;
    const int listHeight = kCockpitOptionsListLines * facts.settingsLineHeight;
    rects.list = {l, y, width - l, y + listHeight};
    y += listHeight;
    // The preferred width gets a left margin on both sides, but never passes the list's width: 200
    // becomes 260 on a page 1000 wide with margin 30, starting at 370.
    const int resetWidth = std::min(facts.resetPreferredWidth + 2 * l, width - 2 * l);
    const int resetTop = y + (facts.settingsLineHeight - facts.resetHeight) / 2;
    const int resetLeft = (width - resetWidth) / 2;
    rects.reset = {resetLeft, resetTop, resetLeft + resetWidth, resetTop + facts.resetHeight};
    return rects;
}
} // namespace cockpit
