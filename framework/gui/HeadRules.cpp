/*
 * Turns plain values into the head's button states and child rectangles, touching no window. The
 * two functions share no state, but they depend on each other's results: the layout gives solve
 * and cancel one place because the button rules never show both.
 */
#include "framework/gui/HeadRules.h"

#include "framework/include/ModuleTypes.h"

#include <algorithm>

namespace
{
constexpr int kRowHeight = 70;
constexpr int kButtonGap = 20;
constexpr int kAdditionalMinimumWidth = 100;
// The label spans 70 to 120 and the button 80 to 110, so both centre on 95; change these together.
constexpr int kAdditionalTop = 80;
constexpr int kAdditionalLabelTop = 70;
constexpr int kAdditionalLabelHeight = 50;
constexpr int kSecondRowHeight = 30;
constexpr int kComboWidth = 150;
constexpr int kLoadingRightGap = 10;
constexpr int kSolveMinimumWidth = 180;
constexpr int kSolveHeight = 40;
constexpr int kSolveTop = 15;
constexpr int kSolveGap = 10;

bool IsRunning(int state)
{
    return state == ModuleState::kChecking || state == ModuleState::kResolving;
}

RECT At(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}
} // namespace

HeadButtons DecideHeadButtons(const HeadButtonInput& input)
{
    HeadButtons buttons;
    // Both must run. While the product works on another sub-module, the solve button stays visible
    // but disabled and nothing animates.
    if (IsRunning(input.productState) && IsRunning(input.subModuleState))
    {
        buttons.animate = true;
        buttons.cancelVisible = true;
        return buttons;
    }
    buttons.solveVisible = input.showSolve;
    const int s = input.subModuleState;
    const bool hasOutcome =
        !IsRunning(input.productState) &&
        (s == ModuleState::kChecked || s == ModuleState::kResolved || s == ModuleState::kResolveAborted);
    // A level of 0.0 enables the button only with solveAlwaysAllowed; showSolve and allow are
    // needed in either case.
    if (hasOutcome)
        buttons.solveEnabled = input.showSolve && input.allow && (input.level > 0.0 || input.solveAlwaysAllowed);
    return buttons;
}

HeadLayout ComputeHeadLayout(const HeadLayoutInput& input)
{
    HeadLayout layout;
    const int left = input.marginLeft;
    layout.name = At(input.headlineMargin + left, 0, input.nameTextWidth, kRowHeight);
    layout.icon = At(left, 0, input.headlineMargin, kRowHeight);
    if (input.additionalRow)
    {
        // x moves right past each visible control. With marginLeft 10 and a preferred width of 70,
        // the button takes 30 to 130; a label 60 wide takes 150 to 210 and the combo box starts at
        // 230. Without the button the label gets no place and the combo box starts at 10.
        int x = layout.icon.left;
        if (input.additionalButtonVisible)
        {
            const int width = std::max(input.additionalButtonPreferredWidth + kButtonGap, kAdditionalMinimumWidth);
            layout.additionalButton = At(x + kButtonGap, kAdditionalTop, width, kSecondRowHeight);
            x = layout.additionalButton.right + kButtonGap;
            if (input.additionalLabelVisible)
            {
                layout.additionalLabel =
                    At(x, kAdditionalLabelTop, input.additionalLabelTextWidth, kAdditionalLabelHeight);
                x = layout.additionalLabel.right + kButtonGap;
            }
        }
        if (input.comboVisible)
            layout.combo = At(x, kAdditionalTop, kComboWidth, kSecondRowHeight);
    }
    // Rounded up, so an odd remainder puts the frame one pixel lower.
    const int loadingTop = (kRowHeight - input.frameHeight + 1) / 2;
    layout.loading =
        At(input.width - input.frameWidth - kLoadingRightGap, loadingTop, input.frameWidth, input.frameHeight);
    // Placed from the right edge: at width 600 with a frame 30 wide, loading takes 560 to 590, and
    // a solve button of minimum width takes 370 to 550.
    const int solveWidth = std::max(input.solvePreferredWidth + kButtonGap, kSolveMinimumWidth);
    layout.solve = At(layout.loading.left - kSolveGap - solveWidth, kSolveTop, solveWidth, kSolveHeight);
    layout.cancel = layout.solve;
    return layout;
}
