// A cluster's icon: only ids that name a plain file in the icon folder, and the
// program's icon kept as a PNG with its transparent corners.
#include "modules/netboost/engine/ClusterIcon.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <gtest/gtest.h>

using namespace InternetOptimizer;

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
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(folder.Path(L"*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int entries = 0;
    do
    {
        if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
            ++entries;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(entries, 0);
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
    EXPECT_EQ(GetFileAttributesW((icons + L"cluster_alpha.png.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // A program without an icon file gives none.
    EXPECT_TRUE(WriteClusterIcon(icons.c_str(), L"cluster_none", folder.Path(L"missing.exe").c_str()).IsEmpty());
}
} // namespace
