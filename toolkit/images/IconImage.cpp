/*
 * Converts an icon into a GDI+ bitmap and writes that bitmap as a PNG. LoadFromIcon copies the
 * pixels itself when AlphaPixels finds usable alpha and otherwise leaves the drawing to GDI+.
 * SaveImageAsPng looks up the encoder with GetEncoderClsid, encodes into a memory stream and
 * passes the finished bytes to ReplaceFileContents. m_status carries the GDI+ result between these
 * steps, and failures outside GDI+ are recorded as a matching GDI+ code.
 */
#include "toolkit/images/IconImage.h"

#include "foundation/paths/FileReplace.h"
#include "platform/ComPointer.h"
#include "platform/Handles.h"

#include <cstring>
#include <vector>

namespace
{
constexpr WORD kAlphaBits = 32;
constexpr int kBytesPerPixel = 4;

// The colour bitmap's pixels top-down as BGRA; empty unless it is a 32-bit bitmap whose alpha says something.
std::vector<BYTE> AlphaPixels(HBITMAP color, int& width, int& height)
{
    BITMAP info = {};
    // A black and white icon has no colour bitmap at all and leaves here.
    if (!color || !GetObjectW(color, sizeof(info), &info) || info.bmBitsPixel != kAlphaBits || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return {};
    width = info.bmWidth;
    height = info.bmHeight;
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    request.bmiHeader.biWidth = width;
    // A negative height asks for the rows top-down, the order in which LoadFromIcon copies them.
    request.bmiHeader.biHeight = -height;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = kAlphaBits;
    request.bmiHeader.biCompression = BI_RGB;
    // Four-byte pixels need no row padding: 32 by 32 gives 4096 bytes.
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * kBytesPerPixel);
    UniqueDC dc(CreateCompatibleDC(nullptr));
    // The return value is the number of rows copied, so anything below height is a failure.
    if (!dc || GetDIBits(dc.Get(), color, 0, height, pixels.data(), &request, DIB_RGB_COLORS) != height)
        return {};
    // An icon of the older kind has a 32-bit bitmap without alpha and draws
    // through its mask: taken as it is, it would come out wholly transparent.
    for (size_t i = 3; i < pixels.size(); i += kBytesPerPixel)
        if (pixels[i] != 0)
            return pixels;
    // No pixel had alpha; the empty result sends LoadFromIcon to the mask-aware conversion. A
    // single non-zero alpha byte is enough to avoid this.
    return {};
}
} // namespace

bool IconImage::LoadFromIcon(HICON icon)
{
    // The old bitmap goes first, so a failed load never leaves the previous icon in place.
    m_bitmap.reset();
    ICONINFO parts = {};
    if (!icon || !GetIconInfo(icon, &parts))
        return false;
    // GetIconInfo creates both bitmaps for the caller; the wrappers delete them on every way out.
    UniqueBitmap color(parts.hbmColor);
    UniqueBitmap mask(parts.hbmMask);

    int width = 0;
    int height = 0;
    const std::vector<BYTE> pixels = AlphaPixels(color.Get(), width, height);
    if (!pixels.empty())
    {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
        Gdiplus::Rect whole(0, 0, width, height);
        Gdiplus::BitmapData data{};
        // The stride is GDI+'s choice and may differ from width * 4, so rows are copied one by
        // one. At width 32, row 2 starts at byte 256 of pixels but at 2 * Stride in the bitmap.
        m_status = bitmap->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data);
        if (m_status == Gdiplus::Ok)
        {
            // ARGB in memory is B, G, R, A: the rows are copied as they are.
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                            pixels.data() + static_cast<size_t>(y) * width * kBytesPerPixel,
                            static_cast<size_t>(width) * kBytesPerPixel);
            // The pixels count as stored only once the unlock succeeds, so its status decides
            // whether the bitmap is kept.
            m_status = bitmap->UnlockBits(&data);
        }
        if (m_status == Gdiplus::Ok)
            m_bitmap = std::move(bitmap);
    }
    else
    {
        m_bitmap.reset(Gdiplus::Bitmap::FromHICON(icon));
        // FromHICON can return an object even when the conversion failed; only its status tells.
        m_status = m_bitmap ? m_bitmap->GetLastStatus() : Gdiplus::GenericError;
        if (m_status != Gdiplus::Ok)
            m_bitmap.reset();
    }
    return m_bitmap != nullptr;
}

bool IconImage::SaveImageAsPng(const std::wstring& path)
{
    CLSID png = {};
    if (!m_bitmap || GetEncoderClsid(L"image/png", &png) < 0)
    {
        m_status = Gdiplus::GenericError;
        return false;
    }
    // Encoded in memory, then written by the one writer: never through a link planted at the name.
    ComPointer<IStream> stream;
    // TRUE ties the memory block to the stream: it is freed with the last reference and must not
    // be freed here.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive())))
    {
        m_status = Gdiplus::OutOfMemory;
        return false;
    }
    m_status = m_bitmap->Save(stream.Get(), &png, nullptr);
    if (m_status != Gdiplus::Ok)
        return false;
    STATSTG stat{};
    HGLOBAL memory = nullptr;
    // The length comes from the stream, because the block may be larger than what was written. The
    // comparison keeps the copy below inside the block.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream.Get(), &memory)) ||
        stat.cbSize.QuadPart > GlobalSize(memory))
    {
        m_status = Gdiplus::GenericError;
        return false;
    }
    std::string bytes;
    if (const void* data = GlobalLock(memory))
    {
        bytes.assign(static_cast<const char*>(data), static_cast<size_t>(stat.cbSize.QuadPart));
        GlobalUnlock(memory);
    }
    // A failed GlobalLock leaves bytes empty and ends here too, before the target file is touched.
    if (bytes.empty() || !ReplaceFileContents(CString(path.c_str()), bytes))
    {
        m_status = Gdiplus::Win32Error;
        return false;
    }
    return true;
}

int GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid)
{
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0 || mimeType == nullptr)
        return -1;
    // The buffer holds the array and, behind it, the strings its entries point to. It therefore
    // has the size GDI+ reported, not count times the entry size, and must outlive the search.
    std::vector<BYTE> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok)
        return -1;
    for (UINT i = 0; i < count; ++i)
    {
        // The comparison is exact: "image/PNG" would not match. Index 0 is a valid result, so
        // callers test for a negative one.
        if (encoders[i].MimeType != nullptr && wcscmp(encoders[i].MimeType, mimeType) == 0)
        {
            if (clsid != nullptr)
                *clsid = encoders[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}
