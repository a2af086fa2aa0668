// The tray menu with the stand-ins of the cockpit and the outside modules:
// its texts and items, the refresh before it opens, and what each command
// does, read from the menu's own state and the stand-ins' logs; and the
// newer-version check of the frame's start.
#include "tray/frame/TrayMenu.h"
#include "framework/loading/ModuleLoader.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/RecordingTray.h"
#include "tests/tray/TrayStandIns.h"
#include "tray/frame/NewerVersion.h"
#include "tray/frame/TrayTexts.h"
#include "tray/modules/CockpitLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The buffer starts zeroed, so a separator or a position without an item gives an empty string.
std::wstring ItemText(HMENU menu, UINT position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return text;
}

// Lists the command ids in menu order. GetMenuItemID gives 0 for a separator, which is why an
// expected list holds a 0 between commands. A null menu has a count of -1, so the loop does not
// run and the list is empty.
std::vector<UINT> Commands(HMENU menu)
{
    std::vector<UINT> commands;
    for (int position = 0; position < GetMenuItemCount(menu); ++position)
        commands.push_back(GetMenuItemID(menu, position));
    return commands;
}

// For a command the menu does not hold, GetMenuState returns -1, which has all bits set, so a
// missing item counts as not enabled.
bool Enabled(HMENU menu, UINT command)
{
    return (GetMenuState(menu, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
}

bool Has(const std::vector<std::wstring>& lines, const std::wstring& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The default item the icon applies as its menu opens.
bool DefaultIsRunItem(const CSystemTray& tray)
{
    UINT item = 99;
    bool byPosition = false;
    tray.GetMenuDefaultItem(item, byPosition);
    return item == TrayMenuPosition::kRun && byPosition;
}

// The main program's single-instance marker, held for the scope.
class StarterMarker
{
  public:
    StarterMarker() : m_handle(CreateSemaphoreW(nullptr, 0, 1, TrayMenu::kStarterSemaphore)) {}
    ~StarterMarker() { CloseHandle(m_handle); }
    StarterMarker(const StarterMarker&) = delete;
    StarterMarker& operator=(const StarterMarker&) = delete;

  private:
    HANDLE m_handle;
};

// Members are built in the order written and destroyed in reverse. The menu is given the tray and
// the modules, so it is declared last and goes first; moving it up would leave it alive after the
// things it was given.
class TrayMenuTest : public ::testing::Test
{
  protected:
    TrayStandIns installation;
    RecordingTray tray;
    CockpitLoader cockpit{installation.Folder()};
    ModuleLoader vidaRarid;
    ModuleLoader quickAttendance;
    ModuleLoader zeziVuziz;
    TrayMenu menu{tray, installation.Folder(), &ShippedTrayText};

    void SetUp() override
    {
        ASSERT_TRUE(tray.Create(nullptr, kCallback, L"tip", LoadIconW(nullptr, IDI_APPLICATION), kIconId, false));
        ASSERT_NE(cockpit.GetCockpit(), nullptr);
        for (auto [loader, name] :
             {std::pair{&vidaRarid, L"VidaZuzevUdiruv"}, std::pair{&quickAttendance, L"DirazOzorarodedModule"},
              std::pair{&zeziVuziz, L"ZeziVuzizModule"}})
            ASSERT_NE(loader->LoadModule(KvString(installation.ModulePath(name).c_str())), nullptr) << name;
    }

    void UseAllParts()
    {
        menu.SetParts({tray.GetSafeHwnd(), cockpit.GetCockpit(), vidaRarid.GetModule(), quickAttendance.GetModule(),
                       zeziVuziz.GetModule()});
        menu.BuildTexts();
    }

    std::vector<std::wstring> CockpitLog() const { return installation.Log(TrayStandIns::kCockpitLog); }
};
} // namespace

TEST(TrayTexts, RunItemAndStarterRules)
{
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* product;
        const wchar_t* item;
    };
    // In the directive case the first %s becomes X and %% becomes one %, while %d and the second
    // %s stay as they are, which gives "X at 100% %d %s".
    const Case cases[] = {
        {L"Open %s", L"Altivo", L"Open Altivo"},
        // One ampersand between blanks shows as one: written doubled.
        {L"Open %s", L"Clean & Fast", L"Open Clean && Fast"},
        {L"Open %s", L"A & B & C", L"Open A && B && C"},
        {L"Open %s", L"R&D", L"Open R&D"},
        // Only the first %s and %% are read: no other directive reaches a formatting call.
        {L"%s at 100%% %d %s", L"X", L"X at 100% %d %s"},
        {L"Open", L"X", L"Open"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RunItemText(test.pattern, test.product), test.item) << test.pattern << L" " << test.product;

    for (const wchar_t* good : {L"dezoririrur.exe", L"Start Altivo.exe"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    // Both kinds of slash are refused, and so is a colon: C:evil.exe has no slash yet leads to the
    // current folder of drive C, and x.exe:stream names a data stream inside a file.
    for (const wchar_t* bad : {L"", L".", L"..", L"..\\evil.exe", L"sub\\starter.exe", L"C:evil.exe",
                               L"\\\\host\\share\\x.exe", L"x.exe:stream", L"a/b.exe"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST_F(TrayMenuTest, TextsComeFromTheShippedFileAndMissingModulesLoseTheirItems)
{
    UseAllParts();
    const HMENU popup = tray.GetPopupMenu();
    ASSERT_NE(popup, nullptr);
    const std::vector<std::wstring> texts = {RunItemText(ShippedTrayText(L"IDS_STRING_RUN"), L""),
                                             L"Quick attendance",
                                             ShippedTrayText(L"IDS_STRING_LASTNOTIFICATION"),
                                             ShippedTrayText(L"IDS_ZEZIVUZIZ_ON"),
                                             ShippedTrayText(L"IDS_STRING_OPTIONS"),
                                             L"",
                                             ShippedTrayText(L"IDS_STRING_INFO"),
                                             ShippedTrayText(L"IDS_STRING_EXIT")};
    for (UINT position = 0; position < texts.size(); ++position)
    {
        EXPECT_EQ(ItemText(popup, position), texts[position]) << position;
        // Position 5 is the separator and has no text. For the others an empty text on both sides
        // would compare equal, so a text missing from the shipped file needs this check of its
        // own.
        if (position != 5)
        {
            EXPECT_FALSE(texts[position].empty()) << "shipped text missing at " << position;
        }
    }
    EXPECT_TRUE(DefaultIsRunItem(tray));
    EXPECT_FALSE(Enabled(popup, TrayCommand::kLastNotification));

    // Without the outside modules their items go; the rest stays in order.
    RecordingTray bare;
    ASSERT_TRUE(bare.Create(nullptr, kCallback, L"tip", LoadIconW(nullptr, IDI_APPLICATION), kIconId, false));
    TrayMenu bareMenu(bare, installation.Folder(), &ShippedTrayText);
    bareMenu.BuildTexts();
    // Three of the eight entries are gone: quick attendance, the last notification and the
    // options. The switch stays without its module, since its command can load the module itself.
    // The 0 is the separator.
    EXPECT_EQ(Commands(bare.GetPopupMenu()), (std::vector<UINT>{TrayCommand::kRun, TrayCommand::kZeziVuziz, 0,
                                                                TrayCommand::kInfo, TrayCommand::kExit}));
    EXPECT_TRUE(DefaultIsRunItem(bare));
}

TEST_F(TrayMenuTest, RefreshFollowsTheLastNotificationEventEachTimeTheMenuOpens)
{
    UseAllParts();
    const HMENU popup = tray.GetPopupMenu();
    // Manual reset, so looking at the event with a wait does not clear it. If the name already
    // exists, CreateEventW opens that event in its present state, hence the reset before the first
    // refresh.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, TrayMenu::kLastNotificationEvent);
    ASSERT_NE(event, nullptr);
    ResetEvent(event);
    menu.Refresh();
    EXPECT_FALSE(Enabled(popup, TrayCommand::kLastNotification));
    SetEvent(event);
    menu.Refresh();
    EXPECT_TRUE(Enabled(popup, TrayCommand::kLastNotification));
    ResetEvent(event);
    menu.Refresh();
    EXPECT_FALSE(Enabled(popup, TrayCommand::kLastNotification));
    CloseHandle(event);

    // The last message is the outside module's to show.
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kLastNotification));
    EXPECT_TRUE(Has(installation.Log(TrayStandIns::kVidaRaridLog), L"ExecuteResolve|1"));
}

TEST_F(TrayMenuTest, SwitchToggledTwiceReturnsToItsFirstTextAndARefusalChangesNothing)
{
    UseAllParts();
    const HMENU popup = tray.GetPopupMenu();
    const std::wstring on = ShippedTrayText(L"IDS_ZEZIVUZIZ_ON");
    const std::wstring off = ShippedTrayText(L"IDS_ZEZIVUZIZ_OFF");
    // If the two texts were equal, the checks after each toggle would pass without any change.
    ASSERT_NE(on, off);
    EXPECT_EQ(ItemText(popup, TrayMenuPosition::kZeziVuziz), on);
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kZeziVuziz));
    EXPECT_EQ(ItemText(popup, TrayMenuPosition::kZeziVuziz), off);
    menu.Refresh();
    EXPECT_EQ(ItemText(popup, TrayMenuPosition::kZeziVuziz), off);
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kZeziVuziz));
    EXPECT_EQ(ItemText(popup, TrayMenuPosition::kZeziVuziz), on);

    installation.Write(TrayStandIns::kSwitchRefusal, L"refuse");
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kZeziVuziz));
    EXPECT_EQ(ItemText(popup, TrayMenuPosition::kZeziVuziz), on);
    // The cockpit is handed over before each call. The first number is the state asked for: 1,
    // back to 0, then 1 again, which is refused and leaves the state at 0.
    EXPECT_EQ(installation.Log(TrayStandIns::kSwitchLog),
              (std::vector<std::wstring>{L"SetCockpit|cockpit", L"Switch|1|2", L"SetCockpit|cockpit", L"Switch|0|2",
                                         L"SetCockpit|cockpit", L"Switch|1|2|refused"}));

    // Without the switch loaded at the start, the command loads it for itself.
    installation.Remove(TrayStandIns::kSwitchRefusal);
    // SetParts alone leaves the built menu as it is, so the popup handle stays good. The refused
    // call left the switch unmoved, so this toggle leads to the second text.
    menu.SetParts(
        {tray.GetSafeHwnd(), cockpit.GetCockpit(), vidaRarid.GetModule(), quickAttendance.GetModule(), nullptr});
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kZeziVuziz));
    EXPECT_EQ(ItemText(popup, TrayMenuPosition::kZeziVuziz), off);
}

TEST_F(TrayMenuTest, RunUnderTheStarterMarkerOnlyLogsAndTheUpdateNoticeIsDropped)
{
    UseAllParts();
    {
        const StarterMarker marker;
        const TestSupport::TraceLogWatch trace;
        EXPECT_TRUE(menu.OnCommand(TrayCommand::kRun));
        EXPECT_TRUE(trace.OwnLinesContain(L"Vidararid.exe: Starter already running"));
        EXPECT_FALSE(trace.OwnLinesContain(L"Vidararid.exe: Run "));
        menu.OnUpdateAvailable();
    }
    // The same line is looked for here and again once the marker is gone. Finding it there shows
    // that its spelling is right, so its absence here means that the notice was dropped.
    EXPECT_FALSE(Has(CockpitLog(), L"2|ShowMessage|" +
                                       FormatWithProduct(ShippedTrayText(L"IDS_STRING_UPDATE_TEXT"), L"") + L"|" +
                                       ShippedTrayText(L"IDS_STRING_UPDATE_TITLE") + L"|5|" +
                                       ShippedTrayText(L"IDS_STRING_UPDATE_BTN") + L"|"));

    // Without the marker the offer reaches the cockpit with its button and no command.
    menu.OnUpdateAvailable();
    EXPECT_TRUE(Has(CockpitLog(), L"2|ShowMessage|" +
                                      FormatWithProduct(ShippedTrayText(L"IDS_STRING_UPDATE_TEXT"), L"") + L"|" +
                                      ShippedTrayText(L"IDS_STRING_UPDATE_TITLE") + L"|5|" +
                                      ShippedTrayText(L"IDS_STRING_UPDATE_BTN") + L"|"));
}

// The installation as the product ships it: its install.cfg names the main
// program as the starter, and the probe in its place records how it was started.
TEST_F(TrayMenuTest, RunStartsTheShippedStarterOfTheInstallationBare)
{
    UseAllParts();
    ASSERT_TRUE(CopyFileW((std::wstring(TestSupport::kProductInstallation) + L"install.cfg").c_str(),
                          installation.PathOf(L"install.cfg").c_str(), FALSE));
    installation.Files().AddFile(L"drivefresh_starter_probe.exe", L"Altivo.exe");
    const TestSupport::TraceLogWatch trace;
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kRun));
    const std::wstring calls = installation.PathOf(L"starter-calls.txt");
    // The probe is a process of its own, so its file appears some time after the command returns.
    // One bare line break is one start without arguments.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return TestSupport::ReadWholeFile(calls) == "\n"; }))
        << TestSupport::ReadWholeFile(calls);
    EXPECT_TRUE(trace.OwnLinesContain(L"Vidararid.exe: Run " + installation.PathOf(L"Altivo.exe") + L", #0"))
        << trace.NewText();
}

TEST_F(TrayMenuTest, CockpitCommandsAndQuickAttendance)
{
    UseAllParts();
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kOptions));
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kInfo));
    EXPECT_TRUE(menu.OnCommand(TrayCommand::kQuickAttendance));
    // Shown again: the control of the first time is given back first.
    menu.ShowQuickAttendance(false);
    const std::vector<std::wstring> log = CockpitLog();
    EXPECT_TRUE(Has(log, L"8|ShowOptions"));
    EXPECT_TRUE(Has(log, L"7|ShowInfo"));
    EXPECT_EQ(std::count(log.begin(), log.end(), L"9|ShowCtrl|control|0|0|0"), 2);
    // The title was read as the menu was built, first the length, then the text. The second
    // showing releases the held control before it asks for a new one, and that one is still held,
    // so no release ends the list.
    EXPECT_EQ(installation.Log(TrayStandIns::kQuickAttendanceLog),
              (std::vector<std::wstring>{L"GetTitle|length", L"GetTitle|text", L"GetGUICtrl", L"ReleaseGUICtrl",
                                         L"GetGUICtrl"}));
    // False means that the menu does not handle the command: exit is left to the caller.
    EXPECT_FALSE(menu.OnCommand(TrayCommand::kExit));

    // Without a cockpit nothing is asked of the module.
    menu.SetParts({tray.GetSafeHwnd(), nullptr, vidaRarid.GetModule(), quickAttendance.GetModule(), nullptr});
    const TestSupport::TraceLogWatch trace;
    menu.ShowQuickAttendance(true);
    EXPECT_TRUE(trace.OwnLinesContain(L"ShowDirazOzoraroded - no cockpit"));
    // Still the five lines from above: without a cockpit even the held control is not released.
    EXPECT_EQ(installation.Log(TrayStandIns::kQuickAttendanceLog).size(), 5u);
}

TEST(NewerVersion, KeptVersionIsComparedAndBroughtUpToDate)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring settings = folder.Path(L"main.ini");
    // Vidararid.exe of the test folder has a version resource; the test program has none.
    const std::wstring versioned = TestSupport::ProgramFolder() + L"Vidararid.exe";
    // Reads the file anew at each call. A missing file, section or key gives the empty default.
    const auto kept = [&] {
        wchar_t text[64] = {};
        GetPrivateProfileStringW(L"VERSION", L"LastVersionNumber", L"", text, 64, settings.c_str());
        return std::wstring(text);
    };
    // The first start only keeps the version.
    EXPECT_FALSE(InstalledVersionChanged(versioned, settings));
    const std::wstring installed = kept();
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed.find(L','), std::wstring::npos);
    EXPECT_FALSE(InstalledVersionChanged(versioned, settings));

    ASSERT_TRUE(WritePrivateProfileStringW(L"VERSION", L"LastVersionNumber", L"0.9", settings.c_str()));
    // The change is reported once: the call also stores the installed version, so the next one
    // returns false.
    EXPECT_TRUE(InstalledVersionChanged(versioned, settings));
    EXPECT_EQ(kept(), installed);
    EXPECT_FALSE(InstalledVersionChanged(versioned, settings));

    // The form earlier versions kept, a blank after each dot, is the same version.
    EXPECT_EQ(installed.find(L' '), std::wstring::npos);
    std::wstring withBlanks;
    for (const wchar_t c : installed)
        withBlanks += c == L'.' ? std::wstring(L". ") : std::wstring(1, c);
    ASSERT_TRUE(WritePrivateProfileStringW(L"VERSION", L"LastVersionNumber", withBlanks.c_str(), settings.c_str()));
    EXPECT_FALSE(InstalledVersionChanged(versioned, settings));
    EXPECT_EQ(kept(), installed);

    // A main program without a version tells nothing and leaves the kept one.
    EXPECT_FALSE(InstalledVersionChanged(folder.Path(L"missing.exe"), settings));
    // Had the call stored an empty version, the next start would count as a first one and a real
    // change would go unreported.
    EXPECT_EQ(kept(), installed);
}

TEST_F(TrayMenuTest, VidaRaridStandInTakesTheWizardsProfile)
{
    using SetProfile = void(__stdcall*)(int);
    // The type has to match the export's calling convention and its int parameter, as the compiler
    // cannot check either. Going through void* keeps the compiler from warning about a cast
    // between unrelated function types.
    const auto set = reinterpret_cast<SetProfile>(
        reinterpret_cast<void*>(GetProcAddress(vidaRarid.GetLibrary(), "SetVidaRaridProfile")));
    ASSERT_NE(set, nullptr);
    const TestSupport::TraceLogWatch trace;
    set(3);
    EXPECT_TRUE(trace.OwnLinesContain(L"SetVidaRaridProfile 3"));
}
