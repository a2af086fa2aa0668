// The welcome pages: the strip cut into pages, Next and Done, the usage
// events, and the first-start call that shows them once.
#include "main/window/welcome/WelcomeDlg.h"
#include "main/window/welcome/WelcomePagesOnce.h"

#include "tests/main/window/DialogTestFixture.h"
#include "tests/toolkit/ToolkitTestSupport.h"

namespace
{
// Shows the welcome pages from strip pictures that the tests paint themselves, and reads the
// dialog from a script step running in its modal loop. SetUp makes a grafix folder in the sandbox
// and lets the dialog services point there, so WriteStrip only has to put a picture of the wanted
// type into it before the dialog is built. Some tests run CWelcomeDlg directly; the others set the
// welcometype and welcomepages install values and go through ShowWelcomePagesOnce, which clears
// the type again.
class WelcomeDlgTest : public DialogTestFixture
{
  protected:
    void SetUp() override
    {
        DialogTestFixture::SetUp();
        if (IsSkipped())
            return;
        m_sandbox.CreateFolder(L"grafix");
        // No test writes all.png; the path matters for its folder, where the strips are found by
        // their type. It is set before the scope takes the services.
        m_services.grafixImagePath = m_sandbox.Path(L"grafix\\all.png").c_str();
        m_scope = std::make_unique<ScopedDialogServices>(m_services);
    }
    void TearDown() override
    {
        // Ends the scope while the fixture is still set up. Left to the destructor, it would go
        // only after the base TearDown. After a skipped SetUp it is null and the reset does
        // nothing.
        m_scope.reset();
        DialogTestFixture::TearDown();
    }

    // grafix\<type>.png, 120 pixels wide.
    void WriteStrip(const std::wstring& type, int height) const
    {
        ToolkitTest::WritePng(m_sandbox.Path(L"grafix\\" + type + L".png"), 120, height,
                              std::vector<Gdiplus::ARGB>(static_cast<size_t>(120 * height), 0xFF336699));
    }

    std::unique_ptr<ScopedDialogServices> m_scope;
};

TEST_F(WelcomeDlgTest, PageHeightsRoundUp)
{
    struct Case
    {
        int height, pages, pageHeight;
    };
    // A remainder adds one row to the page height: 901 / 3 is 300 and a rest, so 301, and 7 / 2
    // gives 4. An even division stays as it is.
    for (const Case& c : {Case{900, 3, 300}, Case{901, 3, 301}, Case{899, 3, 300}, Case{10, 1, 10}, Case{7, 2, 4}})
        EXPECT_EQ(WelcomePageHeight(c.height, c.pages), c.pageHeight) << c.height << " / " << c.pages;
    // Pages count from 1, so the third starts at 2 * 301 = 602 and ends at 602 + 301 = 903.
    const RECT last = WelcomePagePart(3, 120, 301);
    EXPECT_EQ(last.top, 602);
    EXPECT_EQ(last.bottom, 903) << "reaches below a picture of 901";
}

TEST_F(WelcomeDlgTest, ThreePagesShowTheirRowsAndTheLastHasDoneWithoutCancel)
{
    // 900 divides evenly into three pages, 901 does not.
    for (const int height : {900, 901})
    {
        // A picture of its own name each: the image cache keeps a file once loaded.
        const std::wstring type = L"strip" + std::to_wstring(height);
        WriteStrip(type, height);
        CWelcomeDlg dialog(3, type.c_str(), m_main->Handle());
        ASSERT_TRUE(dialog.HasPicture());
        std::vector<std::pair<LONG, LONG>> rows;
        std::vector<bool> cancelShown;
        CString nextText;
        CString lastText;
        RECT client{};
        DialogScript script;
        script.Then([&](HWND shown) {
            GetClientRect(shown, &client);
            nextText = dialog.GetNextButton().GetLabelText(0);
            for (int press = 0; press < 3; ++press)
            {
                // Read before the click, because the third click ends the dialog.
                rows.emplace_back(dialog.GetShownRect().top, dialog.GetShownRect().bottom);
                cancelShown.push_back(IsWindowVisible(GetDlgItem(shown, CWelcomeDlg::kCancelButtonId)) != 0);
                if (press == 2)
                    lastText = dialog.GetNextButton().GetLabelText(0);
                ClickControl(shown, CWelcomeDlg::kNextButtonId);
            }
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        const LONG page = height == 900 ? 300 : 301;
        // For 901 these are 0 to 301, 301 to 602 and 602 to 903: each page starts where the one
        // before it ends.
        EXPECT_EQ(rows, (std::vector<std::pair<LONG, LONG>>{{0, page}, {page, 2 * page}, {2 * page, 3 * page}}));
        EXPECT_EQ(cancelShown, (std::vector<bool>{true, true, false}));
        EXPECT_NE(std::wstring(nextText.GetString()), std::wstring(lastText.GetString()));
        EXPECT_EQ(std::wstring(lastText.GetString()), L"Done");
        EXPECT_EQ(client.right, 120);
        // The client area is the page and 75 pixels more, so 375 for the strip of 900 and 376 for
        // that of 901.
        EXPECT_EQ(client.bottom, page + 75);
    }
    // Stands after the loop, so it holds the events of both dialogs.
    EXPECT_EQ(Labels("INTRO_DIALOG"), (std::vector<std::string>{"SHOW", "CLOSE_OK", "SHOW", "CLOSE_OK"}));
}

TEST_F(WelcomeDlgTest, OnePageEndsOnTheFirstNextAndIsShownOnlyOnce)
{
    WriteStrip(L"intro", 200);
    SetInstallValue(L"install", L"welcometype", L"intro");
    SetInstallValue(L"install", L"welcomepages", L"1");
    bool cancelShown = false;
    DialogScript script;
    script.Then([&](HWND shown) {
        cancelShown = IsWindowVisible(GetDlgItem(shown, CWelcomeDlg::kCancelButtonId)) != 0;
        ClickControl(shown, CWelcomeDlg::kNextButtonId);
    });
    ShowWelcomePagesOnce(CWnd::FromHandle(m_main->Handle()));
    // A single page is the first and the last at once and keeps its Cancel button, unlike the last
    // of three pages.
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(Labels("INTRO_DIALOG"), (std::vector<std::string>{"SHOW", "CLOSE_OK"}));
    EXPECT_EQ(InstallValue(L"install", L"welcometype"), L"");

    script.Then([](HWND unexpected) { PostMessageW(unexpected, WM_CLOSE, 0, 0); });
    ShowWelcomePagesOnce(CWnd::FromHandle(m_main->Handle()));
    // The second call found the type cleared and opened nothing, so the step was never taken.
    EXPECT_EQ(script.Pending(), 1u);
}

TEST_F(WelcomeDlgTest, NoPictureOrNoPagesShowNothingAndStillClearTheType)
{
    WriteStrip(L"intro", 200);
    struct Case
    {
        const wchar_t* type;
        const wchar_t* pages;
    };
    // The first case has pages but no picture. The others have the picture written above, so only
    // the count can stop them: zero, negative and not a number.
    for (const Case& c : {Case{L"missing", L"2"}, Case{L"intro", L"0"}, Case{L"intro", L"-3"}, Case{L"intro", L"abc"}})
    {
        SetInstallValue(L"install", L"welcometype", c.type);
        SetInstallValue(L"install", L"welcomepages", c.pages);
        // A new script for each case, so that the steps left over from earlier cases are not
        // counted.
        DialogScript script;
        script.Then([](HWND unexpected) { PostMessageW(unexpected, WM_CLOSE, 0, 0); });
        ShowWelcomePagesOnce(nullptr);
        EXPECT_EQ(script.Pending(), 1u) << c.type << " " << c.pages;
        EXPECT_EQ(InstallValue(L"install", L"welcometype"), L"") << c.type << " " << c.pages;
    }
    EXPECT_TRUE(Labels("INTRO_DIALOG").empty());
}

TEST_F(WelcomeDlgTest, TheCloseBoxEndsWithCancel)
{
    WriteStrip(L"intro", 200);
    CWelcomeDlg dialog(2, L"intro", m_main->Handle());
    DialogScript script;
    script.Then([](HWND shown) { PostMessageW(shown, WM_CLOSE, 0, 0); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(Labels("INTRO_DIALOG"), (std::vector<std::string>{"SHOW", "CLOSE_CANCEL"}));
}
} // namespace
