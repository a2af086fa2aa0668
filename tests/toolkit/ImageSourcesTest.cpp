// Pictures made from pixels, bitmap handles and module resources; resizing,
// the alpha mask, single pixels and the cache of resource pictures.
#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/images/ZoImage.h"
#include "toolkit/images/ZoImageCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using ImageSourceTest = ToolkitTest::SharedResources;

// These values are 0xAARRGGBB with colours that are not premultiplied: kHalfGreen has full green
// at alpha 0x80, and kClearBlue has full blue at alpha 0.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kHalfGreen = 0x8000FF00;
constexpr uint32_t kClearBlue = 0x000000FF;
constexpr wchar_t kResourceType[] = L"PNG";
constexpr WORD kPictureId = 101;
// The tests expect the next three identifiers to fail to load. Only kPictureId gives a picture.
constexpr WORD kEmptyId = 102;
constexpr WORD kTextId = 103;
constexpr WORD kMissingId = 104;

// On a little-endian machine each value lands in memory as B, G, R, A: kRed, 0xFFFF0000, becomes
// 00 00 FF FF. That is the order a 32-bit DIB uses.
std::vector<BYTE> Rows(const std::vector<uint32_t>& argb)
{
    std::vector<BYTE> bytes(argb.size() * 4);
    std::memcpy(bytes.data(), argb.data(), bytes.size());
    return bytes;
}

// Reads the GDI+ bitmap directly, so unlike CZoImage::GetPixel it keeps the alpha. An empty image
// or a failed read gives a marker that no check expects.
Gdiplus::ARGB ArgbAt(const CZoImage& image, int x, int y)
{
    Gdiplus::Color color;
    if (image.GetBitmap() == nullptr || image.GetBitmap()->GetPixel(x, y, &color) != Gdiplus::Ok)
        return 0x12345678;
    return color.GetValue();
}

// After a failed read this is 0x12, which is none of the alphas the tests look for.
BYTE AlphaAt(const CZoImage& image, int x, int y)
{
    return static_cast<BYTE>(ArgbAt(image, x, y) >> 24);
}

// A DIB section of top-down pixels, 32-bit BGRA or 24-bit BGR.
UniqueBitmap MakeBitmap(int width, int height, int bitCount, const std::vector<uint32_t>& argb)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height stores the top row first, so argb is read in the order it is written in
    // the tests.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap)
        return bitmap;
    // DIB rows are padded to whole 32-bit units. Two 24-bit pixels take 6 bytes, but (48 + 31) /
    // 32 * 4 gives a stride of 8; without the padding the second row would start 2 bytes early.
    const int stride = ((bitCount * width + 31) / 32) * 4;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            BYTE* pixel = static_cast<BYTE*>(bits) + y * stride + x * (bitCount / 8);
            // argb must hold width * height values. At 24 bits only the first three bytes, B, G
            // and R, are copied, and the alpha in the top byte is dropped.
            const uint32_t value = argb[y * width + x];
            std::memcpy(pixel, &value, bitCount / 8);
        }
    }
    GdiFlush();
    return bitmap;
}

// Holds the fixture DLL loaded for one test. Get() is null when loading failed, so the tests that
// need a picture from it assert on the handle first. Declared ahead of the images in a test, it is
// destroyed after them.
class ResourceLibrary
{
  public:
    ResourceLibrary()
        : m_library(LoadLibraryW((TestSupport::ProgramFolder() + L"fixtures\\images\\image_resources.dll").c_str()))
    {
    }
    [[nodiscard]] HMODULE Get() const { return m_library.Get(); }

  private:
    UniqueLibrary m_library;
};
} // namespace

TEST_F(ImageSourceTest, PixelsAreCopiedAndReadBackAsWindowsColours)
{
    // The half-transparent green is read back below as full RGB(0, 255, 0): GetPixel drops the
    // alpha and does not scale the colour by it.
    std::vector<BYTE> rows = Rows({kRed, kHalfGreen, kClearBlue, 0xFF102030});
    CZoImage image(2, 2, rows.data());
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetHeight(), 2);
    std::fill(rows.begin(), rows.end(), 0); // the image keeps a copy of its own
    EXPECT_EQ(image.GetPixel(0, 0), 255u) << "opaque pure red: red in the low byte";
    EXPECT_EQ(image.GetPixel(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(image.GetPixel(1, 1), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(image.GetPixel(5, 5), 0u) << "outside";
    EXPECT_EQ(CZoImage().GetPixel(0, 0), 0u) << "no picture";

    // A width of 0 fails and also empties the picture that was there. CreateFromBitmapHandle
    // differs: given a null handle it keeps the old picture.
    EXPECT_FALSE(image.CreateFromPixels(0, 2, rows.data()));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_FALSE(image.CreateFromPixels(2, 2, nullptr));
}

TEST_F(ImageSourceTest, AThirtyTwoBitBitmapKeepsItsAlphaPixelByPixel)
{
    const UniqueBitmap bitmap = MakeBitmap(3, 1, 32, {kRed, kHalfGreen, kClearBlue});
    ASSERT_TRUE(bitmap);
    CZoImage image(bitmap.Get());
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(ArgbAt(image, 0, 0), kRed);
    EXPECT_EQ(ArgbAt(image, 1, 0), kHalfGreen);
    // Only the alpha is checked here, so the test sets no rule for the colour under a fully
    // transparent pixel.
    EXPECT_EQ(AlphaAt(image, 2, 0), 0);
    EXPECT_EQ(image.GetHeader()->biBitCount, 32);

    EXPECT_FALSE(image.CreateFromBitmapHandle(nullptr));
    EXPECT_FALSE(image.IsEmpty()) << "a null handle leaves the picture as it was";
}

TEST_F(ImageSourceTest, ATwentyFourBitBitmapIsAPictureOfItsOwnFormat)
{
    // The upper row is red and the lower one blue. Checking (0, 0) and (1, 1) therefore covers
    // both the row order and the padded start of the second row.
    const UniqueBitmap bitmap = MakeBitmap(2, 2, 24, {kRed, kRed, 0xFF0000FF, 0xFF0000FF});
    ASSERT_TRUE(bitmap);
    CZoImage image(bitmap.Get());
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.GetPixel(1, 1), RGB(0, 0, 255));
    EXPECT_FALSE(image.GetBitmap()->GetPixelFormat() == PixelFormat32bppARGB);
}

TEST_F(ImageSourceTest, ResizeStretchesToTheNewSizeAndKeepsTheFormat)
{
    std::vector<BYTE> rows = Rows(std::vector<uint32_t>(4, kRed));
    CZoImage image(2, 2, rows.data());
    // The address is kept to show that a resize to the present size does not even build a new
    // bitmap.
    Gdiplus::Bitmap* before = image.GetBitmap();
    image.Resize(2, 2);
    EXPECT_EQ(image.GetBitmap(), before) << "the same size changes nothing";
    image.Resize(6, 4);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.GetBitmap()->GetPixelFormat(), static_cast<Gdiplus::PixelFormat>(PixelFormat32bppARGB));
    // The source has one colour, so stretching cannot mix in another, and an inner pixel stays
    // clear of any effect at the border.
    EXPECT_EQ(image.GetPixel(3, 2), RGB(255, 0, 0));
    CZoImage empty;
    empty.Resize(4, 4);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(ImageSourceTest, TheAlphaMaskSetsEveryAlphaAndKeepsTheColours)
{
    std::vector<BYTE> colourRows = Rows({kRed, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    // The opaque mask is black and the half one white. As the results follow the alpha alone, the
    // colour of a mask plays no part.
    std::vector<BYTE> opaqueRows = Rows(std::vector<uint32_t>(4, 0xFF000000));
    std::vector<BYTE> halfRows = Rows(std::vector<uint32_t>(4, 0x40FFFFFF));
    const CZoImage opaque(2, 2, opaqueRows.data());

    struct Case
    {
        const char* name;
        const CZoImage* mask;
        bool invert;
        BYTE alpha;
    };
    const CZoImage half(2, 2, halfRows.data());
    // This mask is 4 x 4 over a 2 x 2 image. Its alpha is the same everywhere, so the result is
    // 0x40 however the stretch picks its pixels.
    std::vector<BYTE> bigHalfRows = Rows(std::vector<uint32_t>(16, 0x40FFFFFF));
    const CZoImage bigHalf(4, 4, bigHalfRows.data());
    // Inverting gives 255 minus the mask's alpha: 255 - 0x40 = 0xBF, and 255 - 255 = 0. The
    // image's own alpha of 255 is replaced.
    const Case cases[] = {
        {"an opaque mask inverted makes every pixel transparent", &opaque, true, 0},
        {"an opaque mask", &opaque, false, 255},
        {"a mask's own alpha", &half, false, 0x40},
        {"a mask's alpha inverted", &half, true, 0xBF},
        {"a mask of another size, stretched", &bigHalf, false, 0x40},
    };
    for (const Case& c : cases)
    {
        // ApplyAlphaMask changes the image in place, so each case starts from a new one.
        // colourRows can be reused because the image copies the pixels.
        CZoImage image(2, 2, colourRows.data());
        image.ApplyAlphaMask(*c.mask, c.invert);
        ASSERT_FALSE(image.IsEmpty()) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(AlphaAt(image, i % 2, i / 2), c.alpha) << c.name << " pixel " << i;
        // Colours are compared only while something is visible; at alpha 0 the test leaves them
        // open.
        if (c.alpha != 0)
        {
            EXPECT_EQ(image.GetPixel(1, 0), RGB(0, 255, 0)) << c.name;
        }
        // The pixel copy that GDI draws follows the new alpha.
        EXPECT_EQ(image.GetBits()[3], c.alpha) << c.name;
    }
}

TEST_F(ImageSourceTest, TheAlphaMaskChangesNothingAcrossPixelFormats)
{
    std::vector<BYTE> colourRows = Rows(std::vector<uint32_t>(4, kHalfGreen));
    // This mask has no alpha channel. With invert set, treating it as opaque would turn the
    // image's alpha from 0x80 to 0, so an unchanged pixel shows that the mask was ignored. The
    // empty mask further down is ignored in the same way.
    const UniqueBitmap rgb = MakeBitmap(2, 2, 24, std::vector<uint32_t>(4, 0));
    const CZoImage otherFormat(rgb.Get());
    ASSERT_FALSE(otherFormat.IsEmpty());

    CZoImage image(2, 2, colourRows.data());
    image.ApplyAlphaMask(otherFormat, true);
    EXPECT_EQ(ArgbAt(image, 0, 0), kHalfGreen);
    image.ApplyAlphaMask(CZoImage(), true);
    EXPECT_EQ(ArgbAt(image, 1, 1), kHalfGreen);
}

TEST_F(ImageSourceTest, APictureResourceLoadsAndAMissingOrEmptyOneDoesNot)
{
    const ResourceLibrary library;
    ASSERT_NE(library.Get(), nullptr);
    CZoImage image;
    ASSERT_TRUE(image.LoadFromModule(library.Get(), kPictureId, kResourceType));
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(AlphaAt(image, 3, 1), 128);

    // Each identifier is tried through the method and through the constructor. The constructor
    // cannot return a result, so an empty image is its sign of failure.
    for (const WORD id : {kEmptyId, kTextId, kMissingId})
    {
        EXPECT_FALSE(image.LoadFromModule(library.Get(), id, kResourceType)) << id;
        EXPECT_TRUE(CZoImage(library.Get(), id, kResourceType).IsEmpty()) << id;
    }
    // Here the type does take part in the lookup: the right identifier under another type finds
    // nothing.
    EXPECT_FALSE(image.LoadFromModule(library.Get(), kPictureId, L"OTHER"));
}

TEST_F(ImageSourceTest, TheCacheKeepsOnePictureForAModuleAndIdentifier)
{
    const ResourceLibrary library;
    ASSERT_NE(library.Get(), nullptr);
    CZoImage* first = GetCachedImageResource(library.Get(), kPictureId, kResourceType);
    ASSERT_NE(first, nullptr);
    // Pointers are compared, not pixels: a second lookup must hand out the same object. The test
    // deletes none of them, as they belong to the cache.
    EXPECT_EQ(GetCachedImageResource(library.Get(), kPictureId, kResourceType), first);
    // The entry is already cached under module and identifier, so it answers even for a type under
    // which LoadFromModule fails. The first lookup of a picture must therefore name the right
    // type.
    EXPECT_EQ(GetCachedImageResource(library.Get(), kPictureId, L"OTHER"), first) << "the type is no part of the key";
    EXPECT_EQ(GetCachedImageResource(library.Get(), kMissingId, kResourceType), nullptr);
    EXPECT_EQ(GetCachedImageResource(GetModuleHandleW(nullptr), kPictureId, kResourceType), nullptr)
        << "another module's resource of the same identifier";
}

// A plain TEST without the shared fixture, so no cache exists. The lookup gives null even for the
// identifier that loads in the tests above.
TEST(ImageSourceCache, WithoutTheCacheEveryResourceLookupIsNull)
{
    const ResourceLibrary library;
    EXPECT_EQ(GetCachedImageResource(library.Get(), kPictureId, kResourceType), nullptr);
}
