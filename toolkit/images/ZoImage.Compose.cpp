// Pictures the main program makes itself: a copy of what the screen shows,
// and two pictures put together into one.
#include "toolkit/images/ZoImage.h"
#include "platform/Wnd.h"

#include <algorithm>
#include <memory>

namespace
{
// Copies what layered windows show as well, not only the plain window contents.
constexpr DWORD kCaptureRop = SRCCOPY | CAPTUREBLT;

struct ScreenDc
{
    HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    ~ScreenDc()
    {
        if (dc)
            DeleteDC(dc);
    }
};

struct MemoryDc
{
    explicit MemoryDc(HDC compatible) : dc(CreateCompatibleDC(compatible)) {}
    HDC dc;
    ~MemoryDc()
    {
        if (dc)
            DeleteDC(dc);
    }
};

// Deletes its bitmap when the scope ends. GDI does not delete a bitmap that is still selected into
// a context, so CaptureScreen selects the old object back before this destructor can run.
struct GdiBitmap
{
    HBITMAP bitmap = nullptr;
    ~GdiBitmap()
    {
        if (bitmap)
            DeleteObject(bitmap);
    }
};
} // namespace

CZoImage::CZoImage(CWnd* window, bool clientArea)
{
    HWND handle = window ? window->GetSafeHwnd() : nullptr;
    if (handle == nullptr)
        handle = GetDesktopWindow();
    RECT area{};
    if (clientArea)
    {
        GetClientRect(handle, &area);
        MapWindowPoints(handle, nullptr, reinterpret_cast<POINT*>(&area), 2);
    }
    else
        GetWindowRect(handle, &area);
    CaptureScreen(area.left, area.top, area.right, area.bottom);
}

void CZoImage::CaptureScreen(int left, int top, int right, int bottom)
{
    Free();
    const int width = right - left;
    const int height = bottom - top;
    if (width <= 0 || height <= 0)
        return;
    const ScreenDc screen;
    if (screen.dc == nullptr)
        return;
    const MemoryDc memory(screen.dc);
    GdiBitmap captured;
    // Made for the screen context, because a new memory context holds a one-by-one monochrome
    // bitmap and a bitmap compatible with that would lose the colours.
    captured.bitmap = CreateCompatibleBitmap(screen.dc, width, height);
    if (memory.dc == nullptr || captured.bitmap == nullptr)
        return;
    const HGDIOBJ previous = SelectObject(memory.dc, captured.bitmap);
    const BOOL copied = BitBlt(memory.dc, 0, 0, width, height, screen.dc, left, top, kCaptureRop);
    const auto palette = static_cast<HPALETTE>(GetCurrentObject(memory.dc, OBJ_PAL));
    // GDI+ must not be given a bitmap that is still selected into a context, so it is taken out
    // before FromHBITMAP.
    SelectObject(memory.dc, previous);
    if (!copied)
        return;
    const std::unique_ptr<Gdiplus::Bitmap> screenBitmap(Gdiplus::Bitmap::FromHBITMAP(captured.bitmap, palette));
    if (!screenBitmap || screenBitmap->GetLastStatus() != Gdiplus::Ok)
        return;
    m_bitmap = screenBitmap->Clone(0, 0, width, height, PixelFormat32bppARGB);
    if (m_bitmap == nullptr || m_bitmap->GetLastStatus() != Gdiplus::Ok || !CopyFromBitmap(m_bitmap))
        Free();
}

// Computes the canvas from the far edges of both pictures, counted from (0, 0). An own picture of
// 100 x 50 at (0, 0) and another of 30 x 20 at (100, 0) give 130 x 50. The other picture is drawn
// last and covers the own one where they overlap; whatever lies at negative coordinates is cut
// off.
bool CZoImage::Combine(const CZoImage& other, int x, int y, int ownX, int ownY)
{
    if (other.IsEmpty())
        return false;
    const bool hasOwn = !IsEmpty();
    int width = x + other.GetWidth();
    int height = y + other.GetHeight();
    if (hasOwn)
    {
        width = std::max(width, ownX + GetWidth());
        height = std::max(height, ownY + GetHeight());
    }
    if (width <= 0 || height <= 0)
        return false;
    auto combined = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    if (combined->GetLastStatus() != Gdiplus::Ok)
        return false;
    {
        Gdiplus::Graphics graphics(combined.get());
        if (hasOwn)
            graphics.DrawImage(m_bitmap, ownX, ownY, GetWidth(), GetHeight());
        graphics.DrawImage(other.m_bitmap, x, y, other.GetWidth(), other.GetHeight());
    }
    // The old picture goes only now, after it was drawn; up to here a failure leaves the image as
    // it was.
    Free();
    m_bitmap = combined.release();
    if (!CopyFromBitmap(m_bitmap))
    {
        Free();
        return false;
    }
    return true;
}

// Turns the side into two positions for Combine. With another picture 30 wide, side 0 puts it at x
// 0 and the own one at x 30. An empty own picture counts as 0 x 0, so each side then gives a plain
// copy of the other.
bool CZoImage::Append(const CZoImage& other, int side)
{
    if (other.IsEmpty())
        return false;
    switch (side)
    {
    case 0:
        return Combine(other, 0, 0, other.GetWidth(), 0);
    case 1:
        return Combine(other, GetWidth(), 0, 0, 0);
    case 2:
        return Combine(other, 0, 0, 0, other.GetHeight());
    case 3:
        return Combine(other, 0, GetHeight(), 0, 0);
    default:
        return false;
    }
}
