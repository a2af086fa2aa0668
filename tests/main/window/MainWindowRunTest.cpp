// Altivo.exe started as a separate process with the Norviclean bundle and two
// test sub-modules: which check the command line starts, and the close that
// waits for the products.
#include "tests/main/AltivoFixture.h"
#include "tests/main/MainTestHelpers.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
constexpr DWORD kWaitMs = AltivoFixture::kLongWaitMs;
constexpr wchar_t kDialogClass[] = L"AltivoDlgClass";

// An installation with the bundle and two of its sub-modules.
void AddProducts(AltivoFixture& fixture)
{
    fixture.AddProduct(L"Norviclean");
    fixture.AddTestModule(L"Junksweep");
    fixture.AddTestModule(L"Regscrub");
}

void SetAutoCheck(const AltivoFixture& fixture, bool on)
{
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, fixture.SettingsKeyPath().c_str(), 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    const BYTE value = on ? 1 : 0;
    RegSetValueExW(raw, L"AUTOCHECK_ACTIVE", 0, REG_BINARY, &value, 1);
    RegCloseKey(raw);
}

HWND WaitForWindow(const AltivoFixture& fixture, const ChildProcess& altivo)
{
    HWND window = nullptr;
    WaitUntil(
        [&] {
            window = FindProcessWindow(altivo.Id(), kDialogClass);
            return (window && IsWindowVisible(window) && fixture.TraceHas(altivo.Id(), L"DLG ### INIT DONE")) ||
                   !altivo.Running();
        },
        kWaitMs);
    return altivo.Running() ? window : nullptr;
}

} // namespace

TEST(MainWindowRun, TheCommandLineChoosesTheCheck)
{
    REQUIRE_DISPLAY();
    const struct
    {
        const wchar_t* arguments;
        bool autoCheck;
        bool junksweepOnly;
        bool fullCheck;
    } cases[] = {
        // A known sub-module in quotes: that check alone, even with the automatic check on.
        {L"/scan:\"Junksweep\"", true, true, false},
        // "scan:" wins over "scanall".
        {L"scan:Junksweep scanall", true, true, false},
        // An unknown one falls back to the automatic rule.
        {L"scan:Nothing", true, false, true},
        {L"scan:Nothing", false, false, false},
        {L"scanall", false, false, true},
    };
    for (const auto& c : cases)
    {
        const std::string what(c.arguments, c.arguments + wcslen(c.arguments));
        AltivoFixture fixture;
        AddProducts(fixture);
        SetAutoCheck(fixture, c.autoCheck);
        const ChildProcess altivo = fixture.Start(L"Altivo.exe", c.arguments);
        const HWND window = WaitForWindow(fixture, altivo);
        ASSERT_NE(window, nullptr) << what;
        const bool anyCheck = c.junksweepOnly || c.fullCheck;
        if (anyCheck)
        {
            EXPECT_TRUE(
                WaitUntil([&] { return Contains(fixture.ReadText(L"submodules.log"), "Junksweep check"); }, kWaitMs))
                << what;
        }
        // The machine runs its queue in order: a full check reaches Regscrub next, and with nothing
        // else queued 1.5 s is long enough to show that no other check follows.
        if (c.fullCheck)
        {
            EXPECT_TRUE(
                WaitUntil([&] { return Contains(fixture.ReadText(L"submodules.log"), "Regscrub check"); }, kWaitMs))
                << what;
        }
        Sleep(1500);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(altivo.WaitForExit(), 0u) << what;

        const std::string calls = fixture.ReadText(L"submodules.log");
        EXPECT_EQ(Contains(calls, "Junksweep check"), anyCheck) << what << "\n" << calls;
        EXPECT_EQ(Contains(calls, "Regscrub check"), c.fullCheck) << what << "\n" << calls;
        EXPECT_EQ(fixture.TraceHas(altivo.Id(), L"DLG ### Full check started"), c.fullCheck) << what;
        EXPECT_EQ(fixture.TraceHas(altivo.Id(), L"DLG ### Check of Junksweep started"), c.junksweepOnly) << what;
        // A name no product hosts is told at warning level, with the names scan: takes.
        const bool unknown = std::wstring(c.arguments) == L"scan:Nothing";
        EXPECT_EQ(fixture.TraceLevelOf(altivo.Id(),
                                       L"DLG ### scan:Nothing ignored: no product hosts that module; scan: takes "
                                       L"Junksweep, Regscrub"),
                  unknown ? 4 : -1)
            << what;
    }
}

TEST(MainWindowRun, CloseHidesAtOnceAndEndsOnceTheProductsStopped)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    AddProducts(fixture);
    // A check of 200 s, far longer than the hang guard: still running when the window has closed.
    fixture.SetTestModule(L"Junksweep", "Steps=1000\r\nStepMs=200\r\n");
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"scan:Junksweep");
    const HWND window = WaitForWindow(fixture, altivo);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Contains(fixture.ReadText(L"submodules.log"), "Junksweep check"); }, kWaitMs));

    // Escape does nothing.
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    Sleep(500);
    EXPECT_TRUE(IsWindowVisible(window));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, kWaitMs));
    EXPECT_EQ(altivo.WaitForExit(), 0u);
    ExpectInOrder(fixture.TraceOf(altivo.Id()),
                  {L"DLG ### Check of Junksweep started", L"DLG ### Close", L"DLG ### Products stopped",
                   L"DLG ### Destroy BEGIN", L"DLG ### Destroy DONE", L"EXE ### Destroy machine",
                   L"EXE ### Destroy machine done"});
    EXPECT_TRUE(Contains(fixture.ReadText(L"submodules.log"), "Junksweep destroyed"));
}

TEST(MainWindowRun, TheScannedModulesPageOpensInTheDetailsViewAsAModulePage)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    fixture.AddProduct(L"Norviclean");
    fixture.AddTestModule(L"Junksweep");
    // A sub-module with its own page, which carries the default head.
    fixture.AddPageModule(L"Regscrub");
    fixture.SetTestModule(L"Regscrub", "Level=12\r\n");
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"scan:Regscrub");
    const HWND window = WaitForWindow(fixture, altivo);
    ASSERT_NE(window, nullptr);
    // Its check ends and its page opens: the host found the page's module part and assigned it.
    EXPECT_TRUE(WaitUntil(
        [&] { return fixture.TraceHas(altivo.Id(), L"GUISAMPLE ### page of 0/1 assigned, machine set"); }, kWaitMs));
    EXPECT_NE(FindWindowExW(window, nullptr, nullptr, nullptr), nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(altivo.WaitForExit(), 0u);
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"is no module page"));
}

TEST(MainWindowRun, MessagesFromAnotherProcessNeitherRestartNorLoadNorUpdate)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    AddProducts(fixture);
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"");
    const HWND window = WaitForWindow(fixture, altivo);
    ASSERT_NE(window, nullptr);

    // The mobile wizard and the update are the dialog's own calls.
    PostMessageW(window, 1085, 0, 0);
    PostMessageW(window, 3026, 0, 0);
    // A restart this process did not ask for is a question; the test answers No.
    PostMessageW(window, 1036, 1, 0);
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = FindProcessWindow(altivo.Id(), L"#32770")) != nullptr; }, kWaitMs));
    PostMessageW(question, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(WaitUntil([&] { return fixture.TraceHas(altivo.Id(), L"DLG ### Restart declined"); }, kWaitMs));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(altivo.Running());

    // The page montage of every page, never overwritten.
    for (int shot = 0; shot < 2; ++shot)
        PostMessageW(window, WM_COMMAND, 3668, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::wstring> lines = fixture.TraceOf(altivo.Id());
            const int first = FindLine(lines, L"DLG ### Page montage");
            return first >= 0 && FindLine(lines, L"DLG ### Page montage", first + 1) >= 0;
        },
        kWaitMs));
    wchar_t today[32] = {};
    const time_t now = time(nullptr);
    wcsftime(today, 32, L"%d_%m_%Y", localtime(&now));
    const std::wstring montage = fixture.Path(std::wstring(L"Altivo_en_II_") + today);
    EXPECT_NE(GetFileAttributesW((montage + L".png").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((montage + L"_2.png").c_str()), INVALID_FILE_ATTRIBUTES);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(altivo.WaitForExit(), 0u);
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"DLG ### No mobile wizard"));
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"DLG ### update dialog"));
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"DLG ### Restart requested"));
}
