// The log file writer on files in a sandbox folder, with an injected clock
// for the line prefix.
#include "modules/common/regtools/MyLogfile.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

using namespace regtools;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;

namespace
{
// SYSTEMTIME keeps the day of the week between month and day, so the second 5 is a Friday and 16
// is the day: the prefix reads "2014-05-16 12:59:37,123". With the time fixed, the tests can
// compare whole lines and lengths.
void WINAPI FixedClock(SYSTEMTIME* now)
{
    *now = SYSTEMTIME{2014, 5, 5, 16, 12, 59, 37, 123};
}

constexpr DWORD kTraceBuffer = 4 * 1024 * 1024;
} // namespace

// The inner scope destroys the log before the file is read. Open gets a narrow UTF-8 path here and
// wide paths in the other tests, so both overloads are covered.
TEST(MyLogfile, LinesMatchTheGolden)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"trace.log";
    {
        MyLogfile log;
        ASSERT_TRUE(
            log.Open(Utf8(path).c_str(), kTraceBuffer, MyLogfile::kCloseAfterWrite, MyLogfile::kTraceLogSizeLimit));
        log.SetClock(FixedClock);
        EXPECT_EQ(log.GetMaxLevel(), 12);
        // The return value counts the characters of the whole line: 33 for the prefix "2014-05-16
        // 12:59:37,123 lv:03 -> ", 3 for the text and 1 for the newline.
        EXPECT_EQ(log.Print(3, "abc"), 37);
        log.Print(12, "value %d text %ls", 42, L"wide");
        // The level is compared with the maximum of 12, so 12 above is still printed while 13 is
        // dropped and reported as 0 characters.
        EXPECT_EQ(log.Print(13, "above the maximum level"), 0);
        log.PrintPlain("plain %s", "text");
        log.WriteText(", written as it is\n");
        EXPECT_EQ(log.WriteText(""), 0);
        // Raising the maximum to 14 lets the level 14 lines below through, which try empty text
        // both as an argument and as the format itself.
        log.SetMaxLevel(14);
        const char* emptyFormat = "";
        log.Print(14, "%s", emptyFormat);
        log.Print(14, emptyFormat);
        log.PrintPlain(nullptr);
        log.WriteText("\n");
        log.Flush();
    }
    EXPECT_TRUE(MatchesGolden(L"regtools\\log_lines.txt", ReadWholeFile(path)));
}

TEST(MyLogfile, LongLinesAndTextsComeOutWhole)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"long.log";
    MyLogfile log;
    // Flags of 0 keep the file open between writes, and the 256-byte buffer is small enough that
    // both long texts below exceed it.
    ASSERT_TRUE(log.Open(path.c_str(), 256, 0, MyLogfile::kScriptSizeLimit));
    log.SetClock(FixedClock);

    // Longer than the 4096-byte format buffer: it grows.
    const std::string longLine(10000, 'x');
    EXPECT_EQ(log.Print(3, "%s", longLine.c_str()), static_cast<int>(33 + longLine.size() + 1));

    // Longer than the write buffer: straight to the open file.
    const std::string longText(1000, 'y');
    log.WriteText(longText.c_str());
    log.WriteText("tail");
    // The size is taken before any flush and still includes the short tail: 10034 for the line,
    // 1000 for the text and 4 for "tail" make 11038.
    EXPECT_EQ(log.GetSize(), static_cast<DWORD>(33 + longLine.size() + 1 + longText.size() + 4));
    ASSERT_TRUE(log.FlushAndClose());
    // Comparing the whole content also proves the order: text that bypasses the buffer must not
    // overtake what was logged before it.
    EXPECT_EQ(ReadWholeFile(path), "2014-05-16 12:59:37,123 lv:03 -> " + longLine + "\n" + longText + "tail");
}

TEST(MyLogfile, CloseAfterWriteLetsOthersDeleteTheFileBetweenWrites)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"shared.log";
    MyLogfile log;
    ASSERT_TRUE(log.Open(path.c_str(), 4096, MyLogfile::kCloseAfterWrite, MyLogfile::kTraceLogSizeLimit));
    log.SetClock(FixedClock);
    // PrintPlain adds neither prefix nor newline, so exactly the 5 bytes of "first" reach the
    // file.
    log.PrintPlain("first");
    log.Flush();
    EXPECT_EQ(ReadWholeFile(path), "first") << "readable by others between writes";
    EXPECT_EQ(log.GetSize(), 5u);
    // This needs the log to hold no handle that blocks deletion. The size of 0 that follows shows
    // that GetSize looks at the file as it is now and keeps no running total.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_EQ(log.GetSize(), 0u);

    log.PrintPlain("second");
    EXPECT_EQ(log.GetSize(), 6u) << "buffered bytes count";
    log.Flush();
    EXPECT_EQ(ReadWholeFile(path), "second") << "the next write creates the file again";
    // A log that closes after each write counts as usable although it holds no open file, unlike
    // the script in the next test.
    EXPECT_TRUE(log.IsUsable());
}

TEST(MyLogfile, KeptOpenFileIsUsableOnlyWhileOpen)
{
    SandboxFolder folder;
    MyLogfile log;
    // The parent folder does not exist and Open does not create it, so the call fails. The log
    // object can still be printed to afterwards.
    EXPECT_FALSE(log.Open((folder.Path() + L"no such folder\\x.log").c_str(), 4096, 0, MyLogfile::kScriptSizeLimit));
    EXPECT_FALSE(log.IsUsable());
    EXPECT_GT(log.PrintPlain("kept in the buffer"), 0) << "text stays buffered";

    MyLogfile script;
    const std::wstring path = folder.Path() + L"script.cmd";
    ASSERT_TRUE(script.Open(path.c_str(), 4096, 0, MyLogfile::kScriptSizeLimit));
    EXPECT_TRUE(script.IsUsable());
    EXPECT_EQ(script.GetSizeLimit(), MyLogfile::kScriptSizeLimit);
    script.FlushAndClose();
    EXPECT_FALSE(script.IsUsable());
    // Reopen takes no path: the log remembers the one given to Open, even after FlushAndClose.
    script.Reopen();
    EXPECT_TRUE(script.IsUsable());
}

TEST(MyLogfile, WipeAndDeleteRemovesTheFile)
{
    SandboxFolder folder;
    const std::wstring path = folder.CreateFolder(L"wipe") + L"old.cmd";
    TestSupport::WriteWholeFile(path, std::string(10 * 1024, 'z'));
    MyLogfile script;
    ASSERT_TRUE(script.Open(path.c_str(), 4096, 0, MyLogfile::kScriptSizeLimit));
    // Opening an existing file keeps its content, so the size is the full 10240 bytes written
    // above.
    EXPECT_EQ(script.GetSize(), 10u * 1024u);
    // This text is still in the buffer when the file is wiped. It has to be dropped with it, or it
    // would turn up before "new" in the last check.
    script.PrintPlain("never written");
    EXPECT_TRUE(script.WipeAndDelete());
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(script.IsUsable());
    EXPECT_FALSE(script.WipeAndDelete()) << "nothing left to wipe";

    // The restore script's way: reopen afterwards and write anew.
    script.Reopen();
    script.PrintPlain("new");
    script.FlushAndClose();
    EXPECT_EQ(ReadWholeFile(path), "new");
}

// A line takes 55 bytes (33 prefix, 21 text, 1 newline), so 2000 lines make 110000 bytes. The
// 8192-byte buffer must be written out many times while the threads compete, which is when lines
// could be torn or lost.
TEST(MyLogfile, ThreadsWriteWholeLines)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"threads.log";
    MyLogfile log;
    ASSERT_TRUE(log.Open(path.c_str(), 8192, MyLogfile::kCloseAfterWrite, MyLogfile::kTraceLogSizeLimit));
    log.SetClock(FixedClock);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
    {
        // The log is shared by reference, but the thread number is copied because the loop changes
        // it while the thread runs.
        writers.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
            {
                log.Print(6, "thread %d line %03d end", t, i);
            }
        });
    }
    for (std::thread& writer : writers)
    {
        // All threads must be joined before the flush, so that no line is added after it, and
        // before the vector goes away: destroying a joinable std::thread ends the program.
        writer.join();
    }
    log.Flush();
    const std::string content = ReadWholeFile(path);
    size_t lines = 0;
    for (size_t start = 0; start < content.size();)
    {
        const size_t end = content.find('\n', start);
        // A fatal check is needed here. With npos as the end, end + 1 would wrap to 0 and the loop
        // would start over without end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = content.substr(start, end - start);
        // rfind with position 0 can match only at the front, which makes it a starts-with test.
        // Together with the " end" check it catches lines mixed from two threads.
        EXPECT_EQ(line.rfind("2014-05-16 12:59:37,123 lv:06 -> thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}

// The modules' logs lie below the shared data folder, where a hard link at a
// log's name (a Windows process can make one) leads to a file elsewhere: the
// log refuses it and writes nothing there.
TEST(MyLogfile, AHardLinkAtTheLogIsNeverWrittenThrough)
{
    SandboxFolder folder;
    const std::wstring victim = folder.Create(L"victim.txt", "kept\n");
    const std::wstring path = folder.Path() + L"linked.log";
    // Both names now stand for the same file, so anything written through linked.log would show up
    // in victim.txt.
    ASSERT_TRUE(CreateHardLinkW(path.c_str(), victim.c_str(), nullptr));
    MyLogfile log;
    EXPECT_FALSE(log.Open(path.c_str(), 4096, MyLogfile::kCloseAfterWrite, MyLogfile::kTraceLogSizeLimit));
    // Printing goes on after the failed Open, since the refusal must hold for the later flush as
    // well and not just for the opening.
    log.PrintPlain("a line");
    log.Flush();
    EXPECT_EQ(ReadWholeFile(victim), "kept\n");
}
