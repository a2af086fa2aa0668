// The tray shutdown warning: its lines from the vidararid list file, its
// content size, and how it ends.
#include "main/window/settings/TrayShutdownWarningDlg.h"

#include "foundation/paths/LocalizedTexts.h"
#include "tests/main/window/DialogTestFixture.h"

namespace
{
// Runs the tray shutdown warning modally over the fixture's main window and looks at it from a
// queued script step, which also ends it. SetUp points the UserContentPath install value to a
// sandbox folder, and WriteList puts the list file below that folder, so the list has to be
// written before the dialog is built. Without a call of WriteList the dialog finds no entries.
class TrayShutdownWarningDlgTest : public DialogTestFixture
{
  protected:
    void SetUp() override
    {
        DialogTestFixture::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for here
        // before going on.
        if (IsSkipped())
            return;
        SetInstallValue(L"install", L"UserContentPath", m_sandbox.Path(L"user\\").c_str());
    }

    void WriteList(const std::string& entries) const
    {
        // The entries go in as raw XML, so a caller brings its own tabs, line ends and escapes.
        m_sandbox.Create(L"user\\VidaZuzevUdiruvCheckModule\\settings.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vidararids>\n\t<settings>\n" + entries +
                             "\t</settings>\n</vidararids>\n");
    }
};

TEST_F(TrayShutdownWarningDlgTest, TheListShowsNamedEntriesUnderTheIdsOfTheirPlace)
{
    WriteList("\t\t<BrowserCleanerVidaRarid><active>1</active></BrowserCleanerVidaRarid>\n"
              "\t\t<DataManagerVidaRarid><name>Data manager</name></DataManagerVidaRarid>\n"
              "\t\t<DiskWatchVidaRarid><name>Disk watch</name></DiskWatchVidaRarid>\n"
              "\t\t<NamelessVidaRarid><active>1</active></NamelessVidaRarid>\n");
    CWnd* owner = CWnd::FromHandle(m_main->Handle());
    CTrayShutdownWarningDlg dialog(owner);
    std::vector<bool> present;
    std::vector<CString> texts;
    DialogScript script;
    script.Then([&](HWND shown) {
        for (const UINT id : {2027u, 2028u, 2029u, 2030u, 3027u, 3028u, 3029u, 3030u})
            present.push_back(GetDlgItem(shown, static_cast<int>(id)) != nullptr);
        for (const auto& label : dialog.GetEntryLabels())
            texts.push_back(label->GetText());
        ClickControl(shown, CTrayShutdownWarningDlg::kOkButtonId);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Ids 2027 to 2030 come first, then 3027 to 3030. The entries at places 0 and 2 are shown and
    // keep the ids of their place: Disk watch has 2029 and 3029, and the entry left out before it
    // leaves a gap.
    EXPECT_EQ(present, (std::vector<bool>{true, false, true, false, true, false, true, false}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], LoadLocalizedString(L"IDS_STRING_TITLE", true, L"Webscrub"));
    // Without this the comparison above would also hold if both lookups found nothing.
    EXPECT_FALSE(texts[0].IsEmpty());
    EXPECT_EQ(texts[1], CString(L"Disk watch"));
}

TEST_F(TrayShutdownWarningDlgTest, WithoutAListTheButtonsAndMarginsSetTheWidthAndItCentresOnItsParent)
{
    CTrayShutdownWarningDlg dialog(CWnd::FromHandle(m_main->Handle()));
    RECT client{};
    RECT window{};
    // Starts at 99 so that the 0 expected below can only come from the script.
    size_t entries = 99;
    DialogScript script;
    script.Then([&](HWND shown) {
        GetClientRect(shown, &client);
        GetWindowRect(shown, &window);
        entries = dialog.GetEntryLabels().size();
        ClickControl(shown, CTrayShutdownWarningDlg::kCancelButtonId);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(client.right, 345);
    // Half of the width left over, added to the parent's left edge: a window 345 wide would start
    // at 100 + 655 / 2 = 427.
    EXPECT_EQ(window.left, 100 + (1000 - (window.right - window.left)) / 2);
}

TEST_F(TrayShutdownWarningDlgTest, TheCloseBoxAndEscapeEndLikeCancel)
{
    for (const auto& close :
         std::vector<std::function<void(HWND)>>{[](HWND shown) { PostMessageW(shown, WM_CLOSE, 0, 0); },
                                                [](HWND shown) { PostMessageW(shown, WM_SYSCOMMAND, SC_CLOSE, 0); },
                                                [](HWND shown) { PostMessageW(shown, WM_COMMAND, IDCANCEL, 0); }})
    {
        CTrayShutdownWarningDlg dialog(CWnd::FromHandle(m_main->Handle()));
        DialogScript script;
        script.Then(close);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
}
} // namespace
