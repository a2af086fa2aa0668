// Bootcompact's whole run on the fixture: mode by mode, from the command line
// to the restart, with what the next boot finds in the configuration file.
#include "bootcompact/core/BootFlow.h"
#include "tests/bootcompact/BootcompactFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>

using namespace bootcompact;
using namespace bootcompact_test;
using TestSupport::ReadWholeFile;
using TestSupport::WriteWholeFile;

namespace
{
constexpr uint16_t kEsc = 0x01;

void NoKeyboard(HarnessLayer& layer)
{
    layer.SetKeyboards({HarnessLayer::Keyboard{false, {}}}, 1);
}

void SafeBoot(HarnessLayer& layer)
{
    const std::wstring options = L"NOEXECUTE=OPTIN SAFEBOOT:MINIMAL";
    layer.SetValue(L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control", L"SystemStartOptions", kRegSz,
                   std::string(reinterpret_cast<const char*>(options.c_str()), (options.size() + 1) * 2));
}

// The boots before the one under test: a backup of this session, as a compaction run leaves it.
void BackedUp(HiveFixture& fixture)
{
    fixture.SetMode(L"RegBackup");
    HarnessLayer layer;
    fixture.Boot(layer);
    ASSERT_EQ(L"SkipAll", fixture.Key(L"Session", L"Mode"));
}
} // namespace

TEST(BootFlow, EveryModeAndOutcomeLeavesTheNextModeStatusRestartAndBootMark)
{
    struct Case
    {
        const char* name;
        const wchar_t* mode;
        std::function<void(HiveFixture&, HarnessLayer&)> arrange;
        const wchar_t* nextMode;
        std::vector<std::wstring> statusKeys;
        bool restart;
        bool marked;
    };
    const auto none = [](HiveFixture&, HarnessLayer& layer) { NoKeyboard(layer); };
    const Case cases[] = {
        {"compaction, no key within the time",
         L"RegCompact",
         none,
         L"SkipAll",
         {L"BackupStatus=backup success", L"CompactStatus=compacting success"},
         true,
         true},
        {"compaction, the backup fails",
         L"RegCompact",
         [](HiveFixture& f, HarnessLayer& l) {
             NoKeyboard(l);
             DeleteFileW(f.Path(L"Users\\u\\NTUSER.DAT").c_str());
         },
         L"SkipAll",
         {L"BackupStatus=backup failed"},
         false,
         true},
        {"compaction, ESC",
         L"RegCompact",
         [](HiveFixture&, HarnessLayer& l) {
             l.SetKeyboards({HarnessLayer::Keyboard{true, {KeyPress(kEsc)}}}, 1);
         },
         L"AbortSkip",
         {L"BackupStatus=backup success", L"CompactStatus=compacting aborted"},
         false,
         true},
        {"compaction, a save fails",
         L"RegCompact",
         [](HiveFixture&, HarnessLayer& l) {
             NoKeyboard(l);
             l.FailCall("KeySave", kUnsuccessful, 1);
         },
         L"RegRestore",
         {L"BackupStatus=backup success", L"CompactStatus=compacting failed"},
         true,
         true},
        {"compaction killed at the time limit",
         L"RegCompact",
         [](HiveFixture&, HarnessLayer& l) {
             NoKeyboard(l);
             l.HangCall("KeySave");
         },
         L"RegRestore",
         {L"BackupStatus=backup success"},
         true,
         true},
        {"compaction in safe boot",
         L"RegCompact",
         [](HiveFixture&, HarnessLayer& l) { SafeBoot(l); },
         L"RegCompact",
         {},
         false,
         true},
        {"backup", L"RegBackup", nullptr, L"SkipAll", {L"BackupStatus=backup success"}, false, true},
        {"measuring", L"SkipAll", nullptr, L"BootFailTest", {L"MeasureStatus=measuring success"}, false, true},
        {"restore",
         L"RegRestore",
         [](HiveFixture& f, HarnessLayer&) { BackedUp(f); },
         L"SkipAll",
         {L"BackupStatus=backup success", L"RestoreStatus=restore success"},
         true,
         true},
        {"restore, the staged hive cannot be put in place",
         L"RegRestore",
         [](HiveFixture& f, HarnessLayer& l) {
             BackedUp(f);
             l.FailCall("FileRename", kUnsuccessful, 1, 1);
         },
         L"SkipAll",
         {L"BackupStatus=backup success", L"RestoreStatus=restore failed"},
         true,
         true},
        {"restore without a good backup",
         L"RegRestore",
         nullptr,
         L"AbortSkip",
         {L"RestoreStatus=restore failed"},
         false,
         true},
        {"boot not confirmed",
         L"BootFailTest",
         [](HiveFixture& f, HarnessLayer&) { BackedUp(f); },
         L"BootFailSkip",
         {L"BackupStatus=backup success", L"RestoreStatus=restore success"},
         true,
         false},
        {"boot confirmed", L"BootFailSkip", nullptr, L"BootFailSkip", {}, false, true},
        {"aborted before", L"AbortSkip", nullptr, L"AbortSkip", {}, false, true},
        {"the worker cannot start",
         L"RegBackup",
         [](HiveFixture&, HarnessLayer& l) { l.FailCall("ThreadStart", kNoMemory); },
         L"RegBackup",
         {},
         false,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HiveFixture fixture;
        HarnessLayer layer;
        if (c.arrange)
            c.arrange(fixture, layer);
        fixture.SetMode(c.mode);
        WriteWholeFile(fixture.Path(L"Windows\\bootstat.dat"), std::string(12, '\0'));
        fixture.Boot(layer);
        EXPECT_EQ(c.nextMode, fixture.Key(L"Session", L"Mode"));
        EXPECT_EQ(c.statusKeys, fixture.StatusKeys());
        EXPECT_EQ(c.restart, fixture.Restarted(layer));
        EXPECT_EQ(c.marked, fixture.BootMarked());
    }
}

TEST(BootFlow, ACompactionThenItsCheckAndAConfirmedBootLeaveTheirLogAndFile)
{
    HiveFixture fixture;
    for (const wchar_t* mode : {L"RegCompact", L"SkipAll", L"BootFailSkip"})
    {
        SCOPED_TRACE(Utf8(mode));
        // The follow-up program writes BootFailSkip at the first logon after the check.
        if (std::wstring(mode) == L"BootFailSkip")
            fixture.SetMode(mode);
        HarnessLayer layer;
        NoKeyboard(layer);
        fixture.Boot(layer);
    }
    EXPECT_TRUE(
        MatchesGolden(L"bootcompact\\compact-check-confirmed.log", fixture.Neutral(ReadWholeFile(fixture.log))));
    // The file as text (its characters are all ASCII), for a readable golden file.
    std::string config;
    const std::string bytes = ReadWholeFile(fixture.config);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        config += static_cast<char>(bytes[i]);
    EXPECT_TRUE(MatchesGolden(L"bootcompact\\compact-check-confirmed.cfg", fixture.Neutral(config)));
    EXPECT_EQ("regf software hive, first state", ReadWholeFile(fixture.Path(L"Windows\\System32\\config\\SOFTWARE")))
        << "nothing restored";
}

TEST(BootFlow, AnUnconfirmedBootRestoresTheVerifiedBackupAndRestartsUnmarked)
{
    HiveFixture fixture;
    for (const wchar_t* mode : {L"RegCompact", L"SkipAll"})
    {
        fixture.SetMode(mode);
        HarnessLayer layer;
        NoKeyboard(layer);
        fixture.Boot(layer);
    }
    // The kernel swapped the compacted hive in at the restart.
    WriteWholeFile(fixture.Path(L"Windows\\System32\\config\\SOFTWARE"), "regf software hive, compacted");
    DeleteFileW(fixture.log.c_str());
    WriteWholeFile(fixture.Path(L"Windows\\bootstat.dat"), std::string(12, '\0'));
    HarnessLayer layer;
    fixture.Boot(layer);
    EXPECT_TRUE(MatchesGolden(L"bootcompact\\bootfailtest.log", fixture.Neutral(ReadWholeFile(fixture.log))));
    EXPECT_EQ("regf software hive, first state", ReadWholeFile(fixture.Path(L"Windows\\System32\\config\\SOFTWARE")));
    EXPECT_TRUE(fixture.Restarted(layer));
    EXPECT_FALSE(fixture.BootMarked());
}

TEST(BootFlow, AFaultInAnyEndStepStillRunsTheLaterOnes)
{
    HiveFixture fixture;
    fixture.SetMode(L"RegRestore");
    HarnessLayer layer;
    layer.FailPath(fixture.Path(L"Windows\\bootstat.dat"), kAccessDenied);
    layer.FailPath(fixture.config, kAccessDenied);
    layer.FailPath(fixture.log, kAccessDenied);
    layer.FailCall("ShutdownReboot", kUnsuccessful);
    fixture.Boot(layer);
    const std::string debugger = layer.Debugger();
    EXPECT_NE(std::string::npos, debugger.find("NtLogfile creation error\n")) << debugger;

    // With a log that opens: the boot mark, the file and the log fail, and the restart still runs.
    HiveFixture second;
    second.SetMode(L"RegRestore");
    BackedUp(second);
    second.SetMode(L"RegRestore");
    HarnessLayer failing;
    failing.FailPath(second.Path(L"Windows\\bootstat.dat"), kAccessDenied);
    failing.FailCall("ShutdownReboot", kUnsuccessful);
    second.Boot(failing);
    const std::string messages = failing.Debugger();
    EXPECT_NE(std::string::npos, messages.find("Exception in NtMarkWindowsBootAsSuccessful\n")) << messages;
    EXPECT_NE(std::string::npos, messages.find("call NtShutdown Reboot\n"));
    EXPECT_NE(std::string::npos, messages.find("call NtSetPowerState\n"));
    const std::vector<std::wstring> calls = failing.Calls();
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), L"ShutdownReboot"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), L"PowerActionReset"));
    EXPECT_NE(std::wstring::npos, failing.Screen().find(L"Reboot will be performed."));
    EXPECT_EQ(L"SkipAll", second.Key(L"Session", L"Mode"));
}

TEST(BootFlow, CommandLineStartMessageAndWithoutAFile)
{
    wchar_t path[1024];
    ConfigPathFor(L"\\SystemRoot\\System32\\Bootcompact.EXE \t Bootcompact x.cfg", L"C:\\Windows\\System32", path,
                  1024);
    EXPECT_STREQ(L"C:\\Windows\\System32\\Bootcompact x.cfg", path);
    ConfigPathFor(L"Bootcompact.exe", L"C:\\Windows\\System32\\", path, 1024);
    EXPECT_STREQ(L"", path);

    struct Wrap
    {
        const wchar_t* text;
        const wchar_t* wrapped;
    };
    const std::wstring longWords(80, L'x');
    const Wrap wraps[] = {
        {L"Start Registry Defrag, press ENTER to start or ESC to abort.",
         L"Start Registry Defrag, press ENTER to start or ESC to abort."},
        {L"Start the Altivo Registry Defrag of Corvanti Altivo now, press ENTER to start or ESC to abort.",
         L"Start the Altivo Registry Defrag of Corvanti Altivo now,\npress ENTER to start or ESC to abort."},
        {L"Start the Altivo Registry Defrag of the Corvanti Altivo suite now and press ENTER to start or ESC",
         L"Start the Altivo Registry Defrag of the Corvanti Altivo suite now and\npress ENTER to start or ESC"},
        {longWords.c_str(), longWords.c_str()},
    };
    for (const Wrap& w : wraps)
    {
        std::wstring text = w.text;
        WrapStartMessage(text.data());
        EXPECT_EQ(std::wstring(w.wrapped), text.c_str());
    }

    // Without ".exe " there is no file: the log goes to the system root's.
    HiveFixture fixture;
    HarnessLayer layer;
    BootResult result{};
    RunBoot(layer, BootParameters{L"Bootcompact", fixture.Path(L"Windows\\System32\\").c_str()}, &result);
    FinishBoot(layer, result);
    const std::string log = ReadWholeFile(fixture.Path(L"Windows\\Bootcompact.log"));
    EXPECT_NE(std::string::npos, log.find("lv:03 -> Error init ini file -> exit\n")) << log;
    EXPECT_FALSE(result.reboot);
    EXPECT_NE(std::wstring::npos, layer.Screen().find(L"Operating system will be loaded."));
}

TEST(BootFlow, TheSuccessTextAndTheBootMarkTellOnlyTheTruth)
{
    // A failed step never shows the success text.
    HiveFixture failed;
    HarnessLayer layer;
    NoKeyboard(layer);
    layer.FailCall("KeySave", kUnsuccessful);
    failed.Boot(layer);
    EXPECT_NE(std::wstring::npos, layer.Screen().find(L"The task could not be started."));
    EXPECT_EQ(std::wstring::npos, layer.Screen().find(L"The task was completed successfully."));

    // The boot status file is never created, and one too short for the byte is left as it is.
    for (const char* bytes : {static_cast<const char*>(nullptr), "short"})
    {
        HiveFixture fixture;
        const std::wstring bootStatus = fixture.Path(L"Windows\\bootstat.dat");
        DeleteFileW(bootStatus.c_str());
        if (bytes)
            WriteWholeFile(bootStatus, bytes);
        fixture.SetMode(L"SkipAll");
        HarnessLayer plain;
        fixture.Boot(plain);
        if (bytes)
        {
            EXPECT_EQ(bytes, ReadWholeFile(bootStatus));
        }
        else
        {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(bootStatus.c_str()));
        }
        EXPECT_EQ(L"BootFailTest", fixture.Key(L"Session", L"Mode"));
    }
}

TEST(BootFlow, TwoFailedRenamesAtARestoreLeaveEveryHiveInItsPlaceAfterEveryBoot)
{
    // The hives and the logs that have a backup, which no boot may leave missing.
    const std::vector<std::wstring> files = {L"Windows\\System32\\config\\SOFTWARE",
                                             L"Windows\\System32\\config\\SOFTWARE.log1",
                                             L"Windows\\System32\\config\\SYSTEM",
                                             L"Windows\\System32\\config\\SYSTEM.log1",
                                             L"Windows\\System32\\config\\SYSTEM.log2",
                                             L"Users\\u\\NTUSER.DAT",
                                             L"Users\\u\\NTUSER.DAT.log1"};
    // A rename of the restore fails and so does the one after it, which undoes it: the staged copy of
    // SOFTWARE (1), of its .log1 (3), of NTUSER.DAT (11) and of its .log1 (13) is not put in place, nor
    // is what it replaced put back. The boots after it measure, restore again and end.
    for (const int rename : {1, 3, 11, 13})
    {
        SCOPED_TRACE(testing::Message() << "renames " << rename << " and " << rename + 1 << " fail");
        HiveFixture fixture;
        BackedUp(fixture);
        for (const std::wstring& file : files)
            WriteWholeFile(fixture.Path(file), ReadWholeFile(fixture.Path(file)) + ", compacted");
        fixture.SetMode(L"RegRestore");
        for (const wchar_t* next : {L"SkipAll", L"BootFailTest", L"BootFailSkip", L"BootFailSkip"})
        {
            HarnessLayer layer;
            if (std::wstring(next) == L"SkipAll")
            {
                layer.FailCall("FileRename", kUnsuccessful, 1, rename);
                layer.FailCall("FileRename", kUnsuccessful, 1, rename + 1);
            }
            fixture.Boot(layer);
            EXPECT_EQ(next, fixture.Key(L"Session", L"Mode"));
            for (const std::wstring& file : files)
                EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(fixture.Path(file).c_str()))
                    << Utf8(file) << " is missing after the boot that left " << Utf8(next);
        }
        EXPECT_EQ("regf software hive, first state",
                  ReadWholeFile(fixture.Path(L"Windows\\System32\\config\\SOFTWARE")));
    }
}

TEST(BootFlow, AConfigurationFileThatDidNotLoadWholeOrCouldNotBeWrittenBackStopsTheRunAndStaysAsItWas)
{
    // Behind the sections Hivetidy wrote: one of many keys, then one more.
    const auto many = [](int keys) {
        std::wstring more = L"[Many]\r\n";
        for (int i = 0; i < keys; ++i)
            more += L"k" + std::to_wstring(i) + L"=" + std::to_wstring(i % 10) + L"\r\n";
        return Utf16Le(more + L"[Later]\r\nlast=kept\r\n");
    };
    const struct
    {
        const char* name;
        int keys;
        size_t allocationLimit; // 0: none
        const char* error;      // empty: the run goes on
    } cases[] = {
        {"loaded whole", 90000, 0, ""},
        {"not loaded whole", 90000, 512 * 1024, "lv:03 -> Error 0xC000009A, the file did not load whole"},
        // 8.1 MB, which the rewrite (quoted, with blanks) makes 11.2 MB: more than a load takes.
        {"a rewrite larger than a load takes", 380000, 0,
         "lv:03 -> Error 0xC0000904, the file could not be written back with this run's keys"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HiveFixture fixture;
        fixture.SetMode(L"SkipAll");
        const std::string bytes = ReadWholeFile(fixture.config) + many(c.keys);
        ASSERT_LE(bytes.size(), static_cast<size_t>(kIniMaxBytes)) << "a file the load takes";
        WriteWholeFile(fixture.config, bytes);
        const auto before = fixture.Snapshot();
        HarnessLayer layer;
        if (c.allocationLimit)
            layer.FailAllocationsAbove(bytes.size() + c.allocationLimit);
        fixture.Boot(layer);
        const std::string log = ReadWholeFile(fixture.log);
        if (*c.error == 0)
        {
            EXPECT_EQ(L"BootFailTest", fixture.Key(L"Session", L"Mode"));
            EXPECT_EQ(L"kept", fixture.Key(L"Later", L"last"));
            EXPECT_EQ(L"9", fixture.Key(L"Many", L"k89999"));
            continue;
        }
        EXPECT_NE(std::string::npos, log.find(c.error)) << log;
        EXPECT_NE(std::string::npos, log.find("lv:03 -> Error init ini file -> exit\n")) << log;
        EXPECT_EQ(std::string::npos, log.find("Call Reg Measure")) << "no step ran";
        auto after = fixture.Snapshot();
        EXPECT_TRUE(fixture.BootMarked());
        EXPECT_FALSE(fixture.Restarted(layer));
        for (const std::wstring& written : {fixture.log, fixture.Path(L"Windows\\bootstat.dat")})
        {
            after.erase(written.substr(fixture.Path().size()));
        }
        auto unmarked = before;
        unmarked.erase(L"Windows\\bootstat.dat");
        // Named, not printed: the configuration file is megabytes long.
        std::vector<std::wstring> changed;
        for (const auto& [name, content] : after)
        {
            if (unmarked.count(name) == 0 || unmarked.at(name) != content)
                changed.push_back(name);
        }
        EXPECT_TRUE(changed.empty() && unmarked.size() == after.size())
            << "the file and every hive as they were; changed: " << (changed.empty() ? "" : Utf8(changed.front()));
    }
}

namespace
{
// The hives of the fixture with the logs that have a backup: one state each.
const std::vector<std::vector<std::wstring>> kHives = {
    {L"Windows\\System32\\config\\SOFTWARE", L"Windows\\System32\\config\\SOFTWARE.log1"},
    {L"Windows\\System32\\config\\SYSTEM", L"Windows\\System32\\config\\SYSTEM.log1",
     L"Windows\\System32\\config\\SYSTEM.log2"},
    {L"Users\\u\\NTUSER.DAT", L"Users\\u\\NTUSER.DAT.log1"}};
const std::wstring kSoftware = L"Windows\\System32\\config\\SOFTWARE";
const std::wstring kSession = HiveFixture::kSession;
constexpr char kCompacted[] = ", compacted";

bool IsCompacted(const std::string& bytes)
{
    return bytes.size() >= sizeof(kCompacted) - 1 &&
           bytes.compare(bytes.size() - (sizeof(kCompacted) - 1), std::string::npos, kCompacted) == 0;
}

// A boot that lets Windows load must find every hive and log in its place, each
// hive's files of one state: all restored, or all as they were.
void JudgeBoot(HiveFixture& fixture, HarnessLayer& layer, const std::string& boot)
{
    if (fixture.Restarted(layer))
        return; // Windows did not load
    for (const auto& hive : kHives)
    {
        std::vector<bool> states;
        for (const std::wstring& file : hive)
        {
            const std::wstring path = fixture.Path(file);
            if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            {
                ADD_FAILURE() << "Windows loads after " << boot << " without " << Utf8(file);
                continue;
            }
            states.push_back(IsCompacted(ReadWholeFile(path)));
        }
        EXPECT_TRUE(std::count(states.begin(), states.end(), states.front()) ==
                    static_cast<std::ptrdiff_t>(states.size()))
            << "Windows loads after " << boot << " with " << Utf8(hive.front()) << " beside files of another state";
    }
}
} // namespace

// The boot fault table of a restore whose renames and their undo fail and whose
// fallback fails too: the copy back cannot be created, fills the disk, cannot
// read what was moved aside, or the staged copy in a live name cannot be
// removed. Both whole copies stay on disk, so no boot may let Windows load
// while a hive's name is empty or its files are of two states: the restore runs
// again first. Every boot is judged.
TEST(BootFlow, NoBootLetsWindowsLoadWhileAHiveOrItsLogIsMissingOrMixed)
{
    const std::wstring aside = L".pre-restore-" + kSession;
    const std::wstring staged = L".restore-" + kSession;
    const std::wstring user = L"Users\\u\\NTUSER.DAT";
    const std::vector<std::wstring> restored = {L"RegRestore", L"SkipAll", L"BootFailTest"};
    const std::vector<std::wstring> unconfirmed = {L"BootFailTest", L"BootFailSkip", L"BootFailSkip"};
    struct Case
    {
        const char* name;
        const wchar_t* mode;
        // At the first boot four renames fail from this one on: the rename and its three undo attempts.
        // SOFTWARE's switch makes renames 0 to 3 (hive aside, staged hive in, log aside, staged log in),
        // SYSTEM's 4 to 9, NTUSER.DAT's 10 to 13.
        int rename;
        // Then this call of that file fails too: "FileCreate", "FileOpen", "FileDelete", "disk" (the disk
        // fills after 1 MiB of the file), or "hang" (every rename hangs, in place of the failures).
        const char* call;
        std::wstring path;
        std::vector<std::wstring> modes; // after each boot
        std::wstring stagedAgain;        // a create that fails at the second boot as well
    };
    const Case cases[] = {
        {"SOFTWARE not put in place nor back, its copy back refused", L"RegRestore", 1, "FileCreate", kSoftware,
         restored, L""},
        {"SOFTWARE not put in place nor back, the disk full after 1 MiB of its copy back", L"RegRestore", 1, "disk",
         kSoftware, restored, L""},
        {"SOFTWARE not put in place nor back, what was moved aside unreadable", L"RegRestore", 1, "FileOpen",
         kSoftware + aside, restored, L""},
        {"SOFTWARE.log1 not put in place nor back, its copy back refused", L"RegRestore", 3, "FileCreate",
         kSoftware + L".log1", restored, L""},
        {"NTUSER.DAT not put in place nor back, its copy back refused", L"RegRestore", 11, "FileCreate", user, restored,
         L""},
        {"the staged SOFTWARE in its live name neither renamed back nor deleted: half a hive", L"RegRestore", 2,
         "FileDelete", kSoftware, restored, L""},
        {"an unconfirmed boot's restore leaves SOFTWARE missing", L"BootFailTest", 1, "FileCreate", kSoftware,
         unconfirmed, L""},
        {"the restore that runs again cannot stage its copies either",
         L"RegRestore",
         1,
         "FileCreate",
         kSoftware,
         {L"RegRestore", L"RegRestore", L"SkipAll", L"BootFailTest"},
         kSoftware + staged},
        {"an unconfirmed boot's restore killed at the time limit", L"BootFailTest", 0, "hang", L"", unconfirmed, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string call = c.call;
        HiveFixture fixture;
        if (call == "disk")
            WriteWholeFile(fixture.Path(kSoftware), "regf software hive, first state" + std::string(2 << 20, 's'));
        BackedUp(fixture);
        const std::string firstState = ReadWholeFile(fixture.Path(kSoftware));
        for (const auto& hive : kHives)
        {
            for (const std::wstring& file : hive)
                WriteWholeFile(fixture.Path(file), ReadWholeFile(fixture.Path(file)) + kCompacted);
        }
        fixture.SetMode(c.mode);
        for (size_t boot = 0; boot < c.modes.size(); ++boot)
        {
            const std::string name = "boot " + std::to_string(boot + 1);
            HarnessLayer layer;
            if (boot == 0 && call == "hang")
                layer.HangCall("FileRename");
            else if (boot == 0)
                layer.FailCall("FileRename", kUnsuccessful, 4, c.rename);
            if (boot == 0 && call == "disk")
                layer.FillDiskAt(fixture.Path(c.path), 1 << 20);
            else if (boot == 0 && call != "hang")
                layer.FailPathCall(fixture.Path(c.path), call, kAccessDenied);
            if (boot == 1 && !c.stagedAgain.empty())
                layer.FailPathCall(fixture.Path(c.stagedAgain), "FileCreate", kAccessDenied);
            fixture.Boot(layer);
            EXPECT_EQ(c.modes[boot], fixture.Key(L"Session", L"Mode")) << name;
            JudgeBoot(fixture, layer, name);
        }
        EXPECT_EQ(firstState, ReadWholeFile(fixture.Path(kSoftware))) << "restored in the end";
        const std::wstring unsettled = fixture.Key(L"Session", L"RestoreUnsettled");
        EXPECT_TRUE(unsettled == L"0" || unsettled == L"<absent>") << Utf8(unsettled);
    }
}
