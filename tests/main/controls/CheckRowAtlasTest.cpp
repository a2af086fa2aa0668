// The check row's own pictures in the shipped atlas: every frame and state the
// row cuts from its default rectangles has something drawn in it, so no button
// of the row stands there invisible.
#include "main/controls/rows/CheckRowAtlas.h"
#include "tests/support/ProgramFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using CheckRowArt = ToolkitTest::SharedResources;

// Right and bottom are exclusive, as usual for a RECT. One pixel with an alpha above 0 is enough,
// and a pixel that cannot be read counts as not drawn.
bool HasDrawnPixel(Gdiplus::Bitmap& atlas, const RECT& cell)
{
    for (LONG y = cell.top; y < cell.bottom; ++y)
        for (LONG x = cell.left; x < cell.right; ++x)
        {
            Gdiplus::Color pixel;
            if (atlas.GetPixel(x, y, &pixel) == Gdiplus::Ok && pixel.GetA() > 0)
                return true;
        }
    return false;
}

TEST_F(CheckRowArt, EveryFrameAndStateOfTheRowsButtonsIsDrawn)
{
    const std::wstring file = TestSupport::ProgramFolder() + L"grafix\\all.png";
    auto atlas = std::make_unique<Gdiplus::Bitmap>(file.c_str());
    // The Bitmap constructor reports no failure itself, so the status has to be asked before the
    // size or a pixel is used.
    ASSERT_EQ(atlas->GetLastStatus(), Gdiplus::Ok);
    const struct
    {
        const char* what;
        RECT strip;
        int cells;
        bool sideBySide;
    } parts[] = {
        {"the cancel button's animation", CheckRowAtlas::kCancelAnimation, CheckRowAtlas::kCancelFrames, true},
        {"the details button", CheckRowAtlas::kDetailsStates, 4, false},
        {"the menu arrow", CheckRowAtlas::kMenuArrowStates, 4, false},
    };
    for (const auto& part : parts)
    {
        // A strip reaching past the atlas stops the test here with its name, instead of failing
        // later as cells that look empty.
        ASSERT_LE(static_cast<UINT>(part.strip.right), atlas->GetWidth()) << part.what;
        ASSERT_LE(static_cast<UINT>(part.strip.bottom), atlas->GetHeight()) << part.what;
        // A strip is divided along one direction only: a stacked strip 80 high with 4 cells would
        // give cells of 20, the last from 60 to 80. The division drops a remainder, so the strip's
        // length should be a multiple of its cell count.
        const LONG width = (part.strip.right - part.strip.left) / (part.sideBySide ? part.cells : 1);
        const LONG height = (part.strip.bottom - part.strip.top) / (part.sideBySide ? 1 : part.cells);
        for (int i = 0; i < part.cells; ++i)
        {
            const LONG left = part.strip.left + (part.sideBySide ? i * width : 0);
            const LONG top = part.strip.top + (part.sideBySide ? 0 : i * height);
            EXPECT_TRUE(HasDrawnPixel(*atlas, RECT{left, top, left + width, top + height}))
                << part.what << ", cell " << i;
        }
    }
}
} // namespace
