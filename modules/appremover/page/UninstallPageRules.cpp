/*
 * Works out the page's texts, order and geometry from plain values, without touching a window.
 * PlaceUninstallPage calls PlaceUninstallRow for its header buttons, so a changed column moves in
 * the headline and in the rows alike. Sorting has two steps: UninstallSortKind turns a column and
 * its direction into a number, and IsUninstallRowInOrderAfter tests a row against the one before
 * it by that number.
 */
#include "modules/appremover/page/UninstallPageRules.h"

#include <algorithm>
#include <cwchar>

namespace appremover
{
namespace
{
constexpr int kRowGap = 3;          // between the headline and the list
constexpr int kLabelTop = 13;       // of the category label below the head
constexpr int kLabelBottomGap = 16; // the headline less the label and the column buttons
constexpr int kPageRightTrim = 150;
constexpr int kRatioTextWidth = 40; // the bar starts beside "100%"
constexpr int kRatioBarHeight = 10;
constexpr int kRatioBarEndGap = 10;

// Folds the API's codes to -1, 0 and 1; its failure value also becomes 0, so such names count as
// equal.
int CompareWithoutCase(const std::wstring& left, const std::wstring& right)
{
    const int result = CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                            static_cast<int>(right.size()), TRUE);
    return result == CSTR_LESS_THAN ? -1 : (result == CSTR_GREATER_THAN ? 1 : 0);
}
} // namespace

const wchar_t* CategoryNameKey(int category)
{
    switch (category)
    {
    case 0:
        return L"IDS_SYSTEMSOFTWARE";
    case 1:
        return L"IDS_IMPORTANT";
    case 3:
        return L"IDS_BADSOFTWARE";
    case 4:
        return L"IDS_TODAY";
    case 5:
        return L"IDS_ANTIVIRUS";
    default:
        return L"IDS_OPTINAL";
    }
}

UninstallButtonState UninstallButtonFor(int queueCount, const std::wstring& none, const std::wstring& one,
                                        const std::wstring& pattern)
{
    if (queueCount <= 0)
        return {none, false};
    if (queueCount == 1)
        return {one, true};
    // Only the first %d is replaced, and by hand, so the pattern never acts as a format string:
    // "%d programs" with 3 becomes "3 programs". A pattern without %d is shown as it is.
    std::wstring text = pattern;
    const size_t at = text.find(L"%d");
    if (at != std::wstring::npos)
        text.replace(at, 2, std::to_wstring(queueCount));
    return {text, true};
}

// Cuts the fraction off and pads to two places, so 7.9 gives " 7%" and 100 gives "100%".
std::wstring RatioText(double ratio)
{
    wchar_t text[16] = {};
    swprintf(text, std::size(text), L"%2d%%", static_cast<int>(ratio));
    return text;
}

// An unflipped column lands three higher. In the switch below, 3 and 4 let the text rise while 5
// puts the largest size first; 0 to 2 are the reverse.
int UninstallSortKind(UninstallColumn column, bool flipped)
{
    return static_cast<int>(column) + (flipped ? 0 : 3);
}

// Equal rows pass in both directions, as each comparison includes equality. A separator fits only
// where the category changes, and a pair in which either side has no entry is let through.
bool IsUninstallRowInOrderAfter(const UninstallRowOrder& row, const UninstallRowOrder& previous, int kind)
{
    if (row.separator)
        return previous.category != row.category;
    if (!row.hasEntry || !previous.hasEntry)
        return true;
    switch (kind)
    {
    case 0:
        return CompareWithoutCase(row.name, previous.name) <= 0;
    case 1:
        return CompareWithoutCase(row.manufacturer, previous.manufacturer) <= 0;
    case 2:
        return row.size >= previous.size;
    case 3:
        return CompareWithoutCase(row.name, previous.name) >= 0;
    case 4:
        return CompareWithoutCase(row.manufacturer, previous.manufacturer) >= 0;
    case 5:
        return row.size <= previous.size;
    default:
        return true;
    }
}

UninstallPageLayout PlaceUninstallPage(int width, int height, int headHeight, bool showRatio, int scrollBarSpace,
                                       const UninstallPageMetrics& metrics)
{
    UninstallPageLayout layout;
    const int margin = metrics.marginLeft;
    layout.head = RECT{0, 0, width, headHeight};
    const int listTop = headHeight + metrics.headlineHeight + kRowGap;
    // The gap is in both the top and the height, so the list ends marginBottom above the page's
    // end: height 600, head 100, headline 80 and margin 10 give a top of 183, a height of 407 and
    // an end at 590.
    const int listHeight = height - metrics.marginBottom - metrics.headlineHeight - headHeight - kRowGap;
    layout.list = RECT{margin, listTop, width - margin, listTop + std::max(listHeight, 0)};
    const int labelTop = headHeight + kLabelTop;
    // Together with the label's top offset this ends the label three pixels above the buttons.
    const int labelHeight = metrics.headlineHeight - metrics.columnButtonHeight - kLabelBottomGap;
    layout.categoryLabel = RECT{margin + kIconColumnWidth, labelTop, margin + kIconColumnWidth + width - kPageRightTrim,
                                labelTop + labelHeight};

    // The buttons stand over the rows' own columns.
    const int buttonTop = headHeight + metrics.headlineHeight - metrics.columnButtonHeight;
    const int buttonBottom = buttonTop + metrics.columnButtonHeight;
    const int rowWidth = std::max<int>(layout.list.right - layout.list.left - scrollBarSpace, 0);
    const UninstallRowColumns columns = PlaceUninstallRow(rowWidth, metrics.columnButtonHeight, showRatio);
    const auto over = [&](const RECT& column) {
        return RECT{margin + column.left, buttonTop, margin + column.right, buttonBottom};
    };
    layout.nameButton = over(columns.name);
    layout.manufacturerButton = over(columns.manufacturer);
    layout.sizeButton = over(columns.size);
    layout.strip = RECT{margin, buttonTop, width - margin, buttonBottom};
    return layout;
}

UninstallRowColumns PlaceUninstallRow(int width, int height, bool showRatio)
{
    UninstallRowColumns columns;
    const int manufacturer = width - kManufacturerFromRight;
    const int size = width - (showRatio ? kSizeFromRightWithRatio : kSizeFromRight);
    columns.icon = RECT{0, 0, kIconColumnWidth, height};
    // On a narrow row the right edge is held at the left one, giving an empty column rather than a
    // reversed one.
    columns.name = RECT{kIconColumnWidth, 0, std::max(manufacturer - kNameGap, kIconColumnWidth), height};
    columns.manufacturer = RECT{manufacturer, 0, std::max(size - kNameGap, manufacturer), height};
    columns.size = RECT{size, 0, size + kLabelColumnWidth, height};
    const int ratio = width - kRatioFromRight;
    columns.ratioLabel = RECT{ratio, 0, ratio + kLabelColumnWidth, height};
    // Centres the bar: a height of 40 puts it from 15 to 25.
    const int barTop = (height - kRatioBarHeight) / 2;
    columns.ratioBar =
        RECT{ratio + kRatioTextWidth, barTop, width - kCheckColumnWidth - kRatioBarEndGap, barTop + kRatioBarHeight};
    columns.check = RECT{width - kCheckColumnWidth, 0, width, height};
    return columns;
}

int ProgramRowHeight(int iconHeight)
{
    return std::max(iconHeight, kMinimumRowHeight);
}
} // namespace appremover
