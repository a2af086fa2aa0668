/*
 * Builds and draws the tuning list's simple rows out of labels. In each row CreateContent makes
 * the labels once the row has a window, Layout places them by their measured text, and
 * PaintContent draws them one by one onto the row's background, because the labels are set to draw
 * on their parent. The helpers at the top are shared by the rows, so a change to MakeLabel or
 * Place reaches more than one kind of row.
 */
#include "modules/netboost/page/TuningRows.h"

#include "modules/netboost/module/NetboostGuiModule.h"
#include "modules/netboost/page/TuningPageRules.h"

#include "foundation/paths/LocalizedTexts.h"
#include "platform/Handles.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace netboost
{
namespace
{
// Only a start value for creating a label; Layout sets the real place.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr UINT kSingleLine = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr int kDetailFontSize = 12;
constexpr int kCaptionFontSize = 14;
constexpr int kHeaderFontSize = 12;
constexpr int kSeparatorFontSize = 16;
constexpr int kHeaderLeft = 20;
// The header's 28 pixels less the bottom line's 3: texts are centred in what remains above the
// line.
constexpr int kHeaderBand = 25;
constexpr int kSeparatorLeft = 20;
constexpr int kSeparatorTop = 40;
constexpr int kBottomLine = 3;
constexpr COLORREF kPageBackground = 0xDCDCDC;
constexpr COLORREF kHeaderBackground = 0xFFFFFF;
constexpr COLORREF kRowBackground = 0xFFFFFF;
// The fonts shipped have no arrow glyph: a guillemet points from the current value to the optimal one.
constexpr wchar_t kArrow[] = L" \u00BB ";
constexpr INT_PTR kClassBackground = 16;

// Creates the label's window only if there is none yet and then sets its look and text again, so
// CreateContent can run repeatedly on one row. If creation fails the label stays without a window,
// which Place passes over.
void MakeLabel(CZoCtrl_Label& label, CZoCtrl* row, UINT id, int size, const CString& text)
{
    if (!label.GetSafeHwnd() && !label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, row, id))
        return;
    label.SetDrawOnParent(true, ChildTarget(*row));
    label.SetTextColor(0);
    label.SetFontSize(size);
    label.SetTextFormat(kSingleLine);
    label.SetText(text);
}

// Widths and heights below 0 become 0. With SWP_NOREDRAW a move repaints nothing by itself, so new
// places show only at the next paint.
void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0),
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// The bottom lines that separate one row from the next.
void DrawBottomLine(HDC dc, const RECT& rect)
{
    FillWithColor(dc, RECT{rect.left, rect.bottom - kBottomLine, rect.right, rect.bottom},
                  GetStyleColor(L"RGB_BACKGROUND", kPageBackground));
}

RECT Client(CWnd& window)
{
    RECT client{};
    window.GetClientRect(&client);
    return client;
}
} // namespace

CString TuningText(const wchar_t* key)
{
    return LoadLocalizedString(key, true, kIdentifier);
}

CWnd* ChildTarget(CZoCtrl& row)
{
    return row.IsDrawnOnParent() ? row.GetDrawTarget() : &row;
}

void FillWithColor(HDC dc, const RECT& rect, COLORREF color)
{
    const UniqueBrush brush(CreateSolidBrush(color));
    FillRect(dc, &rect, brush.Get());
}

CListItemCtrl_Details::CListItemCtrl_Details(SettingLine setting) : m_setting(std::move(setting)), m_caption(false)
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(kClassBackground));
}

// A caption row leaves m_setting at its defaults and creates only m_name; the other three labels
// never get a window, which is why the methods below return early for it.
CListItemCtrl_Details::CListItemCtrl_Details(const std::wstring& caption) : m_captionText(caption), m_caption(true)
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(kClassBackground));
}

void CListItemCtrl_Details::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    SetBackgroundColor(GetStyleColor(L"RGB_LISTITEMCTRL_BACKGROUND", kRowBackground));
    if (m_caption)
    {
        MakeLabel(m_name, this, 1, kCaptionFontSize, m_captionText.c_str());
        m_name.SetBold(true);
        Layout();
        return;
    }
    // The description comes first, then a blank line and the general hint; with no description the
    // hint stands alone without leading blank lines.
    CString tooltip = m_setting.description.c_str();
    if (!tooltip.IsEmpty())
        tooltip += L"\n\n";
    tooltip += TuningText(L"IDS_INTOPT_DETAILS_TOOLTIP");
    SetToolTip(tooltip, CString(), CString(), RECT{}, RECT{}, false);
    MakeLabel(m_name, this, 1, kDetailFontSize, m_setting.name.c_str());
    // The tooltip belongs to the row, so the labels covering it pass their mouse messages on.
    m_name.SetForwardMouseToParent(true);
    // Unknown is tested first because CheckAndSnapshot leaves its current value empty as well; in
    // the other order it would show the text for a missing value.
    const CString current = m_setting.hold == SettingHold::Unknown ? TuningText(L"IDS_INTOPT_RESULT_UNKNOWN")
                            : m_setting.current.empty()            ? TuningText(L"IDS_INTOPT_NA")
                                                                   : CString(m_setting.current.c_str());
    MakeLabel(m_current, this, 2, kDetailFontSize, current);
    // Has to follow MakeLabel, which sets the text colour to black on each call.
    m_current.SetTextColor(kCurrentColor);
    MakeLabel(m_arrow, this, 3, kDetailFontSize, kArrow);
    MakeLabel(m_optimal, this, 4, kDetailFontSize, m_setting.optimal.c_str());
    m_optimal.SetTextColor(kOptimalColor);
    for (CZoCtrl_Label* label : {&m_current, &m_arrow, &m_optimal})
        label->SetForwardMouseToParent(true);
    Layout();
}

int CListItemCtrl_Details::GetItemHeight()
{
    return kDetailLineHeight;
}

void CListItemCtrl_Details::Layout()
{
    if (!GetSafeHwnd())
        return;
    const RECT client = Client(*this);
    if (m_caption)
    {
        Place(m_name, 0, 0, client.right, kDetailLineHeight);
        return;
    }
    // The labels stand end to end: with widths 80, 30 and 12 for name, current value and arrow,
    // the optimal value starts at 122. A label without a window takes no room.
    int x = 0;
    for (CZoCtrl_Label* label : {&m_name, &m_current, &m_arrow, &m_optimal})
    {
        if (!label->GetSafeHwnd())
            continue;
        const int width = label->GetTextWidth(0, nullptr);
        Place(*label, x, 0, width, kDetailLineHeight);
        x += width;
    }
}

void CListItemCtrl_Details::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    m_name.DrawTo(dc, alpha);
    if (m_caption)
        return;
    m_current.DrawTo(dc, alpha);
    m_arrow.DrawTo(dc, alpha);
    m_optimal.DrawTo(dc, alpha);
}

CListItemCtrl_ColoumnHeader::CListItemCtrl_ColoumnHeader(const CString& left, const CString& centre,
                                                         const CString& right)
    : m_texts{left, centre, right}
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(kClassBackground));
}

void CListItemCtrl_ColoumnHeader::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    for (int i = 0; i < 3; ++i)
        MakeLabel(m_labels[i], this, static_cast<UINT>(i + 1), kHeaderFontSize, m_texts[i]);
    Layout();
}

int CListItemCtrl_ColoumnHeader::GetItemHeight()
{
    return kColumnHeaderHeight;
}

void CListItemCtrl_ColoumnHeader::SetRightColumnOffset(int offset)
{
    // The offset is kept even before the row has a window; Layout then returns at once and
    // CreateContent's own Layout call applies it.
    m_rightOffset = offset;
    Layout();
}

void CListItemCtrl_ColoumnHeader::Layout()
{
    if (!GetSafeHwnd())
        return;
    const int width = Client(*this).right;
    const auto height = [](CZoCtrl_Label& label) { return std::min(label.GetLineHeight(), kHeaderBand); };
    const auto top = [&](CZoCtrl_Label& label) { return (kHeaderBand - height(label)) / 2; };
    const int leftWidth = m_labels[0].GetTextWidth(0, nullptr);
    Place(m_labels[0], kHeaderLeft, top(m_labels[0]), leftWidth, height(m_labels[0]));
    const int centreWidth = m_labels[1].GetTextWidth(0, nullptr);
    Place(m_labels[1], (width - centreWidth) / 2, top(m_labels[1]), centreWidth, height(m_labels[1]));
    const int rightWidth = m_labels[2].GetTextWidth(0, nullptr);
    // The offset marks the text's centre, not its edge. In a row 600 wide with buttons of 100 the
    // offset is 70: a text of 60 starts at 500 and is centred on 530, as is a button from 480 to
    // 580.
    Place(m_labels[2], width - m_rightOffset - rightWidth / 2, top(m_labels[2]), rightWidth, height(m_labels[2]));
}

void CListItemCtrl_ColoumnHeader::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillWithColor(dc, rect, GetStyleColor(L"RGB_LISTITEMCTRL_HEADER_BACKGROUND", kHeaderBackground));
    for (CZoCtrl_Label& label : m_labels)
        label.DrawTo(dc, alpha);
    // Drawn last, since the background fill covers the whole rectangle, including these lowest
    // pixels.
    DrawBottomLine(dc, rect);
}

CListItemCtrl_Seperator::CListItemCtrl_Seperator(const CString& groupName) : m_groupName(groupName)
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(kClassBackground));
}

void CListItemCtrl_Seperator::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    if (!m_label.GetSafeHwnd() && !m_label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, 1))
        return;
    m_label.SetDrawOnParent(true, ChildTarget(*this));
    // The fixed look below applies only when the style could not be applied.
    if (!m_label.ApplyStyle(L"LABEL_INTERNETTUNING_CATEGORYNAME"))
    {
        m_label.SetTextColor(0);
        m_label.SetFontSize(kSeparatorFontSize);
        m_label.SetBold(true);
        m_label.SetTextFormat(kSingleLine);
    }
    m_label.SetText(m_groupName);
    Layout();
}

int CListItemCtrl_Seperator::GetItemHeight()
{
    // Grows once the label exists: 64 before CreateContent, 84 with a line height of 20. The label
    // starts at 40, so 24 pixels stay free below it.
    return SeparatorHeight(m_label.GetSafeHwnd() ? m_label.GetLineHeight() : 0);
}

void CListItemCtrl_Seperator::Layout()
{
    Place(m_label, kSeparatorLeft, kSeparatorTop, m_label.GetTextWidth(0, nullptr), m_label.GetLineHeight());
}

void CListItemCtrl_Seperator::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    // A transparent row leaves what is behind it in view and draws only its label.
    if (!IsTransparent())
        FillWithColor(dc, rect, GetStyleColor(L"RGB_BACKGROUND", kPageBackground));
    m_label.DrawTo(dc, alpha);
}
} // namespace netboost
