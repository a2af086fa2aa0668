/*
 * Runs a label, an arrow button and a pop-up list as one selector. CreateControl makes the window,
 * and Initialize must follow, since it creates the label and the button and ties the list to the
 * box. The button's click arrives in OnCommand and toggles the list, which opens from the box's
 * current position and is therefore closed when the box moves, resizes or hides. PaintContent
 * draws the parts and Layout places them, sharing out the same widths that GetFittingWidth adds
 * up.
 */
#include "toolkit/controls/ZoComboBox.h"

#include <algorithm>

namespace
{
constexpr DWORD kPartStyle = WS_CHILD | WS_VISIBLE;
constexpr RECT kStartRect{0, 0, 10, 10};
// The parts move without a redraw of their own because Layout ends with one Redraw of the box.
constexpr UINT kPartPlacement = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr wchar_t kButtonFace[] = L"Arial";
constexpr int kButtonFontSize = 14;
} // namespace

int ComboArrowWidth(int preferredWidth, int imageWidth, bool drawsBackground)
{
    // Preferred 18 and image 24 give 24, or 30 when a background is drawn; a preferred 40 stays 40
    // either way.
    const int width = std::max(preferredWidth, imageWidth);
    return drawsBackground ? std::max(width, CZoCtrl_ComboBox::kMinimumButtonWidth) : width;
}

CZoCtrl_ComboBox::CZoCtrl_ComboBox()
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CZoCtrl_ComboBox::~CZoCtrl_ComboBox()
{
    // The list is a window of its own: it must not outlive the box it belongs to.
    m_dropDown.Close();
}

bool CZoCtrl_ComboBox::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!m_hWnd)
        (void)Create(kClassName, L"", style, rect, parent, id);
    return m_hWnd != nullptr;
}

int CZoCtrl_ComboBox::GetArrowImageHeight()
{
    return m_button.GetStateImageHeight();
}

CWnd* CZoCtrl_ComboBox::PartDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CZoCtrl_ComboBox::SetButtonColors(COLORREF text, COLORREF normal, COLORREF hover, COLORREF pressed)
{
    // Without a button window the colours are dropped, not kept for later, so they have to be
    // passed again once the button exists.
    if (!m_button.GetSafeHwnd())
        return;
    m_button.SetTextColor(text);
    m_button.SetBackgroundColors(normal, hover, pressed, normal, 0, false, CZoCtrl_Button::kGradientFromNormal);
}

void CZoCtrl_ComboBox::Initialize(const CString& firstItem, COLORREF text, COLORREF hoveredText,
                                  COLORREF listBackground, COLORREF itemBackground, COLORREF buttonNormal,
                                  COLORREF buttonHover, COLORREF buttonPressed, int labelGap)
{
    if (!m_hWnd)
        return;
    m_labelGap = labelGap;
    // Parts are made only when missing, so a second call restyles them, while a non-empty
    // firstItem is appended once more. The background image is not created here; painting and
    // layout skip it until it has a window.
    if (!m_button.GetSafeHwnd())
    {
        m_button.SetDrawOnParent(true, PartDrawTarget());
        (void)m_button.Create(L"", kPartStyle, kStartRect, this, kArrowButtonId);
    }
    if (m_button.GetSafeHwnd())
    {
        m_button.SetFont(kButtonFace, text, kButtonFontSize, false, false, false);
        SetButtonColors(text, buttonNormal, buttonHover, buttonPressed);
    }
    if (!m_label.GetSafeHwnd())
    {
        m_label.SetDrawOnParent(true, PartDrawTarget());
        (void)m_label.Create(firstItem, kPartStyle, kStartRect, this, kLabelId);
    }
    if (m_label.GetSafeHwnd())
    {
        m_label.SetTransparent(false);
        m_label.SetTextColor(text);
        m_label.SetBackgroundColor(itemBackground);
    }
    m_dropDown.Attach(this);
    m_dropDown.SetColors(text, hoveredText, listBackground, itemBackground);
    // The label has its window and text colour by now, which matters because AddItem copies its
    // font and padding into the new item.
    if (!firstItem.IsEmpty())
        AddItem(firstItem);
    SetColors(text, hoveredText, listBackground, itemBackground, buttonNormal, buttonHover, buttonPressed);
    Layout();
}

int CZoCtrl_ComboBox::AddItem(const CString& text)
{
    const int index = m_dropDown.AddItem(text);
    // The item takes the label's look as it is now; later changes to the label are not passed on
    // to items already added.
    if (CZoCtrl_Label* item = m_dropDown.GetItem(index); item && item->GetSafeHwnd())
    {
        item->SetFont(m_label.GetFontFace(), m_label.GetTextColor(), m_label.GetFontSize(), m_label.IsBold(),
                      m_label.IsItalic(), m_label.IsUnderline());
        const RECT padding = m_label.GetTextPadding();
        item->SetTextPadding(padding.left, padding.top, padding.right, padding.bottom);
    }
    if (index == 0)
        m_label.SetText(text);
    return index;
}

void CZoCtrl_ComboBox::SetColors(COLORREF text, COLORREF hoveredText, COLORREF listBackground, COLORREF itemBackground,
                                 COLORREF buttonNormal, COLORREF buttonHover, COLORREF buttonPressed)
{
    SetButtonColors(text, buttonNormal, buttonHover, buttonPressed);
    if (m_label.GetSafeHwnd())
    {
        m_label.SetTextColor(text);
        m_label.SetBackgroundColor(itemBackground);
    }
    if (m_dropDown.GetSafeHwnd())
        m_dropDown.SetColors(text, hoveredText, listBackground, itemBackground);
}

// Changes the label only; the items and the index from GetCurSel stay as they are.
void CZoCtrl_ComboBox::SetShownText(const CString& text)
{
    m_label.SetText(text);
}

bool CZoCtrl_ComboBox::SetItemText(const CString& text, int index)
{
    CZoCtrl_Label* item = m_dropDown.GetItem(index);
    if (!item)
        return false;
    // The label is not updated, so a shown choice keeps its old wording until SetShownText.
    item->SetText(text);
    return true;
}

void CZoCtrl_ComboBox::RemoveAllItems()
{
    m_dropDown.RemoveAllItems();
}

int CZoCtrl_ComboBox::GetItemHeight()
{
    const CZoCtrl_Label* first = m_dropDown.GetItem(0);
    // An empty list counts as line height 0, which leaves the label's height as the result.
    const int lineHeight = first ? m_dropDown.GetItem(0)->GetLineHeight() : 0;
    return std::max(m_label.GetHeight(), lineHeight);
}

int CZoCtrl_ComboBox::GetWidestItemWidth()
{
    int widest = 0;
    for (int i = 0; i < m_dropDown.GetItemCount(); ++i)
        if (CZoCtrl_Label* item = m_dropDown.GetItem(i); item && item->GetSafeHwnd())
            widest = std::max(widest, item->GetTextWidth(-1, nullptr));
    return widest;
}

int CZoCtrl_ComboBox::GetFittingWidth()
{
    const int arrow = m_button.GetSafeHwnd()
                          ? ComboArrowWidth(m_button.GetPreferredWidth(), m_button.GetStateImageWidth(),
                                            m_button.HasBackgroundColors())
                          : 0;
    // Widest text 90, gap 4 and arrow 30 give 124; Layout then leaves the label 124 - 30 - 4 = 90.
    return GetWidestItemWidth() + m_labelGap + arrow;
}

void CZoCtrl_ComboBox::ToggleDropDown()
{
    if (m_dropDown.IsOpen())
    {
        m_dropDown.Close();
        return;
    }
    const int count = m_dropDown.GetItemCount();
    if (count == 0 || !m_hWnd || !m_dropDown.GetSafeHwnd())
        return;
    RECT box{};
    GetWindowRect(&box);
    m_dropDown.Open(ComboDropRect(box, GetWidestItemWidth(), count, GetItemHeight()));
}

BOOL CZoCtrl_ComboBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // TRUE marks the click as handled, while the leave notice below still goes on to the base
    // handler. If the list has the focus, leaving the arrow may just be the pointer on its way to
    // the items, so the list stays open.
    if (LOWORD(wParam) == kArrowButtonId && HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        ToggleDropDown();
        return TRUE;
    }
    // Pressed, then dragged off the arrow: no click follows, and the list no
    // longer has the focus that would close it.
    if (LOWORD(wParam) == kArrowButtonId && HIWORD(wParam) == CZoCtrl_Button::kNotifyLeave && m_dropDown.IsOpen() &&
        ::GetFocus() != m_dropDown.GetSafeHwnd())
        m_dropDown.Close();
    return CZoCtrl::OnCommand(wParam, lParam);
}

bool CZoCtrl_ComboBox::ShowWindow(int command)
{
    if (command == SW_HIDE)
        m_dropDown.Close();
    return CZoCtrl::ShowWindow(command);
}

bool CZoCtrl_ComboBox::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // The list was placed from the old rectangle, so it closes before the move; Layout runs
    // afterwards because it reads the new client size.
    m_dropDown.Close();
    const bool placed = CZoCtrl::SetWindowPos(insertAfter, x, y, cx, cy, flags);
    Layout();
    return placed;
}

void CZoCtrl_ComboBox::SetDrawOnParent(bool on, CWnd* target)
{
    // The base goes first, because PartDrawTarget reads the mode and target it sets. The parts are
    // drawn by another window in both modes: this box or the box's own target.
    CZoCtrl::SetDrawOnParent(on, target);
    CWnd* partTarget = PartDrawTarget();
    m_button.SetDrawOnParent(true, partTarget);
    m_label.SetDrawOnParent(true, partTarget);
    m_background.SetDrawOnParent(true, partTarget);
}

void CZoCtrl_ComboBox::PaintContent(HDC dc, const RECT&, float alpha)
{
    if (!IsVisible())
        return;
    // The order is the stacking: the background goes down first, then the label and the arrow over
    // it. The rectangle is unused because DrawTo has each part work out its own area.
    for (CZoCtrl* part :
         {static_cast<CZoCtrl*>(&m_background), static_cast<CZoCtrl*>(&m_label), static_cast<CZoCtrl*>(&m_button)})
    {
        if (part->GetSafeHwnd())
            part->DrawTo(dc, alpha);
    }
}

void CZoCtrl_ComboBox::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    if (m_button.GetSafeHwnd())
    {
        // A box 180 wide with arrow 30 and gap 4 puts the arrow at x = 150 and leaves the label
        // 146. Without a button window the label is not placed at all.
        const int buttonWidth = ComboArrowWidth(m_button.GetPreferredWidth(), m_button.GetStateImageWidth(),
                                                m_button.HasBackgroundColors());
        m_button.SetWindowPos(nullptr, width - buttonWidth, 0, buttonWidth, height, kPartPlacement);
        if (m_label.GetSafeHwnd())
            m_label.SetWindowPos(nullptr, 0, 0, width - buttonWidth - m_labelGap, height, kPartPlacement);
    }
    if (m_background.GetSafeHwnd())
        m_background.SetWindowPos(nullptr, 0, 0, width, height, kPartPlacement);
    Redraw(false);
}

void CZoCtrl_ComboBox::OnShowWindow(BOOL show, UINT status)
{
    if (!show)
        m_dropDown.Close();
    CZoCtrl::OnShowWindow(show, status);
}

void CZoCtrl_ComboBox::OnSize(UINT type, int cx, int cy)
{
    // The base stores a changed size and calls Layout, so the parts follow without a call here.
    m_dropDown.Close();
    CZoCtrl::OnSize(type, cx, cy);
}

void CZoCtrl_ComboBox::OnMove(int x, int y)
{
    m_dropDown.Close();
    CZoCtrl::OnMove(x, y);
}
