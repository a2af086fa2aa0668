/*
 * Lets a test look at what was drawn and keep a picture of it. A test draws through the canvas's
 * DC into a bitmap whose memory the class also reads directly, then asks for one pixel or for the
 * box of all that changed from the fill. The PNG writer is separate and takes its own ARGB pixels;
 * it uses GDI+, which must be running by then. Failures throw std::runtime_error.
 */
#include "tests/toolkit/ToolkitTestSupport.h"

#include <memory>
#include <stdexcept>

namespace ToolkitTest
{
bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

Canvas::Canvas(int width, int height, COLORREF fill) : m_width(width), m_height(height), m_fill(fill)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so pixel (x, y) is at y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_dc || !m_bitmap)
        throw std::runtime_error("no canvas");
    m_bits = static_cast<DWORD*>(bits);
    // The bitmap the DC came with is kept, because ours must be deselected before it can be
    // deleted.
    m_old = SelectObject(m_dc, m_bitmap);
    // COLORREF keeps red in its low byte, a DIB pixel blue: RGB(31, 78, 121) is 0x794E1F as
    // COLORREF and 0x1F4E79 here.
    const DWORD pixel = (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill);
    for (int i = 0; i < width * height; ++i)
        m_bits[i] = pixel;
}

Canvas::~Canvas()
{
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}

COLORREF Canvas::At(int x, int y) const
{
    // GDI may still hold drawing calls in its batch; without the flush the memory could show old
    // pixels.
    GdiFlush();
    const DWORD pixel = m_bits[y * m_width + x];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

RECT Canvas::Changed() const
{
    // Starts inside out, so the first differing pixel sets all four sides: (3, 5) alone gives {3,
    // 5, 4, 6}.
    RECT box{m_width, m_height, 0, 0};
    for (int y = 0; y < m_height; ++y)
    {
        for (int x = 0; x < m_width; ++x)
        {
            if (At(x, y) == m_fill)
                continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    // Right is at least 1 once a pixel differs, so 0 means that none did.
    return box.right == 0 ? RECT{} : box;
}

void WritePng(const std::wstring& path, int width, int height, const std::vector<Gdiplus::ARGB>& pixels,
              Gdiplus::PixelFormat format)
{
    Gdiplus::Bitmap bitmap(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, Gdiplus::Color(pixels[y * width + x]));
    UINT count = 0;
    UINT size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // The size is in bytes and more than count entries need, as the strings they point to follow
    // them in the same buffer.
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i)
    {
        if (std::wstring(encoders[i].MimeType) == L"image/png")
        {
            if (bitmap.Save(path.c_str(), &encoders[i].Clsid, nullptr) != Gdiplus::Ok)
                throw std::runtime_error("PNG not written");
            return;
        }
    }
    throw std::runtime_error("no PNG encoder");
}
} // namespace ToolkitTest
