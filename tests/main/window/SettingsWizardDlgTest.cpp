// The settings wizard: shown once, its choices taking effect when pressed,
// the owner dimmed while it is open, and the profile call's library lookup.
#include "main/window/wizard/SettingsWizardDlg.h"
#include "main/window/wizard/SettingsWizardOnce.h"

#include "tests/main/window/DialogTestFixture.h"

namespace
{
// Drives the settings wizard from inside its own modal loop: a test queues a DialogScript step and
// then calls ShowSettingsWizardOnce, which comes back once the step has closed the wizard. The
// steps find the visible row, press its option buttons by id and read the labels or the visibility
// of its controls. The effects are checked after the call, in what the fixture recorded: profile
// calls, settings, notes of the owner window and usage labels. The step has to be queued before
// the call that opens the window.
constexpr UINT kFirstChoice = CSettingsWizardListItemCtrl::kFirstChoiceId;

// The row the wizard shows now.
HWND ShownRow(HWND wizard)
{
    // Each hit is passed back as the child to search after, so the loop walks on through the rows;
    // null starts at the first child. With no visible row the result is null.
    HWND row = nullptr;
    while ((row = FindWindowExW(wizard, row, CSettingsWizardListItemCtrl::kClassName, nullptr)) != nullptr)
        if (IsWindowVisible(row))
            return row;
    return nullptr;
}

// The label of each option button a row shows, empty when a shown button has
// none; hidden buttons are left out.
std::vector<std::wstring> ShownChoiceNames(HWND row)
{
    std::vector<std::wstring> names;
    for (UINT column = 0; column < 3; ++column)
    {
        const HWND button = GetDlgItem(row, static_cast<int>(kFirstChoice + column));
        // Also skips a column without a button, as a null handle is not visible. A page with two
        // options gives two names.
        if (!IsWindowVisible(button))
            continue;
        // The cast gives null for a window without an object and for one of another class. Both
        // add an empty name, so the list keeps its length and the comparison shows which column
        // failed.
        auto* control = dynamic_cast<CZoCtrl_Button*>(CWnd::FromHandlePermanent(button));
        names.emplace_back(control ? control->GetLabelText(0).GetString() : L"");
    }
    return names;
}

class SettingsWizardDlgTest : public DialogTestFixture
{
  protected:
    [[nodiscard]] CWnd* Owner() const { return CWnd::FromHandle(m_main->Handle()); }
};

TEST_F(SettingsWizardDlgTest, CancelOnPageOneKeepsTheFirstChoicesAndMarksTheWizardShown)
{
    DialogScript script;
    script.Then([](HWND wizard) { ClickControl(wizard, CSettingsWizardDlg::kCancelButtonId); });
    EXPECT_FALSE(ShowSettingsWizardOnce(Owner())) << "no mobile wizard after Cancel";
    // Nobody pressed an option, yet profile 0 was set: the first choice counts by itself.
    EXPECT_EQ(m_profiles, std::vector<int>{0});
    EXPECT_EQ(m_settings[L"AUTOCHECK_ACTIVE"], true);
    EXPECT_EQ(m_settings[L"SETTINGSWIZARD_SHOWN"], true);
    EXPECT_EQ(m_main->Notes(), "10");
    EXPECT_EQ(Labels("SETTINGSWIZARDDLG"), std::vector<std::string>{"SHOW"});
}

TEST_F(SettingsWizardDlgTest, ChoicesTakeEffectWhenPressedAndOkOnPageTwoAsksForTheMobileWizard)
{
    std::vector<bool> thirdColumnShown;
    std::vector<bool> columnsShown;
    DialogScript script;
    script.Then([&](HWND wizard) {
        const HWND vidararid = ShownRow(wizard);
        SendClickCommand(vidararid, kFirstChoice + 1);
        SendClickCommand(vidararid, kFirstChoice);
        thirdColumnShown.push_back(IsWindowVisible(GetDlgItem(vidararid, static_cast<int>(kFirstChoice + 2))) != 0);
        ClickControl(wizard, CSettingsWizardDlg::kOkButtonId);
        // Looked up again because Ok has moved to page two, which shows another row.
        const HWND autoCheck = ShownRow(wizard);
        for (UINT column = 0; column < 3; ++column)
            columnsShown.push_back(IsWindowVisible(GetDlgItem(autoCheck, static_cast<int>(kFirstChoice + column))) !=
                                   0);
        SendClickCommand(autoCheck, kFirstChoice + 1);
        ClickControl(wizard, CSettingsWizardDlg::kOkButtonId);
    });
    EXPECT_TRUE(ShowSettingsWizardOnce(Owner()));
    // The leading 0 was set before any press; 1 and 0 are the two presses above.
    EXPECT_EQ(m_profiles, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(thirdColumnShown, std::vector<bool>{true});
    EXPECT_EQ(columnsShown, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(m_settings[L"AUTOCHECK_ACTIVE"], false);
    // The same notes as after Cancel, so neither the presses nor the change of page add one.
    EXPECT_EQ(m_main->Notes(), "10");

    // The second start shows nothing.
    script.Then([](HWND unexpected) { PostMessageW(unexpected, WM_CLOSE, 0, 0); });
    EXPECT_FALSE(ShowSettingsWizardOnce(Owner()));
    // The step is still waiting, so no window took it. Had a wizard opened, the step would have
    // closed it and the test would fail here instead of hanging.
    EXPECT_EQ(script.Pending(), 1u);
}

TEST_F(SettingsWizardDlgTest, EveryOptionButtonNamesItsOptionWhetherChosenOrNot)
{
    std::vector<std::vector<std::wstring>> pages;
    DialogScript script;
    script.Then([&](HWND wizard) {
        const HWND vidararid = ShownRow(wizard);
        pages.push_back(ShownChoiceNames(vidararid));
        SendClickCommand(vidararid, kFirstChoice + 2);
        pages.push_back(ShownChoiceNames(vidararid));
        ClickControl(wizard, CSettingsWizardDlg::kOkButtonId);
        pages.push_back(ShownChoiceNames(ShownRow(wizard)));
        ClickControl(wizard, CSettingsWizardDlg::kCancelButtonId);
    });
    (void)ShowSettingsWizardOnce(Owner());
    const std::vector<std::wstring> vidararid{L"Warn me", L"Check and warn", L"Off"};
    const std::vector<std::wstring> autoCheck{L"Check at start", L"Only on request"};
    EXPECT_EQ(pages, (std::vector<std::vector<std::wstring>>{vidararid, vidararid, autoCheck}));
}

TEST_F(SettingsWizardDlgTest, AMissingProfileLibraryOrExportIsIgnored)
{
    // No library at all, and a trusted library without the export.
    EXPECT_FALSE(CallVidaRaridProfile(m_sandbox.Path().c_str(), 1));
    // Asserted, since without the copy the next call would only repeat the case of the missing
    // library. FALSE lets the copy replace a file already standing at that path.
    ASSERT_TRUE(CopyFileW((TrackerFolder() + L"statbeacon.dll").c_str(),
                          m_sandbox.Create(L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll").c_str(), FALSE));
    EXPECT_FALSE(CallVidaRaridProfile(m_sandbox.Path().c_str(), 1));

    // The wizard goes on without it.
    m_services.setVidaRaridProfile = [this](int profile) {
        return CallVidaRaridProfile(m_sandbox.Path(L"missing\\").c_str(), profile);
    };
    ScopedDialogServices scope(m_services);
    DialogScript script;
    script.Then([](HWND wizard) {
        // The first Ok goes to page two, the second ends the wizard.
        ClickControl(wizard, CSettingsWizardDlg::kOkButtonId);
        ClickControl(wizard, CSettingsWizardDlg::kOkButtonId);
    });
    EXPECT_TRUE(ShowSettingsWizardOnce(Owner()));
}
} // namespace
