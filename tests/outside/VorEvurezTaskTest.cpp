// The follow-up program's boot mark on a sandbox Session Manager key and a
// sandbox system folder, with the configuration file as Hivetidy writes it
// and Bootcompact rewrites it (Bootcompact's own INI object reads the result).
#include "outside/vorevureztask/BootMark.h"

#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/harness/HarnessLayer.h"
#include "modules/hivetidy/setup/BootConfigFile.h"
#include "modules/hivetidy/setup/BootExecuteValue.h"
#include "modules/hivetidy/setup/BootSetupRules.h"
#include "tests/bootcompact/BootcompactFixture.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorevureztask;
using TestSupport::ReadWholeFile;

namespace
{
// The entry in BootExecute is built from this session ID while the file is created under kConfig.
// Both must carry the same time stamp, or the entry would name a file that is not there and the
// marking cases would end as kNoConfig.
constexpr wchar_t kSession[] = L"2026-12-15 17-45-00";
constexpr wchar_t kConfig[] = L"Bootcompact 2026-12-15 17-45-00.cfg";

// One pretended computer per case. The constructor fills the folder and the registry value,
// WriteConfig adds the configuration file, and the read methods fetch the stored state afresh on
// each call, so a test compares what was really left behind.
struct Machine
{
    TestSupport::SandboxFolder root;
    TestSupport::RegistrySandbox registry{HKEY_CURRENT_USER, KEY_WOW64_64KEY};
    BootMarkPlaces places;
    std::wstring config;

    Machine()
    {
        places.root = HKEY_CURRENT_USER;
        places.sessionManagerKey = registry.Below(L"Session Manager");
        std::wstring system = root.CreateFolder(L"system32");
        system.pop_back();
        places.systemFolder = system;
        config = root.Path(std::wstring(L"system32\\") + kConfig);
        // An older session's file in a mode the first test expects to be marked. No BootExecute
        // entry names it, so it shows that the entry picks the file and not a search of the
        // folder.
        root.Create(L"system32\\Bootcompact 2026-12-01 08-00-00.cfg", "[Session]\r\nMode=SkipAll\r\n");
        // The session's entry stands between two foreign ones, so its removal has to keep a
        // neighbour on either side, in order.
        SetBootExecute({L"autocheck autochk *", hivetidy::BootExecuteEntry(kSession), L"other /x"});
    }
    // The ASSERT macros return from the function they stand in, so this has to return void, and a
    // failure here ends only the helper while the calling test runs on.
    void WriteConfig(const std::wstring& mode) const
    {
        hivetidy::BootConfigContent content;
        content.sessionId = kSession;
        content.hives = {{L"\\REGISTRY\\MACHINE\\SOFTWARE", L"\\Device\\HarddiskVolume1\\config\\SOFTWARE", 8192}};
        content.programInstalled = true;
        ASSERT_EQ(hivetidy::WriteBootConfig(config, content), static_cast<DWORD>(ERROR_SUCCESS));
        // RegCompact stands for a boot that has not happened yet: the file stays exactly as
        // Hivetidy wrote it, without the BackupStatus set below.
        if (mode == L"RegCompact")
            return;
        // Bootcompact's own rewrite, as it leaves the file after its boot.
        bootcompact::HarnessLayer layer;
        bootcompact::NtIniFile ini(layer);
        ASSERT_GT(ini.Create(config.c_str()), 0);
        ASSERT_GE(ini.SelectSection(L"Session"), 0);
        ASSERT_GE(ini.Set(L"Mode", mode.c_str()), 0);
        ASSERT_GE(ini.Set(L"BackupStatus", L"backup success"), 0);
        ASSERT_EQ(ini.WriteBack(), 0);
    }
    void SetBootExecute(const std::vector<std::wstring>& strings) const
    {
        const std::wstring list = hivetidy::JoinMultiString(strings);
        // The size is in bytes and leaves out the string's own hidden terminator, so the zeros
        // that REG_MULTI_SZ needs must already be inside the joined text.
        registry.SetValue(L"Session Manager", L"BootExecute", REG_MULTI_SZ, list.data(),
                          static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    }
    std::wstring BootExecute() const
    {
        std::wstring stored;
        const hivetidy::BootExecuteKey key{HKEY_CURRENT_USER, places.sessionManagerKey};
        // A failed read gives a text that equals no list the tests join, so it shows up as a
        // mismatch in those comparisons.
        return hivetidy::ReadBootExecute(key, stored) == ERROR_SUCCESS ? stored : L"(unreadable)";
    }
    // The values as Bootcompact reads them at the next boot.
    std::wstring Read(const wchar_t* section, const wchar_t* key) const
    {
        bootcompact::HarnessLayer layer;
        bootcompact::NtIniFile ini(layer);
        if (ini.Create(config.c_str()) <= 0)
            return L"(unreadable)";
        return bootcompact_test::Value(ini, section, key);
    }
};
} // namespace

TEST(VorEvurezTask, AfterBootcompactRanTheBootIsMarkedAndItsEntryGoesElseNothingChanges)
{
    struct Case
    {
        const wchar_t* mode;
        BootMark outcome;
        const wchar_t* modeAfter;
    };
    // RegCompact and RegRestore are left pending. BootFailTest, SkipAll and AbortSkip become
    // BootFailSkip. The lower-case row is already marked: the comparison ignores case, the
    // spelling in the file is kept, and the entry is still removed.
    const Case cases[] = {
        {L"RegCompact", BootMark::kPending, L"RegCompact"},    {L"BootFailTest", BootMark::kMarked, L"BootFailSkip"},
        {L"SkipAll", BootMark::kMarked, L"BootFailSkip"},      {L"AbortSkip", BootMark::kMarked, L"BootFailSkip"},
        {L"bootfailskip", BootMark::kMarked, L"bootfailskip"}, {L"RegRestore", BootMark::kPending, L"RegRestore"},
    };
    for (const Case& c : cases)
    {
        // A new machine for each row, because a marked boot changes both the file and the registry
        // value.
        const Machine machine;
        machine.WriteConfig(c.mode);
        const std::string before = ReadWholeFile(machine.config);
        const std::wstring listBefore = machine.BootExecute();
        EXPECT_EQ(MarkBootAfterCompaction(machine.places), c.outcome) << testing::PrintToString(std::wstring(c.mode));
        EXPECT_EQ(machine.Read(L"Session", L"Mode"), c.modeAfter);
        if (c.outcome == BootMark::kMarked)
        {
            EXPECT_EQ(machine.BootExecute(), hivetidy::JoinMultiString({L"autocheck autochk *", L"other /x"}));
            EXPECT_EQ(machine.Read(L"Session", L"SessionID"), kSession) << "the other values stay";
            EXPECT_EQ(machine.Read(L"HiveFiles", L"KeyName00"), L"\\REGISTRY\\MACHINE\\SOFTWARE");
            // This value is written only by the rewrite in WriteConfig, which every kMarked row
            // goes through.
            EXPECT_EQ(machine.Read(L"Session", L"BackupStatus"), L"backup success");
        }
        else
        {
            EXPECT_EQ(ReadWholeFile(machine.config), before) << "not a byte changed";
            EXPECT_EQ(machine.BootExecute(), listBefore);
        }
        EXPECT_EQ(ReadWholeFile(machine.root.Path(L"system32\\Bootcompact 2026-12-01 08-00-00.cfg")),
                  "[Session]\r\nMode=SkipAll\r\n");
    }
}

// The file is in BootFailTest, a mode that gets marked when the entry fits, so only the entry can
// be what holds the change back.
TEST(VorEvurezTask, AnEntryWithoutItsFileOrPointingElsewhereChangesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<std::wstring> list;
        BootMark outcome;
    };
    // The two rows with a path end in the real file's name, so code that kept only the last path
    // component would wrongly find it. BootcompactX.exe checks that the program name is compared
    // whole and not as a prefix.
    const Case cases[] = {
        {"no configuration file",
         {L"autocheck autochk *", hivetidy::BootExecuteEntry(L"2026-12-16 10-00-00")},
         BootMark::kNoConfig},
        {"a path out of the folder", {L"Bootcompact.exe ..\\Bootcompact 2026-12-15 17-45-00.cfg"}, BootMark::kNoConfig},
        {"another drive", {L"Bootcompact.exe C:\\Bootcompact 2026-12-15 17-45-00.cfg"}, BootMark::kNoConfig},
        {"not a configuration file", {L"Bootcompact.exe Bootcompact 2026-12-15 17-45-00.log"}, BootMark::kNoConfig},
        {"no entry", {L"autocheck autochk *", L"BootcompactX.exe a.cfg"}, BootMark::kNoEntry},
    };
    for (const Case& c : cases)
    {
        const Machine machine;
        machine.WriteConfig(L"BootFailTest");
        // Replaces the list the constructor stored, which would have led to the file.
        machine.SetBootExecute(c.list);
        const std::string before = ReadWholeFile(machine.config);
        EXPECT_EQ(MarkBootAfterCompaction(machine.places), c.outcome) << c.what;
        EXPECT_EQ(machine.BootExecute(), hivetidy::JoinMultiString(c.list)) << c.what;
        EXPECT_EQ(ReadWholeFile(machine.config), before) << c.what;
    }
    const Machine missing;
    // With the value gone altogether the outcome is the same as for a list that has no entry of
    // the program.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, missing.places.sessionManagerKey.c_str(), L"BootExecute");
    EXPECT_EQ(MarkBootAfterCompaction(missing.places), BootMark::kNoEntry);

    // The program name matches in any case, the run of blanks and tabs after it is skipped, and
    // the space inside the file name survives.
    EXPECT_EQ(ConfigNameOfEntry(L"bootcompact.EXE \t Bootcompact a.cfg"), L"Bootcompact a.cfg");
    EXPECT_EQ(ConfigNameOfEntry(L"Bootcompact.exe"), L"");
}
