#pragma once
// A toolkit picture: a 32-bit premultiplied, bottom-up pixel copy that GDI can
// alpha-blend quickly, with the GDI+ bitmap kept beside it for what GDI cannot
// do (scaling with an alpha factor, rotation). Drawing tries GDI first and
// falls back to GDI+.
//
//   CZoImage atlas(L"...\\grafix\\all.png");
//   CZoImage part(&atlas, RECT{263, 120, 671, 151});
//   part.DrawAt(dc, 10, 10, 1.0f);
#include "platform/PlatformString.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

class CWnd;

class CZoImage
{
  public:
    // Bytes of the header block: the header and one colour entry more.
    static constexpr size_t kHeaderBlockBytes = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD);

    CZoImage() = default;
    explicit CZoImage(const CString& path);
    CZoImage(const CZoImage* source, const RECT& rect);
    // The window's client area (clientArea) or its whole window rectangle, as the
    // screen shows it; a null window or one without a handle means the desktop.
    CZoImage(CWnd* window, bool clientArea);
    CZoImage(int width, int height, const BYTE* argbRows);
    explicit CZoImage(HBITMAP bitmap);
    // LoadFromModule, then, for a resource the stream could not decode, the
    // same bytes written to a framework temporary file and loaded from there.
    CZoImage(HMODULE module, WORD id, const wchar_t* type);
    ~CZoImage();
    CZoImage(const CZoImage&) = delete;
    CZoImage& operator=(const CZoImage&) = delete;

    bool LoadFromFile(const CString& path);
    // A copy of 32-bit ARGB rows of width x 4 bytes each, top row first.
    bool CreateFromPixels(int width, int height, const BYTE* argbRows);
    // A 32-bit bitmap's pixels are copied one by one with their alpha; other
    // depths keep the pixel format GDI+ gives the bitmap. The caller keeps the handle.
    bool CreateFromBitmapHandle(HBITMAP bitmap);
    // A picture file (PNG, ...) held as a resource of the module.
    bool LoadFromModule(HMODULE module, WORD id, const wchar_t* type);
    // Stretched to the new size in its own pixel format; nothing without a
    // picture or when the size is already this one.
    void Resize(int width, int height);
    // Every pixel's alpha becomes the mask's alpha at that point (255 minus it
    // with invert); a mask of another size is stretched to this one first.
    // Nothing unless both are pictures of the same 32-bit format with alpha.
    void ApplyAlphaMask(const CZoImage& mask, bool invert);
    // The colour at the point as 0x00BBGGRR; 0 without a picture or outside it.
    [[nodiscard]] COLORREF GetPixel(int x, int y) const;
    // An empty rectangle takes the whole source.
    bool CropFrom(const CZoImage* source, const RECT& rect);
    bool CopyFromBitmap(Gdiplus::Bitmap* bitmap);
    // The screen area in screen coordinates; the image stays empty when it cannot be read.
    void CaptureScreen(int left, int top, int right, int bottom);
    // One new picture big enough for the own one at (ownX, ownY) and the other at (x, y);
    // false when the other is empty or the result cannot be rebuilt.
    bool Combine(const CZoImage& other, int x, int y, int ownX, int ownY);
    // The other picture beside the own one: 0 left, 1 right, 2 above, 3 below.
    bool Append(const CZoImage& other, int side);

    [[nodiscard]] bool IsEmpty() const { return m_bitmap == nullptr || m_header == nullptr; }
    [[nodiscard]] int GetWidth() const { return IsEmpty() ? 0 : m_header->biWidth; }
    [[nodiscard]] int GetHeight() const { return IsEmpty() ? 0 : m_header->biHeight; }
    // The premultiplied pixels, rows bottom-up; null when empty.
    [[nodiscard]] const BYTE* GetBits() const { return m_bits; }
    [[nodiscard]] const BITMAPINFOHEADER* GetHeader() const { return m_header; }
    [[nodiscard]] Gdiplus::Bitmap* GetBitmap() const { return m_bitmap; }

    bool AlphaBlendTo(HDC dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, BYTE alpha);
    bool DrawScaled(HDC dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, float alpha);
    bool DrawPart(HDC dc, int xd, int yd, int xs, int ys, int w, int h, float alpha);
    bool DrawAt(HDC dc, int x, int y, float alpha);
    bool DrawRotated(HDC dc, int dx, int dy, float degrees);
    bool DrawNineSlice(HDC dc, int left, int top, int right, int bottom, int insetLeft, int insetTop, int insetRight,
                       int insetBottom, float alpha);

    void Free();
    void FreeBits();
    void ReleaseBitmap();

  private:
    void DropSection();
    // Takes the stream for the bitmap's life; false (and empty) when it gives no picture.
    bool LoadFromStream(IStream* stream);
    // The pixel copy made again after the bitmap changed; empty when that fails.
    bool Rebuild();

    BITMAPINFOHEADER* m_header = nullptr;
    BYTE* m_bits = nullptr;
    int m_stride = 0;
    unsigned m_flags = 0;
    HBITMAP m_section = nullptr;
    Gdiplus::Bitmap* m_bitmap = nullptr;
    // A bitmap decoded from a stream reads it for its whole life.
    IStream* m_stream = nullptr;
};

// One draw of the nine-slice stretch: target and source rectangles as (x, y, width, height).
struct NineSlicePiece
{
    int xd, yd, wd, hd;
    int xs, ys, ws, hs;
};
// The nine pieces in drawing order: four corners, left, right, top and bottom edges, centre.
void PlanNineSlice(int imageWidth, int imageHeight, int left, int top, int right, int bottom, int insetLeft,
                   int insetTop, int insetRight, int insetBottom, NineSlicePiece pieces[9]);
