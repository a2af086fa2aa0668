// Toolkit images: the premultiplied bottom-up pixel copy, drawing with GDI's
// alpha blend, the nine-slice stretch, and the module-wide cache.
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/images/ZoImage.h"
#include "toolkit/images/ZoImageCache.h"

#include <gtest/gtest.h>

namespace
{
using ToolkitTest::Canvas;
using ImageTest = ToolkitTest::SharedResources;

// ARGB values as a PNG stores them, not premultiplied. The premultiplied form appears only in the
// copy that GetBits returns.
constexpr Gdiplus::ARGB kHalfRed = 0x80FF0000;
constexpr Gdiplus::ARGB kGreen = 0xFF00FF00;
constexpr Gdiplus::ARGB kBlue = 0xFF0000FF;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;

// Blue, green, red for (B, G, R, A) byte order of a DIB pixel.
std::vector<BYTE> PixelBytes(const CZoImage& image, int x, int bottomUpRow)
{
    // Rows of 32-bit pixels need no padding, so a row is width * 4 bytes. Row 0 is the bottom of
    // the picture: in a 2 x 2 image, x = 0 in row 1 starts at byte (1 * 2 + 0) * 4 = 8 and is the
    // top-left pixel.
    const BYTE* pixel = image.GetBits() + (bottomUpRow * image.GetWidth() + x) * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

TEST_F(ImageTest, APngBecomesAPremultipliedBottomUpCopy)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"two.png");
    // Top row: half-transparent red, green; bottom row: blue, white.
    ToolkitTest::WritePng(path, 2, 2, {kHalfRed, kGreen, kBlue, kWhite});

    CZoImage image(path.c_str());
    ASSERT_FALSE(image.IsEmpty());
    const BITMAPINFOHEADER* header = image.GetHeader();
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, 2);
    EXPECT_EQ(header->biHeight, 2) << "positive: a bottom-up DIB";
    EXPECT_EQ(header->biPlanes, 1);
    EXPECT_EQ(header->biBitCount, 32);
    EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
    // The picture's top row is the copy's last row; red 255 at alpha 128 is stored as 128.
    EXPECT_EQ(PixelBytes(image, 0, 1), (std::vector<BYTE>{0, 0, 128, 128}));
    // Opaque pixels are stored unchanged, as scaling by 255 / 255 does nothing. Green is top right
    // in the file, so it is in the last row here.
    EXPECT_EQ(PixelBytes(image, 1, 1), (std::vector<BYTE>{0, 255, 0, 255}));
    EXPECT_EQ(PixelBytes(image, 0, 0), (std::vector<BYTE>{255, 0, 0, 255}));
}

TEST_F(ImageTest, APictureWithoutAlphaIsConvertedAndDrawsLikeAThirtyTwoBitOne)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"rgb.png");
    // The file is written without an alpha channel. The image must supply full alpha for it, or
    // the blend below would leave the white canvas showing.
    ToolkitTest::WritePng(path, 2, 1, {kGreen, kBlue}, PixelFormat24bppRGB);
    CZoImage image(path.c_str());
    ASSERT_FALSE(image.IsEmpty());
    const Canvas canvas(4, 4, RGB(255, 255, 255));
    // The 2 x 1 picture covers (1, 1) and (2, 1) only, so (0, 0) must keep the white background.
    EXPECT_TRUE(image.DrawAt(canvas.Dc(), 1, 1, 1.0f));
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(2, 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 255));
}

TEST_F(ImageTest, MissingAndUndecodableFilesGiveEmptyImages)
{
    const TestSupport::SandboxFolder folder;
    // The name ends in .png but the content is text, so decoding has to fail on the content.
    const std::wstring text = folder.Create(L"not.png", "not a picture");
    EXPECT_TRUE(CZoImage(folder.Path(L"missing.png").c_str()).IsEmpty());
    EXPECT_TRUE(CZoImage(text.c_str()).IsEmpty());
    const Canvas canvas(2, 2, 0);
    CZoImage empty;
    // Drawing an empty image reports failure to the caller, and its width is 0.
    EXPECT_FALSE(empty.DrawAt(canvas.Dc(), 0, 0, 1.0f));
    EXPECT_EQ(empty.GetWidth(), 0);
}

// Each source pixel is a piece of its own when all insets are 1, so the colour found on the canvas
// tells which piece was drawn there, and which was drawn last where pieces overlap.
class NineSliceTest : public ImageTest
{
  protected:
    // A 3 x 3 picture of nine colours: each piece of the stretch shows one of them.
    void SetUp() override
    {
        // The base set-up comes first so that the picture is written and loaded with the shared
        // resources in place.
        ImageTest::SetUp();
        std::vector<Gdiplus::ARGB> pixels;
        // A COLORREF is 0x00BBGGRR and an ARGB 0xAARRGGBB, so red and blue change places and green
        // stays. RGB(0, 0, 70) is 0x00460000 and becomes 0xFF000046.
        for (int i = 0; i < 9; ++i)
            pixels.push_back(0xFF000000 | (kColours[i] & 0xFF) << 16 | (kColours[i] & 0xFF00) | kColours[i] >> 16);
        ToolkitTest::WritePng(m_folder.Path(L"block.png"), 3, 3, pixels);
        ASSERT_TRUE(m_image.LoadFromFile(m_folder.Path(L"block.png").c_str()));
    }
    // COLORREF of the picture's pixels, row by row.
    static constexpr COLORREF kColours[9] = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(0, 40, 0), RGB(0, 50, 0),
                                             RGB(0, 60, 0), RGB(0, 0, 70), RGB(0, 0, 80), RGB(0, 0, 90)};
    // Declared before m_image, so it is destroyed after it: the image is gone by the time the
    // folder is cleaned up.
    TestSupport::SandboxFolder m_folder;
    CZoImage m_image;
};

TEST_F(NineSliceTest, CornersStayEdgesStretchOneWayAndTheCentreBoth)
{
    const Canvas canvas(11, 11, RGB(255, 255, 255));
    // The 10, 10 are the right and bottom limits, not a size, and are themselves excluded. The
    // target covers 1 to 9; with insets of 1 the corners sit at 1 and 9, and the middle runs from
    // 2 to 8.
    ASSERT_TRUE(m_image.DrawNineSlice(canvas.Dc(), 1, 1, 10, 10, 1, 1, 1, 1, 1.0f));
    // The edges and the centre are also probed next to a corner, at 2 or 8, where a middle part
    // one pixel too short or shifted would show.
    const struct
    {
        int x, y;
        COLORREF expected;
        const char* piece;
    } cases[] = {
        {1, 1, kColours[0], "top-left"},       {9, 1, kColours[2], "top-right"},
        {1, 9, kColours[6], "bottom-left"},    {9, 9, kColours[8], "bottom-right"},
        {1, 5, kColours[3], "left edge"},      {9, 2, kColours[5], "right edge"},
        {2, 1, kColours[1], "top edge"},       {8, 9, kColours[7], "bottom edge"},
        {5, 5, kColours[4], "centre"},         {2, 8, kColours[4], "centre"},
        {0, 0, RGB(255, 255, 255), "outside"}, {10, 10, RGB(255, 255, 255), "outside"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canvas.At(c.x, c.y), c.expected) << c.piece << " at " << c.x << "," << c.y;
}

TEST_F(NineSliceTest, ANegativeMiddleStopsAtTheFirstPieceThatNeedsIt)
{
    {
        // Height 1 under insets of 2: the corners draw, the left edge fails, nothing after it draws.
        const Canvas canvas(5, 5, RGB(255, 255, 255));
        // The middle height is 1 - 1 - 1 = -1, while the middle width is 3 - 1 - 1 = 1. The top
        // edge would have room at x = 1, but drawing has already stopped. The bottom corners start
        // at y = 1 - 1 = 0 and so cover the top ones.
        EXPECT_FALSE(m_image.DrawNineSlice(canvas.Dc(), 0, 0, 3, 1, 1, 1, 1, 1, 1.0f));
        EXPECT_EQ(canvas.At(0, 0), kColours[6]) << "bottom-left drawn over top-left";
        EXPECT_EQ(canvas.At(2, 0), kColours[8]);
        EXPECT_EQ(canvas.At(1, 0), RGB(255, 255, 255)) << "the top edge comes after the failing left edge";
    }
    {
        // Only the width is short: both side edges draw, the top edge fails.
        const Canvas canvas(5, 5, RGB(255, 255, 255));
        // Now the middle width is 1 - 1 - 1 = -1 and the middle height is 1. The side edges have
        // room at y = 1, and the right one starts at x = 1 - 1 = 0, on top of the left one.
        EXPECT_FALSE(m_image.DrawNineSlice(canvas.Dc(), 0, 0, 1, 3, 1, 1, 1, 1, 1.0f));
        EXPECT_EQ(canvas.At(0, 1), kColours[5]) << "right edge drawn over left edge";
    }
    // The plan only calculates the pieces and keeps a negative size as it is; the failure comes
    // when that piece is drawn. The order in the array is the drawing order, with the left edge at
    // 4 ahead of the top edge at 6.
    NineSlicePiece pieces[9];
    PlanNineSlice(3, 3, 0, 0, 3, 1, 1, 1, 1, 1, pieces);
    EXPECT_EQ(pieces[4].hd, -1) << "left edge";
    EXPECT_EQ(pieces[6].wd, 1) << "top edge";
}

TEST_F(ImageTest, TheCacheHandsOutOneObjectPerFileAndPart)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring pathA = folder.Path(L"a.png");
    const std::wstring pathB = folder.Path(L"b.png");
    ToolkitTest::WritePng(pathA, 4, 4, std::vector<Gdiplus::ARGB>(16, kGreen));
    ToolkitTest::WritePng(pathB, 4, 4, std::vector<Gdiplus::ARGB>(16, kBlue));
    CString upper(pathA.c_str());
    upper.MakeUpper();

    CZoImage* a = GetCachedImageFile(pathA.c_str());
    CZoImage* b = GetCachedImageFile(pathB.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Right and bottom are excluded, so the part is 3 - 1 = 2 pixels wide.
    const RECT part{1, 1, 3, 3};
    CZoImage* partA = GetCachedImagePart(a, part);
    ASSERT_NE(partA, nullptr);
    EXPECT_EQ(partA->GetWidth(), 2);

    // The lookups run while the table is filled, after a, b and partA are already cached, so each
    // one either finds an existing entry or adds a new one. Paths are compared letter by letter,
    // and the key of a part includes its source image as well as the rectangle.
    const struct
    {
        const char* what;
        CZoImage* got;
        CZoImage* expected;
        bool same;
    } cases[] = {
        {"the same file again", GetCachedImageFile(pathA.c_str()), a, true},
        {"the same path in other letters", GetCachedImageFile(upper), a, false},
        {"the same part again", GetCachedImagePart(a, part), partA, true},
        {"the same rectangle of another image", GetCachedImagePart(b, part), partA, false},
        {"another rectangle of the same image", GetCachedImagePart(a, RECT{0, 0, 2, 2}), partA, false},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.got, nullptr) << c.what;
        EXPECT_EQ(c.got == c.expected, c.same) << c.what;
    }
    // The image is 4 x 4 and the rectangle runs to 6. It is refused as a whole, not cut down to
    // the 2 x 2 pixels that exist.
    EXPECT_EQ(GetCachedImagePart(a, RECT{2, 2, 6, 6}), nullptr) << "a part reaching outside";
    EXPECT_EQ(GetCachedImagePart(nullptr, part), nullptr);
    EXPECT_EQ(GetCachedImageFile(L""), nullptr);
    EXPECT_EQ(GetCachedImageFile(folder.Path(L"missing.png").c_str()), nullptr);
    EXPECT_EQ(GetCachedImagePart(a, RECT{}), GetCachedImagePart(a, RECT{})) << "the whole image is one part too";
}

// A plain TEST, because the fixture would already hold a user of the library. The count must be 0
// at the start, and the two stops bring it back to 0 for the tests that follow.
TEST(ImageCache, ThereIsNoCacheBeforeTheFirstStartAndAfterTheLastStop)
{
    EXPECT_FALSE(HasImageCache());
    // Without a cache the lookup returns null whether or not the file exists.
    EXPECT_EQ(GetCachedImageFile(L"C:\\any.png"), nullptr);
    ASSERT_TRUE(InitSharedLibrary());
    // The second start only raises the count to 2. The first stop lowers it to 1 and keeps the
    // cache, and the second frees it, so every start needs its own stop.
    ASSERT_TRUE(InitSharedLibrary());
    EXPECT_TRUE(HasImageCache());
    ShutdownSharedLibrary();
    EXPECT_TRUE(HasImageCache()) << "one user is left";
    ShutdownSharedLibrary();
    EXPECT_FALSE(HasImageCache());
}
} // namespace
