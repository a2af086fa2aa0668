/*
 * Feeds argument strings to the command-line functions and compares their answers, without
 * starting the program. Most strings are what is left behind the program's name, which the last
 * test cuts out of a full command line. The run, the delay, the scan module and the reported
 * switch names are each parsed from that same text on their own, so one string can carry several
 * of them in any order.
 */
#include "main/app/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
// An explicit unregister switch beats a delayed registration: "/unregister" with the flag set
// still gives Unregister, while an empty line or "scan:Sample" gives Register.
TEST(CommandLine, TheRunFollowsTheRegistrationSwitchesThenUninstall)
{
    struct Case
    {
        const wchar_t* arguments;
        bool delayedRegister;
        AltivoRun run;
    };
    const Case cases[] = {
        {L"", false, AltivoRun::Normal},
        {L"/register", false, AltivoRun::Register},
        {L"-REGISTER", false, AltivoRun::Register},
        {L"/RegServer", false, AltivoRun::Register},
        {L"/unregister", false, AltivoRun::Unregister},
        {L"-unregserver", false, AltivoRun::Unregister},
        {L"register", false, AltivoRun::Normal}, // a switch needs its / or -
        {L"", true, AltivoRun::Register},
        {L"scan:Sample", true, AltivoRun::Register},
        {L"/unregister", true, AltivoRun::Unregister},
        {L"uninstall", false, AltivoRun::UninstallConfirmation},
        {L"/uninstall", false, AltivoRun::UninstallConfirmation},
        {L"UNINSTALL", false, AltivoRun::Normal}, // words are case-sensitive
        {L"-task", false, AltivoRun::Normal},
        {L"\"scan:My Module\" /register", false, AltivoRun::Register},
        // The starter's callers: the vidararid tasks' Solve and the cockpit's buttons.
        {L"/scan:Drivefresh", false, AltivoRun::Normal},
        {L"/scan:Appremover", false, AltivoRun::Normal},
        {L"-scan:Dataminder", false, AltivoRun::Normal},
        {L"/scanall", false, AltivoRun::Normal},
    };
    // The loop goes on after a mismatch, so the arguments are added to the message to tell which
    // row failed.
    for (const Case& test : cases)
        EXPECT_EQ(ChooseRun(test.arguments, test.delayedRegister), test.run) << test.arguments;
}

// Digits count up to the first other character, so "12abc" gives 12, while "abc" and "-5" give 0.
// A number too large for an int is held at its maximum: 99999999999 becomes 2147483647.
TEST(CommandLine, TheDelayRunsToTheNextBlankUnlessTheBlankFollowsAtOnce)
{
    struct Case
    {
        const wchar_t* arguments;
        int milliseconds;
    };
    const Case cases[] = {
        {L"", 0},
        {L"delay:3000", 3000},
        {L"delay:2500 scan:Sample", 2500},
        {L"scan:Sample delay:1000", 1000},
        {L"delay: 3000", 3000},
        {L"delay:", 0},
        {L"delay:-5", 0},
        {L"delay:abc", 0},
        {L"delay:12abc", 12},
        {L"delay:99999999999", 2147483647},
        {L"Delay:3000", 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ParseDelayMilliseconds(test.arguments), test.milliseconds) << test.arguments;
}

// Unlike the delay, a blank right behind the colon ends the value, so "scan: Sample" names no
// module. Quotes may enclose the value or the whole argument.
TEST(CommandLine, TheScanModuleIsTrimmedOfBlanksAndQuotes)
{
    struct Case
    {
        const wchar_t* arguments;
        const wchar_t* module;
    };
    const Case cases[] = {
        {L"scan:Sample", L"Sample"},
        {L"/scan:\"Sample\" -task", L"Sample"},
        {L"scan:Sample scanall", L"Sample"},
        {L"scan:", L""},
        {L"scan: Sample", L""},
        {L"scanall", L""},
        // With the switch character the starter's callers put before it.
        {L"/scan:Drivefresh", L"Drivefresh"},
        {L"/scan:Appremover", L"Appremover"},
        {L"/scan:Dataminder", L"Dataminder"},
        {L"-scan:Junksweep", L"Junksweep"},
        {L"\"/scan:Webscrub\"", L"Webscrub"},
        {L"/scanall", L""},
    };
    for (const Case& test : cases)
        EXPECT_STREQ(ParseScanModule(test.arguments).GetString(), test.module) << test.arguments;
    EXPECT_TRUE(HasScanAll(L"-task scanall"));
    EXPECT_TRUE(HasScanAll(L"/scanall"));
    EXPECT_TRUE(HasScanAll(L"\"-scanall\""));
    // The value all behind "scan:" is not the word scanall.
    EXPECT_FALSE(HasScanAll(L"scan:all"));
}

// Values are left out because they can hold private text such as a user's path. An unknown
// argument like "--password=x" disappears entirely, name included.
TEST(CommandLine, OnlyTheNamesOfRecognisedSwitchesAreReported)
{
    EXPECT_STREQ(RecognisedSwitchNames(L"").GetString(), L"");
    EXPECT_STREQ(RecognisedSwitchNames(L"scan:C:\\Users\\someone\\secret -task").GetString(), L"scan: -task");
    EXPECT_STREQ(RecognisedSwitchNames(L"delay:500 scanall --password=x").GetString(), L"delay: scanall");
    EXPECT_STREQ(RecognisedSwitchNames(L"/scan:Drivefresh").GetString(), L"scan:");
}

// A quoted program path ends at its closing quote, so the blank in "Program Files" does not split
// it. An unquoted one ends at the first blank, and further blanks are skipped.
TEST(CommandLine, TheArgumentsStartBehindTheProgramsName)
{
    EXPECT_STREQ(CommandLineArguments(L"\"C:\\Program Files\\Altivo\\Altivo.exe\" scan:Sample").GetString(),
                 L"scan:Sample");
    EXPECT_STREQ(CommandLineArguments(L"C:\\Altivo\\Altivo.exe   -task").GetString(), L"-task");
    EXPECT_STREQ(CommandLineArguments(L"Altivo.exe").GetString(), L"");
    EXPECT_STREQ(CommandLineArguments(nullptr).GetString(), L"");
}
} // namespace
