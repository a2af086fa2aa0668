#pragma once
// The pop-up's pages, their visible parts, sizes and place on the screen, as
// pure functions of measured facts; the window measures and applies them.
#include <windows.h>

#include <shellapi.h>

#include <functional>

namespace cockpit
{
namespace CockpitPage
{
constexpr int kIdle = 0;
constexpr int kInformation = 1;
constexpr int kOptions = 2;
constexpr int kMessage = 3;
constexpr int kPictureMessage = 4;
constexpr int kHostedControl = 5;
constexpr int kHostedControlWithoutHeader = 6;
constexpr int kEmbeddedPage = 7;
} // namespace CockpitPage

// Which children a page shows.
struct CockpitPageParts
{
    bool caption = false;
    bool mainText = false;
    bool picture = false;
    bool clickAreas = false;
    bool optionsList = false;
    bool resetButton = false;
    bool hostedControl = false;
    bool browser = false;
    // The pop-up itself; hidden only on the idle page.
    bool window = false;
};
[[nodiscard]] CockpitPageParts PartsOfPage(int page);

// The style sizes the layout uses, with the coded defaults.
struct CockpitMetrics
{
    int marginTop = 10;  // M
    int marginLeft = 30; // L
    int headerHeight = 0;
    int mainButtonHeight = 72;
    int settingsLineHeight = 80;
    int settingsWidth = 1000;
    int urlWidth = 320;
    int urlHeight = 280;
};

// What a page holds, measured by the window.
struct CockpitPageContent
{
    int captionWidth = 0;
    int captionHeight = 0;
    bool hasCaption = false;
    bool mainTextShown = false;
    // The main text's height at a given width.
    std::function<int(int width)> mainTextHeight;
    bool hasIcon = false;
    int iconWidth = 0;
    int widestButton = 0;
    int buttonCount = 0;
    int checkBoxCount = 0;
    SIZE picture{};
    SIZE hosted{};
};

constexpr int kCockpitMinMessageWidth = 400;
constexpr int kCockpitMinOtherWidth = 200;
constexpr int kCockpitCheckBoxLine = 30;
constexpr int kCockpitButtonPadding = 20;

[[nodiscard]] SIZE CockpitPageSize(int page, const CockpitPageContent& content, const CockpitMetrics& metrics);

// Where the taskbar lies, read from the work area, else from the shell.
struct CockpitScreenFacts
{
    RECT screen{};
    bool hasWorkArea = false;
    RECT workArea{};
    bool hasShellTaskbar = false;
    RECT shellTaskbar{};
    // ABE_LEFT, ABE_TOP, ABE_RIGHT or ABE_BOTTOM, as the shell answers.
    UINT shellEdge = ABE_BOTTOM;
};

// The pop-up's rectangle beside the taskbar: anchored to the screen's right
// (or bottom) edge and touching the taskbar; a height that does not fit the
// work area less 2 M is cut to it.
[[nodiscard]] RECT PlaceCockpit(SIZE size, const CockpitScreenFacts& facts, int marginTop);
} // namespace cockpit
