// The settings dialog under the display, driven by its commands and check-box
// clicks, with the recording tracker and the fakes of DialogTestFixture.
#include "main/window/settings/SettingsDlg.h"

#include "tests/main/window/DialogTestFixture.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include "platform/Handles.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include <algorithm>
#include <cstring>

namespace
{
using LabelList = std::vector<std::string>;

// Tells the settings dialog from a warning by its tray box, so a script step can check which of
// the two windows it was given.
bool IsSettingsDialog(HWND dialog)
{
    return GetDlgItem(dialog, static_cast<int>(CSettingsDlg::kTrayBoxId)) != nullptr;
}

// Both buttons must be there: the tests below answer the warning with 1026 for OK and 1027 for
// Cancel.
bool IsWarningDialog(HWND dialog)
{
    return GetDlgItem(dialog, 1026) != nullptr && GetDlgItem(dialog, 1027) != nullptr;
}

// The change events among the labels (everything but "SHOW").
LabelList Changes(const LabelList& labels)
{
    LabelList changes;
    // Keeps order and repeats, so a comparison with the result also catches an event sent twice or
    // out of turn.
    std::copy_if(labels.begin(), labels.end(), std::back_inserter(changes),
                 [](const std::string& label) { return label != "SHOW"; });
    return changes;
}

// Each test sets the stored state with Load, queues script steps and then calls DoModal, which
// runs until a step closes the dialog. The steps are used up one per dialog opened, so a step left
// pending proves that a further dialog did not appear.
class SettingsDlgTest : public DialogTestFixture
{
  protected:
    // Loaded state: automatic check, report, tracking, tray.
    void Load(bool autoCheck, bool report, bool tracking, bool tray)
    {
        m_settings[L"AUTOCHECK_ACTIVE"] = autoCheck;
        m_settings[L"REPORTDLG"] = report;
        // The usage-data choice lives in install.cfg as the text 1 or 0, not in the settings map,
        // so a test that makes settings writes fail does not touch it. The user's own choice stays
        // at None here.
        SetInstallValue(L"install", L"tracking", tracking ? L"1" : L"0");
        m_registered = tray;
    }
};

// The dialog gets no parent, yet its position has to follow the main window, so the expected
// corner comes from the fixture's window and not from the screen.
TEST_F(SettingsDlgTest, WithoutStylesItIsCentredOnTheMainWindowOverItsBlueFill)
{
    Load(true, true, false, true);
    CSettingsDlg dialog(nullptr);
    RECT window{};
    COLORREF fill = 0;
    DialogScript script;
    script.Then([&](HWND shown) {
        GetWindowRect(shown, &window);
        RECT client{};
        GetClientRect(shown, &client);
        // The canvas starts black, so a pixel the dialog fails to paint cannot pass for the blue
        // fill.
        ToolkitTest::Canvas canvas(client.right, client.bottom, 0x000000);
        dialog.Render(canvas.Dc());
        // Left of the buttons, below the rows: nothing but the fill.
        fill = canvas.At(5, client.bottom / 2 + 40);
        ClickControl(shown, CSettingsDlg::kCancelButtonId);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Main window (100, 50) 1000 x 700: +70, +60.
    EXPECT_EQ(window.left, 170);
    EXPECT_EQ(window.top, 110);
    EXPECT_EQ(window.right - window.left, 860);
    EXPECT_EQ(window.bottom - window.top, 580);
    EXPECT_EQ(fill, RGB(0, 125, 189));
}

// OK writes both settings-key values even when they equal the loaded ones, whereas the autostart
// entry and the change events depend on a difference from the loaded state. Here the tray box is
// ticked and already registered, so no call may appear.
TEST_F(SettingsDlgTest, OkWithoutChangesWritesTheLoadedValuesAndLeavesTheAutostartAlone)
{
    Load(true, false, true, true);
    CSettingsDlg dialog(nullptr);
    DialogScript script;
    script.Then([&](HWND shown) { ClickControl(shown, CSettingsDlg::kOkButtonId); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(m_settingWrites, (std::vector<std::wstring>{L"AUTOCHECK_ACTIVE=1", L"REPORTDLG=0"}));
    EXPECT_TRUE(m_autostartCalls.empty());
    EXPECT_EQ(InstallValue(L"install", L"tracking"), L"1");
    EXPECT_EQ(Labels("SETTINGSDLG"), LabelList{"SHOW"});
}

TEST_F(SettingsDlgTest, UntickingTheTrayBoxAsksAndAnythingButOkTicksItAgain)
{
    Load(true, true, true, true);
    CSettingsDlg dialog(nullptr);
    std::vector<bool> tickedAfter;
    int warnings = 0;
    // The click opens the warning, and the next script step answers it before the click returns.
    // The box can therefore be read right after it, already holding the outcome of that answer.
    const auto untick = [&](HWND settings) {
        ClickControl(settings, CSettingsDlg::kTrayBoxId);
        tickedAfter.push_back(dialog.GetBox(CSettingsDlg::kTrayBoxId)->GetCheck());
    };
    DialogScript script;
    script.Then([&](HWND settings) {
        ASSERT_TRUE(IsSettingsDialog(settings));
        untick(settings); // the close box
        untick(settings); // Cancel
        untick(settings); // OK
        // Default ticks the box again without asking.
        ClickControl(settings, CSettingsDlg::kDefaultButtonId);
        tickedAfter.push_back(dialog.GetBox(CSettingsDlg::kTrayBoxId)->GetCheck());
        ClickControl(settings, CSettingsDlg::kOkButtonId);
    });
    script.Then([&](HWND warning) {
        warnings += IsWarningDialog(warning);
        PostMessageW(warning, WM_CLOSE, 0, 0);
    });
    script.Then([&](HWND warning) {
        warnings += IsWarningDialog(warning);
        ClickControl(warning, 1027);
    });
    script.Then([&](HWND warning) {
        warnings += IsWarningDialog(warning);
        ClickControl(warning, 1026);
    });
    // A spare step for a warning that Default should not open. It closes such a window so that the
    // test fails on its counts instead of waiting for an answer.
    script.Then([&](HWND unexpected) { PostMessageW(unexpected, WM_CLOSE, 0, 0); });

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(warnings, 3);
    EXPECT_EQ(script.Pending(), 1u) << "Default opened a warning";
    // One entry per click: the close box and Cancel restore the tick, OK leaves the box unticked,
    // and Default ticks it again.
    EXPECT_EQ(tickedAfter, (std::vector<bool>{true, true, false, true}));
    // Ticked with a registration already there: untouched, and no change to report.
    EXPECT_TRUE(m_autostartCalls.empty());
    EXPECT_TRUE(Changes(Labels("SETTINGSDLG")).empty());
}

// Giving the tray box its loaded unticked state must not count as the user unticking it. If it
// raised the warning, the first script step would receive that window and the check for the
// settings dialog would fail.
TEST_F(SettingsDlgTest, LoadingAnUntickedTrayBoxAsksNothingAndCancelStoresNothing)
{
    Load(false, false, false, false);
    CSettingsDlg dialog(nullptr);
    bool first = false;
    DialogScript script;
    script.Then([&](HWND shown) {
        first = IsSettingsDialog(shown);
        ClickControl(shown, CSettingsDlg::kCancelButtonId);
    });
    script.Then([&](HWND unexpected) { PostMessageW(unexpected, WM_CLOSE, 0, 0); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(first);
    EXPECT_EQ(script.Pending(), 1u);
    EXPECT_TRUE(m_settingWrites.empty());
    EXPECT_TRUE(m_autostartCalls.empty());
    EXPECT_TRUE(Changes(Labels("SETTINGSDLG")).empty());
}

// The report box is ticked at load, so Default does not change it and only the other three boxes
// send an event. A box is compared with its loaded state, not with its state before the last
// click.
TEST_F(SettingsDlgTest, DefaultThenOkReportsEachBoxUntickedAtLoadAndStoresEverySetting)
{
    Load(false, true, false, false);
    SetInstallValue(L"Install", L"TRAYEXE", L"TrayCopy.exe");
    CSettingsDlg dialog(nullptr);
    DialogScript script;
    script.Then([&](HWND shown) {
        ClickControl(shown, CSettingsDlg::kDefaultButtonId);
        ClickControl(shown, CSettingsDlg::kOkButtonId);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Changes(Labels("SETTINGSDLG")),
              (LabelList{"AUTO_CHECK_ON_PROGRAMSTART__ON", "ALLOW_TRACKING__ON", "RUN_TRAY_ON_WINDOWS_START__ON"}));
    EXPECT_EQ(m_settings[L"AUTOCHECK_ACTIVE"], true);
    // No tracker of its own stores the choice: the dialog does.
    EXPECT_EQ(InstallValue(L"install", L"tracking"), L"1");
    const std::wstring name = TrayAutostartName().GetString();
    // The tray program's file name comes from TRAYEXE in install.cfg and is joined to the program
    // folder; the expected register call carries this full path.
    const std::wstring tray = std::wstring(DialogProgramFolder().GetString()) + L"TrayCopy.exe";
    // The old entry is removed before the new one is written, both under the same name, so the
    // order of the two calls matters here.
    EXPECT_EQ(m_autostartCalls,
              (std::vector<std::wstring>{L"unregister " + name, L"register " + name + L"|" + name + L"|" + tray}));
    EXPECT_TRUE(m_registered);
}

// Three of the four stores fail at the first OK, each for a different reason, and the second OK in
// the same open dialog has to finish them.
TEST_F(SettingsDlgTest, ARefusedWriteIsReportedAndTheDialogStaysOpenUntilItIsStored)
{
    Load(false, false, false, false);
    m_refusedSettings = {L"REPORTDLG"};
    m_registrationRefused = true;
    // install.cfg in a folder that is not there yet: "tracking" cannot be written.
    DialogServices services = m_services;
    services.installCfg = m_sandbox.Path(L"later\\install.cfg").c_str();
    // Takes the place of the fixture's services until the test ends. Declared before the dialog,
    // it is destroyed after it, so the dialog never outlives the services it uses. The other fakes
    // are shared, as the services were copied from the fixture's.
    ScopedDialogServices scope(services);
    CSettingsDlg dialog(nullptr);
    CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
    bool openAfterFirstOk = false;
    LabelList changesAfterFirstOk;
    DialogScript script;
    script.Then([&](HWND shown) {
        ClickControl(shown, CSettingsDlg::kDefaultButtonId);
        ClickControl(shown, CSettingsDlg::kOkButtonId);
        openAfterFirstOk = IsWindow(shown) && IsWindowVisible(shown);
        changesAfterFirstOk = Changes(Labels("SETTINGSDLG"));
        // All three causes are removed while the dialog is still open; the next OK must retry the
        // failed stores without the boxes being clicked again.
        m_refusedSettings.clear();
        m_registrationRefused = false;
        m_sandbox.CreateFolder(L"later");
        ClickControl(shown, CSettingsDlg::kOkButtonId);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The three failures of the first OK share one message, and the second OK adds none.
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_TRUE(openAfterFirstOk);
    // What was stored is reported at once; what was not, only once it is.
    EXPECT_EQ(changesAfterFirstOk, (LabelList{"AUTO_CHECK_ON_PROGRAMSTART__ON"}));
    // The automatic check was stored and reported the first time, so it appears once; the second
    // OK adds just the three that had failed.
    EXPECT_EQ(Changes(Labels("SETTINGSDLG")), (LabelList{"AUTO_CHECK_ON_PROGRAMSTART__ON", "AUTO_SHOWREPORT__ON",
                                                         "ALLOW_TRACKING__ON", "RUN_TRAY_ON_WINDOWS_START__ON"}));
    EXPECT_EQ(m_settings[L"REPORTDLG"], true);
    EXPECT_TRUE(m_registered);
    wchar_t tracking[8] = {};
    // Reads the file at the replaced path, which exists only since the folder was created between
    // the two clicks.
    GetPrivateProfileStringW(L"install", L"tracking", L"", tracking, 8, services.installCfg.GetString());
    EXPECT_EQ(std::wstring(tracking), L"1");
}
// With no choice of the user's own, the box follows install.cfg and starts ticked. Unticking it
// must then be kept in the per-user store, as the shared file refuses the write.
TEST_F(SettingsDlgTest, AWithdrawalIsStoredForTheUserWhereInstallCfgCannotBeWrittenAndShowsNextTime)
{
    Load(false, false, true, false);
    // As a standard user meets the program folder: install.cfg reads but cannot be written.
    const UniqueFileHandle guard(CreateFileW(m_services.installCfg.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle shares reading only, so any attempt to open the file for writing fails while it
    // is held, through both dialogs. Load has to come first: it writes the file that OPEN_EXISTING
    // needs and could not write it afterwards.
    ASSERT_TRUE(guard);
    CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
    bool tickedAtStart = false;
    {
        CSettingsDlg dialog(nullptr);
        DialogScript script;
        script.Then([&](HWND shown) {
            tickedAtStart = dialog.GetBox(CSettingsDlg::kUsageDataBoxId)->GetCheck();
            ClickControl(shown, CSettingsDlg::kUsageDataBoxId);
            ClickControl(shown, CSettingsDlg::kOkButtonId);
            if (answer.Count() > 0)
                ClickControl(shown, CSettingsDlg::kCancelButtonId); // reported as not saved: the dialog stays open
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_TRUE(tickedAtStart);
    EXPECT_EQ(answer.Count(), 0) << "nothing to report as not saved";
    EXPECT_EQ(m_userConsent, UsageConsent::Choice::Withdrawn);
    EXPECT_EQ(InstallValue(L"install", L"tracking"), L"1") << "install.cfg stayed as it was";
    EXPECT_EQ(Changes(Labels("SETTINGSDLG")), LabelList{"ALLOW_TRACKING__OFF"});

    // The next time the box shows the withdrawal, and OK does not give consent back.
    bool tickedNextTime = true;
    // install.cfg still says 1 while the user's choice is Withdrawn, so an unticked box shows that
    // the user's choice takes precedence over the file.
    CSettingsDlg again(nullptr);
    DialogScript script;
    script.Then([&](HWND shown) {
        tickedNextTime = again.GetBox(CSettingsDlg::kUsageDataBoxId)->GetCheck();
        ClickControl(shown, CSettingsDlg::kOkButtonId);
    });
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_FALSE(tickedNextTime);
    EXPECT_EQ(m_userConsent, UsageConsent::Choice::Withdrawn);
}

// The object the dialog's functions rely on: template 109 of 316 x 183 units,
// the boxes behind their identifiers in declaration order, and the
// initialising flag and initial-state map, set only while the dialog runs.
TEST_F(SettingsDlgTest, ItsTemplateMembersAndInitialStatesBeforeAndWhileItRuns)
{
    // Resource type 5 is RT_DIALOG; the null module means the template is looked up in the test
    // program itself.
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(109), MAKEINTRESOURCEW(5));
    ASSERT_NE(found, nullptr);
    const auto* words = static_cast<const WORD*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(words[1], 0xFFFF) << "an extended template";
    DWORD style = 0;
    // In an extended template the version, signature, help identifier and extended style fill
    // words 0 to 5, so the style starts at word 6. Item count, x and y follow in words 8 to 10,
    // which puts width and height at 11 and 12. The copy avoids reading a DWORD through a WORD
    // pointer.
    std::memcpy(&style, words + 6, sizeof style);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
              static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME));
    EXPECT_EQ(static_cast<short>(words[11]), 316);
    EXPECT_EQ(static_cast<short>(words[12]), 183);

    Load(false, true, true, false);
    size_t statesWhileOpen = 0;
    // Starts as true, the opposite of what is expected, so a script step that never ran cannot
    // pass the check at the end.
    bool initialisingWhileOpen = true;
    {
        CSettingsDlg dialog(nullptr);
        EXPECT_FALSE(dialog.IsInitialising());
        EXPECT_TRUE(dialog.GetInitialStates().empty());
        const CZoCtrl_CheckBox* previous = nullptr;
        for (const UINT id : {CSettingsDlg::kAutoCheckBoxId, CSettingsDlg::kTrayBoxId, CSettingsDlg::kReportBoxId,
                              CSettingsDlg::kUsageDataBoxId})
        {
            const CZoCtrl_CheckBox* box = dialog.GetBox(id);
            ASSERT_NE(box, nullptr) << id;
            // Members of one object lie at rising addresses in the order they are declared, so
            // comparing neighbours checks that order; the null start lets the first box pass.
            EXPECT_LT(previous, box) << "declaration order at " << id;
            previous = box;
        }
        // Only the check boxes can be looked up; a button's identifier gives null.
        EXPECT_EQ(dialog.GetBox(CSettingsDlg::kOkButtonId), nullptr);
        DialogScript script;
        script.Then([&](HWND shown) {
            statesWhileOpen = dialog.GetInitialStates().size();
            initialisingWhileOpen = dialog.IsInitialising();
            ClickControl(shown, CSettingsDlg::kCancelButtonId);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        const auto& states = dialog.GetInitialStates();
        // The states are keyed by the box's address and can still be read after DoModal has
        // returned, as long as the dialog object lives. A box without an entry makes at() throw,
        // which fails the test.
        const auto state = [&](UINT id) { return states.at(dialog.GetBox(id)); };
        EXPECT_FALSE(state(CSettingsDlg::kAutoCheckBoxId));
        EXPECT_TRUE(state(CSettingsDlg::kReportBoxId));
        EXPECT_TRUE(state(CSettingsDlg::kUsageDataBoxId));
        EXPECT_FALSE(state(CSettingsDlg::kTrayBoxId));
    }
    EXPECT_EQ(statesWhileOpen, 4u);
    EXPECT_FALSE(initialisingWhileOpen);
}
} // namespace
