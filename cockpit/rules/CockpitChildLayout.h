#pragma once
// Where the pop-up's children go on each page, as pure functions of measured
// sizes; the window measures its children and places them where these say.
#include "cockpit/rules/CockpitLayout.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace cockpit
{
// The page kinds the window treats alike.
[[nodiscard]] bool IsMessagePage(int page);
[[nodiscard]] bool IsHostedPage(int page);
// Every page but a picture message and a control hosted without one has the header band.
[[nodiscard]] bool PageHasHeader(int page);

constexpr int kCockpitCloseButtonSize = 20;
// The close button's distance from the top and right edge on pages without the header.
constexpr int kCockpitInsideTopRight = 10;
constexpr int kCockpitCheckBoxLabelGap = 10;
constexpr int kCockpitButtonInset = 10;
constexpr int kCockpitOptionsListLines = 5;

// The header band: as tall as the tallest of label, close button and logo (0
// when there is none) with the margin above and below; 0 on a page without it.
[[nodiscard]] int CockpitHeaderHeight(int page, int labelHeight, int logoHeight, int margin);

struct CockpitHeaderFacts
{
    int width = 0;
    int headerHeight = 0;
    int margin = 0;
    // Added to the shorter of logo and label when it is aligned to the taller's bottom.
    int align = 0;
    int closeMarginRight = 0;
    SIZE label{};
    bool hasLogo = false;
    SIZE logo{};
};
struct CockpitHeaderRects
{
    RECT logo{};
    RECT label{};
    RECT close{};
};
// Logo and label centred as one group, the taller one at the margin, the
// shorter one's bottom at the taller's plus the alignment; the close button
// centred in the band at the right margin.
[[nodiscard]] CockpitHeaderRects LayoutCockpitHeader(const CockpitHeaderFacts& facts);

// The close button in the top right corner of a page without the header.
[[nodiscard]] RECT CockpitInsideCloseButton(int width);

struct CockpitPictureRects
{
    RECT picture{};
    RECT close{};
    // The picture's two click areas: left of the close button, and below it.
    RECT clickAreas[2]{};
};
[[nodiscard]] CockpitPictureRects LayoutCockpitPicture(int width, int height);

struct CockpitMessageFacts
{
    int width = 0;
    // The header's bottom.
    int top = 0;
    int marginTop = 0;
    int marginLeft = 0;
    bool hasCaption = false;
    SIZE caption{};
    bool hasIcon = false;
    SIZE icon{};
    bool hasMainText = false;
    // The main text's height at a given width.
    std::function<int(int width)> mainTextHeight;
    int buttonCount = 0;
    int buttonHeight = 0;
    // Each check box's image size.
    std::vector<SIZE> checkBoxes;
};
struct CockpitMessageRects
{
    RECT icon{};
    RECT caption{};
    RECT mainText{};
    std::vector<RECT> buttons;
    std::vector<RECT> checkBoxes;
    std::vector<RECT> checkBoxLabels;
};
// From the top down, each after a margin: the caption (with an icon, the two
// centred on one line as high as the taller), the main text, after two margins
// the buttons in equal slots, and each check box with its label on a line of its own.
[[nodiscard]] CockpitMessageRects LayoutCockpitMessage(const CockpitMessageFacts& facts);

struct CockpitOptionsFacts
{
    int width = 0;
    int top = 0;
    int marginTop = 0;
    int marginLeft = 0;
    int settingsLineHeight = 0;
    int captionHeight = 0;
    int resetPreferredWidth = 0;
    int resetHeight = 0;
};
struct CockpitOptionsRects
{
    RECT caption{};
    RECT list{};
    RECT reset{};
};
// The caption, the list of five settings lines, and the reset button centred
// on a settings line below it.
[[nodiscard]] CockpitOptionsRects LayoutCockpitOptions(const CockpitOptionsFacts& facts);
} // namespace cockpit
