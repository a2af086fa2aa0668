// The uninstall manager through its DLL's entry points, in a fixture
// installation with the shipped texts: a new object per create, and the
// database it works on: Softrefresh's when that DLL lives in the process and
// is signed, else its own.
#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace
{
class AppremoverDllTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        install.AddFile(L"appremover_host.exe", L"appremover_host.exe");
        install.AddFile(L"testdata\\Appremover\\Appremover.dll", L"modules\\Appremover\\Appremover.dll");
        install.AddFile(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
        install.AddFile(L"fixtures\\softrefresh\\Texts.ini", L"language\\Texts.ini");
        install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=user\\\r\n");
    }
    std::wstring Host(const std::vector<std::wstring>& commands) const
    {
        return install.Run(L"appremover_host.exe", commands);
    }

    InstallFixture install;
};
} // namespace

TEST_F(AppremoverDllTest, BothModulesShareSoftrefreshsDatabaseWhichOutlivesSoftrefreshsObject)
{
    install.AddFile(L"modules\\Softrefresh\\Softrefresh.dll", L"modules\\Softrefresh\\Softrefresh.dll");
    const std::wstring output = Host({L"sr-create", L"ar-create", L"bind", L"sr-destroy", L"sp", L"check", L"resolve",
                                      L"ar-create", L"ar-destroy", L"ar-destroy", L"sp"});
    EXPECT_EQ(LineField(output, L"sr", 0), L"set") << output;
    EXPECT_EQ(LineField(output, L"id", 0), L"Appremover");
    EXPECT_EQ(LineField(output, L"bound", 0), L"set");
    EXPECT_EQ(LineField(output, L"shared", 0), L"1") << "one database in the process";
    EXPECT_EQ(LineField(output, L"sp", 0), L"set") << "the uninstall manager's reference keeps it";
    // The test prefix has no Uninstall keys: an empty list leaves the check's empty result.
    EXPECT_EQ(LineField(output, L"state", 0), L"1") << output;
    EXPECT_EQ(LineField(output, L"level", 0), L"0.000000");
    EXPECT_EQ(LineField(output, L"description", 0), L"");
    EXPECT_EQ(LineField(output, L"resolved", 0), LineField(output, L"level", 0)) << "a resolve changes nothing";
    EXPECT_EQ(LineField(output, L"ar-same", 1), L"0") << "a new object per create";
    EXPECT_EQ(LineField(output, L"sp", 1), L"null") << "the last reference went with the uninstall manager";
}

TEST_F(AppremoverDllTest, AnAbsentOrUnsignedSoftrefreshGivesADatabaseOfItsOwn)
{
    std::wstring output = Host({L"ar-create", L"bind", L"check", L"ar-destroy"});
    EXPECT_EQ(LineField(output, L"bound", 0), L"set") << output;
    EXPECT_EQ(LineField(output, L"shared", 0), L"0");
    EXPECT_EQ(LineField(output, L"state", 0), L"1") << output;

    install.AddFile(L"trust_probe_softrefresh_unsigned.dll", L"modules\\Softrefresh\\Softrefresh.dll");
    output = Host({L"sr-create", L"ar-create", L"bind", L"ar-destroy", L"sp", L"sr-destroy"});
    EXPECT_EQ(LineField(output, L"sr", 0), L"set") << output;
    EXPECT_EQ(LineField(output, L"bound", 0), L"set");
    EXPECT_EQ(LineField(output, L"shared", 0), L"0") << "an unsigned Softrefresh is never trusted";
    EXPECT_EQ(LineField(output, L"sp", 0), L"set");
}

TEST_F(AppremoverDllTest, AListWithNothingToRemoveGivesTheAllClearFromTheModulesTexts)
{
    // A program among the prefix's own Uninstall keys, so the list is not empty.
    const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AppremoverProbe") +
                             std::to_wstring(GetCurrentProcessId());
    const std::wstring name = L"Appremover Probe";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"DisplayName", REG_SZ, name.c_str(),
                              static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const std::wstring output = Host({L"ar-create", L"check", L"ar-destroy"});
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    EXPECT_EQ(LineField(output, L"state", 0), L"1") << output;
    EXPECT_EQ(LineField(output, L"level", 0), L"0.000000");
    EXPECT_EQ(LineField(output, L"text", 0), L"");
    EXPECT_EQ(LineField(output, L"description", 0), L"No unwanted programs were found.");
}
