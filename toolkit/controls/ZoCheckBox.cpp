/*
 * Cuts a sheet into eight box images and draws the one that fits the control state and the checked
 * flag, with the labels beside it. SetCheckImages fills m_cells, which painting and the size
 * getters read through Cell, and widens the left inset that keeps the text clear of the box. A
 * release after a press goes through SetCheck, which swaps the first label's text and redraws, and
 * then to the button base. The two texts have to be set before the first toggle, or SetCheck
 * blanks that label.
 */
#include "toolkit/controls/ZoCheckBox.h"

#include "toolkit/images/ZoImageCache.h"

#include <algorithm>
#include <cmath>

bool CheckSheetCell(int width, int height, int column, int row, RECT* cell)
{
    // A 40 x 80 sheet gives half 20 and rowHeight 20, so column 1, row 2 becomes {20, 40, 40, 60}.
    // On false the caller's rectangle is left untouched.
    if (width < 0 || width % 2 != 0 || height % CZoCtrl_Button::kStateCount != 0)
        return false;
    const int half = width / 2;
    const int rowHeight = height / CZoCtrl_Button::kStateCount;
    *cell = RECT{column * half, row * rowHeight, column == 0 ? half : width, (row + 1) * rowHeight};
    return true;
}

CZoCtrl_CheckBox::CZoCtrl_CheckBox()
{
    m_contentInset.left += kBoxTextGap;
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

bool CZoCtrl_CheckBox::Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CreateButton(kClassName, text, style, rect, parent, id))
        return false;
    // assign replaces the whole list, so colours set before Create are lost; call
    // SetCheckedTextColor after it.
    m_checkedTextColors.assign(1, kDefaultCheckedTextColor);
    return true;
}

bool CZoCtrl_CheckBox::SetCheckImages(const CString& file, const RECT& part)
{
    // The old cells go first, so a failed load leaves no images of the previous sheet behind.
    for (auto& row : m_cells)
        row.fill(nullptr);
    CZoImage* sheet = GetCachedImageFile(file);
    if (sheet && !IsRectEmpty(&part))
        sheet = GetCachedImagePart(sheet, part);
    bool complete = sheet != nullptr && !sheet->IsEmpty();
    if (complete)
    {
        for (int row = 0; row < kStateCount && complete; ++row)
        {
            for (int column = 0; column < 2 && complete; ++column)
            {
                RECT cell{};
                complete = CheckSheetCell(sheet->GetWidth(), sheet->GetHeight(), column, row, &cell);
                if (!complete)
                    break;
                CZoImage* image = GetCachedImagePart(sheet, cell);
                m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = image;
                complete = image && !image->IsEmpty();
            }
        }
    }
    // Runs even when a later cell failed, because the normal unchecked image may already be in the
    // table and be drawn.
    if (const CZoImage* first = Cell(false, kStateNormal))
        m_contentInset.left += first->GetWidth();
    return complete;
}

CZoImage* CZoCtrl_CheckBox::Cell(bool checked, int state) const
{
    // Clamping keeps the lookup inside the four rows for any state value.
    return m_cells[static_cast<size_t>(std::clamp(state, 0, kStateCount - 1))][checked ? 1 : 0];
}

void CZoCtrl_CheckBox::SetCheck(bool checked)
{
    m_checked = checked;
    if (HasLabelWindow(0))
        FirstLabel()->SetText(checked ? m_checkedText : m_uncheckedText);
    Redraw(false);
}

void CZoCtrl_CheckBox::SetCheckAndNotify(bool checked)
{
    SetCheck(checked);
    Notify(kNotifyClick);
}

// Only stores the texts; the label shows them from the next SetCheck on.
void CZoCtrl_CheckBox::SetCheckTexts(const CString& unchecked, const CString& checked)
{
    m_uncheckedText = unchecked;
    m_checkedText = checked;
}

void CZoCtrl_CheckBox::SetCheckedTextColor(COLORREF color, int labelIndex)
{
    if (labelIndex < 0)
        return;
    const auto index = static_cast<size_t>(labelIndex);
    // With one entry, index 2 grows the list to three, and the new index 1 gets the default
    // colour.
    if (index >= m_checkedTextColors.size())
        m_checkedTextColors.resize(index + 1, kDefaultCheckedTextColor);
    m_checkedTextColors[index] = color;
}

int CZoCtrl_CheckBox::GetStateImageHeight()
{
    const CZoImage* cell = Cell(false, kStateNormal);
    return cell ? cell->GetHeight() : -1;
}

int CZoCtrl_CheckBox::GetCheckImageWidth() const
{
    const CZoImage* cell = Cell(false, kStateNormal);
    return cell ? cell->GetWidth() : -1;
}

void CZoCtrl_CheckBox::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    const int state = std::clamp(m_state, 0, kStateCount - 1);
    CZoImage* cell = Cell(m_checked, state);
    if (cell && !cell->IsEmpty() && m_drawBox)
    {
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        // A 20 pixel cell in a 30 pixel area starts 5 pixels down; a cell taller than the area
        // starts at its top.
        const int offset = cell->GetHeight() < height ? (height - cell->GetHeight()) / 2 : 0;
        // The centred case rounds half a pixel down: a spare width of 21 gives ceil(10.0) = 10,
        // and one of 20 gives ceil(9.5) = 10.
        if (m_nineSliceOn)
            cell->DrawNineSlice(dc, rect.left, rect.top + offset, rect.right, rect.bottom, m_nineSliceInsets.left,
                                m_nineSliceInsets.top, m_nineSliceInsets.right, m_nineSliceInsets.bottom, 1.0f);
        else if (m_imageCentred)
            cell->DrawAt(dc, rect.left + static_cast<int>(std::ceil((width - cell->GetWidth()) * 0.5 - 0.5)),
                         rect.top + static_cast<int>(std::ceil((height - cell->GetHeight()) * 0.5 - 0.5)), alpha);
        else
            cell->DrawAt(dc, rect.left, rect.top + offset, 1.0f);
    }

    for (size_t i = 0; i < m_labels.size(); ++i)
    {
        CZoCtrl_Label& label = *m_labels[i];
        if (!label.GetSafeHwnd())
            continue;
        COLORREF color = LabelColor(state, i);
        // The checked colour replaces only the normal state's; in the other states a checked label
        // keeps the colour from LabelColor.
        if (state == kStateNormal && m_checked)
            color = i < m_checkedTextColors.size() ? m_checkedTextColors[i] : kDefaultCheckedTextColor;
        label.SetTextColor(color);
        label.DrawTo(dc, 1.0f);
    }
}

// Only a release that finds the control pressed toggles it; one whose press began elsewhere leaves
// the flag alone.
void CZoCtrl_CheckBox::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_state == kStateDisabled || !m_hWnd || !IsVisible())
        return;
    // The flag changes first: the click notification that follows lets the parent read it.
    if (m_state == kStatePressed)
        SetCheck(!m_checked);
    CZoCtrl_Button::OnLButtonUp(flags, point);
}

LRESULT CZoCtrl_CheckBox::OnMouseLeave(WPARAM wParam, LPARAM lParam)
{
    CZoCtrl_Button::OnMouseLeave(wParam, lParam);
    return 0;
}
