// The dashboard's rules without windows: the page grid, the overall state,
// the problem count, the tile headline, buttons, result bar and layout.
#include "main/controls/dashboard/DashboardRules.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace Dashboard;

// Writes a rectangle as left, top, width and height, not as its four edges: the edges 10, 390,
// 105, 590 become "10,390,95x200".
std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Casts character by character, which keeps the text only for ASCII, and that is all these cases
// use.
std::string Narrow(const CString& text)
{
    std::string out;
    for (const wchar_t* c = text.GetString(); *c; ++c)
        out += static_cast<char>(*c);
    return out;
}

TEST(DashboardRules, GridOfThreeProductsAt640PlacesColumnsHalvesAndTiles)
{
    // Four gaps of 10 leave 600 of the 640, so a column is 200, and a half is (200 - 10) / 2 = 95.
    // The bottom row starts at 600 - 200 - 10 = 390.
    const Grid grid = LayOutGrid(640, 600, 0, 3, GridMetrics{});
    EXPECT_EQ(grid.column, 200);
    EXPECT_EQ(grid.half, 95);
    EXPECT_EQ(grid.tileWidth, 200);
    EXPECT_EQ(Text(grid.overall), "0,0,640x73");
    // Default order: temperature, CPU (9 apart), high-speed, news.
    EXPECT_EQ(Text(grid.temperature), "10,390,95x200");
    // The CPU widget starts at 10 + 95 + 9 = 114. That gap of 9 carries on to the right, so the
    // news start at 429 while the third tile above them starts at 430.
    EXPECT_EQ(Text(grid.cpu), "114,390,95x200");
    EXPECT_EQ(Text(grid.speed), "219,390,200x200");
    EXPECT_EQ(Text(grid.news), "429,390,200x200");
    ASSERT_EQ(grid.tiles.size(), 3u);
    // Tiles start at 73 + 13 and are H - 306 high: 10 above the bottom row.
    EXPECT_EQ(Text(grid.tiles[0]), "10,86,200x294");
    EXPECT_EQ(Text(grid.tiles[2]), "430,86,200x294");
    EXPECT_EQ(grid.tiles[0].bottom + 10, grid.cpu.top);
}

TEST(DashboardRules, OrderTypeOneAndStyleMarginsAndNoProducts)
{
    // Order type 1 runs news, high-speed, temperature, CPU from the left. Two tiles share 640 less
    // three gaps, which is 305 each, while the widgets below keep the column of 200.
    const Grid news = LayOutGrid(640, 600, 1, 2, GridMetrics{});
    EXPECT_EQ(news.cpu.right, 630) << "the CPU widget ends 10 from the page edge";
    EXPECT_EQ(Text(news.temperature), "430,390,95x200");
    EXPECT_EQ(Text(news.news), "10,390,200x200");
    EXPECT_EQ(Text(news.speed), "220,390,200x200");
    EXPECT_EQ(news.tileWidth, 305);

    // The three metrics show up as the height of 60 of the overall bar, the bottom margin in 700 -
    // 200 - 20 = 480, and the gap above the tiles. A half is about 121.7 here and is expected as
    // 122, so it is not simply cut off.
    const Grid none = LayOutGrid(800, 700, 0, 0, GridMetrics{60, 20, 5});
    EXPECT_TRUE(none.tiles.empty());
    EXPECT_EQ(Text(none.temperature), "10,480,122x200") << "the bottom row is still placed";
    EXPECT_EQ(Text(none.overall), "0,0,800x60");

    const Grid styled = LayOutGrid(640, 600, 7, 1, GridMetrics{60, 20, 5});
    // The tile starts at 60 + 5 = 65. Only the tile is checked, so the place of the bottom row
    // under order type 7 is not pinned here.
    EXPECT_EQ(Text(styled.tiles[0]), "10,65,620x315");
}

TEST(DashboardRules, OverallStateOverBusyCountAndProductStates)
{
    // The cases fix an order of precedence. Busy wins over count and states; then a count above 0
    // gives red, even when the only product is in state 3; then a state 3 or 4 gives the cancel
    // headline. Only a count of 0 with finished products is green.
    const struct
    {
        bool busy, solving;
        int count;
        std::vector<int> states;
        Band band;
        Headline headline;
        bool label, symbol, loading;
        int frame;
    } cases[] = {
        {true, false, 4, {1, 0}, Band::Yellow, Headline::Scan, true, false, true, 0},
        {true, true, -1, {6}, Band::Yellow, Headline::Solve, true, false, true, 0},
        {false, false, 3, {1, 1}, Band::Red, Headline::Problems, true, true, false, 0},
        {false, false, 1, {3}, Band::Red, Headline::Problems, true, true, false, 0},
        // Cancelled before any check ended: the count stayed unknown.
        {false, false, -1, {3, 0}, Band::Yellow, Headline::Cancel, true, true, false, 0},
        {false, false, 0, {1, 4}, Band::Yellow, Headline::Cancel, true, true, false, 0},
        {false, false, 0, {1, 2}, Band::Green, Headline::Ok, true, true, false, 1},
        {false, false, -1, {0, 0}, Band::Yellow, Headline::None, false, false, false, 0},
        {false, false, -1, {}, Band::Yellow, Headline::None, false, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << " count " << c.count << " states " << c.states.size());
        const OverallView view = OverallStateFor(c.busy, c.solving, c.count, c.states);
        EXPECT_EQ(view.band, c.band);
        EXPECT_EQ(view.headline, c.headline);
        EXPECT_EQ(view.labelShown, c.label);
        EXPECT_EQ(view.symbolShown, c.symbol);
        EXPECT_EQ(view.loading, c.loading);
        // The table has no column for this: the count is to be reset exactly while a run is busy.
        EXPECT_EQ(view.resetCount, c.busy);
        EXPECT_EQ(view.symbolFrame, c.frame);
    }
}

TEST(DashboardRules, ProblemCountSumsLeadingDigitsAndTheHeadlineFillsItsFormat)
{
    // Only digits at the very start count: 12 + 0 + 3 + 0 + 0 = 15, with "x7" adding nothing
    // because it starts with a letter.
    EXPECT_EQ(CountProblems({L"12", L"", L"3 problems", L"x7", L"0"}), 15);
    EXPECT_EQ(CountProblems({}), 0);
    EXPECT_EQ(LeadingCount(L"99999999999999"), 0x7FFFFFFF) << "no wrap into a negative count";

    // The singular text is taken only for a count of 1 and only if it is not empty; otherwise the
    // plural format is filled, which gives "1 problems".
    EXPECT_EQ(Narrow(ProblemsHeadline(1, L"One problem", L"%d problems")), "One problem");
    EXPECT_EQ(Narrow(ProblemsHeadline(1, L"", L"%d problems")), "1 problems");
    EXPECT_EQ(Narrow(ProblemsHeadline(4, L"One problem", L"%d problems")), "4 problems");
    // A translation with a conversion that does not fit is shown as it stands.
    EXPECT_EQ(Narrow(ProblemsHeadline(4, L"", L"%s problems")), "%s problems");
}

TEST(DashboardRules, TileHeadlineFromTheProductConfiguration)
{
    // The key is the value without its percent signs, in capitals.
    EXPECT_EQ(Narrow(TileHeadlineKey(L"%pro3% Clean")), "PRO3 CLEAN");
    const struct
    {
        const wchar_t* value;
        const char* a;
        const char* b;
        bool twoLines, percentFirst, aShown;
    } cases[] = {
        {L"", "", "NORVICLEAN", false, false, true},
        {L"  Fast Clean ", "", "Fast Clean", false, false, true},
        {L"%clean%", "", "CLEAN", false, true, false},
        {L"AB%CD", "AB", "", true, false, true},
        {L"Norvi %Clean%", "NORVI", "CLEAN", true, false, true},
        {L"%Norvi% clean ", "CLEAN", "NORVI", true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << Narrow(c.value));
        // An empty value falls back to the product name in capitals, and a value without percent
        // signs is only trimmed. Otherwise label B takes what stands between the signs and label A
        // the rest, so "%Norvi% clean " gives B "NORVI" and A "CLEAN". A single sign, as in
        // "AB%CD", leaves B empty.
        const TileHeadline h = ParseTileHeadline(L"Norviclean", c.value);
        EXPECT_EQ(Narrow(h.labelA), c.a);
        EXPECT_EQ(Narrow(h.labelB), c.b);
        EXPECT_EQ(h.twoLines, c.twoLines);
        EXPECT_EQ(h.startsWithPercent, c.percentFirst);
        EXPECT_EQ(h.labelAShown, c.aShown);
    }
}

TEST(DashboardRules, TileButtonRuleOverEveryState)
{
    // badge bar cancel scan resolve-caption scan-on-open clear-cancel-pressed
    const struct
    {
        int state;
        bool pressed;
        const char* expected;
    } cases[] = {
        {0, false, "0000011"}, {1, false, "1100101"}, {2, true, "1100101"},  {3, false, "1101101"},
        {4, true, "1101101"},  {5, false, "0110100"}, {6, false, "0110100"}, {5, true, "0100100"},
    };
    for (const auto& c : cases)
    {
        const TileButtons b = TileButtonRule(c.state, c.pressed);
        std::string text;
        // The order of this list has to match the digits in the table. State 3 reads "1101101":
        // badge, bar, no cancel, scan, resolve caption, no scan on open, clear the pressed mark.
        // In state 5 a pressed cancel changes only the cancel digit.
        for (bool flag : {b.badge, b.bar, b.cancel, b.scan, b.resolveCaption, b.scanOnOpen, b.clearCancelPressed})
            text += flag ? '1' : '0';
        EXPECT_EQ(text, c.expected) << "state " << c.state << " pressed " << c.pressed;
    }
}

TEST(DashboardRules, TileResultAfterARun)
{
    const struct
    {
        int state;
        double level;
        int index;
        bool applies;
        BarFill fill;
        int position;
        BadgeChange badge;
    } cases[] = {
        {1, 0.4, -1, true, BarFill::Red, 1, BadgeChange::ShowResult},
        {2, 37.9, -1, true, BarFill::Red, 37, BadgeChange::ShowResult},
        {1, 250.0, -1, true, BarFill::Red, 100, BadgeChange::ShowResult},
        {1, 0.0, -1, true, BarFill::Green, 100, BadgeChange::ShowResult},
        {3, 0.0, -1, true, BarFill::Keep, 0, BadgeChange::Reset},
        {4, 12.0, -1, true, BarFill::Red, 12, BadgeChange::ShowResult},
        {1, 12.0, 2, false, BarFill::Keep, -1, BadgeChange::Keep},
        {0, 12.0, -1, false, BarFill::Keep, -1, BadgeChange::Keep},
        {5, 12.0, -1, false, BarFill::Keep, -1, BadgeChange::Keep},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " level " << c.level << " index " << c.index);
        // The result applies only for index -1 and for the states 1 to 4. A level above 0 fills
        // red from 1 to 100, so 0.4 gives 1 and 250 gives 100. Level 0 is a full green bar in
        // state 1, but an empty bar and a reset badge in state 3.
        const TileResult r = TileResultFor(c.state, c.level, c.index);
        EXPECT_EQ(r.applies, c.applies);
        EXPECT_EQ(r.stopLoading, c.applies);
        EXPECT_EQ(r.fill, c.fill);
        EXPECT_EQ(r.position, c.position);
        EXPECT_EQ(r.badge, c.badge);
    }
}

TEST(DashboardRules, TileMainButtonShrinksOnlyWhenTheFreeHeightBelowTheBarIsSmall)
{
    const struct
    {
        int height;
        bool bar;
        int barBottom;
        const char* expected;
    } cases[] = {
        {300, true, 100, "24,226,152x50"}, // room enough: H - 74
        {300, true, 202, "24,226,152x50"}, // 98 free
        {300, true, 251, "24,250,152x50"}, // 49 free: 50 high at H - 50
        {300, true, 252, "24,258,152x35"}, // 48 free: 35 high
        {300, false, 290, "24,226,152x50"},
    };
    // The free height is the tile's height less the bar's bottom: 300 - 251 = 49 still fits the
    // button of 50, moved down to 250, while 48 gives the low one. Without a bar its bottom is
    // ignored, so 290 changes nothing.
    for (const auto& c : cases)
        EXPECT_EQ(Text(PlaceMainButton(200, c.height, c.bar, c.barBottom)), c.expected) << "bar bottom " << c.barBottom;
}

TEST(DashboardRules, TileLayoutShowsTheIconOnlyWhenItFitsBelowTheHeadline)
{
    TileMeasures m;
    m.headlineHeight = 30;
    m.icon = SIZE{48, 48};
    m.bar = SIZE{118, 35};
    m.cancel = SIZE{18, 20};
    m.scan = SIZE{18, 20};
    m.loading = SIZE{37, 34};

    const TileLayout tall = LayOutTile(200, 400, m);
    EXPECT_EQ(Text(tall.labelB), "0,32,200x30");
    EXPECT_TRUE(tall.iconShown);
    // The icon ends at the middle of the tile: 200 - 48 = 152. The badge covers its lower right
    // corner, and the loading picture starts at the same point as the badge.
    EXPECT_EQ(Text(tall.icon), "76,152,48x48");
    EXPECT_EQ(Text(tall.badge), "109,175,35x35");
    EXPECT_EQ(Text(tall.bar), "41,220,118x35");
    // Cancel stands 10 to the right of the bar, at 41 + 118 + 10 = 169, and is centred on its
    // height with 7.5 rounded up to 8.
    EXPECT_EQ(Text(tall.cancel), "169,228,18x20");
    EXPECT_EQ(Text(tall.loading), "109,175,37x34");
    EXPECT_EQ(Text(tall.main), "24,326,152x50");

    // ceil(H / 2) - 85 = 62, not below the headline's bottom: badge centred, no icon.
    const TileLayout low = LayOutTile(200, 294, m);
    // A height of 294 is what the grid gives a tile on a page of 640 by 600, so this case occurs
    // with the default metrics.
    EXPECT_FALSE(low.iconShown);
    EXPECT_EQ(Text(low.badge), "83,130,35x35");

    // The same measures are changed step by step from here on, so each setting stays in force for
    // the later layouts unless it is set back.
    m.iconHidden = true;
    EXPECT_FALSE(LayOutTile(200, 400, m).iconShown) << "ShowIcon=0";

    m.iconHidden = false;
    m.twoLines = true;
    m.lineHeight = 26;
    const TileLayout two = LayOutTile(200, 400, m);
    EXPECT_EQ(Text(two.labelA), "0,16,200x26");
    // The second line starts at 16 + 26 - 4 = 38, so the two line boxes overlap by 4.
    EXPECT_EQ(Text(two.labelB), "0,38,200x26");
    m.startsWithPercent = true;
    // When the value starts with a percent sign, label B is the first part and takes the upper
    // line, where label A stood before.
    EXPECT_EQ(Text(LayOutTile(200, 400, m).labelB), "0,16,200x26");
    m.logo = true;
    m.logoHeight = 40;
    // The logo starts at 32, where a headline of one line stands, although two lines are still
    // set.
    EXPECT_EQ(Text(LayOutTile(200, 400, m).logo), "0,32,200x40");
}
} // namespace
