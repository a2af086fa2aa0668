#pragma once
// A two-state toggle built on the toolkit button: its labels, colours, states
// and click notification, plus a checked flag and a box drawn from a sheet of
// eight cells. The sheet has two columns of equal width (unchecked left,
// checked right) and four rows of equal height (normal, hover, pressed,
// disabled). A click toggles the flag before the parent hears of it, so the
// parent reads the new value inside its WM_COMMAND.
//
//   CZoCtrl_CheckBox autoCheck;
//   autoCheck.SetCheckImages(atlasPath, RECT{141, 173, 181, 253});   // 20 x 20 cells
//   autoCheck.Create(L"Check at start", WS_CHILD | WS_VISIBLE, RECT{10, 10, 240, 30}, &page, 1301);
//   autoCheck.SetCheckTexts(L"Check at start", L"Check at start");
#include "toolkit/controls/ZoButton.h"

#include <array>
#include <vector>

class CZoCtrl_CheckBox : public CZoCtrl_Button
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_CheckBox";
    // The gap between the box and the text.
    static constexpr int kBoxTextGap = 10;
    static constexpr COLORREF kDefaultCheckedTextColor = 0xFFFFFF;

    CZoCtrl_CheckBox();

    using CZoCtrl_Button::Create;
    bool Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Cuts the eight box cells from the file (or the part of it, when not
    // empty); true when all eight exist. Each call moves the text right by the
    // width of a cell, so the labels stay clear of the box.
    bool SetCheckImages(const CString& file, const RECT& part);
    void SetCheck(bool checked);
    [[nodiscard]] bool GetCheck() const { return m_checked; }
    // SetCheck, then the click notification to the parent window.
    void SetCheckAndNotify(bool checked);
    // The texts that SetCheck puts into the first label; both empty at first.
    void SetCheckTexts(const CString& unchecked, const CString& checked);
    // The normal-state text colour of a label while checked.
    void SetCheckedTextColor(COLORREF color, int labelIndex);
    void SetDrawBox(bool on) { m_drawBox = on; }
    int GetStateImageHeight() override;
    [[nodiscard]] int GetCheckImageHeight() { return GetStateImageHeight(); }
    [[nodiscard]] int GetCheckImageWidth() const;

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam) override;

  private:
    [[nodiscard]] CZoImage* Cell(bool checked, int state) const;

    bool m_checked = false;
    // Indexed by control state, then unchecked / checked; the image cache owns them.
    std::array<std::array<CZoImage*, 2>, kStateCount> m_cells{};
    CString m_checkedText;
    CString m_uncheckedText;
    bool m_drawBox = true;
    std::vector<COLORREF> m_checkedTextColors;
};

// The rectangle of one cell of a box sheet of width x height (column 0
// unchecked, 1 checked; rows by control state); false for a sheet whose width
// is odd or negative or whose height does not divide by 4.
bool CheckSheetCell(int width, int height, int column, int row, RECT* cell);
