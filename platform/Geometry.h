/*
 * Value types that derive from POINT, SIZE and RECT and add no data, so they go straight into
 * system calls. Right and bottom lie just outside a rectangle: (10, 20, 110, 70) is 100 wide and
 * 50 high.
 */
#pragma once
// Points, sizes and rectangles as the window classes pass them: the system's
// own structures with the few helpers the controls use.
#include <windows.h>

class CPoint : public POINT
{
  public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(POINT point) : POINT(point) {}
    friend bool operator==(const CPoint& left, const CPoint& right) { return left.x == right.x && left.y == right.y; }
};

class CSize : public SIZE
{
  public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
    friend bool operator==(const CSize& left, const CSize& right) { return left.cx == right.cx && left.cy == right.cy; }
};

class CRect : public RECT
{
  public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& rect) : RECT(rect) {}

    [[nodiscard]] int Width() const { return right - left; }
    [[nodiscard]] int Height() const { return bottom - top; }
    [[nodiscard]] CSize Size() const { return CSize(Width(), Height()); }
    [[nodiscard]] CPoint TopLeft() const { return CPoint(left, top); }
    [[nodiscard]] CPoint BottomRight() const { return CPoint(right, bottom); }
    [[nodiscard]] bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // The left and top edges count as inside, the right and bottom ones do not, so BottomRight()
    // is never a hit.
    [[nodiscard]] bool PtInRect(POINT point) const { return ::PtInRect(this, point) != FALSE; }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    // Nothing is clamped: taking 6 off both sides of a width of 10 leaves -2, which IsRectEmpty
    // reports as empty. Negative amounts grow the rectangle.
    void DeflateRect(int l, int t, int r, int b)
    {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }

    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
    friend bool operator==(const CRect& left, const CRect& right) { return EqualRect(&left, &right) != FALSE; }
};
