// The style library binding, run from a folder of its own: the library is
// missing there until a test copies it in, and the copy reads the test style
// file of that folder's grafix folder.
#include "outside/styler/include/ZoStyler.h"
#include "tests/support/ProgramFolder.h"
#include "toolkit/styles/StyleLookup.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks how the style library is loaded, counted and released, and what lookups answer in each
// state. The binding is shared by the whole process, so each test pairs every LoadStyler with an
// UnloadStyler and leaves nothing loaded for the next. A load counts as a user even when it fails,
// and UnloadStyler answers true only for the last one. StylerCopy decides whether there is a
// library to find, and RecordingTarget turns the calls of ApplyStyle into strings that can be
// compared in order.
constexpr COLORREF kMessageBoxDefault = 0xBD7D00;

// Copies the built library beside this test program for one test, and takes it away again.
class StylerCopy
{
  public:
    StylerCopy() : m_path(TestSupport::ProgramFolder() + ZoStyler::kLibraryName)
    {
        // The built library is taken from two folders above the test program. FALSE lets the copy
        // replace one left by an earlier run.
        const std::wstring built = TestSupport::ProgramFolder() + L"..\\..\\" + ZoStyler::kLibraryName;
        copied = CopyFileW(built.c_str(), m_path.c_str(), FALSE) != FALSE;
    }
    // Windows does not delete a DLL that is still loaded, so a test must unload the library before
    // this object goes out of scope.
    ~StylerCopy() { DeleteFileW(m_path.c_str()); }
    // A second object would delete the same file while the first still needs it.
    StylerCopy(const StylerCopy&) = delete;
    StylerCopy& operator=(const StylerCopy&) = delete;
    bool copied = false;

  private:
    std::wstring m_path;
};

struct RecordingTarget final : IZoStyleTarget
{
    std::vector<std::wstring> calls;
    void StyleSetFontFace(const wchar_t* face) override { calls.push_back(std::wstring(L"face ") + face); }
    void StyleSetFontSize(int pixels) override { calls.push_back(L"size " + std::to_wstring(pixels)); }
    void StyleSetFontStyle(bool bold, bool italic, bool underline) override
    {
        // Each flag becomes one digit, so bold alone reads "style 100".
        calls.push_back(L"style " + std::to_wstring(bold) + std::to_wstring(italic) + std::to_wstring(underline));
    }
    void StyleSetTextColor(COLORREF color) override { calls.push_back(L"text " + std::to_wstring(color)); }
    void StyleSetBackground(COLORREF color, bool transparent) override
    {
        // Only the transparency is recorded; a test cannot see the colour here.
        calls.push_back(L"background " + std::to_wstring(transparent));
    }
    void StyleSetTextFormat(UINT flags) override { calls.push_back(L"format " + std::to_wstring(flags)); }
    void StyleSetMargins(int left, int top, int right, int bottom) override
    {
        // Packs the four margins into one number, readable only while each is a single digit: 1,
        // 2, 3, 4 give 1 + 20 + 300 + 4000 = 4321.
        calls.push_back(L"margins " + std::to_wstring(left + top * 10 + right * 100 + bottom * 1000));
    }
    void StyleSetImagePart(const RECT& part, int drawMode, const RECT&) override
    {
        calls.push_back(L"image " + std::to_wstring(part.top) + L" mode " + std::to_wstring(drawMode));
    }
    void StyleSetStateColors(const COLORREF*, int count) override { calls.push_back(L"states"); }
    void StyleSetOptions(const wchar_t* words) override { calls.push_back(std::wstring(L"options ") + words); }
};

TEST(StyleBinding, WithoutTheLibraryEveryLookupAnswersItsDefault)
{
    EXPECT_FALSE(LoadStyler());
    EXPECT_FALSE(IsStylerBound());
    EXPECT_EQ(GetStyleColor(L"MESSAGEBOX_BG", kMessageBoxDefault), kMessageBoxDefault);
    EXPECT_EQ(GetStyleInt(L"DETAILS_MARGIN_LEFT", 5), 5);
    const RECT part = GetStyleRect(L"TEST_RECT_PART", RECT{263, 120, 671, 151});
    EXPECT_EQ(part.left, 263);
    EXPECT_EQ(part.bottom, 151);
    RecordingTarget target;
    EXPECT_FALSE(ApplyStyle(&target, L"LABEL_TEST"));
    EXPECT_TRUE(target.calls.empty());
    EXPECT_FALSE(StylerCall1(1, L"LABEL_TEST"));
    EXPECT_EQ(StylerCall5(L"DETAILS_MARGIN_LEFT", -3), -3);
    // The failed load still counted as one user, so this is the last unload.
    EXPECT_TRUE(UnloadStyler());
}

TEST(StyleBinding, AFailedFirstLoadIsNotRetriedUntilEveryUserHasUnloaded)
{
    // The library must fail to load before the copy exists; the file that appears afterwards then
    // shows that the second call does not try again.
    ASSERT_FALSE(LoadStyler());
    const StylerCopy copy;
    ASSERT_TRUE(copy.copied);
    EXPECT_FALSE(LoadStyler()) << "the second user must not load again";
    // Two users are counted, both without a library, so the first unload is not the last. Only
    // after the second does the count reach zero and a new load try the file.
    EXPECT_FALSE(UnloadStyler());
    EXPECT_TRUE(UnloadStyler());

    EXPECT_TRUE(LoadStyler());
    EXPECT_TRUE(UnloadStyler());
    // Shows that the DLL has really left the process, not just that the binding forgot it.
    EXPECT_EQ(GetModuleHandleW(ZoStyler::kLibraryName), nullptr);
}

TEST(StyleBinding, TheLibraryStaysUntilTheLastUnloadAndAnswersFromItsStyleFile)
{
    const StylerCopy copy;
    ASSERT_TRUE(copy.copied);
    ASSERT_TRUE(LoadStyler());
    ASSERT_TRUE(LoadStyler());
    EXPECT_FALSE(UnloadStyler());
    EXPECT_NE(GetModuleHandleW(ZoStyler::kLibraryName), nullptr);

    // A COLORREF holds red in its lowest byte, so 0x302010 is red 0x10, green 0x20 and blue 0x30.
    EXPECT_EQ(GetStyleColor(L"MESSAGEBOX_BG", kMessageBoxDefault), 0x302010u);
    EXPECT_EQ(GetStyleColor(L"BROKEN_COLOR", 7), 7u) << "a colour without # is not read";
    EXPECT_EQ(GetStyleColor(L"UNKNOWN", 9), 9u);
    EXPECT_EQ(GetStyleInt(L"DETAILS_MARGIN_LEFT", 5), 17);
    EXPECT_EQ(GetStyleInt(L"HEX_VALUE", 5), 32);
    const RECT part = GetStyleRect(L"TEST_RECT_PART", RECT{});
    EXPECT_TRUE(part.left == 1 && part.top == 2 && part.right == 30 && part.bottom == 40);
    const RECT insets = GetStyleRect(L"TEST_INSETS", RECT{});
    EXPECT_TRUE(insets.left == 4 && insets.bottom == 6);
    const RECT fallback = GetStyleRect(L"BROKEN_RECT", RECT{9, 8, 7, 6});
    EXPECT_TRUE(fallback.left == 9 && fallback.bottom == 6);

    RecordingTarget label;
    EXPECT_TRUE(ApplyStyle(&label, L"LABEL_TEST"));
    // The whole list is compared, so the order of the calls counts as well, and a call for a
    // property the style lacks, such as an image, would fail the test.
    EXPECT_EQ(label.calls,
              (std::vector<std::wstring>{L"face Roboto", L"size 18", L"style 100", L"text 255", L"background 1",
                                         L"format 2084", L"margins 4321", L"options btns_vertical btns_samewidth"}));
    RecordingTarget image;
    EXPECT_TRUE(ApplyStyle(&image, L"IMAGE_TEST"));
    EXPECT_EQ(image.calls, (std::vector<std::wstring>{L"image 40 mode 2"}));
    RecordingTarget unknown;
    EXPECT_FALSE(ApplyStyle(&unknown, L"NO_SUCH_STYLE"));
    // The two further slots reach the library (a slot out of place would answer
    // another slot's value: 17 for this key is GetStyleInt's).
    EXPECT_FALSE(StylerCall1(1, L"LABEL_TEST"));
    EXPECT_EQ(StylerCall5(L"DETAILS_MARGIN_LEFT", -3), -3);

    EXPECT_TRUE(UnloadStyler());
    EXPECT_EQ(GetModuleHandleW(ZoStyler::kLibraryName), nullptr);
    EXPECT_EQ(GetStyleColor(L"MESSAGEBOX_BG", kMessageBoxDefault), kMessageBoxDefault);
}
// The program and each module DLL bind the library with a binding of their own;
// a module that unbinds (Heatwatch, unloaded by the dashboard when it cannot
// start) must leave the program's instance answering.
TEST(StyleBinding, AnotherBindingThatLetsGoLeavesThisOnesStylerAnswering)
{
    const StylerCopy copy;
    ASSERT_TRUE(copy.copied);
    ASSERT_TRUE(LoadStyler());
    // GetModuleHandleW adds no reference, so the handle needs no release but is good only until
    // the last unload.
    const HMODULE library = GetModuleHandleW(ZoStyler::kLibraryName);
    ASSERT_NE(library, nullptr);
    // GetProcAddress returns a general function pointer; going through void* converts it to the
    // real signature.
    const auto getInstance = reinterpret_cast<ZoStyler::GetInstance>(
        reinterpret_cast<void*>(GetProcAddress(library, ZoStyler::kGetInstanceName)));
    const auto destroyInstance = reinterpret_cast<ZoStyler::DestroyInstance>(
        reinterpret_cast<void*>(GetProcAddress(library, ZoStyler::kDestroyInstanceName)));
    ASSERT_TRUE(getInstance && destroyInstance);

    IZoStyler* other = getInstance();
    ASSERT_NE(other, nullptr);
    // The call names no instance, so the library cannot tell which user lets go, and the program's
    // lookups must still answer afterwards. The pointer in other is not used again.
    destroyInstance();
    EXPECT_EQ(GetStyleColor(L"MESSAGEBOX_BG", kMessageBoxDefault), 0x302010u);
    EXPECT_TRUE(UnloadStyler());
}
} // namespace
