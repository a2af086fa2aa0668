// The hive steps on fixture hives in a sandbox Windows folder: real files
// through Wine's NT file calls, the hive calls (load, save, replace) scripted.
#include "bootcompact/core/HiveSteps.h"
#include "bootcompact/core/HiveSecurity.h"
#include "tests/bootcompact/BootcompactFixture.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <functional>

using namespace bootcompact;
using namespace bootcompact_test;
using TestSupport::ReadWholeFile;
using TestSupport::WriteWholeFile;

namespace
{
const std::wstring kConfig = L"Windows\\System32\\config\\";
const std::wstring kRegBack = kConfig + L"RegBack 2026-12-15 09-05-07\\";

// One step run on the fixture's configuration file, written back afterwards.
struct StepRun
{
    HarnessLayer layer;
    NtLogfile log{layer};
    NtIniFile ini{layer};
    volatile int progress = 0;
    StepContext step{layer, ini, log, &progress};
    explicit StepRun(HiveFixture& fixture)
    {
        EXPECT_GT(ini.Create(fixture.config.c_str()), 0);
        EXPECT_EQ(kSuccess, log.Open(fixture.log.c_str()));
        log.SetLevel(12);
        layer.LoadedKey(L"\\REGISTRY\\MACHINE\\SOFTWARE");
        layer.LoadedKey(L"\\REGISTRY\\MACHINE\\SYSTEM");
    }
    ~StepRun() { EXPECT_EQ(kSuccess, ini.WriteBack()); }
};

// The files but the configuration file and the log, which every run writes.
std::map<std::wstring, std::string> Unlogged(const HiveFixture& fixture, std::map<std::wstring, std::string> files)
{
    files.erase(fixture.config.substr(fixture.Path().size()));
    files.erase(fixture.log.substr(fixture.Path().size()));
    return files;
}
} // namespace

TEST(HiveSteps, BackupCopiesEachHiveWithItsLogsOnceAndRecordsThem)
{
    HiveFixture fixture;
    const auto before = fixture.Snapshot();
    {
        StepRun run(fixture);
        ASSERT_EQ(kSuccess, BackupRegFiles(run.step));
        EXPECT_EQ(99, run.progress);
    }
    const auto after = fixture.Snapshot();
    EXPECT_EQ(before.at(kConfig + L"SOFTWARE"), after.at(kRegBack + L"SOFTWARE.bak"));
    EXPECT_EQ(before.at(kConfig + L"SOFTWARE.log1"), after.at(kRegBack + L"SOFTWARE.log1.bak"));
    EXPECT_EQ(before.at(kConfig + L"SYSTEM.log2"), after.at(kRegBack + L"SYSTEM.log2.bak"));
    EXPECT_EQ(before.at(L"Users\\u\\NTUSER.DAT"), after.at(L"Users\\u\\RegBack 2026-12-15 09-05-07\\NTUSER.DAT.bak"));
    EXPECT_EQ(0u, after.count(kRegBack + L"SOFTWARE.log2.bak"));
    // Everything that was there before is unchanged (the decoys among it), but the configuration file.
    for (const auto& [name, bytes] : before)
    {
        if (name.find(L".cfg") == std::wstring::npos)
        {
            EXPECT_EQ(bytes, after.at(name)) << Utf8(name);
        }
    }

    EXPECT_EQ(L"backup success", fixture.Key(L"Session", L"BackupStatus"));
    EXPECT_EQ(fixture.Device(kRegBack + L"SOFTWARE.log1.bak"), fixture.Key(L"HiveFiles", L"FileLog1Name00"));
    EXPECT_EQ(L"None", fixture.Key(L"HiveFiles", L"FileLog2Name00"));
    EXPECT_EQ(L"None", fixture.Key(L"HiveFiles", L"FileLogName00"));
    EXPECT_EQ(std::to_wstring(before.at(kConfig + L"SYSTEM").size()), fixture.Key(L"HiveFiles", L"FileSizeNt01"));
    EXPECT_EQ(std::to_wstring(before.at(kConfig + L"SYSTEM").size()), fixture.Key(L"HiveFiles", L"FileBakSize01"));

    // A second run in the same session copies nothing and changes no byte of a backup.
    WriteWholeFile(fixture.Path(kConfig + L"SOFTWARE"), "regf software hive, changed since");
    {
        StepRun run(fixture);
        ASSERT_EQ(kSuccess, BackupRegFiles(run.step));
    }
    const auto again = fixture.Snapshot();
    EXPECT_EQ(after.at(kRegBack + L"SOFTWARE.bak"), again.at(kRegBack + L"SOFTWARE.bak"));
    EXPECT_NE(std::string::npos, ReadWholeFile(fixture.log).find("Backup not needed, file already present"));
}

TEST(HiveSteps, ACopyFailsOnASourceThatShrinksAndLeavesNoPartialFile)
{
    HiveFixture fixture;
    std::string big(3 * 8192 + 5, 'x');
    big.replace(0, 4, "regf");
    const std::wstring source = fixture.folder.Create(L"big", big);
    HarnessLayer layer;
    layer.ShrinkFile(source);
    EXPECT_EQ(kEndOfFile, CopyIntoNewFile(layer, source.c_str(), fixture.Path(L"copy").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(fixture.Path(L"copy").c_str()));
    // A copy never replaces a file.
    fixture.folder.Create(L"existing", "keep");
    HarnessLayer plain;
    EXPECT_EQ(kNameCollision, CopyIntoNewFile(plain, source.c_str(), fixture.Path(L"existing").c_str()));
    EXPECT_EQ("keep", ReadWholeFile(fixture.Path(L"existing")));
}

TEST(HiveSteps, BackupStopsAtAMissingHiveAndSkipsEntriesOutsideItsPlaces)
{
    HiveFixture fixture;
    fixture.SetKey(L"HiveFiles", L"KeyName01", L"\\REGISTRY\\A\\app hive");
    fixture.SetKey(L"HiveFiles", L"FileName02",
                   fixture.Device(L"Users\\u\\..\\..\\Windows\\System32\\config\\DEFAULT"));
    {
        StepRun run(fixture);
        EXPECT_EQ(kSuccess, BackupRegFiles(run.step));
    }
    const auto files = fixture.Snapshot();
    EXPECT_EQ(1u, files.count(kRegBack + L"SOFTWARE.bak"));
    EXPECT_EQ(0u, files.count(kRegBack + L"SYSTEM.bak"));
    EXPECT_EQ(0u, files.count(kRegBack + L"DEFAULT.bak"));
    const std::string log = ReadWholeFile(fixture.log);
    EXPECT_NE(std::string::npos, log.find("Skip entry 01: key \"\\REGISTRY\\A\\app hive\" is outside"));
    EXPECT_NE(std::string::npos, log.find("Skip entry 02: file"));

    HiveFixture missing;
    DeleteFileW(missing.Path(kConfig + L"SYSTEM").c_str());
    {
        StepRun run(missing);
        EXPECT_EQ(kNameNotFound, BackupRegFiles(run.step));
    }
    EXPECT_EQ(L"backup failed", missing.Key(L"Session", L"BackupStatus"));
    EXPECT_NE(std::string::npos, ReadWholeFile(missing.log).find("Backup error, file not found"));
}

TEST(HiveSteps, RestorePutsBackOnlyAVerifiedBackupAndEachHiveAsAWhole)
{
    struct Case
    {
        const char* name;
        std::function<void(HiveFixture&)> damage; // after the backup
        bool restored;
    };
    const Case cases[] = {
        {"verified", [](HiveFixture&) {}, true},
        {"a backup missing",
         [](HiveFixture& f) { DeleteFileW(f.Path(L"Users\\u\\RegBack 2026-12-15 09-05-07\\NTUSER.DAT.bak").c_str()); },
         false},
        {"a backup a byte short",
         [](HiveFixture& f) {
             const std::wstring path = f.Path(kRegBack + L"SYSTEM.bak");
             std::string bytes = ReadWholeFile(path);
             bytes.pop_back();
             WriteWholeFile(path, bytes);
         },
         false},
        {"a backup without the hive signature",
         [](HiveFixture& f) { WriteWholeFile(f.Path(kRegBack + L"SOFTWARE.bak"), "xegf software hive, first state"); },
         false},
        {"the backup failed", [](HiveFixture& f) { f.SetKey(L"Session", L"BackupStatus", L"backup failed"); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HiveFixture fixture;
        {
            StepRun run(fixture);
            ASSERT_EQ(kSuccess, BackupRegFiles(run.step));
        }
        const auto backedUp = fixture.Snapshot();
        // Since the backup the hives changed, and a log appeared that has no backup.
        WriteWholeFile(fixture.Path(kConfig + L"SOFTWARE"), "regf software hive, compacted");
        WriteWholeFile(fixture.Path(kConfig + L"SOFTWARE.log2"), "a newer log of the compacted hive");
        WriteWholeFile(fixture.Path(L"Users\\u\\NTUSER.DAT"), "regf user hive, compacted");
        c.damage(fixture);
        const auto before = fixture.Snapshot();
        RestoreOutcome outcome = RestoreOutcome::Whole;
        NtStatus status = kSuccess;
        {
            StepRun run(fixture);
            status = RestoreRegFiles(run.step, &outcome);
        }
        const auto after = fixture.Snapshot();
        if (!c.restored)
        {
            EXPECT_LT(status, 0);
            EXPECT_EQ(RestoreOutcome::Refused, outcome);
            EXPECT_EQ(Unlogged(fixture, before), Unlogged(fixture, after)) << "no file changed anywhere";
            EXPECT_EQ(L"restore failed", fixture.Key(L"Session", L"RestoreStatus"));
            continue;
        }
        ASSERT_EQ(kSuccess, status);
        EXPECT_EQ(RestoreOutcome::Whole, outcome);
        EXPECT_EQ(L"restore success", fixture.Key(L"Session", L"RestoreStatus"));
        for (const std::wstring& file : {std::wstring(L"SOFTWARE"), std::wstring(L"SOFTWARE.log1"),
                                         std::wstring(L"SYSTEM"), std::wstring(L"SYSTEM.log2")})
            EXPECT_EQ(backedUp.at(kConfig + file), after.at(kConfig + file)) << Utf8(file);
        EXPECT_EQ(backedUp.at(L"Users\\u\\NTUSER.DAT"), after.at(L"Users\\u\\NTUSER.DAT"));
        // What was replaced is kept aside, and the log without a backup is moved away, not replayed.
        EXPECT_EQ("regf software hive, compacted", after.at(kConfig + L"SOFTWARE.pre-restore-2026-12-15 09-05-07"));
        EXPECT_EQ(0u, after.count(kConfig + L"SOFTWARE.log2"));
        EXPECT_EQ("a newer log of the compacted hive",
                  after.at(kConfig + L"SOFTWARE.log2.pre-restore-2026-12-15 09-05-07"));
        EXPECT_EQ(before.at(kConfig + L"SOFTWARE.bak"), after.at(kConfig + L"SOFTWARE.bak"));
        EXPECT_EQ(before.at(kConfig + L"DEFAULT"), after.at(kConfig + L"DEFAULT"));
    }
}

TEST(HiveSteps, ASecondRestoreOfTheSessionKeepsWhatTheFirstMovedAside)
{
    // A failed compaction restores (RegRestore); two boots later an unconfirmed boot restores again.
    HiveFixture fixture;
    {
        StepRun run(fixture);
        ASSERT_EQ(kSuccess, BackupRegFiles(run.step));
    }
    for (const char* state : {"regf software hive, compacted", "regf software hive, changed again"})
    {
        SCOPED_TRACE(state);
        WriteWholeFile(fixture.Path(kConfig + L"SOFTWARE"), state);
        RestoreOutcome outcome = RestoreOutcome::Refused;
        StepRun run(fixture);
        ASSERT_EQ(kSuccess, RestoreRegFiles(run.step, &outcome));
    }
    const auto after = fixture.Snapshot();
    EXPECT_EQ("regf software hive, first state", after.at(kConfig + L"SOFTWARE"));
    EXPECT_EQ("regf software hive, compacted", after.at(kConfig + L"SOFTWARE.pre-restore-2026-12-15 09-05-07"));
    EXPECT_EQ("regf software hive, changed again", after.at(kConfig + L"SOFTWARE.pre-restore-2026-12-15 09-05-07-2"));
    EXPECT_EQ(0u, after.count(kConfig + L"SOFTWARE.restore-2026-12-15 09-05-07"));
}

namespace
{
// Each hive's files at their places: the hive and its three logs.
const std::vector<std::vector<std::wstring>> kHiveGroups = {
    {kConfig + L"SOFTWARE", kConfig + L"SOFTWARE.log", kConfig + L"SOFTWARE.log1", kConfig + L"SOFTWARE.log2"},
    {kConfig + L"SYSTEM", kConfig + L"SYSTEM.log", kConfig + L"SYSTEM.log1", kConfig + L"SYSTEM.log2"},
    {L"Users\\u\\NTUSER.DAT", L"Users\\u\\NTUSER.DAT.log", L"Users\\u\\NTUSER.DAT.log1", L"Users\\u\\NTUSER.DAT.log2"}};

// The bytes of a hive's files ("" for a file that is not there).
std::vector<std::string> GroupState(const std::map<std::wstring, std::string>& files,
                                    const std::vector<std::wstring>& group)
{
    std::vector<std::string> bytes;
    for (const std::wstring& file : group)
        bytes.push_back(files.count(file) ? files.at(file) : std::string());
    return bytes;
}

struct RestoreRun
{
    NtStatus status = kSuccess;
    int renames = 0; // the renames the restore made, failed ones among them
    int putBack = 0; // hives as they were before the restore
};

// A backup, then every hive and log changed and a log without a backup, then a restore with the
// faults injected; every hive must stand whole in its place: restored, or as it was.
RestoreRun RestoreWithFaults(const std::function<void(HarnessLayer&)>& inject)
{
    RestoreRun result;
    HiveFixture fixture;
    {
        StepRun run(fixture);
        EXPECT_EQ(kSuccess, BackupRegFiles(run.step));
    }
    const auto backedUp = fixture.Snapshot();
    for (const auto& group : kHiveGroups)
    {
        for (const std::wstring& file : group)
        {
            if (backedUp.count(file))
                WriteWholeFile(fixture.Path(file), backedUp.at(file) + ", compacted");
        }
    }
    WriteWholeFile(fixture.Path(kConfig + L"SOFTWARE.log2"), "a newer log of the compacted hive");
    const auto before = fixture.Snapshot();
    RestoreOutcome outcome = RestoreOutcome::Refused;
    {
        StepRun run(fixture);
        inject(run.layer);
        result.status = RestoreRegFiles(run.step, &outcome);
        result.renames = run.layer.ScriptedCalls("FileRename");
    }
    EXPECT_EQ(RestoreOutcome::Whole, outcome);
    EXPECT_EQ(Failed(result.status) ? L"restore failed" : L"restore success",
              fixture.Key(L"Session", L"RestoreStatus"));
    const auto after = fixture.Snapshot();
    for (const auto& group : kHiveGroups)
    {
        const std::vector<std::string> now = GroupState(after, group);
        EXPECT_FALSE(now[0].empty()) << Utf8(group[0]) << " is missing from its place";
        // The backup with no newer log, or the hive as it was before with all its logs.
        if (now == GroupState(before, group))
            ++result.putBack;
        else
            EXPECT_EQ(GroupState(backedUp, group), now) << Utf8(group[0]) << " is neither restored nor as it was";
    }
    for (const auto& [name, bytes] : after)
        EXPECT_EQ(std::wstring::npos, name.find(L".restore-")) << Utf8(name) << ": a staged copy was left";
    EXPECT_EQ(before.at(kConfig + L"SOFTWARE.bak"), after.at(kConfig + L"SOFTWARE.bak"));
    EXPECT_EQ(before.at(kConfig + L"DEFAULT"), after.at(kConfig + L"DEFAULT"));
    return result;
}
} // namespace

TEST(HiveSteps, ARestoreFailingAtAnyRenameLeavesEveryHiveWholeInItsPlace)
{
    // The fault table: the first run fails the first rename, each next run the one after it, until a
    // run meets no failure because the switch makes fewer renames.
    int renames = 0;
    for (bool faulted = true; faulted && renames < 32; ++renames)
    {
        SCOPED_TRACE(testing::Message() << "rename " << renames << " fails");
        const RestoreRun run = RestoreWithFaults(
            [renames](HarnessLayer& layer) { layer.FailCall("FileRename", kUnsuccessful, 1, renames); });
        faulted = Failed(run.status);
        EXPECT_EQ(faulted ? 1 : 0, run.putBack);
    }
    // Fifteen renames (each hive and log aside, each staged copy in place), each failed once, then a run
    // without a failure.
    EXPECT_EQ(16, renames);
}

TEST(HiveSteps, ARestoreWhoseUndoFailsTooStillLeavesEveryHiveWholeInItsPlace)
{
    // Each rename fails, and so does the rename after it: the first that undoes the hive's switch
    // (or, when the hive had made none, the next hive's first).
    for (int rename = 0; rename < 15; ++rename)
    {
        SCOPED_TRACE(testing::Message() << "renames " << rename << " and " << rename + 1 << " fail");
        const RestoreRun run = RestoreWithFaults([rename](HarnessLayer& layer) {
            layer.FailCall("FileRename", kUnsuccessful, 1, rename);
            layer.FailCall("FileRename", kUnsuccessful, 1, rename + 1);
        });
        EXPECT_TRUE(Failed(run.status));
        EXPECT_GT(run.renames, rename);
    }
    // Every rename fails from one of SOFTWARE's on (its hive and its logs aside and in place): what was
    // moved aside comes back as a copy, a staged copy in a live name is removed.
    for (int from = 0; from < 5; ++from)
    {
        SCOPED_TRACE(testing::Message() << "every rename from " << from << " on fails");
        const RestoreRun run =
            RestoreWithFaults([from](HarnessLayer& layer) { layer.FailCall("FileRename", kUnsuccessful, -1, from); });
        EXPECT_TRUE(Failed(run.status));
        EXPECT_EQ(3, run.putBack) << "every hive as it was";
    }
}

TEST(HiveSteps, RestoreOfAHiveInUseGoesThroughTheKernelAtTheRestart)
{
    HiveFixture fixture;
    {
        StepRun run(fixture);
        ASSERT_EQ(kSuccess, BackupRegFiles(run.step));
    }
    // The compaction's swap at the last restart kept the hive it replaced under the session's name.
    WriteWholeFile(fixture.Path(kConfig + L"SYSTEM"), "regf system hive, compacted");
    WriteWholeFile(fixture.Path(kConfig + L"SYSTEM.bak-2026-12-15 09-05-07"), "regf system hive, first state");
    RestoreOutcome outcome = RestoreOutcome::Refused;
    std::vector<std::wstring> calls;
    {
        StepRun run(fixture);
        run.layer.LockFile(fixture.Path(kConfig + L"SYSTEM"));
        ASSERT_EQ(kSuccess, RestoreRegFiles(run.step, &outcome));
        calls = run.layer.Calls();
    }
    const std::wstring staged = fixture.Device(kConfig + L"SYSTEM.restore-2026-12-15 09-05-07");
    EXPECT_EQ((std::vector<std::wstring>{L"KeyReplace \\REGISTRY\\MACHINE\\SYSTEM with " + staged + L" keeping " +
                                         fixture.Device(kConfig + L"SYSTEM.pre-restore-2026-12-15 09-05-07")}),
              calls);
    const auto after = fixture.Snapshot();
    EXPECT_EQ("regf system hive, first state", after.at(kConfig + L"SYSTEM.restore-2026-12-15 09-05-07"));
    EXPECT_EQ("regf system hive, compacted", after.at(kConfig + L"SYSTEM"));
    EXPECT_EQ("regf software hive, first state", after.at(kConfig + L"SOFTWARE"));
}

TEST(HiveSteps, CompactionSavesEachHiveIntoANewFileAndRegistersTheSwap)
{
    HiveFixture fixture;
    std::vector<std::wstring> calls;
    {
        StepRun run(fixture);
        ASSERT_EQ(kSuccess, CompactRegFiles(run.step));
        calls = run.layer.Calls();
    }
    const std::wstring software = fixture.Path(kConfig + L"SOFTWARE");
    const std::wstring system = fixture.Path(kConfig + L"SYSTEM");
    const std::wstring user = fixture.Path(L"Users\\u\\NTUSER.DAT");
    const std::wstring device = fixture.Device(L"Users\\u\\NTUSER.DAT");
    const std::vector<std::wstring> expected = {
        L"InitializeRegistry 0",
        L"KeySave \\REGISTRY\\MACHINE\\SOFTWARE format 2",
        L"KeyReplace \\REGISTRY\\MACHINE\\SOFTWARE with " + fixture.Device(kConfig + L"SOFTWARE") + L".new keeping " +
            fixture.Device(kConfig + L"SOFTWARE") + L".bak-2026-12-15 09-05-07",
        L"KeySave \\REGISTRY\\MACHINE\\SYSTEM format 2",
        L"KeyReplace \\REGISTRY\\MACHINE\\SYSTEM with " + fixture.Device(kConfig + L"SYSTEM") + L".new keeping " +
            fixture.Device(kConfig + L"SYSTEM") + L".bak-2026-12-15 09-05-07",
        L"KeyLoad \\REGISTRY\\USER\\S-1-5-21-7 from " + device + L" flags 4",
        L"KeySave \\REGISTRY\\USER\\S-1-5-21-7 format 2",
        L"KeyReplace \\REGISTRY\\USER\\S-1-5-21-7 with " + device + L".new keeping " + device +
            L".bak-2026-12-15 09-05-07",
    };
    EXPECT_EQ(expected, calls);
    EXPECT_EQ("regf saved from \\REGISTRY\\MACHINE\\SOFTWARE", ReadWholeFile(software + L".new"));
    EXPECT_EQ("a foreign file that is no backup of ours", ReadWholeFile(software + L".bak"));
    EXPECT_EQ("regf software hive, first state", ReadWholeFile(software));
    EXPECT_EQ(L"compacting success", fixture.Key(L"Session", L"CompactStatus"));

    // A key that neither opens nor loads is skipped; the step still succeeds.
    HiveFixture unopenable;
    {
        StepRun run(unopenable);
        run.layer.FailCall("KeyLoad", kFileCorrupt);
        EXPECT_EQ(kSuccess, CompactRegFiles(run.step));
    }
    EXPECT_EQ(L"compacting success", unopenable.Key(L"Session", L"CompactStatus"));
    EXPECT_NE(std::string::npos, ReadWholeFile(unopenable.log).find("Error NtLoadKeyW 0xC0000102"));

    // A failed save leaves no file of its own beside the hive; the next hive is saved.
    HiveFixture unsaved;
    {
        StepRun run(unsaved);
        run.layer.FailCall("KeySave", kUnsuccessful, 1);
        EXPECT_EQ(kUnsuccessful, CompactRegFiles(run.step));
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(unsaved.Path(kConfig + L"SOFTWARE.new").c_str()));
    EXPECT_EQ("regf saved from \\REGISTRY\\MACHINE\\SYSTEM", ReadWholeFile(unsaved.Path(kConfig + L"SYSTEM.new")));
    EXPECT_EQ("regf software hive, first state", ReadWholeFile(unsaved.Path(kConfig + L"SOFTWARE")));

    // A save or a swap that fails fails the step, the other hives still go on.
    HiveFixture failing;
    {
        StepRun run(failing);
        run.layer.FailCall("KeyReplace", kAccessDenied, 1);
        EXPECT_EQ(kUnsuccessful, CompactRegFiles(run.step));
        const std::vector<std::wstring> made = run.layer.Calls();
        EXPECT_EQ(3, std::count_if(made.begin(), made.end(),
                                   [](const std::wstring& call) { return call.rfind(L"KeyReplace", 0) == 0; }));
    }
    EXPECT_EQ(L"compacting failed", failing.Key(L"Session", L"CompactStatus"));
}

TEST(HiveSteps, MeasuringRecordsEverySizeAndTheMissingOnes)
{
    HiveFixture fixture;
    DeleteFileW(fixture.Path(L"Users\\u\\NTUSER.DAT").c_str());
    WriteWholeFile(fixture.Path(kConfig + L"SYSTEM"), "");
    {
        StepRun run(fixture);
        EXPECT_LT(MeasureRegFiles(run.step), 0);
    }
    EXPECT_EQ(L"31", fixture.Key(L"HiveFiles", L"FileSizeNt00"));
    EXPECT_EQ(L"0", fixture.Key(L"HiveFiles", L"FileSizeNt01"));
    EXPECT_EQ(L"0", fixture.Key(L"HiveFiles", L"FileSizeNt02"));
    EXPECT_EQ(L"measuring failed", fixture.Key(L"Session", L"MeasureStatus"));
    const std::string log = ReadWholeFile(fixture.log);
    EXPECT_NE(std::string::npos, log.find("Error File Size Zero"));
    EXPECT_NE(std::string::npos, log.find("Error NtFileGetSizeW 0xC0000034"));
}

TEST(HiveSteps, PrivilegesAreSetAndPutBackAsTheyWere)
{
    HiveFixture fixture;
    StepRun run(fixture);
    PrivilegeState state{};
    EXPECT_EQ(kPrivilegeNotHeld, ResetPrivilege(run.step, state)) << "a privilege never enabled is refused";
    run.layer.FailCall("AdjustPrivilege", kNotAllAssigned, 1);
    EXPECT_EQ(kPrivilegeNotHeld, SetNeededPrivilege(run.step, state));
    run.log.Flush();
    EXPECT_NE(
        std::string::npos,
        ReadWholeFile(fixture.log).find("Error 0xC0000061 in: SetNeededPrivilege in Function: NtSetRestorePrivilege"));
}

TEST(HiveSteps, HivesLoadWithTheirFourEntryAccessList)
{
    uint8_t bytes[kHiveSecurityBytes];
    ASSERT_EQ(kHiveSecurityBytes, BuildHiveSecurity(bytes));
    ASSERT_TRUE(IsValidSecurityDescriptor(bytes));
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(bytes, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                     &text, nullptr));
    EXPECT_STREQ(L"D:(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;WD)(A;CI;KR;;;RC)", text);
    LocalFree(text);
}
