#pragma once
// The check-details page's rules, apart from its windows: the list lines of
// entries and their expanded sub-entries, the rows a page height asks for,
// the scroll clamp and the column places.
#include "modules/common/checkdetails/CheckDetails.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace CheckDetailsView
{
// One list line: the entry's display position, and its sub-entry number or -1 for the entry itself.
struct Line
{
    int32_t position = -1;
    int32_t sub = -1;
    friend bool operator==(const Line&, const Line&) = default;
};

[[nodiscard]] bool IsExpanded(const std::vector<int32_t>& expanded, int32_t position);
// The entries, plus the sub-entries of every expanded one.
[[nodiscard]] int32_t CountLines(const CCheckDetails& details, const std::vector<int32_t>& expanded);
// Line n; (-1, -1) past the end or above the cached line count.
[[nodiscard]] Line MapLine(const CCheckDetails& details, const std::vector<int32_t>& expanded, int32_t line,
                           int32_t cachedLineCount);
// The details box's click: removes every occurrence of the position, or appends it.
void ToggleExpanded(std::vector<int32_t>& expanded, int32_t position);

enum Column : int
{
    kNameColumn = 0,
    kCountColumn = 1,
    kAdditionalColumn = 2,
    kSelectionColumn = 3,
};
// Rows: the existing rows' heights against the room under the header.
struct RowPlan
{
    size_t visible = 0; // existing rows shown, the first ones
    size_t create = 0;  // new rows of itemHeight to append (all shown)
};
// An existing row shows while the rows before it fit; new rows are made only
// while one more whole row fits, so a shrinking page never loses a row.
[[nodiscard]] RowPlan PlanRows(const std::vector<int>& heights, int room, int itemHeight);
// The first line shown: the last line stays at the bottom, never below 0.
[[nodiscard]] int32_t ClampScroll(int32_t position, int32_t lineCount, int32_t visibleRows);

// The column header buttons for client width, the scroll bar's space and top;
// a column without its button gets an empty rectangle.
struct ColumnPlaces
{
    RECT name{};
    RECT count{};
    RECT additional{};
    RECT selection{};
};
constexpr int kColumnWidth = 120;
constexpr int kHeaderHeight = 23;
// The name column's left edge when the skin names none: the header and the rows line up on it.
constexpr int kNameLeft = 30;
// The text colour of headers and rows when the skin names none.
constexpr COLORREF kDefaultFontColor = 0x3A3A3A;
// The size a child window is made with before its first layout.
constexpr RECT kSmallRect = {0, 0, 10, 10};
[[nodiscard]] ColumnPlaces PlaceColumns(int width, int scrollSpace, int top, int nameLeft, bool hasCount,
                                        bool hasAdditional);

// Whether some entry is ticked (the solve button's rule).
[[nodiscard]] bool SomeEntryActive(const CCheckDetails& details);
} // namespace CheckDetailsView
