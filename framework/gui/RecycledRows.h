#pragma once
// The rows of a long list page: only as many row windows as the page's height
// shows, each bound again to another line whenever the list scrolls or its
// lines change, under the list's one scroll bar. The page owns the piece,
// decides how many rows it shows and what a line is; the piece makes, places,
// binds and draws the rows and keeps the bar.
//
//   CRecycledRows m_rows{*this, [this](UINT id) { return MakeRow(id); },      // a row with its window, or null
//                        [this](CZoCtrl& row, int32_t line) { Show(row, line); }};   // a line past the end: nothing
//   m_rows.CreateScrollBar(PartTarget(), kScrollBarId, WS_CHILD, RECT{0, 0, 100, 100});
//   Layout:  m_rows.ShowRows(fit, left, top, width, kItemHeight);
//            m_rows.SetLines(lineCount, first, barPlace);   // binds the rows from the bar's position
//   Paint:   m_rows.DrawRows(dc, alpha);
//   PreTranslateMessage: return m_rows.ForwardWheel(*message) || ...;
//
// Rows of varying heights take ShowLines in place of ShowRows and SetLines: from the first line
// down, each row as high as its line, the last one cut off at the area's bottom.
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoScrollBar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What a page's MakeRow does with a new row: its window made with the row's class as a child of
// page with id, drawn on target, and its content built; null when the window could not be made.
template <typename Row>
std::unique_ptr<CZoCtrl> CreatedRow(std::unique_ptr<Row> row, CZoCtrl& page, UINT id, CWnd* target)
{
    if (!row->Create(Row::kClassName, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, &page, id))
        return nullptr;
    row->SetDrawOnParent(true, target);
    row->CreateContent();
    return row;
}

class CRecycledRows : public IZoCtrl_ScrollBarHost
{
  public:
    using MakeRow = std::function<std::unique_ptr<CZoCtrl>(UINT id)>;
    using BindRow = std::function<void(CZoCtrl& row, int32_t line)>;
    using LineHeight = std::function<int(int32_t line)>;

    // page: the window the rows and the bar are children of, redrawn after every binding.
    CRecycledRows(CZoCtrl& page, MakeRow make, BindRow bind)
        : m_page(page), m_make(std::move(make)), m_bind(std::move(bind))
    {
    }
    ~CRecycledRows() override = default;
    CRecycledRows(const CRecycledRows&) = delete;
    CRecycledRows& operator=(const CRecycledRows&) = delete;

    // The list's bar, a child of the page drawn on target with the list's pictures; the piece hears its scrolls.
    bool CreateScrollBar(CWnd* target, UINT id, DWORD style, const RECT& rect);
    CZoCtrl_ScrollBar& ScrollBar() { return m_bar; }

    // Shows count rows of itemHeight one under the other from (left, top), making the missing ones
    // (ids from 1) while they can be made; the rows past them are hidden, never destroyed.
    void ShowRows(size_t count, int left, int top, int width, int itemHeight);
    // The bar over lines with position as the first line shown (set only when it changed) at place;
    // then the rows are bound from the bar's position. Without a bar the rows are bound from position.
    void SetLines(int32_t lines, int32_t position, const RECT& place);
    // Lines of heightOf's heights stacked from the bar's first line (position, set when it changed)
    // inside area, as many rows shown as reach into it; the bar at barPlace counts lines and its page
    // is the lines wholly shown at the end, so the last position shows the last line whole. Scrolls
    // place the rows again. Without a bar the rows stack from position.
    void ShowLines(int32_t lines, int32_t position, const RECT& area, const RECT& barPlace, LineHeight heightOf);
    // ShowLines over a list's place as the toolkit's list kept its rows: the bar at the list's right,
    // 10 in from its top and bottom, and where the lines are higher than the list, the rows 5 apart
    // from the bar. The room the rows keep at their right for the bar (0 without one).
    int ShowListLines(int32_t lines, const RECT& list, const LineHeight& heightOf);
    // Whether lines of heightOf's heights are higher together than height: the bar is needed.
    [[nodiscard]] static bool Overflows(int32_t lines, int height, const LineHeight& heightOf);
    // Binds every shown row again: row i shows line First() + i.
    void Rebind();
    void OnScroll(CZoCtrl_ScrollBar* bar) override;
    void DrawRows(HDC dc, float alpha);
    // A wheel or scroll message anywhere on the page goes to the bar: true for those.
    bool ForwardWheel(const MSG& message);
    // Destroys every row window.
    void Clear()
    {
        m_rows.clear();
        m_shown = 0;
    }

    [[nodiscard]] int32_t First() const { return m_first; }
    void SetFirst(int32_t first) { m_first = first; }
    [[nodiscard]] size_t RowCount() const { return m_rows.size(); }
    [[nodiscard]] size_t ShownRows() const { return m_shown; }
    [[nodiscard]] CZoCtrl* Row(size_t index) const { return index < m_rows.size() ? m_rows[index].get() : nullptr; }
    template <typename RowCtrl> [[nodiscard]] RowCtrl* RowAs(size_t index) const
    {
        return static_cast<RowCtrl*>(Row(index));
    }

  private:
    void PlaceLines();
    void ShowOnly(size_t count);

    CZoCtrl& m_page;
    MakeRow m_make;
    BindRow m_bind;
    CZoCtrl_ScrollBar m_bar;
    std::vector<std::unique_ptr<CZoCtrl>> m_rows;
    size_t m_shown = 0;
    int32_t m_first = 0;
    // Set by ShowLines: the rows are placed by their lines' heights and drawn cut to the area.
    LineHeight m_heightOf;
    int32_t m_lines = 0;
    RECT m_area{};
};
