// The report dialog on its own: the rows and height a summary gives, and what
// its open-report button hands to the shell.
#include "main/window/report/ReportDlg.h"

#include "main/controls/report/ReportRules.h"
#include "tests/main/window/DialogTestFixture.h"

#include <limits>

namespace
{
// Turns raw statistics strings into report entries and gives them to the dialog before it runs.
// SetReport settles which rows there are, DoModal then shows them, and a script step measures or
// clicks while the window exists, as neither is possible once it has closed.
class ReportDlgTest : public DialogTestFixture
{
  protected:
    ReportEntry Summary(const wchar_t* statistics, const std::wstring& path = std::wstring())
    {
        ReportEntry entry;
        entry.title = L"All";
        entry.summary = true;
        entry.statistics = ReadReportStatistics(statistics);
        entry.reportFilePath = path.c_str();
        return entry;
    }
};
} // namespace

// 12345 in the first field reads as 12.345 seconds and 7 in the fourth as the traces row; the zero
// fields between them give no row, so two remain.
TEST_F(ReportDlgTest, BootTimeAndPrivacyGiveTwoRowsAndTheHeightFollowsThem)
{
    CReportDlg dialog(m_main->Handle());
    const ReportEntry entry = Summary(L"12345#0#0#7");
    ASSERT_TRUE(dialog.SetReport(&entry));
    ASSERT_EQ(dialog.GetLines().size(), 2u);
    EXPECT_EQ(std::wstring(dialog.GetLines()[0].GetString()), L"Windows starts 12.345 seconds faster");
    EXPECT_EQ(std::wstring(dialog.GetLines()[1].GetString()), L"7 traces removed");
    EXPECT_EQ(std::wstring(dialog.GetRowHeadlines()[1].GetString()), L"More privacy");

    RECT window{};
    int expected = 0;
    DialogScript script;
    script.Then([&](HWND shown) {
        GetWindowRect(shown, &window);
        const int icon = dialog.GetIcon().GetImageHeight();
        const int box = std::max(dialog.GetCheckBox().GetCheckImageHeight(), dialog.GetCheckLabel().GetLineHeight());
        // With an icon no taller than 150 the fixed parts come to 150 + 66 + 40 + 20 + 20 = 296;
        // the headline and the taller of check image and label are measured, as they vary with the
        // font and images.
        expected = std::max(icon, 150) + 66 + 40 + dialog.GetHeadline().GetLineHeight() + 20 + 20 + box;
        ClickControl(shown, CReportDlg::kCloseId);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(window.right - window.left, 750);
    EXPECT_EQ(window.bottom - window.top, expected);
    EXPECT_EQ((window.left + window.right) / 2, 100 + 1000 / 2) << "centred over its owner";
}

// A 5 in the sixth field alone makes SetReport return false, as null does. The largest unsigned
// 64-bit value in the eighth field still gives a row with a headline, but its text stays empty.
TEST_F(ReportDlgTest, UpdatesAloneGiveNoRowAndNoMobileFigureAnEmptyLine)
{
    CReportDlg dialog(nullptr);
    const ReportEntry updates = Summary(L"0#0#0#0#0#5#0#0");
    EXPECT_FALSE(dialog.SetReport(&updates));
    EXPECT_FALSE(dialog.SetReport(nullptr));
    const ReportEntry mobile = Summary(L"0#0#0#0#0#0#0#18446744073709551615");
    ASSERT_TRUE(dialog.SetReport(&mobile));
    EXPECT_TRUE(dialog.GetLines()[0].IsEmpty());
    EXPECT_EQ(std::wstring(dialog.GetRowHeadlines()[0].GetString()), L"Less mobile data");
}

TEST_F(ReportDlgTest, TheOpenReportButtonOpensOnlyAReportOfTheReportsFolder)
{
    SetInstallValue(L"install", L"UserContentPath", m_sandbox.Path().c_str());
    const std::wstring inside = m_sandbox.Create(L"reports\\report-1.txt", "report");
    const std::wstring outside = m_sandbox.Create(L"other\\report-1.txt", "report");
    // As text this path begins with the reports folder, yet it resolves to the file in "other", so
    // a plain prefix comparison would accept it.
    const std::wstring climbing = m_sandbox.Path() + L"reports\\..\\other\\report-1.txt";
    const std::wstring missing = m_sandbox.Path() + L"reports\\missing.txt";
    for (const std::wstring& path : {inside, outside, climbing, missing, m_sandbox.Path() + L"reports"})
    {
        CReportDlg dialog(nullptr);
        const ReportEntry entry = Summary(L"1", path);
        ASSERT_TRUE(dialog.SetReport(&entry));
        DialogScript script;
        script.Then([&](HWND shown) {
            ClickControl(shown, CReportDlg::kOpenReportId);
            ClickControl(shown, CReportDlg::kCloseId);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    // The list gathers the openings of all five runs, so a single entry shows that the other four
    // paths opened nothing.
    EXPECT_EQ(m_opened, std::vector<std::wstring>{inside});
    EXPECT_EQ(Labels("REPORTDLG").front(), "OPENREPORT");
}
