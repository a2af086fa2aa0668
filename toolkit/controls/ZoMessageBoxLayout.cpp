/*
 * Computes the message box's size and the rectangles of its parts from plain numbers, without
 * touching a window. Width comes first, since the message is wrapped to it; the text height then
 * goes into Height, and both sizes go into Place. All three let a button grow from the style's
 * size to its preferred one, so this rule must change in all of them together or the parts no
 * longer fit the box.
 */
#include "toolkit/controls/ZoMessageBoxLayout.h"

#include <algorithm>

namespace
{
int OwnWidth(const ZoBoxMetrics& metrics, const ZoBoxButton& button)
{
    return button.present ? std::max(metrics.buttonWidth, button.preferredWidth) : 0;
}

int OwnHeight(const ZoBoxMetrics& metrics, const ZoBoxButton& button)
{
    return std::max(metrics.buttonHeight, button.preferredHeight);
}

// With same width every button takes the widest one's width; 0 leaves each its own.
int CommonWidth(const ZoBoxMetrics& metrics, const ZoBoxParts& parts)
{
    if (!parts.sameWidth)
        return 0;
    return std::max(OwnWidth(metrics, parts.button1), OwnWidth(metrics, parts.button2));
}
} // namespace

int ZoMessageBoxLayout::Width(const ZoBoxMetrics& metrics, const ZoBoxParts& parts)
{
    int w1 = OwnWidth(metrics, parts.button1);
    int w2 = OwnWidth(metrics, parts.button2);
    if (parts.sameWidth)
        w1 = w2 = std::max(w1, w2);
    // Without sameWidth an absent button counts 0 wide, but the three margins stay. Two default
    // buttons side by side give 150 + 150 + 3 x 20 = 360, which minWidth raises to 400.
    const int width =
        parts.vertical ? std::max(w1, w2) + 2 * metrics.marginHorizontal : w1 + w2 + 3 * metrics.marginHorizontal;
    return std::max(width, metrics.minWidth);
}

int ZoMessageBoxLayout::Height(const ZoBoxMetrics& metrics, const ZoBoxParts& parts, int textHeight)
{
    int b = metrics.buttonHeight;
    for (const ZoBoxButton* button : {&parts.button1, &parts.button2})
    {
        if (button->present)
            b = std::max(b, button->preferredHeight);
    }
    if (b < 1)
        b = metrics.buttonHeight;
    // The margins lie below the caption, below the text and below the buttons. With the defaults
    // and 40 of text the sum is 30 + 60 + 30 + 40 = 160; stacked buttons add 30 + 20, making 210.
    int height = metrics.captionHeight + 3 * metrics.marginVertical + b;
    if (parts.vertical)
        height += b + metrics.marginVertical;
    if (textHeight >= 0)
        height += textHeight;
    return height;
}

POINT ZoMessageBoxLayout::Centre(const RECT& reference, int width, int height)
{
    const int referenceWidth = reference.right - reference.left;
    const int referenceHeight = reference.bottom - reference.top;
    return POINT{std::max(0, referenceWidth - width) / 2 + reference.left,
                 std::max(0, referenceHeight - height) / 2 + reference.top};
}

ZoBoxPlacement ZoMessageBoxLayout::Place(const ZoBoxMetrics& metrics, const ZoBoxParts& parts, int width, int height)
{
    ZoBoxPlacement placement;
    const int common = CommonWidth(metrics, parts);
    if (parts.button1.present)
    {
        const int w = common ? common : OwnWidth(metrics, parts.button1);
        const int d = OwnHeight(metrics, parts.button1);
        int x = width - metrics.marginHorizontal - w;
        int y = height - metrics.marginVertical - d;
        if (parts.vertical)
        {
            // Button 1 stands above button 2, so it is measured from button 2's top edge: at
            // height 210 that is 210 - 20 - 30 = 160, and button 1 spans 110 to 140.
            const int bottom =
                parts.button2.present ? height - metrics.marginVertical - OwnHeight(metrics, parts.button2) : height;
            x = (width - w) / 2;
            y = bottom - metrics.marginVertical - d;
        }
        placement.button1 = RECT{x, y, x + w, y + d};
        const int top = metrics.captionHeight + metrics.marginVertical;
        // The bottom edge reduces to y - marginVertical, one margin above button 1. With y = 110
        // the message spans 50 to 90, just the 40 of text that Height was given.
        placement.message = RECT{metrics.marginHorizontal, top, width - metrics.marginHorizontal,
                                 top + y - 2 * metrics.marginVertical - metrics.captionHeight};
        placement.messagePlaced = true;
    }
    if (parts.button2.present)
    {
        const int w = common ? common : OwnWidth(metrics, parts.button2);
        const int f = OwnHeight(metrics, parts.button2);
        const int x = parts.vertical ? (width - w) / 2 : metrics.marginHorizontal;
        const int y = height - f - metrics.marginVertical;
        placement.button2 = RECT{x, y, x + w, y + f};
    }
    return placement;
}
