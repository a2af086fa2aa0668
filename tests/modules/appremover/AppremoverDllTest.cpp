// The uninstall manager through its DLL's entry points, in a fixture
// installation with the shipped texts: a new object per create, and the
// database it works on: Softrefresh's when that DLL lives in the process and
// is signed, else its own.
#include "tests/foundation/WebTestServer.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace
{
// Sets up an installation with the host, the uninstall manager and the texts, but without
// Softrefresh.dll; a test that needs one adds it before calling Host, since the host loads it at
// its start.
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
    // Each call is one new host process that runs the commands in order, so objects and databases
    // last from command to command but not from call to call. The result is what the host printed;
    // LineField picks a line by its label and a number counted from 0.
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
    // Softrefresh's object is released before the first "sp", so only the reference taken by
    // "bind" can still hold the database there. The second "ar-create" makes an object that is
    // never bound. The two "ar-destroy" take the newest object first, so the bound one goes last,
    // and the final "sp" finds nothing.
    const std::wstring output = Host({L"sr-create", L"ar-create", L"bind", L"sr-destroy", L"sp", L"check", L"resolve",
                                      L"ar-create", L"ar-destroy", L"ar-destroy", L"sp"});
    EXPECT_EQ(LineField(output, L"sr", 0), L"set") << output;
    EXPECT_EQ(LineField(output, L"id", 0), L"Appremover");
    EXPECT_EQ(LineField(output, L"bound", 0), L"set");
    EXPECT_EQ(LineField(output, L"shared", 0), L"1") << "one database in the process";
    EXPECT_EQ(LineField(output, L"sp", 0), L"set") << "the uninstall manager's reference keeps it";
    // The fixture names no uninstall information service: nothing was judged.
    EXPECT_EQ(LineField(output, L"state", 0), L"1") << output;
    EXPECT_EQ(LineField(output, L"level", 0), L"0.000000");
    EXPECT_EQ(LineField(output, L"description", 0), L"Could not check your programs.");
    // Both were printed with six decimals, so comparing the texts compares the levels.
    EXPECT_EQ(LineField(output, L"resolved", 0), LineField(output, L"level", 0)) << "a resolve changes nothing";
    // Number 1 is the second create. The first prints 0 in any case, as there is no earlier object
    // to compare it with.
    EXPECT_EQ(LineField(output, L"ar-same", 1), L"0") << "a new object per create";
    EXPECT_EQ(LineField(output, L"sp", 1), L"null") << "the last reference went with the uninstall manager";
}

TEST_F(AppremoverDllTest, AnAbsentOrUnsignedSoftrefreshGivesADatabaseOfItsOwn)
{
    std::wstring output = Host({L"ar-create", L"bind", L"check", L"ar-destroy"});
    EXPECT_EQ(LineField(output, L"bound", 0), L"set") << output;
    EXPECT_EQ(LineField(output, L"shared", 0), L"0");
    EXPECT_EQ(LineField(output, L"state", 0), L"1") << output;
    // The host sets the value to -1 before each check, so 100.000 can only have come through the
    // progress callback.
    EXPECT_EQ(LineField(output, L"progress-last", 0), L"100.000") << "a finished check ends at 100";

    install.AddFile(L"trust_probe_softrefresh_unsigned.dll", L"modules\\Softrefresh\\Softrefresh.dll");
    // Here "sr-destroy" comes last, so Softrefresh's database exists during "bind" and still
    // answers "sp". That makes "shared: 0" mean that an existing database was passed over, not
    // that there was none.
    output = Host({L"sr-create", L"ar-create", L"bind", L"ar-destroy", L"sp", L"sr-destroy"});
    EXPECT_EQ(LineField(output, L"sr", 0), L"set") << output;
    EXPECT_EQ(LineField(output, L"bound", 0), L"set");
    EXPECT_EQ(LineField(output, L"shared", 0), L"0") << "an unsigned Softrefresh is never trusted";
    EXPECT_EQ(LineField(output, L"sp", 0), L"set");
}

// A program among the prefix's own Uninstall keys, so the list is not empty:
// the all-clear only once the service judged it, "could not check" without it.
TEST_F(AppremoverDllTest, AListWithNothingToRemoveGivesTheAllClearOnlyWhenTheServiceAnswered)
{
    const INTERNET_PORT port = WebTest::ServerPort();
    ASSERT_NE(port, 0) << "no web test server: run the tests through ctest, whose fixture starts it";
    ASSERT_TRUE(WebTest::TrustTestAuthority());
    // The process id keeps the answer file and the registry key apart from those of another test
    // process running at the same time.
    const std::wstring tag = L"appremover-dll-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\softdb").c_str(), nullptr);
    const std::wstring answer = TestSupport::ProgramFolder() + L"web-test\\softdb\\" + tag + L".xml";
    // A well-formed answer with an empty list: the service replied and named no program.
    TestSupport::WriteWholeFile(answer, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Global>\n<Softwares>\n"
                                        "</Softwares>\n</Global>\n");
    const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AppremoverProbe") +
                             std::to_wstring(GetCurrentProcessId());
    const std::wstring name = L"Appremover Probe";
    // The size is in bytes and includes the closing null: 16 characters and the null make 17 * 2 =
    // 34. The call also creates the key when it is missing.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"DisplayName", REG_SZ, name.c_str(),
                              static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    struct Case
    {
        const char* name;
        const wchar_t* store;
        std::wstring url;
        const wchar_t* description;
    };
    // The second URL names an answer that was never written. With the empty URL, UseTestService
    // returns before it sets any endpoint.
    const Case cases[] = {
        {"answered", L"answered", WebTest::Url((L"/softdb/" + tag).c_str()).GetString(),
         L"No unwanted programs were found."},
        {"no such answer", L"unanswered", WebTest::Url((L"/softdb/" + tag + L"-none").c_str()).GetString(),
         L"Could not check your programs."},
        {"no service named", L"unnamed", L"", L"Could not check your programs."},
    };
    for (const Case& c : cases)
    {
        // The host reads both variables in "bind", which therefore has to come before "check" in
        // the commands below.
        const ScopedEnvironmentVariable url(L"ALTIVO_APPREMOVER_UNINSTALLINFO", c.url);
        const ScopedEnvironmentVariable where(L"ALTIVO_APPREMOVER_PORT", std::to_wstring(port));
        // A fresh store and answer cache per case: an answer kept from the first must not serve the second.
        install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + std::wstring(c.store) + L"\\\r\n");
        const std::wstring output = Host({L"ar-create", L"bind", L"check", L"ar-destroy"});
        // State, level and text are the same in all three cases; only the description tells an
        // answered check from one that could not be made.
        EXPECT_EQ(LineField(output, L"state", 0), L"1") << c.name << output;
        EXPECT_EQ(LineField(output, L"level", 0), L"0.000000") << c.name;
        EXPECT_EQ(LineField(output, L"text", 0), L"") << c.name;
        EXPECT_EQ(LineField(output, L"description", 0), c.description) << c.name;
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so this cleanup also runs
    // after a failed case.
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    DeleteFileW(answer.c_str());
    DeleteFileW((TestSupport::ProgramFolder() + L"web-test\\softdb\\" + tag + L".request.xml").c_str());
}

// The installation the module runs in, and the user content folder its
// install.cfg names (here outside the installation), are never offered as
// leftovers, nor anything below or above them; a folder beside them is.
TEST_F(AppremoverDllTest, TheInstallationAndItsUserContentAreNeverLeftovers)
{
    const TestSupport::SandboxFolder content;
    const TestSupport::SandboxFolder beside;
    // Replaces the install.cfg from SetUp, whose content folder lay inside the installation.
    install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + content.Path() + L"\r\n");
    const std::wstring ours = L"a folder of ours, below or holding one";
    struct Case
    {
        std::wstring folder;
        std::wstring refusal;
    };
    // The installation and the content folder are each tried as themselves and through a folder
    // below them. The last row is the counter-check: a guard that refused everything would fail
    // it.
    const Case cases[] = {
        {install.Root().wstring(), ours},
        {install.PathOf(L"modules\\Appremover"), ours},
        {content.Path(), ours},
        {content.CreateFolder(L"softwareproducts\\backup"), ours},
        {beside.CreateFolder(L"Removed Tool"), L"none"},
    };
    std::vector<std::wstring> commands = {L"ar-create"};
    // One "vet:" command per case, all on the same object, so the output's line i belongs to
    // cases[i].
    for (const Case& c : cases)
        commands.push_back(L"vet:" + c.folder);
    commands.push_back(L"ar-destroy");
    const std::wstring output = Host(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(LineField(output, L"vet", i), cases[i].refusal) << Utf8(cases[i].folder) << "\n" << Utf8(output);
}
