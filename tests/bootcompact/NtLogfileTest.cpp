// Bootcompact's log: prefix, level filter, buffering and long lines, on a real file.
#include "bootcompact/core/NtLogfile.h"
#include "bootcompact/harness/HarnessLayer.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace bootcompact;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;

// Runs the log over a layer whose clock the test sets, and compares what reaches the file or the
// debugger output. A line is kept when its number is at or below the set level: at level 6 the
// lines numbered 6 and 3 pass and 12 is dropped. The file is read back only after Close, since
// lines are buffered.
TEST(NtLogfile, WritesPrefixedLinesAtOrBelowItsLevelAndAppendsToEarlierRuns)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path(L"Bootcompact 2026-12-15 09-05-07.log");
    HarnessLayer layer;
    layer.SetLocalTime(TimeFields{2026, 12, 15, 9, 5, 7, 42});
    for (int run = 0; run < 2; ++run)
    {
        NtLogfile log(layer);
        ASSERT_EQ(kSuccess, log.Open(path.c_str()));
        log.SetLevel(6);
        log.Line(6, "Start Registry Defrag Version: 1.0.0.%d (from: %s)", 1070, "2014-04-10 09:54:26");
        log.Line(12, "SetMode(%ls)", L"SkipAll");
        log.Line(3, "Mode = \"%ls\" is not supported -> exit", L"Unknown");
        log.Close();
    }
    EXPECT_TRUE(MatchesGolden(L"bootcompact\\prefix.log", ReadWholeFile(path)));
}

TEST(NtLogfile, WritesALineLongerThanItsBufferWhole)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path(L"long.log");
    HarnessLayer layer;
    NtLogfile log(layer);
    ASSERT_EQ(kSuccess, log.Open(path.c_str()));
    const std::string shortLine(100, 's');
    const std::string longLine(5000, 'l');
    // The short lines on both sides check the order: text already buffered must reach the file
    // before the long line, and later text after it.
    log.Line(3, "%s", shortLine.c_str());
    log.Line(3, "%s", longLine.c_str());
    log.Line(3, "%s", shortLine.c_str());
    log.Close();
    // This test sets neither time nor level, so it relies on the layer's starting clock and on
    // level 3 passing the log's starting level.
    const std::string prefix = "2026-12-15 09:05:07,042 lv:03 -> ";
    EXPECT_EQ(prefix + shortLine + "\n" + prefix + longLine + "\n" + prefix + shortLine + "\n", ReadWholeFile(path));
}

TEST(NtLogfile, WithoutAFileLinesGoToTheDebuggerOutput)
{
    HarnessLayer layer;
    NtLogfile log(layer);
    log.SetLevel(6);
    log.Line(3, "Error init ini file -> exit");
    log.Line(12, "hidden");
    // Debugger output carries the bare text and a newline, without the time and level prefix of
    // the file.
    EXPECT_EQ("Error init ini file -> exit\n", layer.Debugger());
    EXPECT_LT(log.Open(L"C:\\no such folder\\x.log"), 0);
    EXPECT_FALSE(log.IsOpen());
}
