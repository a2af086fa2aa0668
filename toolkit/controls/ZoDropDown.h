#pragma once
// The pop-up list of a combo box: a window of its own, without a parent
// window, holding one label per item. Moving the mouse over it highlights an
// item, a click shows the item in the combo box, tells the combo box's parent
// and closes the list; losing the focus closes it too.
//
//   The combo box attaches it, adds the items and opens it under itself:
//   dropDown.Attach(&combo);
//   dropDown.AddItem(L"Daily");
//   dropDown.Open(ComboDropRect(comboScreenRect, widest, count, itemHeight));
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <memory>
#include <vector>

class CZoCtrl_ComboBox;

// Where the list of itemCount items opens under a combo box whose window
// covers combo (screen coordinates): as wide as the box or the widest item
// text + 5, right-aligned with the box, 2 pixels below it.
RECT ComboDropRect(const RECT& combo, int widestText, int itemCount, int itemHeight);
// The item whose row lies strictly around y: a boundary between two rows, or
// a point beyond the last, selects none (-1).
int ComboItemAt(int y, int itemCount, int itemHeight);

class CZoCtrl_ComboBox_Overlay : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_ComboBox_Overlay";
    // Item labels: left-aligned on one line, centred vertically, no prefix.
    static constexpr UINT kItemFormat = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    static constexpr int kNoItem = -1;

    CZoCtrl_ComboBox_Overlay();
    ~CZoCtrl_ComboBox_Overlay() override;
    CZoCtrl_ComboBox_Overlay(const CZoCtrl_ComboBox_Overlay&) = delete;
    CZoCtrl_ComboBox_Overlay& operator=(const CZoCtrl_ComboBox_Overlay&) = delete;

    // Makes the pop-up window when there is none, removes every item, hides it.
    void Attach(CZoCtrl_ComboBox* combo);
    int AddItem(const CString& text);
    void RemoveAllItems();
    void SetColors(COLORREF text, COLORREF hoveredText, COLORREF listBackground, COLORREF itemBackground);
    bool IsVisible() override;

    [[nodiscard]] int GetHoveredIndex() const { return m_hovered; }
    [[nodiscard]] int GetItemCount() const { return static_cast<int>(m_items.size()); }
    [[nodiscard]] CZoCtrl_Label* GetItem(int index) const;
    [[nodiscard]] bool IsOpen() const { return m_open; }
    [[nodiscard]] RECT GetDropRect() const { return m_dropRect; }
    void SetCloseOnSelect(bool close) { m_closeOnSelect = close; }

    // Takes the focus and shows the list at rect (screen coordinates).
    void Open(const RECT& rect);
    // Hides the list; nothing when it is closed.
    void Close();
    // The item at y (client coordinates) becomes the hovered one.
    void HoverAt(int y);
    // What a click does: the hovered item is chosen, then the list closes.
    void ChooseHovered();

    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnKillFocus(CWnd* newFocus) override;

  private:
    void SetItemLook(CZoCtrl_Label& item, bool hovered) const;

    CZoCtrl_ComboBox* m_combo = nullptr;
    std::vector<std::unique_ptr<CZoCtrl_Label>> m_items;
    int m_hovered = kNoItem;
    COLORREF m_itemTextColor = 0;
    COLORREF m_hoveredTextColor = 0;
    COLORREF m_listBackground = 0;
    COLORREF m_itemBackground = 0;
    bool m_open = false;
    bool m_closeOnSelect = true;
    RECT m_dropRect{};
};
