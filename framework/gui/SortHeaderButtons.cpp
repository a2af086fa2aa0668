/*
 * Makes and draws the clickable headers of a sorted list and turns their click messages into
 * column numbers. m_columns and m_buttons run in parallel, so one index gives a column and its
 * button. The SortHeader supplies the marks that Draw puts beside the texts.
 */
#include "framework/gui/SortHeaderButtons.h"

#include "framework/gui/SortMarkDrawing.h"

namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};

bool Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}
} // namespace

void CSortHeaderButtons::Create(CZoCtrl& page, const std::vector<Column>& columns, int fontSize, COLORREF textColor)
{
    for (const Column& each : columns)
    {
        CZoCtrl_Button& button = Button(each.column);
        // Button answers the windowless m_none for an unknown column, so no window here means the
        // column is still to be made.
        if (!button.GetSafeHwnd())
        {
            m_columns.push_back(each);
            m_buttons.push_back(std::make_unique<CZoCtrl_Button>());
            if (!m_buttons.back()->Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, &page, each.id))
            {
                // Both lists drop the entry together; one left behind would shift every later
                // index.
                m_columns.pop_back();
                m_buttons.pop_back();
                continue;
            }
        }
        // Looked up again because button may still refer to m_none.
        CZoCtrl_Button& made = Button(each.column);
        made.SetDrawOnParent(true, &page);
        if (!made.ApplyStyle(each.styleKey))
        {
            made.SetFontSize(fontSize);
            made.SetTextColor(textColor);
            made.SetTextFormat(each.format);
            made.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        }
        made.SetMouseCursor(true, IDC_HAND);
        if (m_place == SortMarkPlace::kBeforeText)
            KeepSortMarkRoom(made);
        made.SetLabelText(each.text.c_str(), 0);
    }
}

CZoCtrl_Button& CSortHeaderButtons::Button(int column)
{
    for (size_t i = 0; i < m_columns.size(); ++i)
    {
        if (m_columns[i].column == column)
            return *m_buttons[i];
    }
    return m_none;
}

int CSortHeaderButtons::ColumnOfClick(WPARAM wParam) const
{
    // wParam carries the notification in its high word and the button's id in its low word.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return -1;
    for (const Column& each : m_columns)
    {
        if (each.id == LOWORD(wParam))
            return each.column;
    }
    return -1;
}

void CSortHeaderButtons::Draw(HDC dc, float alpha)
{
    for (size_t i = 0; i < m_columns.size(); ++i)
    {
        CZoCtrl_Button& button = *m_buttons[i];
        if (!Shown(button))
            continue;
        button.DrawTo(dc, alpha);
        DrawSortMark(dc, button, m_sort.Mark(m_columns[i].column), m_place, alpha);
    }
}
