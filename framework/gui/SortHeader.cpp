/*
 * Keeps a list's sorted column and direction, and works out which mark a header shows, its part in
 * the atlas and its place beside the text.
 */
#include "framework/gui/SortHeader.h"

#include <algorithm>

namespace
{
constexpr int kAtlasLeft = 1000;
constexpr int kAtlasTop = 460;
constexpr int kPartGap = 2;
constexpr int kAfterTextGap = 4;
} // namespace

// With a resting kDown, Click(2) sets the flag and column 2 shows kUp; Click(0) then clears it and
// column 0 shows kDown.
bool SortHeader::Click(int column)
{
    m_flipped = !m_flipped;
    m_sorted = column;
    return m_flipped;
}

SortMark SortHeader::Mark(int column) const
{
    if (column != m_sorted)
        return SortMark::kNone;
    if (!m_flipped)
        return m_resting;
    return m_resting == SortMark::kUp ? SortMark::kDown : SortMark::kUp;
}

void SortHeader::Reset()
{
    m_sorted = m_opening;
    m_flipped = false;
}

RECT SortMarkPart(SortMark mark)
{
    // kNone is 2, so its part starts at 1000 + 2 * 12 = 1024.
    const int left = kAtlasLeft + static_cast<int>(mark) * (kSortMarkWidth + kPartGap);
    return RECT{left, kAtlasTop, left + kSortMarkWidth, kAtlasTop + kSortMarkWidth};
}

const wchar_t* SortMarkPartKey(SortMark mark)
{
    switch (mark)
    {
    case SortMark::kUp:
        return L"DETAILS_RECT_SORT_ASCENDING";
    case SortMark::kDown:
        return L"DETAILS_RECT_SORT_DESCENDING";
    default:
        return L"DETAILS_RECT_SORT_NONE";
    }
}

int SortMarkLeft(int left, int right, int textWidth, UINT format, SortMarkPlace place)
{
    // Centred text of 40 in an area from 0 to 100 starts at 30, so the mark goes to 16 before it
    // or 74 after it.
    const int room = std::max(0, right - left - textWidth);
    int textLeft = left;
    if ((format & DT_CENTER) != 0)
        textLeft += room / 2;
    else if ((format & DT_RIGHT) != 0)
        textLeft += room;
    return place == SortMarkPlace::kBeforeText ? textLeft - kSortMarkRoom
                                               : textLeft + std::min(textWidth, right - left) + kAfterTextGap;
}
