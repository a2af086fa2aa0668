// A program icon kept as a PNG: a 32-bit icon keeps its per-pixel alpha, and
// an icon of the older kind (no alpha, a mask) still comes out visible.
#include "toolkit/images/IconImage.h"
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using IconImageTest = ToolkitTest::SharedResources;
// Both icon tests use a square of this side, so MakeIcon needs exactly kSide * kSide = 16 values.
// Pixel (x, y) is element y * kSide + x: element 5 is (1, 1).
constexpr int kSide = 4;

// An icon from top-down BGRA pixels and an all-zero mask (the colour's alpha decides).
HICON MakeIcon(const std::vector<uint32_t>& argb)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSide;
    // A negative height makes the section top-down, so the first value in the vector is the
    // top-left pixel.
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap color(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!color)
        return nullptr;
    std::memcpy(bits, argb.data(), argb.size() * sizeof(uint32_t));
    UniqueBitmap mask(CreateBitmap(kSide, kSide, 1, 1, nullptr));
    ICONINFO parts = {TRUE, 0, 0, mask.Get(), color.Get()};
    // CreateIconIndirect copies both bitmaps, so they may be freed on return. The caller owns the
    // icon and must call DestroyIcon.
    return CreateIconIndirect(&parts);
}

// A failed load or read gives a marker colour that no check expects. Its alpha of 0x12 matches
// neither 0 nor 0x80, so a failure cannot pass as a pixel.
Gdiplus::ARGB PixelOfPng(const std::wstring& path, int x, int y)
{
    std::unique_ptr<Gdiplus::Bitmap> png(Gdiplus::Bitmap::FromFile(path.c_str()));
    Gdiplus::Color color;
    if (!png || png->GetLastStatus() != Gdiplus::Ok || png->GetPixel(x, y, &color) != Gdiplus::Ok)
        return 0x12345678;
    return color.GetValue();
}
} // namespace

TEST_F(IconImageTest, AnAlphaIconKeepsItsTransparentPixelsInThePng)
{
    std::vector<uint32_t> pixels(kSide * kSide, 0x00000000);
    pixels[1] = 0xFFFF0000; // opaque red
    pixels[2] = 0x800000FF; // half blue, as an icon holds it: premultiplied
    pixels[kSide + 1] = 0xFF00FF00;
    HICON icon = MakeIcon(pixels);
    ASSERT_NE(icon, nullptr);
    IconImage image(icon);
    // The icon goes before the image is used, so the checks below hold only if IconImage keeps
    // pixels of its own.
    DestroyIcon(icon);
    ASSERT_NE(image.GetBitmap(), nullptr);

    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"0123456789abcdef0123456789abcdef.png");
    ASSERT_TRUE(image.SaveImageAsPng(path)) << image.GetLastStatus();
    EXPECT_EQ(PixelOfPng(path, 0, 0) >> 24, 0u) << "transparent stays transparent";
    EXPECT_EQ(PixelOfPng(path, 1, 0), 0xFFFF0000u);
    // Only the alpha is compared for this pixel. The two opaque pixels are compared as whole
    // values.
    EXPECT_EQ(PixelOfPng(path, 2, 0) >> 24, 0x80u);
    EXPECT_EQ(PixelOfPng(path, 1, 1), 0xFF00FF00u);
}

TEST_F(IconImageTest, AnIconWithoutAlphaIsNotLostAndAMissingIconGivesNothing)
{
    // Every pixel is red with alpha 0. Taken at face value, the whole icon would be invisible.
    HICON icon = MakeIcon(std::vector<uint32_t>(kSide * kSide, 0x00FF0000));
    ASSERT_NE(icon, nullptr);
    IconImage image(icon);
    DestroyIcon(icon);
    ASSERT_NE(image.GetBitmap(), nullptr);
    Gdiplus::Color color;
    ASSERT_EQ(image.GetBitmap()->GetPixel(1, 1, &color), Gdiplus::Ok);
    EXPECT_NE(color.GetAlpha(), 0) << "the mask makes it opaque";

    // A null icon leaves no bitmap, and saving then reports failure.
    IconImage none(nullptr);
    EXPECT_EQ(none.GetBitmap(), nullptr);
    EXPECT_FALSE(none.SaveImageAsPng(L"C:\\never.png"));
    CLSID clsid = {};
    // The result is an index, so 0 is a valid find and -1 alone means that no encoder has the
    // type.
    EXPECT_GE(GetEncoderClsid(L"image/png", &clsid), 0);
    EXPECT_EQ(GetEncoderClsid(L"image/none", &clsid), -1);
}
