// The paint pipeline of the base control: double buffer, parent snapshot,
// drawing by a draw target, rotation.
#include "toolkit/controls/ZoCtrl.h"

#include "platform/Handles.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.1415926;

RECT ClientRect(HWND window)
{
    RECT rect{};
    ::GetClientRect(window, &rect);
    return rect;
}
} // namespace

void CZoCtrl::OnPaint()
{
    // Made before the draw mode is tested: a control drawn by its parent paints nothing here, but
    // WM_PAINT would keep coming if the update region were not validated.
    const CPaintDC paint(m_hWnd);
    const HDC dc = paint.GetSafeHdc();
    if (dc == nullptr)
        return;
    if (!m_drawOnParent)
    {
        const RECT client = ClientRect(m_hWnd);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        const UniqueDC memory(CreateCompatibleDC(dc));
        const UniqueBitmap buffer(CreateCompatibleBitmap(dc, width, height));
        if (memory && buffer)
        {
            const HGDIOBJ oldBuffer = SelectObject(memory.Get(), buffer.Get());
            // The buffer starts from what lies behind the control: the parent's pixels from the
            // last erase, or the flat colour when there is no snapshot.
            if (m_transparent && m_backgroundSnapshot)
            {
                const UniqueDC snapshotDC(CreateCompatibleDC(dc));
                const HGDIOBJ oldSnapshot = SelectObject(snapshotDC.Get(), m_backgroundSnapshot);
                BitBlt(memory.Get(), 0, 0, width, height, snapshotDC.Get(), 0, 0, SRCCOPY);
                SelectObject(snapshotDC.Get(), oldSnapshot);
            }
            else
            {
                const UniqueBrush brush(CreateSolidBrush(m_backgroundColor));
                FillRect(memory.Get(), &client, brush.Get());
            }
            DrawTo(memory.Get(), 1.0f);
            // The finished picture reaches the screen in one copy, which avoids flicker.
            BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY);
            // The bitmap must leave the DC before the two are destroyed, because GDI does not
            // delete a bitmap that is still selected.
            SelectObject(memory.Get(), oldBuffer);
        }
    }
}

BOOL CZoCtrl::OnEraseBkgnd(CDC* dc)
{
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    // TRUE on each path tells Windows that the background is dealt with, so nothing is erased on
    // screen before OnPaint.
    if (!m_transparent || m_drawOnParent || parent == nullptr)
        return TRUE;
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    // nullptr stands for the screen, and a RECT is mapped as its two corner points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&window), 2);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    FreeSnapshot();
    const WindowDC parentDC(parent);
    if (!parentDC)
        return TRUE;
    m_backgroundSnapshot = CreateCompatibleBitmap(parentDC.Get(), width, height);
    if (m_backgroundSnapshot)
    {
        const UniqueDC memory(CreateCompatibleDC(parentDC.Get()));
        const HGDIOBJ old = SelectObject(memory.Get(), m_backgroundSnapshot);
        BitBlt(memory.Get(), 0, 0, width, height, parentDC.Get(), window.left, window.top, SRCCOPY);
        SelectObject(memory.Get(), old);
    }
    return TRUE;
}

RECT CZoCtrl::DrawnArea()
{
    RECT r = ClientRect(m_hWnd);
    if (!m_drawOnParent)
        return r;
    CWnd* target = GetDrawTarget();
    // A target draws in its own client coordinates, so the window rectangle is mapped into them.
    // The offset then moves each edge by itself: {2, 3, 2, 3} shifts the area, while {0, 0, 5, 0}
    // widens it by 5.
    if (target && target->GetSafeHwnd())
    {
        ::GetWindowRect(m_hWnd, &r);
        MapWindowPoints(nullptr, target->GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
    }
    const RECT offset = GetDrawOffset();
    r.left += offset.left;
    r.top += offset.top;
    r.right += offset.right;
    r.bottom += offset.bottom;
    return r;
}

void CZoCtrl::DrawTo(HDC dc, float alpha)
{
    if (!m_hWnd || !IsVisible())
        return;
    const RECT r = DrawnArea();
    // Filled before any rotation is set, so only the content turns.
    if (!m_transparent)
        FillBackground(dc, r, alpha);
    if (m_rotation < 1)
        PaintContent(dc, r, alpha);
    else
    {
        const int oldMode = SetGraphicsMode(dc, GM_ADVANCED);
        const double angle = m_rotation / 180.0 * kPi;
        const double cx = std::ceil(r.left + (r.right - r.left) * 0.5);
        const double cy = std::ceil(r.top + (r.bottom - r.top) * 0.5);
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        // Turns about the centre; the last two entries cancel the shift of that point. At 90
        // degrees with centre (50, 20), c is 0 and s is 1, so they are 70 and -30, and (50, 20)
        // maps to (-20 + 70, 50 - 30), which is (50, 20) again.
        const XFORM rotation{static_cast<FLOAT>(c),
                             static_cast<FLOAT>(s),
                             static_cast<FLOAT>(-s),
                             static_cast<FLOAT>(c),
                             static_cast<FLOAT>(cx - cx * c + cy * s),
                             static_cast<FLOAT>(cy - cy * c - cx * s)};
        SetWorldTransform(dc, &rotation);
        PaintContent(dc, r, alpha);
        // Identity comes first, because Windows refuses to leave the advanced mode while another
        // transform is set.
        ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
        SetGraphicsMode(dc, oldMode);
    }
    m_redrawPending = false;
}

void CZoCtrl::FillBackground(HDC dc, const RECT& rect, float alpha)
{
    // Clamped, then rounded down: 0.5 gives 127 and 1.0 gives 255.
    const BYTE alphaByte = static_cast<BYTE>(std::floor(std::fmin(std::fmax(alpha, 0.0f), 1.0f) * 255.0f));
    if (m_gradientOn)
    {
        Gdiplus::Graphics graphics(dc);
        const int y = (rect.top + rect.bottom) / 2;
        // Both points share the middle height, so the blend runs from left to right only.
        Gdiplus::LinearGradientBrush brush(Gdiplus::Point(rect.left, y), Gdiplus::Point(rect.right, y),
                                           ColorFromRef(m_gradientColor1, alphaByte),
                                           ColorFromRef(m_gradientColor2, alphaByte));
        graphics.FillRectangle(&brush,
                               Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
        return;
    }
    // FillRect cannot blend, so it serves the opaque case and GDI+ serves anything below it.
    if (alpha >= 1.0f)
    {
        const UniqueBrush brush(CreateSolidBrush(m_backgroundColor));
        FillRect(dc, &rect, brush.Get());
        return;
    }
    Gdiplus::Graphics graphics(dc);
    Gdiplus::SolidBrush brush(ColorFromRef(m_backgroundColor, alphaByte));
    graphics.FillRectangle(&brush, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}
