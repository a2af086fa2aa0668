// The software update module through its DLL's entry points, in a fixture
// installation with the shipped texts: one object per DLL, the database it
// lends out, and the result of a check for each answer of the service.
#include "modules/common/software/SoftwareProducts.h"

#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Each Host call runs softrefresh_host.exe anew inside the fixture installation, so references and
// the lent database begin from nothing every time. The tests pass it a row of commands and pick
// single values out of the lines it prints.
class SoftrefreshDllTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        install.AddFile(L"softrefresh_host.exe", L"softrefresh_host.exe");
        // The test copy goes to the very path the host gives to LoadLibraryW, relative to the
        // installation.
        install.AddFile(L"testdata\\Softrefresh\\Softrefresh.dll", L"modules\\Softrefresh\\Softrefresh.dll");
        install.AddFile(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
        install.AddFile(L"fixtures\\softrefresh\\Texts.ini", L"language\\Texts.ini");
        install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=user\\\r\n");
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"ALTIVO_SOFTREFRESH_UPDATES", nullptr);
        SetEnvironmentVariableW(L"ALTIVO_SOFTREFRESH_WEBSTATE", nullptr);
    }
    std::wstring Host(const std::vector<std::wstring>& commands) const
    {
        return install.Run(L"softrefresh_host.exe", commands);
    }

    InstallFixture install;
};
} // namespace

TEST_F(SoftrefreshDllTest, OneObjectPerDllLendsOneDatabaseUntilTheLastRelease)
{
    // The last argument of LineField counts the lines of one label from 0. The six sp commands are
    // 0 to 5 and the three creates are refs 0 to 2, so sp 3 follows the first destroy and sp 4 the
    // second.
    const std::wstring output =
        Host({L"sp", L"create", L"sp", L"create", L"sp", L"destroy", L"sp", L"destroy", L"sp", L"create", L"sp"});
    EXPECT_EQ(LineField(output, L"sp", 0), L"null") << output;
    EXPECT_EQ(LineField(output, L"refs", 0), L"1");
    EXPECT_EQ(LineField(output, L"sp", 1), L"set");
    EXPECT_EQ(LineField(output, L"refs", 1), L"2");
    EXPECT_EQ(LineField(output, L"same", 1), L"1");
    EXPECT_EQ(LineField(output, L"sp-same", 2), L"1") << "the same database on every call";
    EXPECT_EQ(LineField(output, L"sp-same", 3), L"1") << "one reference left keeps it";
    EXPECT_EQ(LineField(output, L"sp", 4), L"null") << "the last release ended it";
    EXPECT_EQ(LineField(output, L"refs", 2), L"1") << "a later create builds a new object";
    EXPECT_EQ(LineField(output, L"sp", 5), L"set");
}

TEST_F(SoftrefreshDllTest, CheckLevelFollowsTheUpdatesAndAnUnreachableServiceIsNoAllClear)
{
    struct Case
    {
        const wchar_t* updates;
        const wchar_t* webState;
        const wchar_t* level;
        const wchar_t* text;
        const wchar_t* description;
    };
    // An update is worth 20, up to 100: 5 give 100, and 6 give 100 as well, not 120. In the last
    // row the web state is not 0, so the 3 updates found count for nothing and the text is 0. The
    // levels are strings because the host prints them with six decimals.
    const Case cases[] = {
        {L"0", L"0", L"0.000000", L"0", L"Your programs are up to date."},
        {L"1", L"0", L"20.000000", L"1", L"Newer versions of some of your programs are available."},
        {L"5", L"0", L"100.000000", L"5", L"Newer versions of some of your programs are available."},
        {L"6", L"0", L"100.000000", L"6", L"Newer versions of some of your programs are available."},
        {L"3", L"2", L"0.000000", L"0", L"Could not check for updates."},
    };
    for (const Case& c : cases)
    {
        // Set before the host starts, because a process gets its copy of the environment when it
        // is created.
        SetEnvironmentVariableW(L"ALTIVO_SOFTREFRESH_UPDATES", c.updates);
        SetEnvironmentVariableW(L"ALTIVO_SOFTREFRESH_WEBSTATE", c.webState);
        const std::wstring output = Host({L"create", L"check", L"page"});
        SCOPED_TRACE(Ascii(output));
        // The state is 1 even where the service gave no answer; level, text and description are
        // what tell the cases apart.
        EXPECT_EQ(LineField(output, L"state"), L"1");
        EXPECT_EQ(LineField(output, L"level"), c.level);
        EXPECT_EQ(LineField(output, L"text"), c.text);
        EXPECT_EQ(LineField(output, L"description"), c.description);
        EXPECT_EQ(LineField(output, L"page"), L"null");
        // The check's refresh made the store in the user content folder.
        EXPECT_TRUE(install.Exists(L"user\\softwareproducts\\softwareproducts.log"));
    }
}
