// Resource copies and files, the framework's numbered temporary files, and
// program icons as PNG files and image-list entries.
#include "foundation/system/ModuleResources.h"
#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/images/IconFile.h"
#include "toolkit/images/IconImage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using IconFileTest = ToolkitTest::SharedResources;

// A resource type given by name, so lookups need this string and not one of the predefined numeric
// types.
constexpr wchar_t kResourceType[] = L"PNG";
constexpr WORD kPictureId = 101;
constexpr WORD kEmptyId = 102;
constexpr WORD kMissingId = 104;

// The folder is joined without a separator, so ProgramFolder has to end with a backslash.
std::wstring Fixture(const wchar_t* name)
{
    return TestSupport::ProgramFolder() + L"fixtures\\images\\" + name;
}

// True for folders as well as files; the temporary file test relies on this for a folder that has
// a file's name.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring SystemProgram(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}
} // namespace

TEST(ResourceFiles, ACopyIsZeroPaddedAndAFileHoldsExactlyTheBytes)
{
    const UniqueLibrary library(LoadLibraryW(Fixture(L"image_resources.dll").c_str()));
    ASSERT_TRUE(library);
    // The same picture as a plain file is the reference for what the library's resource must
    // contain.
    const std::string png = TestSupport::ReadWholeFile(Fixture(L"ImageResources.png"));
    ASSERT_FALSE(png.empty());

    // Starts at a wrong value so that the check proves the function has written the size. The
    // failing calls below do the same, to show that it is reset to 0.
    DWORD size = 1;
    const auto copy = LoadResourceCopy(library.Get(), size, MAKEINTRESOURCEW(kPictureId), kResourceType);
    ASSERT_TRUE(copy);
    ASSERT_EQ(size, png.size());
    EXPECT_EQ(std::memcmp(copy.get(), png.data(), size), 0);
    // The buffer is longer than the reported size: 32 zero bytes follow the data and may be read,
    // but they do not count towards the size.
    for (DWORD i = size; i < size + 32; ++i)
        ASSERT_EQ(copy[i], 0) << "byte " << i << " after the copy";
    for (const WORD id : {kEmptyId, kMissingId})
    {
        size = 1;
        EXPECT_FALSE(LoadResourceCopy(library.Get(), size, MAKEINTRESOURCEW(id), kResourceType)) << id;
        EXPECT_EQ(size, 0u);
    }

    const TestSupport::SandboxFolder folder;
    const std::wstring target = folder.Path(L"picture.png");
    // The result is a Windows error code, with 0 for success. The padding of the memory copy must
    // not end up in the file, hence the comparison with the exact bytes.
    EXPECT_EQ(ExtractResourceToFile(library.Get(), kPictureId, target.c_str(), kResourceType), 0u);
    EXPECT_EQ(TestSupport::ReadWholeFile(target), png);
    // An older, longer file of the name is replaced whole.
    folder.Create(L"old.png", std::string(png.size() * 3, 'x'));
    EXPECT_EQ(ExtractResourceToFile(library.Get(), kPictureId, folder.Path(L"old.png").c_str(), kResourceType), 0u);
    EXPECT_EQ(TestSupport::ReadWholeFile(folder.Path(L"old.png")), png);

    const std::wstring none = folder.Path(L"none.png");
    // 13 is ERROR_INVALID_DATA. Both ids give it, and the target must not be created in either
    // case, not even as an empty file.
    EXPECT_EQ(ExtractResourceToFile(library.Get(), kMissingId, none.c_str(), kResourceType), 13u);
    EXPECT_EQ(ExtractResourceToFile(library.Get(), kEmptyId, none.c_str(), kResourceType), 13u);
    EXPECT_FALSE(Exists(none));
    // Folders on the way to the target are not created; the system's own error is handed back.
    EXPECT_EQ(
        ExtractResourceToFile(library.Get(), kPictureId, folder.Path(L"no\\such\\folder.png").c_str(), kResourceType),
        static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FrameworkTempFiles, NumbersSkipForeignFilesAndOnlyOursAreDeleted)
{
    const TestSupport::SandboxFolder temp;
    // The temporary folder is read once per process: this test program's is the sandbox.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", temp.Path().c_str()));
    // Windows looks at TMP before TEMP, so both name the sandbox. This has to happen before the
    // first call that asks for the temporary folder.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TEMP", temp.Path().c_str()));
    EXPECT_TRUE(MakeFrameworkTempFile(L"tmp").IsEmpty()) << "no list before the toolkit starts";
    ASSERT_TRUE(LoadToolkitFonts());

    // The name's number starts at the count of files already made, here 0, and goes up until the
    // name is free.
    const CString first = MakeFrameworkTempFile(L"tmp");
    EXPECT_STREQ(first.GetString(), temp.Path(L"ZoFramework_0.tmp").c_str());
    EXPECT_TRUE(Exists(first.GetString())) << "made by the call";
    const std::wstring foreign = temp.Create(L"ZoFramework_1.tmp", "another instance's");
    temp.CreateFolder(L"ZoFramework_2.tmp");
    // One file is listed, so counting starts at 1. That name belongs to a foreign file and 2 to a
    // folder, so the first free number is 3.
    const CString second = MakeFrameworkTempFile(L"tmp");
    EXPECT_STREQ(second.GetString(), temp.Path(L"ZoFramework_3.tmp").c_str());
    // Two files are listed, so counting starts at 2. The folder with that number has another
    // extension, so the name is free.
    const CString third = MakeFrameworkTempFile(L"png");
    EXPECT_STREQ(third.GetString(), temp.Path(L"ZoFramework_2.png").c_str()) << "counted from the list's size";

    // Releasing the toolkit deletes the files on its list. The foreign file and the folder match
    // the naming pattern but were not made by the calls, so they must survive.
    EXPECT_TRUE(ReleaseToolkitFonts());
    EXPECT_FALSE(Exists(first.GetString()));
    EXPECT_FALSE(Exists(second.GetString()));
    EXPECT_FALSE(Exists(third.GetString()));
    EXPECT_EQ(TestSupport::ReadWholeFile(foreign), "another instance's");
    EXPECT_TRUE(Exists(temp.Path(L"ZoFramework_2.tmp")));
}

TEST_F(IconFileTest, AProgramIconBecomesAPngInPlaceOfTheOldOne)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring png = folder.Create(L"icon.png", "old bytes");
    // Success is answered with the target path, failure with an empty string.
    EXPECT_EQ(ExtractIconToPng(SystemProgram(L"notepad.exe"), png), png);
    const std::string written = TestSupport::ReadWholeFile(png);
    // A PNG file begins with the byte 0x89, so the letters are found from position 1.
    EXPECT_EQ(written.substr(1, 3), "PNG");

    // A program without icons: the old PNG is gone all the same, and nothing new is written.
    EXPECT_EQ(ExtractIconToPng(Fixture(L"image_resources.dll"), png), L"");
    EXPECT_FALSE(Exists(png));
    EXPECT_EQ(ExtractIconToPng(folder.Path(L"missing.exe"), png), L"");

    // An old PNG that cannot be deleted is kept, and the answer is empty.
    const std::wstring held = folder.Create(L"held.png", "held");
    // The handle shares reading but not deletion. While it is open the file cannot be removed, yet
    // the test can still read it below, so it must live until the end of the test.
    const UniqueFileHandle open(
        CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open);
    EXPECT_EQ(ExtractIconToPng(SystemProgram(L"notepad.exe"), held), L"");
    EXPECT_EQ(TestSupport::ReadWholeFile(held), "held");
}

// The PNG shows the program's own icon, pixel for pixel, not the generic program
// icon the shell's list gives many programs.
TEST_F(IconFileTest, APngShowsTheProgramsOwnIcon)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring program = TestSupport::ProgramFolder() + L"Altivo.exe";
    HICON own = nullptr;
    // Takes the first large icon straight from the program file. The caller owns the handle and
    // has to destroy it.
    ASSERT_EQ(ExtractIconExW(program.c_str(), 0, &own, nullptr, 1), 1u);
    const std::wstring expected = folder.Path(L"expected.png");
    {
        // The inner block ends the image object before the icon it was built from is destroyed.
        IconImage image(own);
        ASSERT_TRUE(image.SaveImageAsPng(expected));
    }
    DestroyIcon(own);
    const std::string picture = TestSupport::ReadWholeFile(expected);

    const std::wstring saved = folder.Path(L"saved.png");
    ASSERT_TRUE(SaveIconAsPNG(program, saved, 0));
    // Whole files are compared, so both ways of saving must encode the icon exactly as the
    // reference does. Comparing inside EXPECT_TRUE keeps binary data out of a failure message.
    EXPECT_TRUE(TestSupport::ReadWholeFile(saved) == picture) << "the update and uninstall lists' picture";
    const std::wstring extracted = folder.Path(L"extracted.png");
    ASSERT_EQ(ExtractIconToPng(program, extracted), extracted);
    EXPECT_TRUE(TestSupport::ReadWholeFile(extracted) == picture);
}

TEST_F(IconFileTest, AShellIconOrTheFallbackBitmapIsAddedToTheImageList)
{
    const HIMAGELIST list = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 4);
    ASSERT_NE(list, nullptr);
    // The bitmap's pixels are left unset, since the test looks at the number of entries and not at
    // their look.
    const UniqueBitmap fallback(CreateBitmap(32, 32, 1, 32, nullptr));
    ASSERT_TRUE(fallback);

    EXPECT_TRUE(AddShellIconToImageList(SystemProgram(L"notepad.exe"), list, SHIL_LARGE, nullptr));
    EXPECT_EQ(ImageList_GetImageCount(list), 1);
    // The program does not exist, so the fallback bitmap is added in its place and the call still
    // succeeds.
    EXPECT_TRUE(AddShellIconToImageList(L"C:\\no\\such\\program.exe", list, SHIL_LARGE, fallback.Get()));
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    // Without icon and fallback the call fails, and the list must keep its two entries, so that a
    // caller's index is not shifted by an empty one.
    EXPECT_FALSE(AddShellIconToImageList(L"C:\\no\\such\\program.exe", list, SHIL_LARGE, nullptr));
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    ImageList_Destroy(list);
}
