#pragma once
// The whole screen saved as a PNG from the screen's device context, for the
// screenshot programs that run inside Wine's virtual desktop (a capture from
// outside the prefix does not see that desktop drawn). GDI+ must be running.
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <cwchar>
#include <vector>

namespace TestSupport
{
inline bool PngEncoder(CLSID& encoder)
{
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    std::vector<BYTE> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    for (UINT index = 0; index < count; ++index)
    {
        if (wcscmp(codecs[index].MimeType, L"image/png") == 0)
        {
            encoder = codecs[index].Clsid;
            return true;
        }
    }
    return false;
}

inline bool SaveScreen(const wchar_t* path)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    bool saved = false;
    {
        Gdiplus::Bitmap bitmap(picture, nullptr);
        CLSID encoder = {};
        saved = PngEncoder(encoder) && bitmap.Save(path, &encoder, nullptr) == Gdiplus::Ok;
    }
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}
} // namespace TestSupport
