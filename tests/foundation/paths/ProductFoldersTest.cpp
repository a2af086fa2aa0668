// The product's data folders: their name rule, the folders made for this
// test program, which has no version resource, and the one of a probe
// program whose product name has two words.
#include "foundation/paths/ProductFolders.h"
#include "foundation/paths/ShellFolders.h"
#include "foundation/system/CapturedCommand.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

namespace
{
// True for files and folders alike; a path whose attributes cannot be read counts as not there.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The company folder and a product folder in it below an application-data
// folder; at the end only what was not there before goes again.
class ExpectedFolders
{
  public:
    // Create this before the call that makes the folders, or they are taken for older ones and
    // stay behind. The members are initialised in the order of their declaration, so company must
    // stay ahead of folder, and both ahead of the flags that look them up.
    ExpectedFolders(int csidl, const wchar_t* product)
        : company(ShellFolder(csidl) + L"Corvanti"), folder(company + L"\\" + product),
          m_companyWasThere(Exists(company)), m_folderWasThere(Exists(folder))
    {
    }
    // The product folder goes first, because RemoveDirectoryW removes only empty folders. For the
    // same reason a folder that has received other content meanwhile is kept.
    ~ExpectedFolders()
    {
        if (!m_folderWasThere)
            RemoveDirectoryW(folder.c_str());
        if (!m_companyWasThere)
            RemoveDirectoryW(company.c_str());
    }
    // A copy would remove the folders a second time, and perhaps while the first is still in use.
    ExpectedFolders(const ExpectedFolders&) = delete;
    ExpectedFolders& operator=(const ExpectedFolders&) = delete;

    const std::wstring company;
    const std::wstring folder;

  private:
    bool m_companyWasThere;
    bool m_folderWasThere;
};
} // namespace

TEST(ProductFolders, TheNameComesFromTheProductThenTheFileTitle)
{
    struct Case
    {
        const wchar_t* product;
        const wchar_t* program;
        const wchar_t* name;
    };
    // Each blank becomes one underscore, so two in a row give two. An empty product name or the
    // unfilled template text falls back to the program's file title, cut at its last dot; a dot in
    // a folder name does not matter. If that title is empty too, a fixed name is used.
    const Case cases[] = {
        {L"Altivo Probe", L"C:\\Altivo\\probe.exe", L"Altivo_Probe"},
        {L" two  blanks ", L"C:\\Altivo\\probe.exe", L"_two__blanks_"},
        {L"", L"C:\\Altivo\\probe.exe", L"probe"},
        {L"TODO: <Product name>", L"C:\\Altivo\\probe.exe", L"probe"},
        {L"", L"C:\\Alt.ivo\\probe.tool.exe", L"probe.tool"},
        {L"", L"C:\\Alt.ivo\\probe", L"probe"},
        {L"", L"C:\\Altivo\\.exe", L"Norviproduct"},
        {L"", L"", L"Norviproduct"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ProductFolderName(c.product, c.program).GetString(), c.name) << c.program;
}

TEST(ProductFolders, MadeBelowTheCompanyFolderOfEitherAppDataFolder)
{
    struct Case
    {
        int csidl;
        CString (*get)();
    };
    for (const Case& c :
         {Case{CSIDL_APPDATA, GetUserProductFolder}, Case{CSIDL_COMMON_APPDATA, GetCommonProductFolder}})
    {
        const ExpectedFolders expected(c.csidl, L"foundation_tests");
        const CString folder = c.get();
        EXPECT_STREQ(folder.GetString(), expected.folder.c_str());
        EXPECT_NE(GetFileAttributesW(expected.folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
        // The second call meets the folder already made and must return the same path.
        EXPECT_STREQ(c.get().GetString(), folder.GetString());
    }
}

TEST(ProductFolders, AProductNameOfTwoWordsIsJoinedByAnUnderscore)
{
    const ExpectedFolders expected(CSIDL_APPDATA, L"Altivo_Probe");
    KvString output;
    // The quotes keep the command line in one piece if the folder name contains blanks.
    const std::wstring probe = L"\"" + TestSupport::ProgramFolder() + L"product_folder_probe.exe\"";
    // The time limit ends the wait for a hanging probe, and the ASSERT keeps the output of a
    // failed run from being compared.
    ASSERT_EQ(RunCommandCaptured(KvString(probe.c_str()), output, static_cast<DWORD>(TestSupport::kHangGuard.count())),
              CapturedRun::Ended);
    EXPECT_STREQ(output.GetString(), expected.folder.c_str());
    EXPECT_NE(GetFileAttributesW(expected.folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}
