/*
 * Shows a result as a coloured badge with a text or as an image. Creating the control makes both
 * children, which share its whole client area. Each SetResult asks ResultBadge::ViewFor for the
 * state, shows one child, hides the other and lays out again. PaintContent later goes by the
 * visibility of the image, not by m_kind, so the two children must be switched together.
 */
#include "main/controls/badge/ResultCtrl.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
constexpr UINT kChildId = 1;
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr UINT kLabelFormat = 0x825;
constexpr int kLabelFontSize = 20;
constexpr RECT kGreenStatePart{48, 93, 86, 129};

Gdiplus::ARGB OpaqueStyleColour(const wchar_t* key, COLORREF fallback)
{
    // The stored colour is always fully opaque; fading is applied only while painting.
    return ColorFromRef(GetStyleColor(key, fallback), 255).GetValue();
}
} // namespace

void FillBadgeShape(Gdiplus::Graphics& graphics, const RECT& rect, Gdiplus::ARGB colour)
{
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    const Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    const ResultBadge::Shape shape = ResultBadge::ShapeFor(rect);
    const auto side = static_cast<Gdiplus::REAL>(rect.bottom - rect.top);
    const auto circle = [&](const RECT& square) {
        graphics.FillEllipse(&brush, static_cast<Gdiplus::REAL>(square.left), static_cast<Gdiplus::REAL>(square.top),
                             side, side);
    };
    // A rectangle of 30 by 21 at the origin gets circles at 0 to 21 and 9 to 30, and a straight
    // part from 11 to 20 that closes the gap between their centres. One of 21 by 21 gets the first
    // circle alone.
    if (shape.pill)
    {
        graphics.FillRectangle(&brush, static_cast<INT>(shape.straight.left), static_cast<INT>(shape.straight.top),
                               static_cast<INT>(shape.straight.right - shape.straight.left),
                               static_cast<INT>(shape.straight.bottom - shape.straight.top));
        circle(shape.secondCircle);
    }
    circle(shape.firstCircle);
}

CResultCtrl::CResultCtrl(bool hideWhenFine) : m_hideWhenFine(hideWhenFine)
{
    // Windows accepts a system colour index in place of a brush when 1 is added, which keeps index
    // 0 apart from "no brush".
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

bool CResultCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!Create(kClassName, L"", style, rect, parent, id))
        return false;
    CreateChildren();
    ShowWindow(SW_HIDE);
    return true;
}

void CResultCtrl::CreateChildren()
{
    // The handle checks let this run again without creating a child twice, and a child is set up
    // only if its window exists.
    if (!m_label.GetSafeHwnd() && m_label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kChildId))
    {
        m_label.SetDrawOnParent(true, m_drawTarget);
        m_label.SetTextFormat(kLabelFormat);
        m_label.SetTextColor(RGB(255, 255, 255));
        m_label.SetFontSize(kLabelFontSize);
    }
    // Without WS_VISIBLE the image starts hidden, unlike the label, so only one of the two is
    // showing before the first result.
    if (!m_stateImage.GetSafeHwnd() && m_stateImage.Create(L"", WS_CHILD, kStartRect, this, kChildId))
    {
        m_stateImage.SetDrawOnParent(true, m_drawTarget);
        (void)m_stateImage.SetImage(GetGrafixImagePath().GetPathString().GetString(),
                                    GetStyleRect(L"DASHBOARDCTRL_RECT_GREENSTATE", kGreenStatePart));
        m_stateImage.SetDrawMode(CZoCtrl_Image::kModeCentre);
    }
    // Both children were created with a placeholder size; this gives them the real one.
    Layout();
}

void CResultCtrl::SetFontSize(int pixels)
{
    m_label.SetFontSize(pixels);
}

void CResultCtrl::SetBold(bool bold)
{
    m_label.SetBold(bold);
}

void CResultCtrl::SetInnerTextOffset(int left, int top, int right, int bottom)
{
    m_innerTextOffset = RECT{left, top, right, bottom};
}

void CResultCtrl::SetResult(const NorviResult& result)
{
    SetResult(result.resultLevel, CString(result.resultText.GetString()));
}

void CResultCtrl::SetResult(double level, const CString& text)
{
    // An earlier green result may have hidden the control, so it is shown again before the new
    // state is looked at.
    ShowWindow(SW_SHOW);
    const ResultBadge::View view = ResultBadge::ViewFor(level, text);
    m_kind = view.kind;
    if (view.kind == ResultBadge::Kind::Green)
    {
        // With hideWhenFine set, a green result leaves the children and the fill colour as they
        // were. They do not show, because PaintContent stops at an invisible control, and the next
        // red or yellow result sets them anew.
        if (m_hideWhenFine)
        {
            ShowWindow(SW_HIDE);
            Redraw(false);
            return;
        }
        m_label.ShowWindow(SW_HIDE);
        m_stateImage.ShowWindow(SW_SHOW);
    }
    else
    {
        m_label.ShowWindow(SW_SHOW);
        m_stateImage.ShowWindow(SW_HIDE);
        // The colour is looked up for each result. Yellow also covers the "?" of a missing result:
        // level 3 with text "3" is red, level -1 is yellow.
        m_fillColour = view.kind == ResultBadge::Kind::Red
                           ? OpaqueStyleColour(L"RESULTCTRL_COLOR_RED", kDefaultRed)
                           : OpaqueStyleColour(L"RESULTCTRL_COLOR_YELLOW", kDefaultYellow);
        m_label.SetText(view.text);
    }
    Layout();
    Redraw(false);
}

void CResultCtrl::Layout()
{
    // Layout can be asked for before the window exists; there is nothing to place then.
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (m_label.GetSafeHwnd())
    {
        m_label.SetTextPadding(m_innerTextOffset.left, m_innerTextOffset.top, m_innerTextOffset.right,
                               m_innerTextOffset.bottom);
        m_label.SetWindowPos(nullptr, client.left, client.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_stateImage.GetSafeHwnd())
        m_stateImage.SetWindowPos(nullptr, client.left, client.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    Redraw(false);
}

void CResultCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible())
        return;
    // The image replaces the badge altogether, so neither shape nor label is drawn with it.
    if (m_stateImage.GetSafeHwnd() && m_stateImage.IsVisible())
    {
        m_stateImage.DrawTo(dc, alpha);
        return;
    }
    {
        // The inner block ends the GDI+ object before the label draws on the same device context,
        // so its output is finished and the two do not mix.
        Gdiplus::Graphics graphics(dc);
        const Gdiplus::Color fill(m_fillColour);
        // Only the opacity is scaled: an opaque colour at alpha 0.5 gets 127, from 255 * 0.5 cut
        // down. Alpha has to stay between 0 and 1 for the result to fit a byte.
        FillBadgeShape(
            graphics, rect,
            Gdiplus::Color(static_cast<BYTE>(fill.GetA() * alpha), fill.GetR(), fill.GetG(), fill.GetB()).GetValue());
    }
    if (m_label.GetSafeHwnd())
        m_label.DrawTo(dc, alpha);
}
