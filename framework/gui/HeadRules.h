#pragma once
// The rules of the default module head, free of windows: which buttons show
// for a product and sub-module state, and where the head's children go.
#include <windows.h>

// What UpdateButtons makes of the states.
struct HeadButtons
{
    bool animate = false;
    bool solveVisible = false;
    bool solveEnabled = false;
    bool cancelVisible = false;
};

struct HeadButtonInput
{
    int productState = 0;   // the bundle's run state
    int subModuleState = 0; // the sub-module's
    double level = 0.0;     // the sub-module's result level
    bool showSolve = false;
    bool solveAlwaysAllowed = false;
    bool allow = false;
};

HeadButtons DecideHeadButtons(const HeadButtonInput& input);

// The sizes Layout starts from; "visible" tells whether the control shows.
struct HeadLayoutInput
{
    int width = 0; // the head's client width
    int marginLeft = 10;
    int headlineMargin = 65;
    int nameTextWidth = 0;
    bool additionalRow = false;
    bool additionalButtonVisible = false;
    int additionalButtonPreferredWidth = 0;
    bool additionalLabelVisible = false;
    int additionalLabelTextWidth = 0;
    bool comboVisible = false;
    int frameWidth = 0;
    int frameHeight = 0;
    int solvePreferredWidth = 0;
};

struct HeadLayout
{
    RECT name{};
    RECT icon{};
    RECT additionalButton{};
    RECT additionalLabel{};
    RECT combo{};
    RECT loading{};
    RECT solve{};
    RECT cancel{};
};

HeadLayout ComputeHeadLayout(const HeadLayoutInput& input);
