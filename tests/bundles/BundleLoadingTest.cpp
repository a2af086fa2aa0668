// Which sub-modules a bundle loads, what kind each gets, which runs touch
// which kind, the enabled switch in the registry, and the statistics a bundle
// leaves when it ends.
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"

#include <gtest/gtest.h>

namespace
{
// Drives a bundle through command words given to Run, then compares the printed lines, the calls
// its sub-modules recorded, the trace log and the registry values left behind. Each test first
// sets up its own installation with the sub-modules it needs; registry values written before or
// during one Run are seen by the next Run on the same installation. The names below stand in the
// order in which the bundle numbers its sub-modules when all of them load, so the expected "module
// N" lines depend on it.
const std::vector<std::wstring> kNorvicleanSubModules = {
    L"Junksweep", L"PowerSaverModule", L"RecycleBinShredderModule", L"Regscrub",
    L"Hivetidy",  L"Dataminder",       L"VidiriRurozEdovev"};

// Level=20 gives every sub-module a problem once it is checked, so a resolve-all that skips one
// does so because of its kind and not for lack of problems.
void AddAllNorvicleanSubModules(BundleInstallation& installation)
{
    for (const std::wstring& name : kNorvicleanSubModules)
        installation.AddSubModule(name, L"Level=20\r\n");
}

// Gives a braced list a type, because EXPECT_EQ cannot deduce one from bare braces.
std::vector<BYTE> Bytes(std::initializer_list<BYTE> bytes)
{
    return bytes;
}

// Lowest byte first, the layout of a REG_DWORD: 5 becomes 05 00 00 00, and 0x01020304 becomes 04
// 03 02 01.
std::vector<BYTE> Dword(DWORD value)
{
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

// Reads a value back as the reverse of Dword. A value of another type or size gives 0 with present
// false, so a caller that must tell a stored 0 from no value has to look at present.
DWORD ReadDword(const BundleInstallation& installation, const std::wstring& name, bool& present)
{
    std::vector<BYTE> data;
    present = installation.ReadValue(name, data) == REG_DWORD && data.size() == 4;
    // The top byte is widened to DWORD before the shift, since a byte of 0x80 or more moved up by
    // 24 would not fit a signed int.
    return present ? data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24 : 0;
}
} // namespace

TEST(BundleLoading, KindsAndFlagsOfTheListedSubModules)
{
    struct Case
    {
        const wchar_t* installLines;
        // Only this row changes between the cases. The key is compared without regard to case but
        // as a whole, so "dunmore_booster2" does not match. A match turns kind 3 into 2 and adds
        // the bit 0x10 to the flags, 0x21 becoming 0x31.
        const char* regscrubLine;
    };
    // The registry cleaner is left to manual resolving under one settings key only.
    const Case cases[] = {
        {L"", "module 3 Regscrub kind 3 flags 0x21 state 0 level 0"},
        {L"RegKey=dunmore_booster\r\n", "module 3 Regscrub kind 2 flags 0x31 state 0 level 0"},
        {L"RegKey=Dunmore_Booster\r\n", "module 3 Regscrub kind 2 flags 0x31 state 0 level 0"},
        {L"RegKey=dunmore_booster2\r\n", "module 3 Regscrub kind 3 flags 0x21 state 0 level 0"},
    };
    for (const Case& c : cases)
    {
        BundleInstallation installation(L"Norviclean", c.installLines);
        AddAllNorvicleanSubModules(installation);
        // No check is run, so state and level stay 0 although each sub-module is set up with level
        // 20.
        const auto lines = installation.Run({L"load", L"Norviclean", L"modules"});
        EXPECT_TRUE(InOrder(lines, {"module 0 Junksweep kind 3 flags 0x21 state 0 level 0",
                                    "module 1 PowerSaverModule kind 3 flags 0x21 state 0 level 0",
                                    "module 2 RecycleBinShredderModule kind 3 flags 0x1 state 0 level 0",
                                    c.regscrubLine, "module 4 Hivetidy kind 2 flags 0x11 state 0 level 0",
                                    "module 5 Dataminder kind 1 flags 0x76 state 0 level 0",
                                    "module 6 VidiriRurozEdovev kind 2 flags 0x95 state 0 level 0"}));
    }
}

// Check-all checks kinds 2 and 3; resolve-all resolves kind 3 only, and of
// those only what was checked with problems.
TEST(BundleLoading, RunsOverAllTouchTheirKindsOnly)
{
    // The settings key moves Regscrub to kind 2, so it must show up among the checks but not among
    // the resolves. Dataminder, kind 1, must be in neither.
    BundleInstallation installation(L"Norviclean", L"RegKey=dunmore_booster\r\n");
    AddAllNorvicleanSubModules(installation);
    installation.Run({L"load", L"Norviclean", L"check", L"resolve"});
    EXPECT_EQ(installation.SubModuleCalls(),
              "Junksweep check -1\nPowerSaverModule check -1\nRecycleBinShredderModule check -1\nRegscrub check -1\n"
              "Hivetidy check -1\nVidiriRurozEdovev check -1\n"
              "Junksweep resolve -1\nPowerSaverModule resolve -1\nRecycleBinShredderModule resolve -1\n");
}

// Excluded names (also inside a longer word), missing DLLs, a factory that
// makes nothing and a foreign identifier leave no loaded entry, and no other
// entry takes over their names, kinds or flags; the icon rectangles stay one
// per listed sub-module.
TEST(BundleLoading, SubModulesThatDoNotLoadLeaveNoTraceInTheOthers)
{
    // The excluded text only contains "Hivetidy", yet that is enough to keep it out, although its
    // DLL is installed below.
    BundleInstallation installation(L"Norviclean", L"ExclModule=OldHivetidyX\r\n");
    installation.AddSubModule(L"Junksweep");
    installation.AddEmptySubModuleFolder(L"PowerSaverModule");
    installation.AddSubModule(L"RecycleBinShredderModule", L"Create=0\r\n");
    // Differs from the listed name in case only and is accepted; the module line then shows the
    // DLL's own spelling while the log keeps the listed one.
    installation.AddSubModule(L"Regscrub", L"Identifier=REGSCRUB\r\n");
    installation.AddSubModule(L"Hivetidy");
    installation.AddSubModule(L"Dataminder", L"Identifier=Webscrub\r\n");
    installation.AddSubModule(L"VidiriRurozEdovev");
    // The host is added before the first count, which is what sets off loading, so it hears
    // LoadBegin. The second count must not load again.
    const auto lines = installation.Run(
        {L"load", L"Norviclean", L"host", L"A", L"count", L"count", L"modules", L"images", L"destroy"});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "host A LoadBegin"), 1);
    // VidiriRurozEdovev becomes module 2 but keeps kind 2 and flags 0x95 from its own place in the
    // list. Looked up by its new index, it would get the 0x1 of RecycleBinShredderModule.
    EXPECT_TRUE(InOrder(lines, {"host A LoadBegin", "host A Log 14 norviclean - LOAD Junksweep (#ms)",
                                "host A Log 14 norviclean - LOAD Regscrub (#ms)",
                                "host A Log 14 norviclean - LOAD VidiriRurozEdovev (#ms)", "host A LoadEnd",
                                "host A Log 14 LOAD norviclean (#ms)", "count 3", "count 3",
                                "module 0 Junksweep kind 3 flags 0x21 state 0 level 0",
                                "module 1 REGSCRUB kind 3 flags 0x21 state 0 level 0",
                                "module 2 VidiriRurozEdovev kind 2 flags 0x95 state 0 level 0"}));
    const auto images =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("images ", 0) == 0; });
    // Has to stop the test here, because the next check dereferences the iterator.
    ASSERT_NE(images, lines.end());
    // Seven rectangles for three loaded sub-modules, each 35 by 35, as in 196 to 231 and 269 to
    // 304. They are not sorted by position: the fifth starts at 444 and the sixth at 409.
    EXPECT_NE(images->find("\"ModuleLogoRect\":[[196,269,231,304],[196,304,231,339],[196,339,231,374],"
                           "[196,374,231,409],[196,444,231,479],[196,409,231,444],[266,269,301,304]]"),
              std::string::npos)
        << *images;
    // Sub-modules are released in the order they were loaded, before the bundle reports its end.
    EXPECT_TRUE(InOrder(lines, {"host A Log 14 norviclean ### Release: Junksweep (#ms)",
                                "host A Log 14 norviclean ### Release: Regscrub (#ms)",
                                "host A Log 14 norviclean ### Release: VidiriRurozEdovev (#ms)", "destroyed"}));
}

// Sub-modules load through the trusted loader: an unsigned DLL is refused.
TEST(BundleLoading, AnUnsignedSubModuleIsRefused)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddUnsignedSubModule(L"Junksweep");
    installation.AddSubModule(L"PowerSaverModule");
    const auto lines = installation.Run({L"load", L"Norviclean", L"modules"});
    // The refused DLL leaves no gap: the next sub-module takes index 0.
    EXPECT_TRUE(InOrder(lines, {"module 0 PowerSaverModule kind 3 flags 0x21 state 0 level 0"}));
    EXPECT_NE(installation.TraceLog().find("ERROR: FATAL - Not trusted"), std::string::npos);
}

TEST(BundleLoading, TheEnabledSwitchIsOneByteInTheSettingsKey)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=20\r\n");
    installation.AddSubModule(L"PowerSaverModule", L"Level=20\r\n");
    installation.AddSubModule(L"RecycleBinShredderModule", L"Level=20\r\n");
    // Values of any other size read as enabled.
    installation.WriteValue(L"ENABLED_PowerSaverModule", REG_BINARY, Dword(0));
    installation.WriteValue(L"ENABLED_RecycleBinShredderModule", REG_BINARY, {});
    // Disabling sub-module 0 drops its kind to 1 at once, without a reload. Index 7 is past the
    // three loaded entries and answers 0, the same as disabled.
    auto lines = installation.Run({L"load", L"Norviclean", L"count", L"enabled", L"0", L"enabled", L"1", L"enabled",
                                   L"2", L"enable", L"0", L"0", L"kind", L"0", L"enabled", L"0", L"enabled", L"7"});
    EXPECT_TRUE(
        InOrder(lines, {"enabled 0 1", "enabled 1 1", "enabled 2 1", "kind 0 1", "enabled 0 0", "enabled 7 0"}));
    std::vector<BYTE> data;
    EXPECT_EQ(installation.ReadValue(L"ENABLED_Junksweep", data), static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(data, Bytes({0}));

    // A disabled sub-module is left out of check-all and stays so in the next session.
    lines = installation.Run({L"load", L"Norviclean", L"kind", L"0", L"check", L"enable", L"0", L"1", L"kind", L"0"});
    EXPECT_TRUE(InOrder(lines, {"kind 0 1", "kind 0 3"}));
    // The earlier session ran no check, so a "Junksweep check" entry could only come from this
    // one, where the check ran while the kind was still 1.
    EXPECT_EQ(installation.SubModuleCalls().find("Junksweep check"), std::string::npos);
    // Enabling again stores a byte of 1 and does not delete the value.
    EXPECT_EQ(installation.ReadValue(L"ENABLED_Junksweep", data), static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(data, Bytes({1}));
}

// The totals are read only after a Run that ends in destroy, as that is when the bundle leaves
// them.
TEST(BundleLoading, StatisticsAreLeftInTheSettingsKeyAtTheEnd)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=30\r\n");
    installation.AddSubModule(L"Hivetidy", L"Level=0\r\n");
    installation.WriteValue(L"Junksweep_TotalSolvedProblems", REG_DWORD, Dword(5));
    installation.WriteValue(L"Hivetidy_TotalSolvedProblems", REG_DWORD, Dword(2));
    installation.WriteValue(L"Junksweep_TotalUnsolvedProblems", REG_DWORD, Dword(3));
    // Only sub-modules still listed after loading count: Dataminder is not installed.
    installation.WriteValue(L"Dataminder_TotalUnsolvedProblems", REG_DWORD, Dword(4));

    // Without a check only the solved sum is written.
    installation.Run({L"load", L"Norviclean", L"count", L"destroy"});
    bool present = false;
    // 5 from Junksweep plus 2 from Hivetidy.
    EXPECT_EQ(ReadDword(installation, L"NORVICLEAN_TOTALSOLVEDPROBLEMS", present), 7u);
    // Called for present alone; the returned number does not matter here.
    ReadDword(installation, L"NORVICLEAN_TOTALUNSOLVEDPROBLEMS", present);
    EXPECT_FALSE(present);
    ReadDword(installation, L"NORVICLEAN_LASTLEVEL", present);
    EXPECT_FALSE(present);

    installation.Run({L"load", L"Norviclean", L"check", L"update", L"destroy"});
    // Junksweep's 3 alone. Hivetidy has no unsolved value, and counting Dataminder's 4 would give
    // 7.
    EXPECT_EQ(ReadDword(installation, L"NORVICLEAN_TOTALUNSOLVEDPROBLEMS", present), 3u);
    // One of two loaded sub-modules has problems, so the level is 100 / 2 = 50, not Junksweep's
    // own 30.
    EXPECT_EQ(ReadDword(installation, L"NORVICLEAN_LASTLEVEL", present), 50u);
}
