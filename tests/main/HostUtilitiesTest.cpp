/*
 * Checks the helpers around the host program in two ways. The semaphore, process, window and shell
 * helpers are called directly in the test process, and cases that need a display or a running
 * shell skip themselves without one. The settings and logger cases ask a probe program inside a
 * fixture installation and compare the text it answers, since those results depend on what lies
 * beside the program. Within such a test the steps build on one another: a value written stays in
 * force until a later step replaces or clears it.
 */
#include "tests/main/AltivoFixture.h"

#include "framework/services/NamedSemaphores.h"
#include "main/app/ProcessWindows.h"
#include "main/services/HostShell.h"
#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace
{
// The process id keeps test programs running at the same time from meeting each other's named
// objects. Within one process the same text gives the same name again.
std::wstring UniqueName(const wchar_t* what)
{
    return L"AltivoTest-" + std::wstring(what) + L"-" + std::to_wstring(GetCurrentProcessId());
}

TEST(NamedSemaphores, AMarkerExistsWhileHeldAndReleasingNeverCreatesOne)
{
    const std::wstring name = UniqueName(L"marker");
    EXPECT_FALSE(SemaphoreExists(name.c_str()));
    // Releasing a marker that does not exist counts as success.
    EXPECT_TRUE(ReleaseNamedSemaphore(name.c_str()));
    EXPECT_FALSE(SemaphoreExists(name.c_str()));

    ASSERT_TRUE(CreateNamedSemaphore(name.c_str()));
    EXPECT_TRUE(SemaphoreExists(name.c_str()));
    // This release can only succeed because the marker starts with a count of 0; it brings the
    // count to the maximum.
    EXPECT_TRUE(ReleaseNamedSemaphore(name.c_str()));
    // The maximum count is 1: a second release fails, and the marker stays.
    EXPECT_FALSE(ReleaseNamedSemaphore(name.c_str()));
    // A semaphore lives as long as a handle to it is open, whatever its count.
    EXPECT_TRUE(SemaphoreExists(name.c_str()));
}

TEST(ProcessWindows, TheOwnProgramIsFoundOnlyWhenNoOtherCopyRuns)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The path is a full one, so a backslash is found; the 1 steps over it to the bare file name.
    const wchar_t* ownName = wcsrchr(path, L'\\') + 1;
    // The wider type holds every process id as well as the -1 that means no such program.
    EXPECT_EQ(FindOtherProcessId(ownName), static_cast<long long>(GetCurrentProcessId()));
    EXPECT_EQ(FindOtherProcessId(L"altivo-no-such-program.exe"), -1);

    // Skipped only here, so the checks above still run without a display.
    if (!HasDisplay())
        GTEST_SKIP() << "the tray stand-in opens a window";
    AltivoFixture fixture;
    fixture.AddTray();
    // Under a name of its own: other tests run programs named like the tray.
    const std::wstring name = UniqueName(L"window") + L".exe";
    ASSERT_TRUE(CopyFileW(fixture.Path(L"Vidararid.exe").c_str(), fixture.Path(name).c_str(), FALSE));
    const ChildProcess other = fixture.Start(name, L"--plain");
    ASSERT_TRUE(other.Started());
    // Asking in upper case shows that program names are matched without regard to case.
    std::wstring upper = name;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(FindOtherProcessId(upper.c_str()), static_cast<long long>(other.Id()));
}

TEST(ProcessWindows, AWindowWhoseTitleHoldsTheTextIsCentredOnTheWorkArea)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    EXPECT_FALSE(BringProcessWindowToFront(0, L"Altivo"));
    // An empty text would be part of every title, so it has to be refused.
    EXPECT_FALSE(BringProcessWindowToFront(GetCurrentProcessId(), L""));

    // Created without WS_VISIBLE, so the visibility check further down proves that the helper
    // shows the window.
    HWND window = CreateWindowExW(0, L"STATIC", L"Altivo front test window", WS_OVERLAPPED | WS_CAPTION, 5, 7, 300, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    RECT before{};
    GetWindowRect(window, &before);

    EXPECT_FALSE(BringProcessWindowToFront(GetCurrentProcessId(), L"altivo front")); // case-sensitive
    // A title that does not match must leave the window where it was.
    RECT unmoved{};
    GetWindowRect(window, &unmoved);
    EXPECT_EQ(unmoved.left, before.left);
    EXPECT_EQ(unmoved.top, before.top);

    ASSERT_TRUE(BringProcessWindowToFront(GetCurrentProcessId(), L"front test"));
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT after{};
    GetWindowRect(window, &after);
    const POINT expected = CentredWindowPosition(workArea, 300, 200);
    EXPECT_EQ(after.left, expected.x);
    EXPECT_EQ(after.top, expected.y);
    EXPECT_EQ(after.right - after.left, 300);
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);

    // Fixed numbers check the calculation that the window test above took as given. Halves are
    // rounded down: (1280 - 301) / 2 = 489.5 gives 489, and (1001 - 200) / 2 = 400.5 gives 400.
    const POINT centred = CentredWindowPosition(RECT{0, 0, 1280, 1001}, 301, 200);
    EXPECT_EQ(centred.x, 489);
    EXPECT_EQ(centred.y, 400);
}

TEST(HostShell, ByteSizesUseTheShellsShortFormAndNegativeCountsAreZero)
{
    EXPECT_STREQ(FormatByteSizeShort(-5, false).GetString(), FormatByteSizeShort(0, false).GetString());
    EXPECT_STREQ(FormatByteSizeShort(-5, true).GetString(), FormatByteSizeShort(0, true).GetString());
    EXPECT_NE(std::wstring(FormatByteSizeShort(1023, false).GetString()).find(L"1023"), std::wstring::npos);
    // 1536 / 1024 = 1.5, shown with three digits.
    const KvString kilobytes = FormatByteSizeShort(1536, false);
    EXPECT_NE(std::wstring(kilobytes.GetString()).find(L"1.50"), std::wstring::npos) << kilobytes.GetString();
    EXPECT_LE(FormatByteSizeShort(0x7FFFFFFFFFFFFFFFll, true).GetLength(), 80);
}

TEST(HostShell, TheDesktopUserIsTheOwnerOfTheShell)
{
    KvString account;
    if (!GetDesktopUserAccount(account))
    {
        // A failed call must leave the account empty.
        EXPECT_TRUE(account.IsEmpty());
        GTEST_SKIP() << "no explorer.exe runs in this prefix";
    }
    const std::wstring text = account.GetString();
    const size_t slash = text.find(L'\\');
    ASSERT_NE(slash, std::wstring::npos) << text;
    EXPECT_GT(slash, 0u);
    EXPECT_LT(slash + 1, text.size());
}

// MainIniPath comes first, then UserContentPath, then the temporary folder. In the last two the
// file is named after RegKey, or Altivo.ini without one.
TEST(HostSettings, TheMainIniFileFollowsInstallCfg)
{
    AltivoFixture fixture;
    fixture.AddHostProbe();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring tempFolder = temp;

    // RegKey names the file; a missing user folder gives the temporary folder.
    fixture.SetInstallValue(L"install", L"UserContentPath", L"missing\\");
    EXPECT_EQ(fixture.Probe(L"main-ini-path"), tempFolder + fixture.RegKey() + L".ini");

    // A relative user folder lies below the program folder.
    fixture.SetInstallValue(L"install", L"UserContentPath", L"user\\");
    EXPECT_EQ(fixture.Probe(L"main-ini-path"), fixture.Path(L"user\\") + fixture.RegKey() + L".ini");

    // MainIniPath wins when its folder exists, and only then.
    fixture.SetInstallValue(L"install", L"MainIniPath", fixture.Path(L"user\\own.ini").c_str());
    EXPECT_EQ(fixture.Probe(L"main-ini-path"), fixture.Path(L"user\\own.ini"));
    // MainIniPath stays set but its folder is missing, so it is passed over and both fallbacks
    // apply at once.
    fixture.SetInstallValue(L"install", L"MainIniPath", L"C:\\no\\such\\folder\\own.ini");
    fixture.SetInstallValue(L"install", L"UserContentPath", nullptr);
    fixture.SetInstallValue(L"install", L"RegKey", nullptr);
    EXPECT_EQ(fixture.Probe(L"main-ini-path"), tempFolder + L"Altivo.ini");
}

TEST(HostSettings, InstallCfgValuesOfTheProgramFolderAreReadAndWritten)
{
    AltivoFixture fixture;
    fixture.AddHostProbe();
    EXPECT_EQ(fixture.Probe(L"remote-server-ip"), L"");
    fixture.SetInstallValue(L"Remote", L"ServerIP", L"127.0.0.1");
    EXPECT_EQ(fixture.Probe(L"remote-server-ip"), L"127.0.0.1");

    // The last number is the default: 4 comes back while the key is missing, and the stored 2 once
    // it is written.
    EXPECT_EQ(fixture.Probe(L"install-cfg-int install welcomepages 4"), L"4");
    EXPECT_EQ(fixture.Probe(L"write-install-cfg install welcomepages 2"), L"written");
    EXPECT_EQ(fixture.InstallValue(L"install", L"welcomepages"), L"2");
    EXPECT_EQ(fixture.Probe(L"install-cfg-int install welcomepages 4"), L"2");
}

TEST(HostSettings, HelpIsTheProgramsHelpFileElseTheRegKeysElseTheWebPage)
{
    AltivoFixture fixture;
    fixture.AddHostProbe();
    fixture.SetInstallValue(L"WEB", L"helpURL", L"https://help.example/altivo");
    EXPECT_EQ(fixture.Probe(L"help-file"), L"");
    EXPECT_EQ(fixture.Probe(L"help-web"), L"https://help.example/altivo");
    // The button's address wins over helpURL, which is still set.
    fixture.SetInstallValue(L"WEB", L"helpBtnURL", L"https://help.example/button");
    EXPECT_EQ(fixture.Probe(L"help-web"), L"https://help.example/button");

    // The files stay empty, as only the path the probe answers is compared.
    const auto makeFile = [](const std::wstring& path) {
        const UniqueFileHandle made(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    };
    makeFile(fixture.Path(fixture.RegKey() + L".chm"));
    EXPECT_EQ(fixture.Probe(L"help-file"), fixture.Path(fixture.RegKey() + L".chm"));
    // The file named after the running program wins although the RegKey's file still exists.
    makeFile(fixture.Path(L"host_probe.chm"));
    EXPECT_EQ(fixture.Probe(L"help-file"), fixture.Path(L"host_probe.chm"));
}
TEST(LoggerBinding, WithoutTheLoggerLibraryReportsAreNotRecorded)
{
    AltivoFixture fixture;
    fixture.AddHostProbe();
    EXPECT_EQ(fixture.Probe(L"logger"), L"bound=0 report=-1");
    fixture.AddLogger();
    const std::wstring answer = fixture.Probe(L"logger");
    // The number reported is not fixed, so only the start of the answer and the absence of -1 are
    // checked.
    EXPECT_EQ(answer.rfind(L"bound=1 report=", 0), 0u) << answer;
    EXPECT_EQ(answer.find(L"-1"), std::wstring::npos) << answer;
}
} // namespace
