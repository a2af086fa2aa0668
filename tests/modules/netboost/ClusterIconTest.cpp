// A cluster's icon: only ids that name a plain file in the icon folder, never
// written through a link, and the program's icon kept as a PNG with its
// transparent corners.
#include "modules/netboost/engine/ClusterIcon.h"
#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <gtest/gtest.h>

using namespace netboost;

namespace
{
class ClusterIconTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_gdiplus); }

    static KvString Program()
    {
        return (TestSupport::ProgramFolder() + L"fixtures\\softrefresh\\alpha_probe.exe").c_str();
    }

    ULONG_PTR m_gdiplus = 0;
};

// The entries of a folder given with its trailing backslash.
int EntriesIn(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileW((folder + L"*").c_str(), &found));
    if (!search)
        return -1;
    int entries = 0;
    do
    {
        if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
            ++entries;
    } while (FindNextFileW(search.Get(), &found));
    return entries;
}

TEST_F(ClusterIconTest, OnlyPlainIdsNameAnIconFile)
{
    const struct
    {
        const wchar_t* id;
        bool accepted;
    } cases[] = {
        {L"cluster_firefox", true},
        {L"Chrome-64", true},
        {L"", false},
        {L"..", false},
        {L"a\\b", false},
        {L"a/b", false},
        {L"c:x", false},
        {L"a.b", false},
        {L"a b", false},
        {L"caf\u00e9", false},
        {L"x*", false},
    };
    const TestSupport::SandboxFolder folder;
    const KvString icons = (folder.Path(L"InternetOptimizer") + L"\\").c_str();
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsIconFileId(c.id), c.accepted) << c.id;
        if (!c.accepted)
        {
            EXPECT_TRUE(WriteClusterIcon(icons, c.id, Program()).IsEmpty()) << c.id;
        }
    }
    // No refused id left a file or folder in the sandbox.
    EXPECT_EQ(EntriesIn(folder.Path()), 0);
}

TEST_F(ClusterIconTest, TheProgramIconLandsAsAPngWithTransparentCorners)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring icons = folder.Path(L"InternetOptimizer") + L"\\";
    const KvString png = WriteClusterIcon(icons.c_str(), L"cluster_alpha", Program());
    ASSERT_EQ(std::wstring(png.GetString()), icons + L"cluster_alpha.png");
    Gdiplus::Bitmap image(png.GetString());
    ASSERT_EQ(image.GetLastStatus(), Gdiplus::Ok);
    Gdiplus::Color corner;
    Gdiplus::Color middle;
    image.GetPixel(0, 0, &corner);
    image.GetPixel(image.GetWidth() / 2, image.GetHeight() / 2, &middle);
    EXPECT_EQ(corner.GetA(), 0);
    EXPECT_EQ(middle.GetA(), 255);
    EXPECT_EQ(EntriesIn(icons), 1) << "no temporary file is left";
    // A program without an icon file gives none.
    EXPECT_TRUE(WriteClusterIcon(icons.c_str(), L"cluster_none", folder.Path(L"missing.exe").c_str()).IsEmpty());
}
} // namespace

TEST_F(ClusterIconTest, NoIconIsWrittenThroughALinkedFileOrFolder)
{
    // The planted tree (C:\Altivo\netboost-links\): icon folders whose PNG or temporary names, or the
    // folder itself, lead out to decoys.
    const std::wstring root = TestSupport::ProgramFolder() + L"netboost-links\\";
    const std::wstring decoy = root + L"outside\\decoy.png";
    const std::string decoyBytes = TestSupport::ReadWholeFile(decoy);
    ASSERT_FALSE(decoyBytes.empty());
    const KvString icons = (root + L"icons\\InternetOptimizer\\").c_str();

    EXPECT_TRUE(WriteClusterIcon(icons, L"linked_file", Program()).IsEmpty()) << "a PNG name that is a link";
    EXPECT_TRUE(
        WriteClusterIcon((root + L"linkedicons\\InternetOptimizer\\").c_str(), L"cluster_alpha", Program()).IsEmpty())
        << "an icon folder that is a link";
    EXPECT_EQ(GetFileAttributesW((root + L"outside\\folder\\cluster_alpha.png").c_str()), INVALID_FILE_ATTRIBUTES);
    // A link at the old temporary name is never written through.
    const KvString written = WriteClusterIcon(icons, L"temp_link", Program());
    EXPECT_EQ(std::wstring(written.GetString()), std::wstring(icons.GetString()) + L"temp_link.png");
    EXPECT_EQ(TestSupport::ReadWholeFile(decoy), decoyBytes);
}
