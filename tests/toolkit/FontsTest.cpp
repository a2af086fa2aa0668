// Toolkit fonts: the faces of the [font] section, the private Roboto files of
// the grafix folder, the fallback family, and the counted start.
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/fonts/ToolkitFonts.h"

#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using FontsTest = ToolkitTest::SharedResources;

std::wstring FamilyName(const Gdiplus::FontFamily* family)
{
    wchar_t name[LF_FACESIZE] = {};
    if (family)
        family->GetFamilyName(name);
    return name;
}

TEST(FontFaces, TheFontSectionNamesTheRegularAndTheLightFace)
{
    const TestSupport::SandboxFolder folder;
    const std::string longFace(150, 'F');
    const struct
    {
        const char* what;
        std::string config;
        std::wstring regular;
        std::wstring light;
    } cases[] = {
        {"one regular, one LIGHT key", "[font]\nregular=Face One\nLIGHT=Face Two\n", L"Face One", L"Face Two"},
        {"two keys that are not light", "[font]\nfirst=Face One\nsecond=Face Two\n", L"Face Two", L""},
        {"no [font] section", "[other]\nlight=Face\n", L"", L""},
        {"a key with an empty value", "[font]\nregular=\n", L"", L""},
        {"a value of 150 characters", "[font]\nlight=" + longFace + "\n", L"", std::wstring(150, L'F')},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        const std::wstring path = folder.Create(L"product" + std::to_wstring(index++) + L".cfg", c.config);
        const std::map<int, CString> faces = ReadFontFaces(path.c_str());
        const auto face = [&](int weight) {
            const auto found = faces.find(weight);
            return found == faces.end() ? std::wstring() : std::wstring(found->second.GetString());
        };
        EXPECT_EQ(face(ToolkitFonts::kRegular), c.regular) << c.what;
        EXPECT_EQ(face(ToolkitFonts::kLight), c.light) << c.what;
    }
    EXPECT_EQ(ReadFontFaces(folder.Path(L"product0.cfg").c_str()).count(ToolkitFonts::kRegular), 1u);
    EXPECT_EQ(ReadFontFaces(folder.Path(L"product3.cfg").c_str()).count(ToolkitFonts::kRegular), 1u)
        << "an empty value is an empty face, not the coded one";
}

TEST(FontFaces, WithoutAFontSectionTheCodedFacesAnswer)
{
    // The test program's folder has no product configuration with a [font] section.
    EXPECT_STREQ(GetStyleFontFace(ToolkitFonts::kRegular).GetString(), L"Roboto");
    EXPECT_STREQ(GetStyleFontFace(ToolkitFonts::kLight).GetString(), L"Roboto Light");
}

TEST_F(FontsTest, ThePrivateRobotoFilesGiveTheFamiliesAndTheDefault)
{
    const Gdiplus::FontFamily* roboto = FindFontFamily(L"roboto");
    ASSERT_NE(roboto, nullptr);
    EXPECT_EQ(FamilyName(roboto), L"Roboto");
    EXPECT_EQ(FamilyName(FindFontFamily(L"ROBOTO LIGHT")), L"Roboto Light");
    EXPECT_EQ(GetDefaultFontFamily(), roboto);
    EXPECT_EQ(GetPrivateFontFileCount(), 3) << "Regular, Bold and Light";
    EXPECT_EQ(FindFontFamily(L"No Such Face Anywhere"), nullptr);
}

TEST_F(FontsTest, AFaceNotFoundLeavesTheFallbackFaceAsDefault)
{
    EXPECT_FALSE(SetDefaultFontFamily(L"No Such Face Anywhere"));
    // The fallback is found or not by the system's fonts (this prefix has no Arial): the rule holds either way.
    EXPECT_EQ(GetDefaultFontFamily(), FindFontFamily(ToolkitFonts::kFallbackFace));
    EXPECT_TRUE(SetDefaultFontFamily(L"Roboto"));
    EXPECT_EQ(FamilyName(GetDefaultFontFamily()), L"Roboto");
}

TEST(ToolkitResources, ASecondStartRegistersNothingAndTheMatchingStopFreesTheCache)
{
    ASSERT_TRUE(InitSharedLibrary());
    const int files = GetPrivateFontFileCount();
    EXPECT_EQ(files, 3);
    ASSERT_TRUE(InitSharedLibrary());
    EXPECT_EQ(GetPrivateFontFileCount(), files);
    ShutdownSharedLibrary();
    EXPECT_NE(FindFontFamily(L"Roboto"), nullptr) << "one user is left";
    ShutdownSharedLibrary();
    EXPECT_EQ(GetPrivateFontFileCount(), 0) << "the collections go after the last user";
}

TEST(ToolkitResources, AFontFileAnotherProcessHoldsOpenIsStillRegistered)
{
    // Copies of the program's fonts: held in the program folder, the file would refuse the
    // copies other test programs make of it meanwhile.
    const TestSupport::SandboxFolder folder;
    for (const wchar_t* name : {L"Roboto-Bold.ttf", L"Roboto-Light.ttf", L"Roboto-Regular.ttf"})
        ASSERT_TRUE(
            CopyFileW((TestSupport::ProgramFolder() + L"grafix\\" + name).c_str(), folder.Path(name).c_str(), TRUE));
    // As a second copy of ours, a scanner or a copy of the folder would hold
    // it: open with a right beyond reading, sharing everything.
    const UniqueFileHandle held(CreateFileW(folder.Path(L"Roboto-Bold.ttf").c_str(), GENERIC_READ | DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    ASSERT_TRUE(InitSharedLibrary());
    FreeFontCollections();
    EXPECT_TRUE(LoadPrivateFonts(folder.Path().c_str(), ToolkitFonts::kFontFilePattern));
    EXPECT_EQ(GetPrivateFontFileCount(), 3);
    EXPECT_EQ(FamilyName(FindFontFamily(L"Roboto")), L"Roboto");
    ShutdownSharedLibrary();
}

TEST(ToolkitResources, TheTemporaryFolderIsReadOnceAndKept)
{
    // The first read may have been another test's, under a temporary folder of its own.
    const CString first = GetCachedTempPath();
    EXPECT_FALSE(first.IsEmpty());
    const TestSupport::SandboxFolder other;
    const ScopedEnvironmentVariable tmp(L"TMP", other.Path());
    const ScopedEnvironmentVariable temp(L"TEMP", other.Path());
    EXPECT_EQ(GetCachedTempPath().GetString(), std::wstring(first.GetString()));
}
} // namespace
