/*
 * Loads, crops and draws one picture that exists in up to three forms: the GDI+ bitmap, a pixel
 * copy and a GDI section. Loading a file runs from ReadFileStream over LoadFromStream to
 * CopyFromBitmap, which fills the header and the pixel copy. The section is made from that copy at
 * the first AlphaBlendTo and kept for later draws, so whoever changes the pixels must drop it.
 * Nine-slice drawing goes through DrawScaled, and rotation uses GDI+ alone. GDI+ has to be running
 * from the first load until the image is freed.
 */
#include "toolkit/images/ZoImage.h"

#include "foundation/paths/HostFiles.h"
#include "platform/Handles.h"

#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr unsigned kOwnsBits = 1;
// Larger files are not pictures of ours; the read stops there.
constexpr DWORD kMaxImageFileBytes = 64 * 1024 * 1024;

// Rows are rounded up to whole 32-bit units, which at 32 bits per pixel adds nothing: width 3
// gives (96 + 31) / 32 * 4 = 12 bytes. The sign of the height, which only tells the row order, is
// ignored.
size_t PixelBytes(int width, int height)
{
    return static_cast<size_t>(std::abs(height)) * ((32 * static_cast<size_t>(width) + 31) / 32 * 4);
}

bool IsThirtyTwoBitAlpha(Gdiplus::PixelFormat format)
{
    return format == PixelFormat32bppPARGB || format == PixelFormat32bppARGB;
}

// Rounds up, so 0.5 gives 127.5 and then 128. Values below 0 end at 0 and values above 1 at 255.
BYTE AlphaByte(float alpha)
{
    return static_cast<BYTE>(std::clamp(std::ceil(alpha * 255.0f), 0.0f, 255.0f));
}

// Reads the whole file into memory and closes it, so the file is not held open while the image
// lives. The caller owns the returned reference; null stands for a failure, and LoadFromStream
// accepts null.
IStream* ReadFileStream(const CString& path)
{
    const UniqueFileHandle file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return nullptr;
    const DWORD size = GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE || size == 0 || size > kMaxImageFileBytes)
        return nullptr;
    std::vector<BYTE> bytes(size);
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data(), size, &read, nullptr) || read != size)
        return nullptr;
    return SHCreateMemStream(bytes.data(), size);
}
} // namespace

CZoImage::CZoImage(const CString& path)
{
    LoadFromFile(path);
}

CZoImage::CZoImage(const CZoImage* source, const RECT& rect)
{
    CropFrom(source, rect);
}

CZoImage::~CZoImage()
{
    Free();
}

bool CZoImage::LoadFromFile(const CString& path)
{
    Free();
    if (!FileExists(path))
        return false;
    return LoadFromStream(ReadFileStream(path));
}

bool CZoImage::LoadFromStream(IStream* stream)
{
    Free();
    m_stream = stream;
    if (m_stream == nullptr)
        return false;
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(m_stream));
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok)
    {
        Free();
        return false;
    }
    if (IsThirtyTwoBitAlpha(decoded->GetPixelFormat()))
        m_bitmap = decoded.release();
    else
    {
        // Palette, 24-bit and grey pictures become 32-bit ARGB, which both copies take.
        m_bitmap = decoded->Clone(0, 0, decoded->GetWidth(), decoded->GetHeight(), PixelFormat32bppARGB);
        if (m_bitmap && m_bitmap->GetLastStatus() != Gdiplus::Ok)
            ReleaseBitmap();
    }
    if (m_bitmap == nullptr || !CopyFromBitmap(m_bitmap))
    {
        Free();
        return false;
    }
    return true;
}

// Fills only the header and the pixel copy; m_bitmap and the section stay untouched. The work is
// done on a clone, since the flip would otherwise turn the caller's bitmap, which can be m_bitmap
// itself, upside down.
bool CZoImage::CopyFromBitmap(Gdiplus::Bitmap* bitmap)
{
    FreeBits();
    if (bitmap == nullptr)
        return false;
    const int width = static_cast<int>(bitmap->GetWidth());
    const int height = static_cast<int>(bitmap->GetHeight());
    // Any format GDI+ can hand out as premultiplied 32-bit pixels; palettes excepted.
    if (width == 0 || height == 0 || (bitmap->GetPixelFormat() & PixelFormatIndexed) != 0)
        return false;
    std::unique_ptr<Gdiplus::Bitmap> clone(bitmap->Clone(0, 0, width, height, bitmap->GetPixelFormat()));
    if (!clone || clone->GetLastStatus() != Gdiplus::Ok)
        return false;
    // Flipped first, so the rows come out bottom-up as a DIB keeps them.
    if (clone->RotateFlip(Gdiplus::RotateNoneFlipY) != Gdiplus::Ok)
        return false;
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData data{};
    // AlphaBlend expects premultiplied colours, so GDI+ converts to that format here whatever the
    // bitmap's own is.
    if (clone->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
        return false;
    auto* block = new BYTE[kHeaderBlockBytes]();
    m_header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    m_header->biSize = sizeof(BITMAPINFOHEADER);
    m_header->biWidth = width;
    m_header->biHeight = height;
    m_header->biPlanes = 1;
    m_header->biBitCount = 32;
    m_header->biCompression = BI_RGB;
    m_stride = data.Stride;
    const size_t rowBytes = PixelBytes(width, 1);
    m_bits = new BYTE[PixelBytes(width, height)];
    for (int row = 0; row < height; ++row)
        std::memcpy(m_bits + row * rowBytes, static_cast<const BYTE*>(data.Scan0) + row * data.Stride, rowBytes);
    m_flags |= kOwnsBits;
    clone->UnlockBits(&data);
    return true;
}

// Takes a part of the source: RECT{263, 120, 671, 151} becomes 408 x 31 pixels from (263, 120).
// The source must be another image, because Free empties this one before the part is cloned. A
// null or empty source leaves the present picture alone; a rectangle reaching outside leaves the
// image empty.
bool CZoImage::CropFrom(const CZoImage* source, const RECT& rect)
{
    if (source == nullptr || source->IsEmpty())
        return false;
    Gdiplus::Rect area(0, 0, source->GetWidth(), source->GetHeight());
    if (!IsRectEmpty(&rect))
        area = Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    Free();
    // GDI+ clones outside the picture unchecked on some systems: a part must lie inside.
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 || area.GetRight() > source->GetWidth() ||
        area.GetBottom() > source->GetHeight())
        return false;
    m_bitmap = source->m_bitmap->Clone(area, source->m_bitmap->GetPixelFormat());
    if (m_bitmap == nullptr || m_bitmap->GetLastStatus() != Gdiplus::Ok || !CopyFromBitmap(m_bitmap))
    {
        Free();
        return false;
    }
    return !IsEmpty();
}

void CZoImage::DropSection()
{
    if (m_section)
        DeleteObject(m_section);
    m_section = nullptr;
}

bool CZoImage::AlphaBlendTo(HDC dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, BYTE alpha)
{
    if (dc == nullptr || IsEmpty() || GetWidth() <= 0 || GetHeight() <= 0)
        return false;
    if (m_section == nullptr)
    {
        void* sectionBits = nullptr;
        // The header block has room for one colour entry behind the header, so it can be read as a
        // BITMAPINFO.
        m_section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(m_header), DIB_RGB_COLORS, &sectionBits,
                                     nullptr, 0);
        if (m_section == nullptr || sectionBits == nullptr)
        {
            DropSection();
            return false;
        }
        std::memcpy(sectionBits, m_bits, PixelBytes(GetWidth(), GetHeight()));
        GdiFlush();
    }
    const UniqueDC memory(CreateCompatibleDC(dc));
    if (!memory)
        return false;
    const HGDIOBJ old = SelectObject(memory.Get(), m_section);
    // The constant alpha scales the alpha of each pixel: 128 draws an opaque pixel at about half
    // strength and leaves a transparent one invisible.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    const BOOL blended = AlphaBlend(dc, xd, yd, wd, hd, memory.Get(), xs, ys, ws, hs, blend);
    // Selected out before the section can be dropped; DeleteObject fails on a bitmap that is still
    // selected into a context.
    SelectObject(memory.Get(), old);
    if (!blended)
    {
        DropSection();
        return false;
    }
    return true;
}

bool CZoImage::DrawScaled(HDC dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, float alpha)
{
    if (IsEmpty() || wd < 0 || hd < 0 || ws < 0 || hs < 0)
        return false;
    // A piece of no size has nothing to draw; both paths would report it as a failure.
    if (wd == 0 || hd == 0 || ws == 0 || hs == 0)
        return true;
    if (AlphaBlendTo(dc, xd, yd, wd, hd, xs, ys, ws, hs, AlphaByte(alpha)))
        return true;
    Gdiplus::Graphics graphics(dc);
    Gdiplus::ColorMatrix matrix = {
        {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, std::max(alpha, 0.0f), 0}, {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);
    return graphics.DrawImage(m_bitmap, Gdiplus::Rect(xd, yd, wd, hd), xs, ys, ws - 1, hs - 1, Gdiplus::UnitPixel,
                              &attributes) == Gdiplus::Ok;
}

bool CZoImage::DrawPart(HDC dc, int xd, int yd, int xs, int ys, int w, int h, float alpha)
{
    if (AlphaBlendTo(dc, xd, yd, w, h, xs, ys, w, h, AlphaByte(alpha)))
        return true;
    // DrawScaled tries the blend once more before it goes to GDI+, and it answers true for a part
    // of no size.
    return DrawScaled(dc, xd, yd, w, h, xs, ys, w, h, alpha);
}

bool CZoImage::DrawAt(HDC dc, int x, int y, float alpha)
{
    if (AlphaBlendTo(dc, x, y, GetWidth(), GetHeight(), 0, 0, GetWidth(), GetHeight(), AlphaByte(alpha)))
        return true;
    if (IsEmpty() || dc == nullptr)
        return false;
    Gdiplus::Graphics graphics(dc);
    return graphics.DrawImage(m_bitmap, x, y, GetWidth(), GetHeight()) == Gdiplus::Ok;
}

// The transform set last applies first: the picture turns around its own top left corner, which
// then lies at (dx, dy). Positive angles turn clockwise, so at 90 degrees the top right corner
// lands at (dx, dy + width).
bool CZoImage::DrawRotated(HDC dc, int dx, int dy, float degrees)
{
    if (IsEmpty() || dc == nullptr)
        return false;
    Gdiplus::Graphics graphics(dc);
    graphics.TranslateTransform(static_cast<Gdiplus::REAL>(dx), static_cast<Gdiplus::REAL>(dy));
    graphics.RotateTransform(degrees);
    return graphics.DrawImage(m_bitmap, 0, 0, GetWidth(), GetHeight()) == Gdiplus::Ok;
}

// Computes rectangles only and draws nothing. Corners keep their size, edges stretch in one
// direction, the centre in both. A 30 x 30 image with insets of 10 on a target from (0, 0) to
// (100, 50) gives mw 80 and mh 30, so the centre stretches 10 x 10 pixels at (10, 10) to 80 x 30.
void PlanNineSlice(int W, int H, int left, int top, int right, int bottom, int l, int t, int r, int b,
                   NineSlicePiece pieces[9])
{
    // Negative when the target is narrower than the two insets together; DrawScaled then refuses
    // the piece.
    const int mw = right - left - l - r;
    const int mh = bottom - top - t - b;
    const NineSlicePiece plan[9] = {
        {left, top, l, t, 0, 0, l, t},
        {right - r, top, r, t, W - r, 0, r, t},
        {left, bottom - b, l, b, 0, H - b, l, b},
        {right - r, bottom - b, r, b, W - r, H - b, r, b},
        {left, top + t, l, mh, 0, t, l, H - b - t},
        {right - r, top + t, r, mh, W - r, t, r, H - b - t},
        {left + l, top, mw, t, l, 0, W - r - l, t},
        {left + l, bottom - b, mw, b, l, H - b, W - r - l, b},
        {left + l, top + t, mw, mh, l, t, W - r - l, H - b - t},
    };
    std::copy(plan, plan + 9, pieces);
}

bool CZoImage::DrawNineSlice(HDC dc, int left, int top, int right, int bottom, int insetLeft, int insetTop,
                             int insetRight, int insetBottom, float alpha)
{
    NineSlicePiece pieces[9];
    PlanNineSlice(GetWidth(), GetHeight(), left, top, right, bottom, insetLeft, insetTop, insetRight, insetBottom,
                  pieces);
    for (const NineSlicePiece& piece : pieces)
    {
        // An inset of 0 gives pieces of no size, which count as drawn. A failure ends the loop,
        // and the pieces already drawn stay on the target.
        if (!DrawScaled(dc, piece.xd, piece.yd, piece.wd, piece.hd, piece.xs, piece.ys, piece.ws, piece.hs, alpha))
            return false;
    }
    return true;
}

void CZoImage::FreeBits()
{
    if (m_flags & kOwnsBits)
    {
        delete[] reinterpret_cast<BYTE*>(m_header);
        delete[] m_bits;
    }
    m_header = nullptr;
    m_bits = nullptr;
    m_stride = 0;
    m_flags &= ~kOwnsBits;
}

void CZoImage::ReleaseBitmap()
{
    delete m_bitmap;
    m_bitmap = nullptr;
}

void CZoImage::Free()
{
    DropSection();
    FreeBits();
    // The bitmap goes before the stream, which it may still read from.
    ReleaseBitmap();
    if (m_stream)
        m_stream->Release();
    m_stream = nullptr;
}
