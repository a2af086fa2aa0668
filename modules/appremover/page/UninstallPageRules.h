#pragma once
// The uninstall page's rules, apart from its windows: the category names, the
// uninstall button for a queue count, the ratio text, the sort kind of a
// header's click, the order of two rows for a sort kind, and
// where the page's and a row's parts stand.
#include <windows.h>

#include <cstdint>
#include <string>

namespace appremover
{
// Posted to the page to rebuild its list (after a bad program was kept, or
// once the database's workers are idle after an uninstall run).
constexpr UINT UM_REFRESH_LIST = 0xBDD;

// The Texts.ini key of a category's name; unknown categories are ordinary.
const wchar_t* CategoryNameKey(int category);

struct UninstallButtonState
{
    std::wstring text;
    bool enabled = false;
};
// 0: the none text, disabled; 1: the one text; more: the pattern's "%d" as the count.
UninstallButtonState UninstallButtonFor(int queueCount, const std::wstring& none, const std::wstring& one,
                                        const std::wstring& pattern);

// "%2d%%" of the ratio cut to a whole number (37.9 gives "37%").
std::wstring RatioText(double ratio);

enum class UninstallColumn : int
{
    Name = 0,
    Manufacturer = 1,
    Size = 2,
};

// The three headers sort with one shared SortHeader: the list opens by name
// with the triangle up. A click's sort kind (0 to 5): the column's while the
// shared flag is set after it, three more while it is clear.
int UninstallSortKind(UninstallColumn column, bool flipped);

// What a row's order rests on.
struct UninstallRowOrder
{
    bool separator = false;
    bool hasEntry = false; // a program row whose program is still in the list
    int category = 0;
    std::wstring name;
    std::wstring manufacturer;
    int64_t size = 0;
};

// Whether row may stand directly after previous for the kind: 0/3 name
// descending/ascending, 1/4 maker, 2/5 size ascending/descending (texts
// without case). A row without an entry on either side stays; a separator
// stays after a row of another category, so no row crosses into another group.
bool IsUninstallRowInOrderAfter(const UninstallRowOrder& row, const UninstallRowOrder& previous, int kind);

// Style numbers of the page with their coded defaults.
struct UninstallPageMetrics
{
    int marginLeft = 10;
    int marginBottom = 13;
    int headlineHeight = 103;
    int columnButtonHeight = 20;
};

struct UninstallPageLayout
{
    RECT head{};
    RECT list{};
    RECT categoryLabel{};
    RECT nameButton{};
    RECT manufacturerButton{};
    RECT sizeButton{};
    RECT strip{}; // behind the column buttons
};

// headHeight 70 or 120; scrollBarSpace is what the list keeps at its right for its bar.
UninstallPageLayout PlaceUninstallPage(int width, int height, int headHeight, bool showRatio, int scrollBarSpace,
                                       const UninstallPageMetrics& metrics = {});

struct UninstallRowColumns
{
    RECT icon{};
    RECT name{};
    RECT manufacturer{};
    RECT size{};
    RECT ratioLabel{};
    RECT ratioBar{};
    RECT check{}; // the column the box is centred in
};

constexpr int kIconColumnWidth = 65;
constexpr int kManufacturerFromRight = 500;
constexpr int kSizeFromRight = 170;
constexpr int kSizeFromRightWithRatio = 300;
constexpr int kRatioFromRight = 160;
constexpr int kCheckColumnWidth = 60;
constexpr int kLabelColumnWidth = 100;
constexpr int kNameGap = 20;
constexpr int kMinimumRowHeight = 48;
constexpr int kSeparatorRowHeight = 80;

UninstallRowColumns PlaceUninstallRow(int width, int height, bool showRatio);
// As high as the icon, at least 48.
int ProgramRowHeight(int iconHeight);
} // namespace appremover
