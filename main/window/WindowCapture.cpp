/*
 * Collects window pictures in one memory bitmap and writes it as a PNG through GDI+, which must be
 * running by then. Between calls the bitmap stays selected in the montage's own DC, while m_old
 * keeps the DC's first bitmap, to be put back before the montage's bitmap is deleted or saved.
 */
#include "main/window/WindowCapture.h"

#include "platform/Handles.h"
#include "toolkit/images/IconImage.h"

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <vector>

CMontage::CMontage() : m_dc(CreateCompatibleDC(nullptr)) {}

CMontage::~CMontage()
{
    // GDI does not delete a bitmap that is still selected into a DC.
    if (m_old)
        SelectObject(m_dc, m_old);
    if (m_bitmap)
        DeleteObject(m_bitmap);
    if (m_dc)
        DeleteDC(m_dc);
}

void CMontage::Grow(int width, int height)
{
    if (width <= m_size.cx && height <= m_size.cy)
        return;
    // Each side grows on its own and never shrinks: 300x200 asked for 100x500 becomes 300x500.
    const int newWidth = std::max<int>(width, m_size.cx);
    const int newHeight = std::max<int>(height, m_size.cy);
    // The screen's DC gives a colour bitmap; a fresh memory DC would give a monochrome one.
    const HDC screen = GetDC(nullptr);
    const HBITMAP bigger = CreateCompatibleBitmap(screen, newWidth, newHeight);
    ReleaseDC(nullptr, screen);
    if (bigger == nullptr)
        return;
    const UniqueDC copy(CreateCompatibleDC(nullptr));
    const HGDIOBJ oldCopy = SelectObject(copy.Get(), bigger);
    // Areas that no capture covers stay black in the picture.
    PatBlt(copy.Get(), 0, 0, newWidth, newHeight, BLACKNESS);
    if (m_bitmap)
        BitBlt(copy.Get(), 0, 0, m_size.cx, m_size.cy, m_dc, 0, 0, SRCCOPY);
    SelectObject(copy.Get(), oldCopy);
    if (m_old)
        SelectObject(m_dc, m_old);
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = bigger;
    m_old = SelectObject(m_dc, m_bitmap);
    m_size = SIZE{newWidth, newHeight};
}

SIZE CMontage::Capture(HWND window, int x, int y)
{
    RECT client{};
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
        return SIZE{};
    Grow(x + client.right, y + client.bottom);
    const HDC source = GetDC(window);
    BitBlt(m_dc, x, y, client.right, client.bottom, source, 0, 0, SRCCOPY);
    ReleaseDC(window, source);
    return SIZE{client.right, client.bottom};
}

bool CMontage::SavePng(const KvString& path)
{
    CLSID encoder{};
    if (m_bitmap == nullptr || GetEncoderClsid(L"image/png", &encoder) < 0)
        return false;
    // GDI+ reads a bitmap that no DC holds.
    SelectObject(m_dc, m_old);
    bool saved = false;
    {
        // The inner scope ends the GDI+ picture before the bitmap is selected again.
        Gdiplus::Bitmap picture(m_bitmap, nullptr);
        saved = picture.Save(path.GetString(), &encoder, nullptr) == Gdiplus::Ok;
    }
    m_old = SelectObject(m_dc, m_bitmap);
    return saved;
}
