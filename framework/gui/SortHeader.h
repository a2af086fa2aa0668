#pragma once
// The column headers that sort a list, apart from their windows. The headers
// share one direction flag that every click flips, so the first click on
// another header sorts against the direction of the last one; the clicked
// column becomes the sorted one. The sorted column shows a triangle (which one
// for the clear flag is the page's choice), every other column the diamond.
//
//   SortHeader headers(0, SortMark::kDown);   // opens sorted by column 0, "down" while the flag is clear
//   const bool flipped = headers.Click(2);    // column 2 now sorted, the flag flipped
//   list.Sort(column * 2 + (flipped ? 1 : 0));
#include <windows.h>

// In the order of their parts in the atlas.
enum class SortMark : int
{
    kUp,   // the triangle pointing up
    kDown, // the triangle pointing down
    kNone, // the diamond of a column the list is not sorted by
};

class SortHeader
{
  public:
    explicit SortHeader(int openingColumn = 0, SortMark resting = SortMark::kDown)
        : m_opening(openingColumn), m_sorted(openingColumn), m_resting(resting)
    {
    }

    // Flips the shared flag and sorts by column; answers the flag.
    bool Click(int column);
    [[nodiscard]] SortMark Mark(int column) const;
    [[nodiscard]] bool Flipped() const { return m_flipped; }
    [[nodiscard]] int Sorted() const { return m_sorted; }
    // Back to the opening column with the flag clear.
    void Reset();

  private:
    int m_opening;
    int m_sorted;
    SortMark m_resting;
    bool m_flipped = false;
};

// The marks are art of the atlas, not characters: the product's fonts have no
// glyphs for triangles and diamonds, and a font's fallback differs between
// systems. Each part is kSortMarkWidth square; a header that shows its mark
// before its text keeps kSortMarkRoom free before its label.
constexpr int kSortMarkWidth = 10;
constexpr int kSortMarkRoom = kSortMarkWidth + 4;
[[nodiscard]] RECT SortMarkPart(SortMark mark);
// The style key that may move a mark's part in the atlas.
[[nodiscard]] const wchar_t* SortMarkPartKey(SortMark mark);

enum class SortMarkPlace
{
    kBeforeText, // in the room the header keeps before its label
    kAfterText,  // a small gap after the text
};
// The mark's left edge beside a label whose text of textWidth lies in the label's area from left
// to right as the label's format (DT_CENTER, DT_RIGHT, else left) puts it.
[[nodiscard]] int SortMarkLeft(int left, int right, int textWidth, UINT format, SortMarkPlace place);
