// Reading IntOptSettings.dat and IntOpt_texts.dat from the fixtures: kinds by
// type without regard to case, unknown kinds and other Windows versions left
// out, the line-break placeholder, the cluster's program locations and texts.
#include "tests/modules/netboost/NetboostFixture.h"

#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace netboost;
using NetboostTest::PlantedSettings;

namespace
{
// Gives the ids in the order they were read, so comparing with an expected list checks which
// settings were left out and the order of the rest at once.
std::vector<std::wstring> SettingIds(const ClusterDefinition& cluster)
{
    std::vector<std::wstring> ids;
    for (const auto& setting : cluster.settings)
        ids.emplace_back(setting->GetId().GetString());
    return ids;
}

std::wstring W(const KvString& text)
{
    return text.GetString();
}
} // namespace

TEST(NetboostDataFiles, GroupsClustersAndSettingsByPosition)
{
    const PlantedSettings planted;
    // The 8 is the Windows bit that each setting's winVer mask is held against while reading;
    // settings whose mask does not apply are missing from the lists below.
    SettingDefinitions definitions = planted.Read(8); // the prefix's Windows 7
    ASSERT_TRUE(definitions.readable);
    // The size is asserted, not just expected, because the next lines index into the groups and
    // clusters.
    ASSERT_EQ(definitions.groups.size(), 2u);
    EXPECT_EQ(W(definitions.groups[0].id), L"group_network");
    EXPECT_EQ(W(definitions.groups[1].id), L"group_browser");
    ASSERT_EQ(definitions.groups[0].clusters.size(), 2u);

    // "REG" in capitals is a registry setting; "registry" is no kind; winVer 20 excludes Windows 7.
    const std::vector<std::wstring> registry = {L"reg_missing", L"reg_missing_key",    L"reg_equal",
                                                L"reg_differs", L"reg_sentinel_dword", L"reg_sentinel_text",
                                                L"reg_expand",  L"reg_minus_one"};
    EXPECT_EQ(SettingIds(definitions.groups[0].clusters[0]), registry);
    // A "SETTING" element in capitals, type "Run".
    const std::vector<std::wstring> commands = {L"cmd_found", L"cmd_not_found", L"cmd_empty_text", L"cmd_long_output",
                                                L"cmd_not_started"};
    EXPECT_EQ(SettingIds(definitions.groups[0].clusters[1]), commands);

    // On Windows 8 (bit 16) the setting with winVer 20 applies, the one with 8 not.
    SettingDefinitions onEight = planted.Read(16);
    // 20 is 16 + 4, so it holds bit 16 but not bit 8; reg_differs has the mask 8 and drops out
    // here for the same reason the other way round.
    EXPECT_NE(PlantedSettings::Find(onEight, L"not_on_windows_7"), nullptr);
    EXPECT_EQ(PlantedSettings::Find(onEight, L"reg_differs"), nullptr);
    EXPECT_NE(PlantedSettings::Find(onEight, L"reg_missing"), nullptr) << "no winVer applies everywhere";

    struct WinVer
    {
        const wchar_t* id;
        int mask;
    };
    // A setting without winVer reads as mask 1, as reg_missing shows. Find gives null for an id
    // that was left out, so the ids in this table have to be among those kept for bit 8.
    for (const WinVer& c : {WinVer{L"reg_missing", 1}, WinVer{L"reg_missing_key", 1}, WinVer{L"reg_equal", 1},
                            WinVer{L"reg_differs", 8}, WinVer{L"reg_minus_one", 9}})
        EXPECT_EQ(PlantedSettings::Find(definitions, c.id)->GetWinVer(), c.mask) << c.id;

    // The placeholder is a line feed; the element is gone once loading ended.
    CInternetSetting* display = PlantedSettings::Find(definitions, L"cmd_found");
    // The optimal value outlives the element, while a text still looked up through the element
    // comes back empty. A setting therefore has to take what it needs while it is being loaded.
    EXPECT_EQ(W(display->GetOptimalValue()), L"normal\n(recommended)");
    EXPECT_TRUE(display->GetChildText(L"optimizedValue").IsEmpty());
}

TEST(NetboostDataFiles, WindowsVersionRule)
{
    struct Case
    {
        int mask;
        int bit;
        bool applies;
    };
    // A mask applies when it holds the bit: 12 is 8 + 4 and applies on 8, 20 is 16 + 4 and does
    // not. Mask 1 applies on 8 as well, though the two share no bit. This does not work in
    // reverse: on bit 1 the mask 3 (2 + 1) applies, but 2 and 30 (16 + 8 + 4 + 2) do not.
    const Case cases[] = {{1, 8, true},  {1, 1, true}, {8, 8, true},  {12, 8, true}, {20, 8, false},
                          {4, 8, false}, {3, 1, true}, {2, 1, false}, {30, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(AppliesOnWindows(c.mask, c.bit), c.applies) << c.mask << " on " << c.bit;
}

TEST(NetboostDataFiles, ProgramLocationsOfABrowserCluster)
{
    const PlantedSettings planted;
    SettingDefinitions definitions = planted.Read();
    const ClusterDefinition& browser = definitions.groups[1].clusters[0];
    EXPECT_EQ(W(browser.id), L"browser_one");
    // A cluster that holds no settings is still kept in its group, together with its program
    // locations.
    EXPECT_TRUE(browser.settings.empty());
    ASSERT_EQ(browser.installChecks.size(), 2u);
    // inRegistry tells which fields carry the location: root, key and value name when it is true,
    // the path when it is false.
    EXPECT_TRUE(browser.installChecks[0].inRegistry);
    EXPECT_EQ(browser.installChecks[0].rootKey, 2);
    EXPECT_EQ(W(browser.installChecks[0].keyPath), L"SOFTWARE\\Browser One");
    EXPECT_EQ(W(browser.installChecks[0].valueName), L"Path");
    EXPECT_FALSE(browser.installChecks[1].inRegistry) << "PATH in capitals is a path";
    // The environment variable is still unexpanded at this stage; the definition holds the text as
    // the file has it.
    EXPECT_EQ(W(browser.installChecks[1].path), L"%ProgramFiles%\\Browser One\\one.exe");
    EXPECT_EQ(W(browser.processName), L"one.exe") << "the last process name counts";
    ASSERT_EQ(browser.icons.size(), 1u);
    // An icon with an unaccepted root number stays in the list and is marked by -1, so code that
    // walks the icons has to expect that value.
    EXPECT_EQ(browser.icons[0].rootKey, -1) << "root numbers beyond 3 are not accepted";
}

TEST(NetboostDataFiles, UnreadableDefinitionsGiveNoGroups)
{
    TestSupport::SandboxFolder folder;
    // Three ways to be unreadable: no bytes at all, text without markup, and a UTF-8 mark followed
    // by a tag that is never closed.
    for (const std::string& bytes : {std::string(), std::string("not xml at all"), std::string("\xEF\xBB\xBF<a")})
    {
        const std::wstring path = folder.Create(L"IntOptSettings.dat", bytes);
        const SettingDefinitions definitions = ReadSettingDefinitions(path.c_str(), 8);
        EXPECT_FALSE(definitions.readable) << bytes;
        EXPECT_TRUE(definitions.groups.empty());
    }
    // A file that does not exist is reported in the same way as one that cannot be parsed.
    EXPECT_FALSE(ReadSettingDefinitions(folder.Path(L"missing.dat").c_str(), 8).readable);
}

TEST(NetboostDataFiles, TextsFirstEntryWinsAndMissingIdsStayEmpty)
{
    TestSupport::SandboxFolder folder;
    folder.Create(kTextsFileName, NetboostTest::ReadFixture(L"IntOpt_texts.xml"));
    // FindFile takes a folder and gives the full path of the texts file in it, or an empty text
    // when the folder has none, as the second half of the test shows.
    const KvString path = SettingTexts::FindFile(folder.Path().c_str());
    EXPECT_EQ(W(path), folder.Path(kTextsFileName));
    SettingTexts texts;
    ASSERT_TRUE(texts.Load(path));
    EXPECT_EQ(W(texts.Name(L"reg_differs")), L"Receive window:");
    EXPECT_EQ(W(texts.Description(L"reg_differs")), L"Line one\nline two");
    EXPECT_EQ(W(texts.Name(L"group_network")), L"Network");
    // An id without an entry gives an empty text, not an error; callers have to test for it.
    EXPECT_TRUE(texts.Name(L"reg_missing").IsEmpty());
    EXPECT_TRUE(texts.Description(L"reg_missing").IsEmpty());

    TestSupport::SandboxFolder empty;
    EXPECT_TRUE(SettingTexts::FindFile(empty.Path().c_str()).IsEmpty());
    SettingTexts none;
    // The empty path that FindFile gives can be handed straight to Load, which then reports false.
    // Lookups on the unloaded object still work and give empty texts.
    EXPECT_FALSE(none.Load(KvString()));
    EXPECT_TRUE(none.Name(L"reg_differs").IsEmpty());
}
