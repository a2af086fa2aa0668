// Pictures made from raw pixels, from a bitmap handle and from a module's
// resources; resizing, the alpha mask and single pixels.
#include "toolkit/images/ZoImage.h"

#include "foundation/system/ModuleResources.h"
#include "platform/Handles.h"
#include "toolkit/fonts/ToolkitFonts.h"

#include <shlwapi.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// In memory a 32bppARGB pixel is blue, green, red, alpha, so the alpha is the last of its four
// bytes.
constexpr int kArgbBytes = 4;
constexpr int kAlphaByte = 3;

bool IsAlphaFormat(Gdiplus::PixelFormat format)
{
    return format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB;
}

// The resource's bytes exist and are not empty.
bool HasResourceBytes(HMODULE module, WORD id, const wchar_t* type)
{
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    return found != nullptr && SizeofResource(module, found) > 0;
}
} // namespace

CZoImage::CZoImage(int width, int height, const BYTE* argbRows)
{
    CreateFromPixels(width, height, argbRows);
}

CZoImage::CZoImage(HBITMAP bitmap)
{
    CreateFromBitmapHandle(bitmap);
}

CZoImage::CZoImage(HMODULE module, WORD id, const wchar_t* type)
{
    // The detour over a file is taken only when the resource has bytes that the stream did not
    // decode; a missing or empty resource leaves the image empty at once.
    if (LoadFromModule(module, id, type) || !HasResourceBytes(module, id, type))
        return;
    // Listed with the toolkit's temporary files, deleted at its last release.
    const CString file = MakeFrameworkTempFile(L"tmp");
    if (!file.IsEmpty() && ExtractResourceToFile(module, id, file.GetString(), type) == ERROR_SUCCESS)
        LoadFromFile(file);
}

// Brings the derived copies back in line with m_bitmap. The section goes first because
// AlphaBlendTo reuses it while it exists and would keep drawing the old pixels; it is made again
// at the next blend.
bool CZoImage::Rebuild()
{
    DropSection();
    if (!CopyFromBitmap(m_bitmap))
    {
        Free();
        return false;
    }
    return true;
}

bool CZoImage::CreateFromPixels(int width, int height, const BYTE* argbRows)
{
    // Everything held so far goes first, so argbRows must not point into this image's own bits.
    Free();
    if (width <= 0 || height <= 0 || argbRows == nullptr)
        return false;
    // Copied into a bitmap of its own: the caller's rows need not outlive the image.
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok)
        return false;
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData data{};
    if (bitmap->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return false;
    const size_t rowBytes = static_cast<size_t>(width) * kArgbBytes;
    // Source rows follow each other without gaps, while target rows lie Stride bytes apart. At
    // width 3, row 2 is read from byte 24 and written at 2 * Stride.
    for (int row = 0; row < height; ++row)
        std::memcpy(static_cast<BYTE*>(data.Scan0) + row * data.Stride, argbRows + row * rowBytes, rowBytes);
    bitmap->UnlockBits(&data);
    m_bitmap = bitmap.release();
    return Rebuild();
}

bool CZoImage::CreateFromBitmapHandle(HBITMAP bitmap)
{
    if (bitmap == nullptr)
        return false;
    // A null handle has already returned and left the present picture alone; from here on a
    // failure leaves the image empty.
    Free();
    BITMAP description{};
    if (GetObjectW(bitmap, sizeof description, &description) == 0 || description.bmWidth <= 0 ||
        description.bmHeight <= 0)
        return false;
    if (description.bmBitsPixel == 32)
    {
        // GDI+ reads a 32-bit bitmap as one without alpha; the pixels are read
        // as they are stored so the alpha channel survives.
        const int width = description.bmWidth;
        const int height = description.bmHeight;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<BYTE> pixels(static_cast<size_t>(width) * height * kArgbBytes);
        const HDC screen = GetDC(nullptr);
        // GetDIBits answers the number of rows it read, and fewer than asked for count as a
        // failure. It needs a bitmap that is not selected into a device context.
        const int rows = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows != height)
            return false;
        return CreateFromPixels(width, height, pixels.data());
    }
    m_bitmap = Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr);
    if (m_bitmap == nullptr || m_bitmap->GetLastStatus() != Gdiplus::Ok)
    {
        Free();
        return false;
    }
    // A bitmap that arrives here with a palette format is refused by CopyFromBitmap, so Rebuild
    // empties the image and answers false.
    return Rebuild();
}

bool CZoImage::LoadFromModule(HMODULE module, WORD id, const wchar_t* type)
{
    Free();
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (size == 0)
        return false;
    const HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return false;
    // The stream holds a copy of its own, which the bitmap reads for its whole life.
    return LoadFromStream(SHCreateMemStream(static_cast<const BYTE*>(bytes), size));
}

// Draws the picture into a new bitmap and swaps it in only when that worked, so a failed draw
// keeps the old picture. Afterwards Rebuild renews the pixel copy.
void CZoImage::Resize(int width, int height)
{
    if (IsEmpty() || width <= 0 || height <= 0 ||
        (width == static_cast<int>(m_bitmap->GetWidth()) && height == static_cast<int>(m_bitmap->GetHeight())))
        return;
    auto resized = std::make_unique<Gdiplus::Bitmap>(width, height, m_bitmap->GetPixelFormat());
    if (resized->GetLastStatus() != Gdiplus::Ok)
        return;
    {
        Gdiplus::Graphics graphics(resized.get());
        if (graphics.DrawImage(m_bitmap, Gdiplus::Rect(0, 0, width, height)) != Gdiplus::Ok)
            return;
    }
    ReleaseBitmap();
    m_bitmap = resized.release();
    Rebuild();
}

// Replaces the alpha and does not multiply it with the old one, so a transparent pixel can become
// visible again. The mask itself stays unchanged.
void CZoImage::ApplyAlphaMask(const CZoImage& mask, bool invert)
{
    if (IsEmpty() || mask.IsEmpty() || m_bitmap->GetPixelFormat() != mask.m_bitmap->GetPixelFormat() ||
        !IsAlphaFormat(m_bitmap->GetPixelFormat()))
        return;
    const int width = static_cast<int>(m_bitmap->GetWidth());
    const int height = static_cast<int>(m_bitmap->GetHeight());
    const CZoImage* source = &mask;
    std::unique_ptr<CZoImage> stretched;
    if (static_cast<int>(mask.m_bitmap->GetWidth()) != width || static_cast<int>(mask.m_bitmap->GetHeight()) != height)
    {
        // The mask is const, so a copy of it is stretched; the empty rectangle makes CropFrom take
        // the whole mask.
        stretched = std::make_unique<CZoImage>(&mask, RECT{});
        stretched->Resize(width, height);
        // Resize reports nothing, so a failure shows only in a size that is still wrong or in an
        // empty image.
        if (stretched->IsEmpty() || stretched->GetWidth() != width || stretched->GetHeight() != height)
            return;
        source = stretched.get();
    }
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData own{};
    Gdiplus::BitmapData alpha{};
    // Both read as straight ARGB, so the colours stay what they are whatever the stored format.
    if (m_bitmap->LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB,
                           &own) != Gdiplus::Ok)
        return;
    if (source->m_bitmap->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &alpha) != Gdiplus::Ok)
    {
        m_bitmap->UnlockBits(&own);
        return;
    }
    for (int row = 0; row < height; ++row)
    {
        BYTE* target = static_cast<BYTE*>(own.Scan0) + row * own.Stride;
        const BYTE* from = static_cast<const BYTE*>(alpha.Scan0) + row * alpha.Stride;
        for (int x = 0; x < width; ++x)
        {
            const BYTE value = from[x * kArgbBytes + kAlphaByte];
            // A mask alpha of 200 gives 200, or 55 with invert.
            target[x * kArgbBytes + kAlphaByte] = invert ? static_cast<BYTE>(255 - value) : value;
        }
    }
    source->m_bitmap->UnlockBits(&alpha);
    // For a premultiplied bitmap GDI+ converts the pixels back here, so this must come before
    // Rebuild reads them.
    m_bitmap->UnlockBits(&own);
    Rebuild();
}

COLORREF CZoImage::GetPixel(int x, int y) const
{
    if (m_bitmap == nullptr)
        return 0;
    Gdiplus::Color color;
    if (m_bitmap->GetPixel(x, y, &color) != Gdiplus::Ok)
        return 0;
    // ToCOLORREF drops the alpha, so a result of 0 can also be a black pixel.
    return color.ToCOLORREF();
}
