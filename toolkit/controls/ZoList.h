#pragma once
// The toolkit's vertical list: row controls of varying height stacked one
// under the other, scrolled by pixel or by whole rows with the toolkit's
// image scroll bar and the wheel, sorted by a test the rows supply, and
// painted as one slice of an off-screen bitmap.
//
//   CZoCtrl_ListCtrl list;
//   list.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 300}, &page, 10, images);
//   list.AddItem(new CProgramRow(...), CZoCtrl::kClassName, true);   // the list owns its rows
//   list.SortItems(kByName);                                         // or Layout()
//
// Rows are child windows of the content control (id 1), which stands at
// y = -scroll position, so a row's window lies under the mouse where it is
// drawn. The scroll bar (id 2) stands at the right edge, 10 pixels in from
// the top and the bottom. A wheel message for any window inside the list
// scrolls the list.
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoListItem.h"
#include "toolkit/controls/ZoScrollBar.h"

#include <vector>

// The scroll bar's picture parts, all from one image file.
struct ZoScrollBarImages
{
    CString file;
    RECT background{};
    RECT thumbInsets{};
    RECT thumb{};
    RECT upStrip{};
    RECT downStrip{};
    int overlap = 0;
};

class CZoCtrl_ListCtrl : public CZoCtrl, public IZoCtrl_ScrollBarHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_ListCtrl";
    static constexpr UINT kContentId = 1;
    static constexpr UINT kScrollBarId = 2;
    static constexpr UINT kFirstRowId = 1001;
    static constexpr int kScrollBarGap = 5;
    static constexpr int kScrollBarInset = 10;

    CZoCtrl_ListCtrl();
    ~CZoCtrl_ListCtrl() override;
    CZoCtrl_ListCtrl(const CZoCtrl_ListCtrl&) = delete;
    CZoCtrl_ListCtrl& operator=(const CZoCtrl_ListCtrl&) = delete;

    using CZoCtrl::Create;
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, const ZoScrollBarImages& images);
    void SetScrollBarImages(const ZoScrollBarImages& images);

    // Takes the row (the list deletes it) unless the row is null or the list
    // has no window, in which case the row's list stays null. className null
    // is the base control's class. True when the row has a window.
    bool AddItem(CZoCtrl_ListItemCtrl* row, const wchar_t* className, bool create);
    void RemoveAllItems();
    [[nodiscard]] CZoCtrl_ListItemCtrl* GetItem(size_t index) const;
    [[nodiscard]] size_t GetItemCount() const { return m_rows.size(); }
    void SortItems(int sortKey);
    [[nodiscard]] int GetTopItemIndex();
    void ScrollToItem(size_t index);
    [[nodiscard]] int GetScrollPos();
    [[nodiscard]] int GetScrollBarSpace();
    void SetScrollByRow(bool byRow) { m_scrollByRow = byRow; }
    void SetWheelScroll(bool on) { m_wheelScroll = on; }
    // Row mode: every layout scrolls to the top of the stored top row, which is the top row reported.
    void SetRowMode(bool on) { SetScrollByRow(on); }
    void SetWheelScrolling(bool on) { SetWheelScroll(on); }
    [[nodiscard]] CZoCtrl_ScrollBar& GetScrollBar() { return m_scrollBar; }
    [[nodiscard]] CZoCtrl& GetContentCtrl() { return m_content; }
    [[nodiscard]] int GetContentHeight() const { return m_contentHeight; }
    // A further owner told after every scroll of the list; null for none.
    void SetScrollListener(IZoCtrl_ScrollBarHost* listener) { m_scrollListener = listener; }

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnScroll(CZoCtrl_ScrollBar* bar) override;
    BOOL PreTranslateMessage(MSG* message) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

  private:
    [[nodiscard]] std::vector<int> RowHeights() const;
    // Where the bar and its parts are drawn: the list's own target, or the list itself.
    [[nodiscard]] CWnd* BarDrawTarget();

    CZoCtrl_ScrollBar m_scrollBar;
    bool m_scrollByRow = false;
    UINT m_topRow = 0;
    int m_contentHeight = 0;
    bool m_wheelScroll = true;
    std::vector<CZoCtrl_ListItemCtrl*> m_rows;
    CZoCtrl m_content;
    IZoCtrl_ScrollBarHost* m_scrollListener = nullptr;
};
