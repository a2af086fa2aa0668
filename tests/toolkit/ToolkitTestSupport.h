#pragma once
// What the toolkit tests share: the shared resources for the length of a test,
// a 32-bit canvas whose pixels can be read, and pictures written as PNG files.
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ToolkitTest
{
bool HasDisplay();

#define REQUIRE_DISPLAY()                                                                                              \
    if (!ToolkitTest::HasDisplay())                                                                                    \
    GTEST_SKIP() << "windows need a display"

// GDI+, the style library, the image cache and the fonts, as a program has them.
class SharedResources : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(InitSharedLibrary()); }
    void TearDown() override { ShutdownSharedLibrary(); }
};

// A top-down 32-bit DIB section in a memory DC, filled with one colour.
class Canvas
{
  public:
    Canvas(int width, int height, COLORREF fill);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] HDC Dc() const { return m_dc; }
    // The pixel as COLORREF (alpha dropped).
    [[nodiscard]] COLORREF At(int x, int y) const;
    // The bounding box of the pixels that differ from the fill; empty when none do.
    [[nodiscard]] RECT Changed() const;

  private:
    int m_width;
    int m_height;
    COLORREF m_fill;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
};

// Writes a picture of width x height ARGB pixels (row by row, top first) as a PNG file.
void WritePng(const std::wstring& path, int width, int height, const std::vector<Gdiplus::ARGB>& pixels,
              Gdiplus::PixelFormat format = PixelFormat32bppARGB);
} // namespace ToolkitTest
