/*
 * Turns sizes, product states and texts into rectangles and display decisions for the dashboard,
 * without touching a window or keeping state between calls. The page grid and the tile layout work
 * on pixel measures that the caller supplies. The state functions compare ModuleState values in a
 * fixed order of precedence, and the count functions feed the number that the overall state
 * depends on. Results are plain structs whose defaults are the answer for cases a function leaves
 * alone.
 */
#include "main/controls/dashboard/DashboardRules.h"

#include "foundation/text/TextConversion.h"
#include "foundation/text/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Dashboard
{
namespace
{
// Rounds towards positive infinity, also below zero: 5 gives 3 and -5 gives -2. PlaceMainButton
// relies on this when the free space is smaller than the button.
int CeilHalf(int value)
{
    return static_cast<int>(std::ceil(value * 0.5));
}

RECT At(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

CString Upper(const CString& text)
{
    CString upper = text;
    MakeUpperText(upper);
    return upper;
}

bool IsAborted(int state)
{
    return state == ModuleState::kCheckAborted || state == ModuleState::kResolveAborted;
}

bool IsDone(int state)
{
    return state == ModuleState::kChecked || state == ModuleState::kResolved;
}
} // namespace

// With a width of 1000, column is 320 and half is 155. News first then gives news 10 to 330, speed
// 340 to 660, temperature 670 to 825 and CPU 835 to 990, so 10 pixels stay free between neighbours
// and at both edges.
Grid LayOutGrid(int width, int height, int orderType, int productCount, const GridMetrics& metrics)
{
    Grid grid;
    grid.overall = At(0, 0, width, metrics.headerHeight);
    grid.column = static_cast<int>(std::ceil((width - 40) / 3.0));
    grid.half = static_cast<int>(std::ceil(grid.column * 0.5)) - 5;
    const int top = height - metrics.marginBottom - kWidgetHeight;
    if (orderType == kOrderNewsFirst)
    {
        grid.cpu = At(width - grid.half - 10, top, grid.half, kWidgetHeight);
        grid.temperature = At(grid.cpu.left - 10 - grid.half, top, grid.half, kWidgetHeight);
        grid.news = At(10, top, grid.column, kWidgetHeight);
        grid.speed = At(grid.news.right + 10, top, grid.column, kWidgetHeight);
    }
    else
    {
        grid.temperature = At(10, top, grid.half, kWidgetHeight);
        // 9, not 10: the pair of half columns then ends where a full column would.
        grid.cpu = At(grid.temperature.right + 9, top, grid.half, kWidgetHeight);
        grid.speed = At(grid.cpu.right + 10, top, grid.column, kWidgetHeight);
        grid.news = At(grid.speed.right + 10, top, grid.column, kWidgetHeight);
    }
    // Without products the widgets are still placed, tiles stays empty and the division below
    // never sees a zero count.
    if (productCount <= 0)
        return grid;
    // One gap goes before each tile and one after the last. Four tiles in 1000 pixels get ceil(950
    // / 4) = 238 each; the rounding up moves the last right edge to 992 instead of 990.
    grid.tileWidth = static_cast<int>(std::ceil(static_cast<double>(width - 10 * (productCount + 1)) / productCount));
    // The fixed 20 covers the default bottom margin and a gap of 10 above the widgets. At height
    // 600 the tiles run from 86 to 380 and the widgets start at 390.
    const int tileHeight = height - metrics.marginTop - kWidgetHeight - metrics.headerHeight - 20;
    const int tileTop = grid.overall.bottom + metrics.marginTop;
    for (int i = 0; i < productCount; ++i)
        grid.tiles.push_back(At((grid.tileWidth + 10) * i + 10, tileTop, grid.tileWidth, tileHeight));
    return grid;
}

// The order of the tests is the precedence: a running job hides everything else, then known
// problems, then untouched products, then an abort. An unknown count of -1 passes the problem test
// like 0 does.
OverallView OverallStateFor(bool busy, bool solving, int problemCount, const std::vector<int>& productStates)
{
    OverallView view;
    if (busy)
    {
        view.loading = true;
        view.labelShown = true;
        view.resetCount = true;
        view.headline = solving ? Headline::Solve : Headline::Scan;
        return view;
    }
    view.labelShown = true;
    view.symbolShown = true;
    if (problemCount >= 1)
    {
        view.band = Band::Red;
        view.headline = Headline::Problems;
        return view;
    }
    // An empty list also counts as untouched, so a page without products shows neither label nor
    // symbol.
    const bool untouched = std::all_of(productStates.begin(), productStates.end(),
                                       [](int state) { return state == ModuleState::kInitial; });
    if (untouched)
    {
        view.labelShown = false;
        view.symbolShown = false;
        return view;
    }
    // One aborted product is enough to withhold the all-clear; the band keeps its default yellow
    // and the warning frame 0.
    if (std::any_of(productStates.begin(), productStates.end(), IsAborted))
    {
        view.headline = Headline::Cancel;
        return view;
    }
    view.band = Band::Green;
    view.headline = Headline::Ok;
    view.symbolFrame = 1;
    return view;
}

int LeadingCount(const CString& text)
{
    // Wider than int, so that the multiplication cannot overflow before the limit is tested: value
    // is at most 0x7FFFFFFF when the next digit arrives.
    long long value = 0;
    for (const wchar_t* c = text.GetString(); *c >= L'0' && *c <= L'9'; ++c)
    {
        value = value * 10 + (*c - L'0');
        // A count that large is no count: it stops growing instead of wrapping.
        if (value > 0x7FFFFFFF)
            return 0x7FFFFFFF;
    }
    return static_cast<int>(value);
}

int CountProblems(const std::vector<CString>& countTexts)
{
    long long sum = 0;
    for (const CString& text : countTexts)
        sum += LeadingCount(text);
    // Each text can already contribute the int maximum, so the sum is taken in 64 bits and capped
    // only here.
    return static_cast<int>(std::min<long long>(sum, 0x7FFFFFFF));
}

CString ProblemsHeadline(int count, const CString& oneText, const CString& format)
{
    if (count == 1 && !oneText.IsEmpty())
        return oneText;
    return FormatLocalizedText(KvString(format.GetString()), {count}).GetString();
}

CString TileHeadlineKey(const CString& title)
{
    CString key = Upper(title);
    key.Replace(L"%", L"");
    return key;
}

// The part between the percent signs becomes labelB, the rest labelA. "My %Privacy%" gives MY and
// PRIVACY with labelA first; "%Privacy% check" gives PRIVACY and CHECK with labelB first.
TileHeadline ParseTileHeadline(const CString& title, const CString& value)
{
    TileHeadline headline;
    const std::wstring text = value.GetString();
    const size_t first = text.find(L'%');
    if (first == std::wstring::npos)
    {
        // A configured text without a percent sign keeps its own case; only the title used in its
        // place is put in upper case.
        headline.labelB = Trimmed(text.empty() ? std::wstring(Upper(title).GetString()) : text).c_str();
        return headline;
    }
    // The position found in the original text is used on this copy, so upper-casing must not shift
    // characters.
    const std::wstring upper = Upper(value).GetString();
    headline.twoLines = true;
    headline.startsWithPercent = first == 0;
    const size_t second = upper.find(L'%', first + 1);
    if (second != std::wstring::npos)
        headline.labelB = Trimmed(upper.substr(first + 1, second - first - 1)).c_str();
    if (first > 0)
    {
        headline.labelA = Trimmed(upper.substr(0, first)).c_str();
        return headline;
    }
    if (second != std::wstring::npos)
        headline.labelA = Trimmed(upper.substr(second + 1)).c_str();
    // Nothing follows the marked part, as in "%Privacy%": the tile falls back to the one-line
    // layout, which ignores startsWithPercent.
    if (headline.labelA.IsEmpty())
    {
        headline.labelAShown = false;
        headline.twoLines = false;
    }
    return headline;
}

// No state sets both cancel and scan, which lets LayOutTile put the two buttons in the same place
// beside the bar.
TileButtons TileButtonRule(int state, bool cancelPressed)
{
    TileButtons buttons;
    switch (state)
    {
    case ModuleState::kChecking:
    case ModuleState::kResolving:
        buttons.bar = true;
        buttons.cancel = !cancelPressed;
        // The press has to be remembered while the run winds down, or the cancel button would come
        // back at the next update.
        buttons.clearCancelPressed = false;
        break;
    case ModuleState::kCheckAborted:
    case ModuleState::kResolveAborted:
        buttons.badge = true;
        buttons.bar = true;
        buttons.scan = true;
        break;
    case ModuleState::kChecked:
    case ModuleState::kResolved:
        buttons.badge = true;
        buttons.bar = true;
        break;
    default:
        // Never checked (and any state the product does not know): the main button checks.
        buttons.resolveCaption = false;
        buttons.scanOnOpen = true;
        break;
    }
    return buttons;
}

TileResult TileResultFor(int state, double level, int moduleIndex)
{
    TileResult result;
    // The end of a single module, or a state that is not an end state, leaves the tile's result as
    // it is.
    if (moduleIndex != -1 || !(IsAborted(state) || IsDone(state)))
        return result;
    result.applies = true;
    result.stopLoading = true;
    // Tested before the abort, so an aborted run that found something still shows its level in
    // red. 0.4 is raised to 1, 73.9 becomes 73 and 250 is capped at 100.
    if (level > 0)
    {
        result.fill = BarFill::Red;
        // A level above 0 shows at least 1.
        result.position = std::max(static_cast<int>(std::floor(std::min(level, 100.0))), 1);
        result.badge = BadgeChange::ShowResult;
    }
    else if (IsAborted(state))
    {
        result.position = 0;
        result.badge = BadgeChange::Reset;
    }
    else
    {
        result.fill = BarFill::Green;
        result.position = 100;
        result.badge = BadgeChange::ShowResult;
    }
    return result;
}

// Normally the button is 50 high with 24 pixels below it, and 98 is that plus 24 above. With 80
// free the offset is 65, leaving 15 on either side; with 45 free it shrinks to 35 with 5 on either
// side.
RECT PlaceMainButton(int width, int height, bool hasBar, int barBottom)
{
    int buttonHeight = 50;
    int offset = 74;
    const int free = height - barBottom;
    if (hasBar && free < 98)
    {
        offset = CeilHalf(free - 50) + 50;
        if (offset < 50)
        {
            buttonHeight = 35;
            offset = CeilHalf(free - 35) + 35;
        }
    }
    return At(24, height - offset, width - 48, buttonHeight);
}

TileLayout LayOutTile(int width, int height, const TileMeasures& m)
{
    TileLayout l;
    int bottom = 0;
    if (m.logo)
    {
        l.logo = At(0, 32, width, m.logoHeight);
        bottom = l.logo.bottom;
    }
    else if (!m.twoLines)
    {
        l.labelB = At(0, 32, width, m.headlineHeight);
        bottom = l.labelB.bottom;
    }
    else
    {
        const RECT firstLine = At(0, 16, width, m.lineHeight);
        // The lines overlap by 4 pixels: at a line height of 30 they cover 16 to 46 and 42 to 72.
        const RECT secondLine = At(0, firstLine.bottom - 4, width, m.lineHeight);
        l.labelB = m.startsWithPercent ? firstLine : secondLine;
        l.labelA = m.startsWithPercent ? secondLine : firstLine;
        bottom = secondLine.bottom;
    }
    const int middle = CeilHalf(height);
    // The icon needs the headline to end more than 85 pixels above the middle. At height 294 the
    // middle is 147, so a headline ending at 61 keeps the icon and one ending at 62 drops it.
    l.iconShown = middle - 85 > bottom && !m.iconHidden;
    if (l.iconShown)
    {
        l.icon = At(static_cast<int>(std::ceil((width - m.icon.cx) * 0.5)), middle - m.icon.cy, m.icon.cx, m.icon.cy);
        // The badge overlaps the icon's lower right corner; without an icon it takes the centre of
        // the tile. The bar hangs below it in both cases.
        l.badge = At(l.icon.right - 15, l.icon.bottom - 25, kBadgeSize, kBadgeSize);
    }
    else
        l.badge = At(static_cast<int>(std::ceil((width - kBadgeSize) * 0.5)),
                     static_cast<int>(std::ceil((height - kBadgeSize) * 0.5)), kBadgeSize, kBadgeSize);
    l.bar = At(static_cast<int>(std::ceil((width - m.bar.cx) * 0.5)), l.badge.bottom + 10, m.bar.cx, m.bar.cy);
    const auto beside = [&](SIZE size) {
        return At(l.bar.right + 10, l.bar.top + static_cast<int>(std::ceil((m.bar.cy - size.cy) * 0.5)), size.cx,
                  size.cy);
    };
    l.cancel = beside(m.cancel);
    l.scan = beside(m.scan);
    l.loading = At(l.badge.left, l.badge.top, m.loading.cx, m.loading.cy);
    // Comes last because the button fits itself into the space that the bar leaves.
    l.main = PlaceMainButton(width, height, m.hasBar, l.bar.bottom);
    return l;
}
} // namespace Dashboard
