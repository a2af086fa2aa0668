/*
 * Shows how a partition divides, as a bar with a legend, and lets the user choose a minimum size
 * with a slider. Both controls are made by Create, which may be repeated, and draw on the target
 * their page draws on. The bar copies its figures in SetPartition, turns them into rectangles in
 * Layout and paints those. The slider turns the mouse's place into a position, from which the
 * size, the label and the thumb follow; its host hears of the size only when the button is
 * released.
 */
#include "modules/dataminder/page/PartitionBarCtrl.h"

#include "modules/dataminder/module/DataminderTexts.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/SystemInfo.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>

namespace dataminder
{
namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr COLORREF kBarBackground = 0xF0F0F0;
constexpr COLORREF kRowFont = 0x000000;
constexpr COLORREF kCategoryDefault = 0x17C0FF;
constexpr COLORREF kCategoryFont = 0x000000;
constexpr UINT kLegendFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr UINT kValueFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr int kLegendFontSize = 13;
constexpr int kValueFontSize = 12;
constexpr int kLegendTop = 52;
constexpr int kColumnWidth = 110;
constexpr int kColumnStart = 10;
constexpr int kSquare = 10;
constexpr int kNameIndent = 15;
constexpr int kLabelHeightWithout = 30;
constexpr int kLabelExtraWidth = 20;
constexpr int kBarBottomGap = 10;
constexpr RECT kSliderEmpty{1560, 600, 1740, 610};
constexpr RECT kSliderFull{1560, 614, 1740, 624};

// Legend order and look, by segment.
struct SegmentLook
{
    const wchar_t* nameKey;
    const wchar_t* colorKey;
    COLORREF color;
};
// Indexed by BarSegment, so the order must follow that enumeration. The colours stand in when the
// style has none; a COLORREF holds blue in its high byte, so 0xBD7D00 is red 0, green 0x7D, blue
// 0xBD.
constexpr SegmentLook kLooks[kBarSegmentCount] = {
    {L"IDS_BUTTON_VIDEO", L"DATAMANAGER_COLOR_VIDEOS", 0xBD7D00},
    {L"IDS_BUTTON_PHOTOS", L"DATAMANAGER_COLOR_PHOTOS", 0xC7BC3F},
    {L"IDS_BUTTON_AUDIO", L"DATAMANAGER_COLOR_AUDIO", 0x88C644},
    {L"IDS_BUTTON_OTHER", L"DATAMANAGER_COLOR_OTHER", 0x179EFF},
    {L"IDS_PARTITION_FREESPACE", L"DATAMANAGER_COLOR_FREESPACE", 0x8A8887},
};

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    control.SetWindowPos(nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Where a page's parts draw: on the page's own target when something else draws the page.
CWnd* DrawTargetOf(CZoCtrl& page)
{
    return page.IsDrawnOnParent() ? page.GetDrawTarget() : &page;
}

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}
} // namespace

CDataManagerPartitionCtrl::CDataManagerPartitionCtrl()
{
    // No class brush: PaintContent fills the background itself.
    RegisterWindowClass(kClassName, nullptr);
}

CDataManagerPartitionCtrl::~CDataManagerPartitionCtrl()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// Fails only when the control's own window cannot be made. The page must not be null. On a
// repeated call the existing windows stay and take the target, colours and texts anew.
bool CDataManagerPartitionCtrl::Create(CZoCtrl* page)
{
    if (!GetSafeHwnd() && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kSmallRect, page, 1))
        return false;
    // Drawn where the page draws, and its labels with it.
    CWnd* target = DrawTargetOf(*page);
    SetDrawOnParent(true, target);
    SetBackgroundColor(GetStyleColor(L"DATAMANAGER_FULLSPACE_BG", kBarBackground));
    SetTransparent(false);
    // Two steps back: the partition's own font colour, then that of the list rows, then black.
    const COLORREF font =
        GetStyleColor(L"DATAMANAGER_COLOR_FONT_PARTITION", GetStyleColor(L"DATAMANAGER_COLOR_ROW_FONT", kRowFont));
    for (size_t i = 0; i < kBarSegmentCount; ++i)
    {
        for (CZoCtrl_Label* label : {&m_names[i], &m_values[i]})
        {
            if (!label->GetSafeHwnd())
                (void)label->Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, 0);
            label->SetDrawOnParent(true, target);
            label->SetFontSize(kLegendFontSize);
            label->SetTextFormat(kLegendFormat);
            label->SetTextColor(font);
        }
        m_names[i].SetText(DataminderText(kLooks[i].nameKey));
    }
    // Has no effect before the first SetPartition; after a repeated Create it fits the legend to
    // the new font and texts.
    Layout();
    return true;
}

// Null leaves the last partition on show. The figures are copied, so the record need not outlive
// the call.
void CDataManagerPartitionCtrl::SetPartition(const PartitionRecord* partition)
{
    if (partition == nullptr)
        return;
    m_hasPartition = true;
    m_figures = FiguresOf(*partition);
    // In the order of BarSegment, like the names. The other share can be negative, hence signed
    // values and the signed format.
    const int64_t values[kBarSegmentCount] = {
        static_cast<int64_t>(m_figures.video), static_cast<int64_t>(m_figures.photos),
        static_cast<int64_t>(m_figures.audio), m_figures.Other(), static_cast<int64_t>(m_figures.free)};
    for (size_t i = 0; i < kBarSegmentCount; ++i)
    {
        if (m_values[i].GetSafeHwnd())
            m_values[i].SetText(FormatSignedByteSize(values[i]));
    }
    Layout();
}

// Computes the bar and the legend relative to the client area; PaintContent moves them to where
// the control is drawn.
void CDataManagerPartitionCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_hasPartition)
        return;
    RECT client{};
    GetClientRect(&client);
    m_segments = PlaceBar(client, m_figures);
    for (size_t i = 0; i < kBarSegmentCount; ++i)
    {
        // Columns start at 10, 120, 230, 340 and 450; the texts stand 15 further right, behind the
        // colour square.
        const int column = kColumnStart + static_cast<int>(i) * kColumnWidth;
        const int line = m_names[i].GetSafeHwnd() ? m_names[i].GetLineHeight() : kSquare;
        int width = kColumnWidth;
        // The last column has no neighbour to its right, so it alone may grow to show a long name
        // whole.
        if (i == kBarFree)
            width = std::max(width, m_names[i].GetTextWidth(-1, nullptr));
        Place(m_names[i], column + kNameIndent, client.top + kLegendTop, width, line);
        Place(m_values[i], column + kNameIndent, client.top + kLegendTop + line, width, line);
        const int squareTop = client.top + kLegendTop + (line - kSquare) / 2;
        m_legend[i] = RECT{column, squareTop, column + kSquare, squareTop + kSquare};
    }
    Redraw(false);
}

void CDataManagerPartitionCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

void CDataManagerPartitionCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    // Until a partition is set there are no rectangles to draw, only the background.
    if (!m_hasPartition)
        return;
    for (size_t i = 0; i < kBarSegmentCount; ++i)
    {
        HBRUSH brush = CreateSolidBrush(GetStyleColor(kLooks[i].colorKey, kLooks[i].color));
        // Copies are moved, because the stored rectangles must stay relative to the client area
        // for the next paint.
        RECT segment = m_segments[i];
        RECT square = m_legend[i];
        OffsetRect(&segment, rect.left, rect.top);
        OffsetRect(&square, rect.left, rect.top);
        FillRect(dc, &segment, brush);
        FillRect(dc, &square, brush);
        DeleteObject(brush);
    }
    for (size_t i = 0; i < kBarSegmentCount; ++i)
    {
        m_names[i].DrawTo(dc, alpha);
        m_values[i].DrawTo(dc, alpha);
    }
}

CDataManagerSizeSliderCtrl::CDataManagerSizeSliderCtrl()
{
    RegisterWindowClass(kClassName, nullptr);
}

CDataManagerSizeSliderCtrl::~CDataManagerSizeSliderCtrl()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// Sets the starting size without telling the host. The size is kept as given, even where the
// thumb's whole position stands for a slightly different one.
bool CDataManagerSizeSliderCtrl::Create(CZoCtrl* page, ISizeSliderHost* host, uint64_t size)
{
    if (!GetSafeHwnd() && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kSmallRect, page, 1))
        return false;
    CWnd* target = DrawTargetOf(*page);
    SetDrawOnParent(true, target);
    SetTransparent(true);
    m_host = host;
    m_size = size;
    // 500 MiB, for example, puts the thumb at 25.
    m_position = SliderPosition(size);
    const CString atlas = Atlas();
    // The bar and the label are disabled and forward the mouse, so that presses on them reach this
    // control, which does the dragging.
    if (!m_bar.GetSafeHwnd())
        (void)m_bar.Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kSmallRect, this, 1);
    m_bar.SetRange(100);
    m_bar.SetForwardMouseToParent(true);
    m_bar.SetDrawOnParent(true, target);
    (void)m_bar.SetImage(0, atlas, GetStyleRect(L"DATAMANAGER_RECT_SLIDER_EMPTY", kSliderEmpty));
    (void)m_bar.SetImage(1, atlas, GetStyleRect(L"DATAMANAGER_RECT_SLIDER_FULL", kSliderFull));
    m_bar.SetPos(m_position, false, true);
    if (!m_label.GetSafeHwnd())
        (void)m_label.Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kSmallRect, this, 2);
    m_label.SetForwardMouseToParent(true);
    m_label.SetDrawOnParent(true, target);
    m_label.SetBackgroundColor(GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_DEF", kCategoryDefault));
    m_label.SetTransparent(false);
    m_label.SetTextFormat(kValueFormat);
    m_label.SetFontSize(kValueFontSize);
    m_label.SetTextColor(GetStyleColor(L"DATAMANAGER_COLOR_BTN_CATEGORY_FONT", kCategoryFont));
    m_label.SetText(FormatByteSize(size, true));
    Layout();
    return true;
}

// Every change of the position goes through here, so bar, size and label agree. Without commit
// only the display follows; with it the host gets the size as well.
void CDataManagerSizeSliderCtrl::SetPosition(double position, bool commit)
{
    m_position = std::clamp(position, 0.0, 100.0);
    if (m_bar.GetSafeHwnd())
        m_bar.SetPos(m_position, false, true);
    m_size = SliderSize(m_position);
    if (m_label.GetSafeHwnd())
        m_label.SetText(FormatByteSize(m_size, true));
    // Must follow the new text: the label's width, and so its place, depends on it.
    Layout();
    if (commit && m_host != nullptr)
        m_host->OnMinimumSizeChosen(m_size);
}

// Measures from the bar's left edge and rounds up to a whole position: with the bar at 20 and 180
// wide, x = 65 gives 25 and x = 66 gives 26. Beyond the right end the result exceeds 100;
// SetPosition clamps it. The least width of 1 avoids a division by zero.
double CDataManagerSizeSliderCtrl::PositionAt(int x)
{
    const int left = m_bar.GetLeft();
    const int width = std::max(m_bar.GetWidth(), 1);
    if (x <= left)
        return 0.0;
    return std::ceil(static_cast<double>(x - left) / width * 100.0);
}

void CDataManagerSizeSliderCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    // A press alone moves nothing; the thumb follows on the first move or on release.
    m_pressed = true;
    CZoCtrl::OnLButtonDown(flags, point);
}

void CDataManagerSizeSliderCtrl::OnMouseMove(UINT flags, CPoint point)
{
    if (m_pressed)
    {
        if (!m_dragging)
        {
            // Taken at the first move, so that the drag goes on when the pointer leaves the
            // control.
            SetCapture();
            m_dragging = true;
        }
        const double position = PositionAt(point.x);
        // Skips the layout and redraw while the pointer stays within the same step.
        if (position != std::ceil(m_position))
            SetPosition(position, false);
    }
    CZoCtrl::OnMouseMove(flags, point);
}

void CDataManagerSizeSliderCtrl::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_pressed)
    {
        m_pressed = false;
        // A click without a move also lands here, so it sets the position and tells the host just
        // as the end of a drag does. A release whose press was not seen here changes nothing.
        SetPosition(PositionAt(point.x), true);
        if (m_dragging)
        {
            m_dragging = false;
            ReleaseCapture();
        }
    }
    CZoCtrl::OnLButtonUp(flags, point);
}

void CDataManagerSizeSliderCtrl::Layout()
{
    if (!GetSafeHwnd() || !m_bar.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int barWidth = m_bar.GetPreferredWidth();
    const int barHeight = m_bar.GetPreferredHeight();
    const int barLeft = (client.right - barWidth) / 2;
    Place(m_bar, barLeft, client.bottom - kBarBottomGap - barHeight, barWidth, barHeight);
    const int labelWidth = m_label.GetTextWidth(-1, nullptr) + kLabelExtraWidth;
    // Centres the label over the thumb. With the bar at 20 and 180 wide, position 25 lies 45 along
    // it; a label 60 wide then starts at 20 + 45 - 30 = 35.
    const int left = barLeft + static_cast<int>(std::ceil(m_position * barWidth / 100.0)) -
                     static_cast<int>(std::ceil(labelWidth / 2.0));
    Place(m_label, left, 0, labelWidth, kLabelHeightWithout);
    Redraw(false);
}

void CDataManagerSizeSliderCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

void CDataManagerSizeSliderCtrl::PaintContent(HDC dc, const RECT&, float alpha)
{
    // Transparent: the page's band shows through around the bar and the label.
    m_bar.DrawTo(dc, alpha);
    // Drawn after the bar, so the label stays on top where the two overlap.
    m_label.DrawTo(dc, alpha);
}
} // namespace dataminder
