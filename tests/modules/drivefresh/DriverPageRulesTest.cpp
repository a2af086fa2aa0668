// The driver page's rules as tables: the view, the pending text, the sort key
// of a header's click, and the rows' order under each key through
// the list's own bubble sort.
#include "modules/drivefresh/page/DriverPageRules.h"

#include "toolkit/controls/ZoListModel.h"

#include <gtest/gtest.h>

using namespace drivefresh;

// Level 0 or no packages gives AllClear whatever the installation says. Otherwise the pending view
// needs both a judged installation and the status RestartNeeded; with either missing, as in the
// second and third rows, the package list is shown.
TEST(DriverPageRulesTest, ViewFollowsTheLevelThePackagesAndTheRecordedInstallation)
{
    using S = PendingInstallStatus;
    const struct
    {
        double level;
        size_t packages;
        bool judged;
        S status;
        DriverPageView view;
    } cases[] = {
        {50, 1, true, S::RestartNeeded, DriverPageView::PendingInstallation},
        {50, 1, false, S::RestartNeeded, DriverPageView::PackageList},
        {50, 1, true, S::Installed, DriverPageView::PackageList},
        {100, 3, true, S::Failed, DriverPageView::PackageList},
        {50, 1, false, S::Undecided, DriverPageView::PackageList},
        {0, 2, true, S::RestartNeeded, DriverPageView::AllClear},
        {50, 0, true, S::RestartNeeded, DriverPageView::AllClear},
        {0, 0, false, S::Undecided, DriverPageView::AllClear},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChoosePageView(c.level, c.packages, c.judged, c.status), c.view)
            << c.level << " " << c.packages << " " << c.judged;

    const std::wstring single = L"Restart to finish %s.";
    const std::wstring multi = L"Restart to finish %s (%d restarts).";
    EXPECT_EQ(PendingInstallationText(single, multi, L"Chipset", 1), L"Restart to finish Chipset.");
    EXPECT_EQ(PendingInstallationText(single, multi, L"Chipset", 3), L"Restart to finish Chipset (3 restarts).");
    // The name itself holds %d and %s. Replacing %s first and then searching the whole result for
    // %d would put the 3 into the name, giving 503, so inserted text must not be searched again.
    EXPECT_EQ(PendingInstallationText(single, multi, L"50%d %s", 3), L"Restart to finish 50%d %s (3 restarts).");
}

// The key is twice the column's place plus one when descending. Counting Name as 0, Class is 1 and
// gives 2 or, descending, 3.
TEST(DriverPageRulesTest, AHeadersClickSortsByTwoKeysAColumnTheSecondDescending)
{
    const struct
    {
        DriverColumn column;
        bool descending;
        int key;
    } clicks[] = {
        {DriverColumn::Name, false, 0}, {DriverColumn::Name, true, 1},    {DriverColumn::Class, false, 2},
        {DriverColumn::Class, true, 3}, {DriverColumn::Status, false, 4}, {DriverColumn::Status, true, 5},
    };
    for (const auto& c : clicks)
        EXPECT_EQ(DriverSortKey(c.column, c.descending), c.key) << static_cast<int>(c.column);
}

TEST(DriverPageRulesTest, RowsSortByEachKeyAndKeepTheirOrderOnTies)
{
    // The last field marks an ignored package, the first tells whether the row has a package at
    // all. Rows 1 and 3 share a name and rows 0 and 2 a class, so ties occur under both sorts.
    const std::vector<DriverRowOrder> rows = {
        {true, L"b", L"NET", true},     {true, L"a", L"MEDIA", false}, {true, L"C", L"NET", false},
        {true, L"a", L"DISPLAY", true}, {false, L"", L"", false},
    };
    // Sorts indexes and not the rows, starting from 0 to 4 on each call, so the result names the
    // original rows and shows a tie that changed places.
    const auto order = [&](int key) {
        std::vector<size_t> indexes = {0, 1, 2, 3, 4};
        (void)ZoList::BubbleSort(
            indexes, [&](size_t row, size_t previous) { return IsRowInOrderAfter(rows[row], rows[previous], key); });
        return indexes;
    };
    // Names compare case-sensitively ("C" before "a"); the row without a package stays where it is.
    EXPECT_EQ(order(0), (std::vector<size_t>{2, 1, 3, 0, 4}));
    // Descending is not the ascending order reversed: in b, a, a, C row 1 still stands before row
    // 3.
    EXPECT_EQ(order(1), (std::vector<size_t>{0, 1, 3, 2, 4}));
    EXPECT_EQ(order(2), (std::vector<size_t>{3, 1, 0, 2, 4}));
    EXPECT_EQ(order(3), (std::vector<size_t>{0, 2, 1, 3, 4}));
    EXPECT_EQ(order(4), (std::vector<size_t>{1, 2, 0, 3, 4})) << "open before ignored, ties kept";
    EXPECT_EQ(order(5), (std::vector<size_t>{0, 3, 1, 2, 4})) << "ignored first when descending, ties kept";
    // Key 9 belongs to no column and leaves the order untouched.
    EXPECT_EQ(order(9), (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(DriverPageRulesTest, AdminPageIsAlwaysHttpsOnTheServicesHost)
{
    // An empty page means no link. Only the service's host is kept; its scheme, port 8080 and path
    // are replaced. A user part before the host, an empty host and a negative id each give no
    // page.
    const struct
    {
        const wchar_t* service;
        int id;
        const wchar_t* page;
    } cases[] = {
        {L"https://service.test/zosvc/xml/callDriverupdate", 42,
         L"https://service.test/zosvc/administration/packageEdit/42"},
        {L"http://service.test:8080/x", 7, L"https://service.test/zosvc/administration/packageEdit/7"},
        {L"https://evil.test@service.test/x", 7, L""},
        {L"https:///x", 7, L""},
        {L"https://service.test/x", -1, L""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(AdminPageUrl(each.service, each.id), each.page) << each.service;
}
