#pragma once
// The header buttons of a sorted list page: one button a column over the
// list, all sorted through one SortHeader, each showing its mark from the
// atlas beside its name. The page places the buttons and sorts its rows.
//
//   CSortHeaderButtons m_headers{0, SortMark::kDown, SortMarkPlace::kBeforeText};
//   m_headers.Create(*this, {{0, kNameId, L"BTN_MYPAGE_COLUMN_NAME", Text(L"IDS_NAME"), DT_LEFT}}, 12, color);
//   OnCommand:    if (const int column = m_headers.ColumnOfClick(wParam); column >= 0)
//                     m_list.SortItems(KeyOf(column, m_headers.Click(column)));
//   PaintContent: m_headers.Draw(dc, alpha);
#include "framework/gui/SortHeader.h"

#include "toolkit/controls/ZoButton.h"

#include <memory>
#include <string>
#include <vector>

class CSortHeaderButtons
{
  public:
    struct Column
    {
        int column = 0; // as the SortHeader counts it
        UINT id = 0;
        const wchar_t* styleKey = nullptr;
        std::wstring text;
        UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE; // without the style
    };

    CSortHeaderButtons(int openingColumn, SortMark resting, SortMarkPlace place)
        : m_sort(openingColumn, resting), m_place(place)
    {
    }

    // Makes the missing buttons as children of page, drawn on it: the style's look, else the font
    // size, colour and format given, the text cut with an ellipsis; a hand cursor, and the room
    // for the mark when it stands before the text.
    void Create(CZoCtrl& page, const std::vector<Column>& columns, int fontSize, COLORREF textColor);
    // The column's button (a button without a window for a column it does not have).
    CZoCtrl_Button& Button(int column);
    // The column a WM_COMMAND's click names, -1 for anything else.
    [[nodiscard]] int ColumnOfClick(WPARAM wParam) const;
    // Sorts by column; answers the shared flag.
    bool Click(int column) { return m_sort.Click(column); }
    [[nodiscard]] SortMark Mark(int column) const { return m_sort.Mark(column); }
    void Reset() { m_sort.Reset(); }
    // The shown buttons and their marks.
    void Draw(HDC dc, float alpha);

  private:
    SortHeader m_sort;
    SortMarkPlace m_place;
    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<CZoCtrl_Button>> m_buttons;
    CZoCtrl_Button m_none;
};
