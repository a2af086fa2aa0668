// The software update page's rules as tables: the view, the sort key of a
// header's click, the rows' order under every key for every pair of row
// kinds, the installer's command line, the downloaded file's name and the
// usage label.
#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "toolkit/controls/ZoListModel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace softrefresh;

// The first argument is the result level, the second the number of ignored programs. A level below
// 0 counts like 0, while a fraction such as 0.5 already brings the list.
TEST(SoftwarePageRulesTest, TheAllOkLineNeedsNoFindingAndNoIgnoredProgram)
{
    EXPECT_TRUE(ShowsAllOk(0, 0));
    EXPECT_TRUE(ShowsAllOk(-1, 0));
    EXPECT_FALSE(ShowsAllOk(0, 1)) << "the ignored rows must stay reachable";
    EXPECT_FALSE(ShowsAllOk(20, 0));
    EXPECT_FALSE(ShowsAllOk(0.5, 0));
}

TEST(SoftwarePageRulesTest, AHeadersClickSortsByItsColumnOneKeyHigherWhileTheSharedFlagIsSet)
{
    // A column owns two neighbouring keys, and the flag picks the higher: the latest version has 4
    // and 5, so flipped gives 5; the state has 6 and 7.
    const struct
    {
        ProductColumn column;
        bool flipped;
        int key;
    } clicks[] = {
        {ProductColumn::Name, true, 1},          {ProductColumn::Name, false, 0},
        {ProductColumn::LatestVersion, true, 5}, {ProductColumn::InstalledVersion, false, 2},
        {ProductColumn::State, true, 7},         {ProductColumn::State, false, 6},
    };
    for (const auto& click : clicks)
        EXPECT_EQ(ProductSortKey(click.column, click.flipped), click.key) << static_cast<int>(click.column);
}

// The answer tells whether row may stand after other. Even keys put names and installed versions
// in ascending order, odd keys in descending order, so "beta" may follow "Alpha" under key 0 but
// not under key 1.
TEST(SoftwarePageRulesTest, RowsOrderByEveryKeyForEveryPairOfKinds)
{
    const ProductRowOrder updateA{true, L"Alpha", L"1.0", L"2.0", L"Outdated"};
    const ProductRowOrder updateB{true, L"beta", L"3.0", L"1.5", L"Downloaded"};
    const ProductRowOrder ignoredA{false, L"Gamma", L"0.9", L"", L"Ignored"};
    const ProductRowOrder ignoredB{false, L"delta", L"4.0", L"", L"Active"};
    const struct
    {
        const ProductRowOrder& row;
        const ProductRowOrder& other;
        // A row compared with its equal gives true under every key, so the sort has no reason to
        // swap equal rows. In mixed pairs the keys 4 and 6 put the update rows first, and 5 and 7
        // put the ignored rows first.
        bool answers[8]; // keys 0 to 7
    } cases[] = {
        // Ordinal: upper case before lower case, so "beta" > "Alpha" and "delta" > "Gamma".
        {updateB, updateA, {true, false, true, false, false, true, true, true}},
        {updateA, updateB, {false, true, false, true, true, false, true, true}},
        {updateA, updateA, {true, true, true, true, true, true, true, true}},
        {ignoredB, ignoredA, {true, false, true, false, true, true, true, true}},
        {ignoredA, ignoredB, {false, true, false, true, true, true, true, true}},
        // Mixed kinds: names and installed versions compare, the rest goes by kind.
        {updateA, ignoredA, {false, true, true, false, false, true, false, true}},
        {ignoredA, updateA, {true, false, false, true, true, false, true, false}},
        {updateB, ignoredB, {false, true, false, true, false, true, false, true}},
        {ignoredB, updateB, {true, false, true, false, true, false, true, false}},
    };
    for (const auto& c : cases)
        for (int key = 0; key < 8; ++key)
            EXPECT_EQ(IsProductRowInOrderAfter(c.row, c.other, key), c.answers[key])
                << "key " << key << ": " << c.row.name.size() << " after " << c.other.name.size();
    EXPECT_TRUE(IsProductRowInOrderAfter(updateA, updateB, 8)) << "an unknown key keeps the order";

    // Through the list's own sort: by latest version the update rows come first, in ascending order.
    std::vector<ProductRowOrder> rows{updateA, ignoredA, updateB, ignoredB};
    (void)ZoList::BubbleSort(rows, [](const ProductRowOrder& row, const ProductRowOrder& previous) {
        return IsProductRowInOrderAfter(row, previous, 4);
    });
    std::vector<std::wstring> names;
    for (const ProductRowOrder& row : rows)
        names.push_back(row.name);
    // Under key 4 beta with 1.5 comes before Alpha with 2.0. The ignored rows follow, and as this
    // key does not compare them with each other, Gamma stays before delta as in the input.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"beta", L"Alpha", L"Gamma", L"delta"}));
}

TEST(SoftwarePageRulesTest, CommandLinesQuoteThePathAndPackagesGoThroughMsiexec)
{
    // The ending decides, in upper or lower case. "msi.exe" merely contains the letters and
    // ".msix" is a different ending, so both are started directly by their quoted path.
    const struct
    {
        const wchar_t* path;
        const wchar_t* command;
        bool package;
    } cases[] = {
        {L"C:\\Temp\\my dir\\Setup 2.exe", L"\"C:\\Temp\\my dir\\Setup 2.exe\"", false},
        {L"C:\\Temp\\my dir\\Tool 1.msi", L"msiexec.exe /i \"C:\\Temp\\my dir\\Tool 1.msi\"", true},
        {L"C:\\Temp\\a b\\TOOL.MSI", L"msiexec.exe /i \"C:\\Temp\\a b\\TOOL.MSI\"", true},
        {L"C:\\Temp\\x.Msi", L"msiexec.exe /i \"C:\\Temp\\x.Msi\"", true},
        {L"C:\\Temp\\msi.exe", L"\"C:\\Temp\\msi.exe\"", false},
        {L"C:\\Temp\\x.msix", L"\"C:\\Temp\\x.msix\"", false},
    };
    for (const auto& c : cases)
    {
        const InstallCommand command = MakeInstallCommand(c.path);
        EXPECT_EQ(command.commandLine, c.command);
        EXPECT_EQ(command.package, c.package) << command.commandLine.size();
    }
}

TEST(SoftwarePageRulesTest, TheInstallersNameIsTheUrlsLastSegmentMadeSafe)
{
    // The query and the fragment are cut first. Each pair of dots and each backslash then becomes
    // one underscore, so "..\..\x.exe" turns into four underscores and "x.exe". Windows reserves
    // device names such as CON and COM1 even with an extension, hence the underscore before them.
    // It also drops a trailing dot, so the name loses it beforehand. An empty segment falls back
    // to "setup.exe".
    const struct
    {
        const wchar_t* url;
        const wchar_t* name;
    } cases[] = {
        {L"https://dl.test/files/Setup_2.1.exe", L"Setup_2.1.exe"},
        {L"https://dl.test/a.exe?b=c", L"a.exe"},
        {L"https://dl.test/a.msi#part", L"a.msi"},
        {L"https://dl.test/..\\..\\x.exe", L"____x.exe"},
        {L"https://dl.test/CON.exe", L"_CON.exe"},
        {L"https://dl.test/com1", L"_com1"},
        {L"https://dl.test/tool.exe.", L"tool.exe"},
        {L"https://dl.test/a:b*c.exe", L"a_b_c.exe"},
        {L"https://dl.test/", L"setup.exe"},
        {L"https://dl.test/..", L"_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstallerFileName(c.url), c.name);
}

TEST(SoftwarePageRulesTest, TheUsageLabelNamesTheVersionTheProgramAndItsId)
{
    // The page's install events carry a label of this form, which the page test looks for in the
    // tracker's log.
    EXPECT_EQ(UsageLabel(900, L"Zeta Player", 12), L"900: Zeta Player (12)");
}

TEST(SoftwarePageRulesTest, ColumnsStandAtTheirOffsetsFromTheRightEdge)
{
    // With a width of 1000, 16 for the scroll bar and 150 for the buttons, the columns start at
    // 289, 439 and 599, the buttons at 759 and the ignore box at 909. The ignore column is the
    // rightmost, 75 wide, and does not depend on the button width.
    const ProductColumns columns = PlaceProductColumns(1000, 16, 150);
    EXPECT_EQ(columns.installedLeft, 1000 - 16 - 150 - 545);
    EXPECT_EQ(columns.latestLeft, 1000 - 16 - 150 - 395);
    EXPECT_EQ(columns.stateLeft, 1000 - 16 - 150 - 235);
    EXPECT_EQ(columns.ignoreLeft, 1000 - 16 - 75);
    EXPECT_EQ(columns.buttonsLeft, 1000 - 16 - 75 - 150);
}
