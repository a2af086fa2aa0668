#pragma once
// Draws a sort header's mark from the atlas beside the header button's label,
// on whatever the button draws on. The page paints the marks after its
// headers, from the SortHeader that sorts its list:
//
//   KeepSortMarkRoom(m_nameHeader);   // once, for marks before the text
//   ...PaintContent: m_nameHeader.DrawTo(dc, alpha);
//                    DrawSortMark(dc, m_nameHeader, m_sort.Mark(0), SortMarkPlace::kBeforeText, alpha);
#include "framework/gui/SortHeader.h"

#include "toolkit/controls/ZoButton.h"

// Makes the header keep kSortMarkRoom free before its label.
void KeepSortMarkRoom(CZoCtrl_Button& header);
// Where the mark stands, in the coordinates the header draws in; empty while the header has no label.
[[nodiscard]] RECT SortMarkRect(CZoCtrl_Button& header, SortMarkPlace place);
void DrawSortMark(HDC dc, CZoCtrl_Button& header, SortMark mark, SortMarkPlace place, float alpha);
