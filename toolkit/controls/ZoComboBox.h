#pragma once
// A selector made of toolkit parts: a background image, a label that shows
// the current choice, and an arrow button (id 2045) that opens the pop-up
// list of items (CZoCtrl_ComboBox_Overlay). A chosen item tells the combo
// box's parent with kItemChosen, wParam = the combo box's control id; the
// parent reads the choice with GetCurSel.
//
//   CZoCtrl_ComboBox combo;
//   combo.CreateControl(WS_CHILD | WS_VISIBLE, RECT{20, 20, 200, 48}, &page, 7);
//   combo.Initialize(L"Daily", text, hoveredText, listBackground, itemBackground,
//                    buttonNormal, buttonHover, buttonPressed, 0);
//   combo.AddItem(L"Weekly");
//
// The list closes whenever the combo box moves, is resized or hidden.
#include "toolkit/controls/Messages.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoDropDown.h"

class CZoCtrl_ComboBox : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_ComboBox";
    static constexpr UINT kArrowButtonId = 2045;
    static constexpr UINT kLabelId = 1;
    static constexpr UINT kItemChosen = ControlMessage::kComboItemChosen;
    // An arrow button that draws a background is never narrower.
    static constexpr int kMinimumButtonWidth = 30;

    CZoCtrl_ComboBox();
    ~CZoCtrl_ComboBox() override;
    CZoCtrl_ComboBox(const CZoCtrl_ComboBox&) = delete;
    CZoCtrl_ComboBox& operator=(const CZoCtrl_ComboBox&) = delete;

    // True when the window exists afterwards (an existing one is kept).
    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    // The one operation the combo box adds after the base's.
    virtual int GetArrowImageHeight();

    // Makes the parts and the list; nothing without the combo window.
    void Initialize(const CString& firstItem, COLORREF text, COLORREF hoveredText, COLORREF listBackground,
                    COLORREF itemBackground, COLORREF buttonNormal, COLORREF buttonHover, COLORREF buttonPressed,
                    int labelGap);
    int AddItem(const CString& text);
    void SetColors(COLORREF text, COLORREF hoveredText, COLORREF listBackground, COLORREF itemBackground,
                   COLORREF buttonNormal, COLORREF buttonHover, COLORREF buttonPressed);
    void SetShownText(const CString& text);
    [[nodiscard]] int GetCurSel() const { return m_dropDown.GetHoveredIndex(); }
    bool SetItemText(const CString& text, int index);
    void RemoveAllItems();
    [[nodiscard]] CZoCtrl_Button* GetButton() { return &m_button; }
    [[nodiscard]] CZoCtrl_Button* GetArrowButton() { return &m_button; }
    [[nodiscard]] int GetSelectedIndex() const { return GetCurSel(); }
    [[nodiscard]] CZoCtrl_Label* GetLabel() { return &m_label; }
    [[nodiscard]] CZoCtrl_Image* GetBackground() { return &m_background; }
    [[nodiscard]] CZoCtrl_ComboBox_Overlay* GetDropDown() { return &m_dropDown; }
    // Opens the closed list under the box, closes the open one (the arrow button's click).
    void ToggleDropDown();
    // max(the label's height, the first item's line height).
    int GetItemHeight();
    // The widest item's text with its padding.
    int GetWidestItemWidth();
    // The box's width at which every item shows whole beside the arrow button.
    int GetFittingWidth();

    bool ShowWindow(int command) override;
    bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) override;
    void SetDrawOnParent(bool on, CWnd* target) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    // Where the parts are drawn: the box's own target when it is drawn by
    // another window, else the box itself.
    CWnd* PartDrawTarget();
    void SetButtonColors(COLORREF text, COLORREF normal, COLORREF hover, COLORREF pressed);

    CZoCtrl_Image m_background;
    CZoCtrl_Label m_label;
    CZoCtrl_Button m_button;
    CZoCtrl_ComboBox_Overlay m_dropDown;
    int m_labelGap = 0;
};

// The arrow button's width: its preferred width or its image's, at least
// kMinimumButtonWidth when it draws a background.
int ComboArrowWidth(int preferredWidth, int imageWidth, bool drawsBackground);
