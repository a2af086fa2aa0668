/*
 * Draws a window's client area into a memory bitmap and copies it to the screen in one step. When
 * the memory DC or the bitmap cannot be made, draw is not called.
 */
#include "toolkit/controls/ZoBufferedPaint.h"

#include "platform/Dc.h"
#include "platform/Handles.h"

void PaintBuffered(HWND window, COLORREF background, const std::function<void(HDC dc)>& draw)
{
    const CPaintDC paint(window);
    const HDC dc = paint.GetSafeHdc();
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const UniqueDC memory(CreateCompatibleDC(dc));
    const UniqueBitmap buffer(CreateCompatibleBitmap(dc, width, height));
    if (!memory || !buffer)
        return;
    const HGDIOBJ old = SelectObject(memory.Get(), buffer.Get());
    {
        const UniqueBrush brush(CreateSolidBrush(background));
        FillRect(memory.Get(), &client, brush.Get());
    }
    draw(memory.Get());
    BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY);
    // The buffer is destroyed before the memory DC, and a bitmap still selected into a DC cannot
    // be deleted.
    SelectObject(memory.Get(), old);
}
