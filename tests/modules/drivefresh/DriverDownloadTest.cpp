// Where a driver installer lands: its file name from the package's name and
// URL, and a fresh folder of its own.
#include "modules/drivefresh/engine/DriverDownload.h"

#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace drivefresh;

TEST(DriverDownloadTest, FileNameStaysOnePlainFileWithTheInstallersExtension)
{
    const struct
    {
        const wchar_t* name;
        const wchar_t* url;
        const wchar_t* file;
    } cases[] = {
        {L"Display driver 25.1", L"https://dl.test/setup.exe", L"Display driver 25.1.exe"},
        {L"Chipset", L"https://dl.test/path/Chipset.MSI?x=1", L"Chipset.msi"},
        {L"Chipset", L"https://dl.test/a.msi/setup", L"Chipset.exe"},
        {L"Chipset", L"https://dl.test/download?file=a.msi", L"Chipset.exe"},
        {L"a/../b", L"https://dl.test/x.exe", L"a___b.exe"},
        {L"..\\..\\evil", L"https://dl.test/x.exe", L"____evil.exe"},
        {L"C:\\Windows\\x", L"https://dl.test/x.exe", L"C__Windows_x.exe"},
        {L"bad<>:\"|?*\t", L"https://dl.test/x.exe", L"bad________.exe"},
        {L"CON", L"https://dl.test/x.exe", L"_CON.exe"},
        {L"con.txt", L"https://dl.test/x.exe", L"_con.txt.exe"},
        {L"Nul ", L"https://dl.test/x.exe", L"_Nul.exe"},
        {L"COM1", L"https://dl.test/x.msi", L"_COM1.msi"},
        {L"LPT9", L"https://dl.test/x.exe", L"_LPT9.exe"},
        {L"COM10", L"https://dl.test/x.exe", L"COM10.exe"},
        {L"Console", L"https://dl.test/x.exe", L"Console.exe"},
        {L"name. . ", L"https://dl.test/x.exe", L"name.exe"},
        {L"", L"https://dl.test/x.exe", L"driver.exe"},
        {L"...", L"", L"_.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileNameFor(c.name, c.url), c.file) << c.name;
}

TEST(DriverDownloadTest, EachDownloadGetsANewFolderOfItsOwn)
{
    TestSupport::SandboxFolder temporary;
    const std::wstring first = MakeDownloadFolder(temporary.Path());
    const std::wstring second = MakeDownloadFolder(temporary.Path());
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(temporary.Path(), 0), 0u);
    EXPECT_EQ(first.back(), L'\\');
    EXPECT_NE(GetFileAttributesW(first.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(MakeDownloadFolder(temporary.Path() + L"missing\\").empty());
}
