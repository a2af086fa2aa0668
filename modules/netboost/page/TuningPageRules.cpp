/*
 * Computes the tuning page's sizes, rectangles, button looks and click actions from plain numbers.
 * The row functions share one vertical plan: a top band holds check box, icon, name and button,
 * and the details list starts at the collapsed height, so the details bottom from LayOutClusterRow
 * is the kind of value ClusterRowHeight takes for an open row. The cluster state drives two
 * switches, one for the look and one for the click, which have to agree on the states with an
 * enabled button (2 and 3). Only BusyCount keeps state between calls.
 */
#include "modules/netboost/page/TuningPageRules.h"

#include <algorithm>

namespace netboost
{
namespace
{
constexpr int kBelowDetails = 5;
// Has to equal kRowMargin, the gap right of a row's button; otherwise the header's right text is
// no longer centred over the buttons.
constexpr int kHeaderRightGap = 20;
constexpr int kRowMargin = 20;
constexpr int kTopBand = 45;
constexpr int kIconSide = 27;
constexpr int kIconTop = 9;
constexpr int kNameGap = 10;
constexpr int kButtonTop = 7;
constexpr int kButtonHeight = 30;
} // namespace

int ClusterRowHeight(bool collapsed, int detailsBottom)
{
    // Three detail lines of 20 end at 48 + 60 = 108, so the open row is 113 high. Collapsed,
    // detailsBottom plays no part.
    return collapsed ? kClusterRowCollapsedHeight : detailsBottom + kBelowDetails;
}

int SeparatorHeight(int labelHeight)
{
    return labelHeight + kSeparatorBelowLabel;
}

int HeaderRightColumnOffset(int buttonWidth)
{
    return buttonWidth / 2 + kHeaderRightGap;
}

int ClusterButtonWidth(int resolveTextWidth, int resetTextWidth, int optimalTextWidth, int readOnlyTextWidth,
                       int unknownTextWidth)
{
    // Taking the widest text of all states keeps the button's width the same when its state
    // changes. Texts left at the default width 0 never decide the result.
    return std::max({resolveTextWidth, resetTextWidth, optimalTextWidth, readOnlyTextWidth, unknownTextWidth}) +
           kClusterButtonPadding;
}

ClusterRowLook LookForClusterState(int state, bool heldSettings)
{
    switch (state)
    {
    case 1:
        return {L"IDS_INTOPT_RESULT_OPTIMAL", false, DetailsBox::CollapsedHidden};
    case 2:
        return {L"IDS_INTOPT_RESET_BTN_TITLE", true, heldSettings ? DetailsBox::Shown : DetailsBox::CollapsedHidden};
    case 3:
        return {L"IDS_INTOPT_RESOLVE_BTN_TITLE", true, DetailsBox::Shown};
    case 4:
        return {L"IDS_INTOPT_RESULT_READONLY", false, DetailsBox::Shown};
    case 5:
        return {L"IDS_INTOPT_RESULT_UNKNOWN", false, DetailsBox::Shown};
    default:
        // State 0 and any unlisted value land here.
        return {nullptr, false, DetailsBox::Unchanged};
    }
}

ClusterClick ClickForClusterState(int state)
{
    switch (state)
    {
    case 2:
        return ClusterClick::Reset;
    case 3:
        return ClusterClick::CheckThenOptimize;
    default:
        return ClusterClick::Nothing;
    }
}

ClusterRowLayout LayOutClusterRow(const ClusterRowLayoutInput& input)
{
    ClusterRowLayout layout{};
    const int checkTop = (kTopBand - input.checkBox.cy) / 2;
    layout.checkBox = {kRowMargin, checkTop, kRowMargin + input.checkBox.cx, checkTop + input.checkBox.cy};
    const int iconLeft = layout.checkBox.right + kRowMargin;
    layout.icon = {iconLeft, kIconTop, iconLeft + kIconSide, kIconTop + kIconSide};
    const int nameLeft = layout.icon.right + kNameGap;
    const int nameTop = (kTopBand - input.nameText.cy) / 2;
    layout.name = {nameLeft, nameTop, nameLeft + input.nameText.cx, nameTop + input.nameText.cy};
    // In a row narrower than two margins the right edge stops at the left one, so the rectangle is
    // empty and not inverted.
    layout.details = {kRowMargin, kClusterRowCollapsedHeight, std::max(input.width - kRowMargin, kRowMargin),
                      kClusterRowCollapsedHeight + input.detailLines * input.detailLineHeight};
    const int buttonLeft = input.width - input.buttonWidth - kRowMargin;
    layout.button = {buttonLeft, kButtonTop, buttonLeft + input.buttonWidth, kButtonTop + kButtonHeight};
    return layout;
}

PageLayout LayOutPage(const PageLayoutInput& input)
{
    PageLayout layout{};
    layout.head = {0, 0, input.width, input.headHeight};
    // With height 600, head 100, margins 13 and advice 40, the advice starts at 600 - 26 - 40 =
    // 534. The list then runs from 113 for 534 - 126 = 408 pixels to 521, which leaves
    // marginBottom free above the advice.
    const int adviceTop = input.height - 2 * input.marginTop - input.adviceHeight;
    layout.advice = {input.marginLeft, adviceTop, input.width - input.marginLeft, adviceTop + input.adviceHeight};
    const int listTop = input.headHeight + input.marginTop;
    const int listHeight = adviceTop - (input.marginBottom + input.marginTop + input.headHeight);
    layout.list = {input.marginLeft, listTop, input.width - input.marginLeft, listTop + std::max(listHeight, 0)};
    return layout;
}

bool BusyCount::End()
{
    // Going down to -1 would make the next Begin return false although work had just started.
    if (m_count == 0)
        return false;
    return --m_count == 0;
}

HeadButtonsState DecideTuningHeadButtons(bool idle, bool anyResettable, int wrongSettings)
{
    return {idle && anyResettable, idle && wrongSettings > 0};
}
} // namespace netboost
