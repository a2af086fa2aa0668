// The about dialog: its place, the product name beside a product image, and
// what its links open and report.
#include "main/window/about/AboutDlg.h"

#include "tests/main/window/DialogTestFixture.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
class AboutDlgTest : public DialogTestFixture
{
  protected:
    // Runs the dialog, clicks the ids in order, then closes it.
    void ClickAll(const std::vector<UINT>& ids)
    {
        // ClickAll builds a new dialog on every call, so values set with SetInstallValue
        // beforehand are in place before it is constructed.
        CAboutDlg dialog(nullptr);
        DialogScript script;
        script.Then([&](HWND shown) {
            for (const UINT id : ids)
                ClickControl(shown, id);
            // The close click has to come last: it ends the modal loop, and without it DoModal
            // below would not return.
            ClickControl(shown, CAboutDlg::kCloseId);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
};

TEST_F(AboutDlgTest, ItIsPlacedOnTheMainWindowAndHidesTheNameBesideAProductImage)
{
    // The shipped styles have a product image; without the style library there is none.
    for (const bool styled : {true, false})
    {
        // The library is unloaded before the dialog is constructed and loaded again right after
        // DoModal. The checks are EXPECT, which does not leave the function, so the reload is
        // reached even when one fails.
        if (!styled)
            UnloadStyler();
        CAboutDlg dialog(nullptr);
        RECT window{};
        bool nameShown = false;
        DialogScript script;
        script.Then([&](HWND shown) {
            GetWindowRect(shown, &window);
            // Both values are read inside the step, while the window exists; once DoModal has
            // returned there is no window left to measure.
            nameShown = IsWindowVisible(dialog.GetProductNameLabel().GetSafeHwnd()) != 0;
            ClickControl(shown, CAboutDlg::kCloseId);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        if (!styled)
            LoadStyler();
        // The dialog is centred on the fixture's owner window, which stands at 100, 50 and
        // measures 1000 by 700: 100 + (1000 - 860) / 2 = 170 and 50 + (700 - 580) / 2 = 110.
        EXPECT_EQ(window.left, 170);
        EXPECT_EQ(window.top, 110);
        EXPECT_EQ(window.right - window.left, 860);
        EXPECT_EQ(window.bottom - window.top, 580);
        EXPECT_EQ(nameShown, !styled);
    }
}

TEST_F(AboutDlgTest, LinksOpenTheirAddressesAndSendTheirEvents)
{
    SetInstallValue(L"web", L"helpURL", L"https://help.example/");
    // The upper-case scheme counts as a web address, and the value reaches the shell with its case
    // unchanged.
    SetInstallValue(L"web", L"privpolicyURL", L"HTTP://privacy.example/");
    SetInstallValue(L"web", L"eula", L"C:\\windows\\system32\\calc.exe");
    ClickAll({CAboutDlg::kSupportId, CAboutDlg::kPrivacyId, CAboutDlg::kEulaId});
    EXPECT_EQ(m_opened, (std::vector<std::wstring>{L"https://help.example/", L"HTTP://privacy.example/"}))
        << "a value that is not a web address opens nothing";
    // BTN_EULA is expected although its value opened nothing: the event reports the click, not the
    // opening.
    EXPECT_EQ(Labels("ABOUTDLG"),
              (std::vector<std::string>{"SHOW", "BTN_HELPURL", "BTN_PRIVACYURL", "BTN_EULA", "BTN_CLOSE"}));
}

TEST_F(AboutDlgTest, TheLogAndReportsLieBelowTheUserContentFolder)
{
    const std::wstring program = DialogProgramFolder().GetString();
    struct Case
    {
        const wchar_t* userContent;
        std::vector<std::wstring> opened;
    };
    // A relative folder is joined to the program folder, an absolute one is used as it stands, and
    // an empty one opens neither target.
    for (const Case& c :
         {Case{L"content\\", {program + L"content\\ExceptionHandlerDll\\trace.log", program + L"content\\reports"}},
          Case{L"C:\\data\\", {L"C:\\data\\ExceptionHandlerDll\\trace.log", L"C:\\data\\reports"}}, Case{L"", {}}})
    {
        // The fixture gathers opened targets over the whole test, so each case starts from an
        // empty list.
        m_opened.clear();
        SetInstallValue(L"install", L"UserContentPath", c.userContent);
        ClickAll({CAboutDlg::kLogId, CAboutDlg::kReportsId});
        EXPECT_EQ(m_opened, c.opened) << c.userContent;
    }
    // The tracker log is not emptied between the cases, so the three runs leave three pairs of
    // SHOW and BTN_CLOSE.
    EXPECT_EQ(Labels("ABOUTDLG"),
              (std::vector<std::string>{"SHOW", "BTN_CLOSE", "SHOW", "BTN_CLOSE", "SHOW", "BTN_CLOSE"}))
        << "the log and reports links send no event";
}

TEST(AboutAddressTest, OnlyHttpAndHttpsAddressesAreOpened)
{
    struct Case
    {
        const wchar_t* address;
        bool openable;
    };
    // The scheme is matched without regard to case, but something must follow it, and a leading
    // space is not trimmed away.
    for (const Case& c : {Case{L"https://x.example/", true}, Case{L"http://x.example", true},
                          Case{L"HtTpS://x.example", true}, Case{L"https://", false}, Case{L"file:///C:/x", false},
                          Case{L"C:\\x.exe", false}, Case{L"", false}, Case{L" https://x.example", false}})
        EXPECT_EQ(IsOpenableWebAddress(c.address), c.openable) << c.address;
}
} // namespace
