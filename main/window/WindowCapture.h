#pragma once
// Pictures of a window's client area, put together into one montage and
// saved as a PNG file.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <memory>

class CMontage
{
  public:
    CMontage();
    ~CMontage();
    CMontage(const CMontage&) = delete;
    CMontage& operator=(const CMontage&) = delete;

    // Copies what the window's client area shows to (x, y) of the montage,
    // which grows as needed; the size of the picture taken.
    SIZE Capture(HWND window, int x, int y);
    [[nodiscard]] SIZE GetSize() const { return m_size; }
    [[nodiscard]] bool SavePng(const KvString& path);

  private:
    void Grow(int width, int height);

    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    SIZE m_size{};
};
