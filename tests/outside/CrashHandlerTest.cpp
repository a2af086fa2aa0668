// The trace-log library as its callers use it: lines land in
// ExceptionHandlerDll\trace.log of the user content folder (the temporary
// folder here: the test program's folder has no install.cfg).
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "tests/outside/ForeignLogNames.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The log with the previous file it rolled over to in front of it.
std::string TraceLogText()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"ExceptionHandlerDll\\trace.log";
    return TestSupport::ReadWholeFile(path + L".1") + TestSupport::ReadWholeFile(path);
}

std::string UniqueMarker(const char* what)
{
    return std::string(what) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

// The line of the log that holds the marker, without its line end.
std::string LineWith(const std::string& marker)
{
    const std::string log = TraceLogText();
    const size_t at = log.find(marker);
    if (at == std::string::npos)
        return {};
    const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    return log.substr(begin, log.find("\r\n", at) - begin);
}
} // namespace

TEST(TraceLog, WideAndNarrowLinesCarryLevelAndText)
{
    const std::string wideMarker = UniqueMarker("wide");
    const std::wstring wideMarkerW(wideMarker.begin(), wideMarker.end());
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %ls %d \x00e4", wideMarkerW.c_str(), 42);
    const std::string wideLine = LineWith(wideMarker);
    ASSERT_FALSE(wideLine.empty());
    EXPECT_NE(wideLine.find(" L03 ERROR: " + wideMarker + " 42 \xc3\xa4"), std::string::npos) << wideLine;

    const std::string narrowMarker = UniqueMarker("narrow");
    CrashHandlerTraceA(TraceLevel::kDetail, "EXE ### %s %s", narrowMarker.c_str(), "done");
    EXPECT_NE(LineWith(narrowMarker).find(" L12 EXE ### " + narrowMarker + " done"), std::string::npos);
}

constexpr int kWriterProcesses = 6;
constexpr int kLinesPerWriter = 400;
constexpr wchar_t kWriterMarkerVariable[] = L"ALTIVO_TRACE_WRITER_MARKER";

// The body of the writer processes of the test below; skipped in a normal run.
TEST(TraceLogWriter, DISABLED_WritesNumberedLines)
{
    wchar_t marker[128] = {};
    if (GetEnvironmentVariableW(kWriterMarkerVariable, marker, 128) == 0)
        GTEST_SKIP() << "started only by ConcurrentProcessesLoseNoLine";
    for (int i = 0; i < kLinesPerWriter; ++i)
        CrashHandlerTraceW(TraceLevel::kDetail, L"%ls %d %ls", marker, i, std::wstring(60, L'y').c_str());
}

// The main program, the tray and the modules write one log at once: no line
// may overwrite another.
TEST(TraceLog, ConcurrentProcessesLoseNoLine)
{
    const std::string marker = UniqueMarker("writers");
    SetEnvironmentVariableW(kWriterMarkerVariable, std::wstring(marker.begin(), marker.end()).c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::vector<UniqueHandle> writers;
    for (int i = 0; i < kWriterProcesses; ++i)
    {
        std::wstring commandLine =
            L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=TraceLogWriter.*";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(
            TestSupport::StartProcess(self, commandLine.data(), false, CREATE_NO_WINDOW, nullptr, &startup, &process));
        const UniqueHandle thread(process.hThread);
        writers.emplace_back(process.hProcess);
    }
    SetEnvironmentVariableW(kWriterMarkerVariable, nullptr);
    for (const UniqueHandle& writer : writers)
        EXPECT_EQ(WaitForSingleObject(writer.Get(), 120000), WAIT_OBJECT_0);
    const std::string log = TraceLogText();
    int whole = 0;
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
    {
        const size_t end = log.find("\r\n", at);
        if (end != std::string::npos && log.compare(end - 60, 60, std::string(60, 'y')) == 0)
            ++whole;
    }
    EXPECT_EQ(whole, kWriterProcesses * kLinesPerWriter);
}

std::string LocalTimeText()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

// A line carries the local time it was written at, to the millisecond, also
// when the second changes between two lines of one thread.
TEST(TraceLog, LinesCarryTheLocalTimeAcrossSeconds)
{
    const std::string marker = UniqueMarker("time");
    const std::wstring markerW(marker.begin(), marker.end());
    std::vector<std::pair<std::string, std::string>> bounds; // the local time before and after each line
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < 2100)
    {
        const std::string before = LocalTimeText();
        CrashHandlerTraceW(TraceLevel::kVerbose, L"%ls-%d", markerW.c_str(), static_cast<int>(bounds.size()));
        bounds.emplace_back(before, LocalTimeText());
        Sleep(20); // a few lines a second, not thousands
    }
    const std::string log = TraceLogText();
    for (size_t i = 0; i < bounds.size(); ++i)
    {
        const size_t at = log.find(marker + "-" + std::to_string(i) + "\r\n");
        ASSERT_NE(at, std::string::npos) << i;
        const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        const std::string written = log.substr(begin, bounds[i].first.size());
        EXPECT_LE(bounds[i].first, written) << i;
        EXPECT_LE(written, bounds[i].second) << i;
    }
}

TEST(TraceLog, LongLinesAreWrittenWholeAndNullFormatsIgnored)
{
    const std::string marker = UniqueMarker("long");
    const std::wstring markerW(marker.begin(), marker.end());
    const std::wstring filler(5000, L'x');
    CrashHandlerTraceW(TraceLevel::kVerbose, L"%ls %ls end", markerW.c_str(), filler.c_str());
    const std::string line = LineWith(marker);
    EXPECT_NE(line.find(marker + " " + std::string(5000, 'x') + " end"), std::string::npos);

    CrashHandlerTraceW(TraceLevel::kError, nullptr);
    CrashHandlerTraceA(TraceLevel::kError, nullptr);
}

TEST(CrashHandler, ThreadFilterHandlesAndNamesTheThread)
{
    const std::string name = UniqueMarker("CTest::CrashThread");
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    EXPECT_EQ(CrashHandlerThreadFilter(&pointers, name.c_str()), EXCEPTION_EXECUTE_HANDLER);
    const std::string line = LineWith(name);
    EXPECT_NE(line.find("CRASH in thread " + name + ": exception 0xC0000005"), std::string::npos) << line;
}

TEST(CrashHandler, GlobalTlsIndexesAreStablePerId)
{
    const DWORD seven = GetGlobalTlsIndex(7);
    const DWORD eight = GetGlobalTlsIndex(8);
    ASSERT_NE(seven, TLS_OUT_OF_INDEXES);
    ASSERT_NE(eight, TLS_OUT_OF_INDEXES);
    EXPECT_NE(seven, eight);
    EXPECT_EQ(GetGlobalTlsIndex(7), seven);
    EXPECT_EQ(GetGlobalTlsIndex(8), eight);
}

namespace
{
int g_passedOn = 0;

LONG WINAPI PassOn(EXCEPTION_POINTERS*)
{
    ++g_passedOn;
    return EXCEPTION_CONTINUE_SEARCH;
}

// The process's crash filter, read without changing it.
LPTOP_LEVEL_EXCEPTION_FILTER CurrentProcessFilter()
{
    const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(current);
    return current;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(CrashHandler, StartStopAndTextsAreAcceptedInAnyOrder)
{
    const LPTOP_LEVEL_EXCEPTION_FILTER original = SetUnhandledExceptionFilter(PassOn);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    const std::string client = UniqueMarker("client");
    const std::string head = UniqueMarker("head");

    // A stop before any start changes nothing; texts may come before the start.
    CrashHandlerUninstall();
    EXPECT_EQ(CurrentProcessFilter(), &PassOn);
    CrashHandlerSetClientIdentity(std::wstring(client.begin(), client.end()).c_str());
    CrashHandlerInstall();
    const LPTOP_LEVEL_EXCEPTION_FILTER installed = CurrentProcessFilter();
    ASSERT_NE(installed, &PassOn);
    // A second start keeps the one filter, which must not pass a crash on to itself.
    CrashHandlerInstall();
    EXPECT_EQ(CurrentProcessFilter(), installed);
    CrashHandlerSetMessageTexts(std::wstring(head.begin(), head.end()).c_str(), L"trail");
    SetTerminateExceptionHandler();

    // A crash: its line names the client, the texts follow, and the filter before ours is asked once.
    EXPECT_EQ(installed(&pointers), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(g_passedOn, 1);
    const std::string crash = LineWith(client);
    EXPECT_NE(crash.find("CRASH in process: exception 0xC0000005"), std::string::npos) << crash;
    EXPECT_NE(LineWith(head).find(" L03 " + head + " trail"), std::string::npos) << LineWith(head);

    // Texts taken back: a crash then names no client and writes no texts.
    CrashHandlerSetClientIdentity(nullptr);
    CrashHandlerSetMessageTexts(nullptr, L"trail");
    const std::string thread = UniqueMarker("CTest::Untold");
    EXPECT_EQ(CrashHandlerThreadFilter(&pointers, thread.c_str()), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_EQ(LineWith(thread).find("(client"), std::string::npos) << LineWith(thread);
    EXPECT_EQ(installed(&pointers), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(Occurrences(TraceLogText(), head), 1u);

    // Stopped twice: the filter from before the start is back.
    CrashHandlerUninstall();
    CrashHandlerUninstall();
    EXPECT_EQ(CurrentProcessFilter(), &PassOn);
    SetUnhandledExceptionFilter(original);
}

constexpr wchar_t kWriterLinesVariable[] = L"ALTIVO_TRACE_WRITER_LINES";
constexpr int kLoneWriters = 2;
// Each lone writer's lines. A process alone costs a trace line milliseconds
// under Wine (12,000 lines took 81 s on an idle machine, 3 s with the names
// free), so the test writes fewer; the count that once lost lines (two writers
// of 6,000 each) is run by hand:
//   ALTIVO_TRACE_LONE_LINES=6000 bash cmake/wine-run.sh build/x86_64 build/x86_64/bin/outside_tests.exe
//       --gtest_filter=TraceLog.TwoWriters*
constexpr int kLinesPerLoneWriter = 1000;

int LinesPerLoneWriter()
{
    wchar_t lines[16] = {};
    const int asked = GetEnvironmentVariableW(L"ALTIVO_TRACE_LONE_LINES", lines, 16) ? _wtoi(lines) : 0;
    return asked > 0 ? asked : kLinesPerLoneWriter;
}

// The body of the copies of this program that the test below starts.
TEST(TraceLogWriter, DISABLED_WritesTheLinesAsked)
{
    wchar_t marker[128] = {};
    wchar_t lines[16] = {};
    if (GetEnvironmentVariableW(kWriterMarkerVariable, marker, 128) == 0 ||
        GetEnvironmentVariableW(kWriterLinesVariable, lines, 16) == 0)
        GTEST_SKIP() << "started only by TwoWritersOnTheirOwnKeepEveryLineAndSaySo";
    const int count = _wtoi(lines);
    for (int i = 0; i < count; ++i)
        CrashHandlerTraceW(TraceLevel::kDetail, L"%ls %d %ls", marker, i, std::wstring(60, L'y').c_str());
}

// Another owner took the names of the log's shared place and roll-over lock
// first: each writer then appends on its own under the file's lock. Two of them
// keep every line between them and each says once why it is alone.
TEST(TraceLog, TwoWritersOnTheirOwnKeepEveryLineAndSaySo)
{
    // Copies of this program in an installation of their own, so that their log
    // (ExceptionHandlerDll\trace.log of the user content folder) is this test's alone.
    const TestSupport::SandboxFolder installation;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring writer = installation.Path(L"writer.exe");
    ASSERT_TRUE(CopyFileW(self, writer.c_str(), TRUE));
    const std::wstring library = L"RizoduvavUruziva32.dll";
    ASSERT_TRUE(CopyFileW((TestSupport::ProgramFolder() + library).c_str(), installation.Path(library).c_str(), TRUE));
    (void)installation.Create(L"install.cfg", "[install]\r\nUserContentPath=content\r\n");
    (void)installation.CreateFolder(L"content");
    (void)installation.CreateFolder(L"content\\ExceptionHandlerDll");
    const std::wstring log = installation.Path(L"content\\ExceptionHandlerDll\\trace.log");

    const ForeignLogNames taken(log);
    ASSERT_TRUE(taken.Taken());

    const std::string marker = UniqueMarker("alone");
    SetEnvironmentVariableW(kWriterMarkerVariable, std::wstring(marker.begin(), marker.end()).c_str());
    const int lines = LinesPerLoneWriter();
    SetEnvironmentVariableW(kWriterLinesVariable, std::to_wstring(lines).c_str());
    std::vector<UniqueHandle> writers;
    for (int i = 0; i < kLoneWriters; ++i)
    {
        std::wstring commandLine =
            L"\"" + writer +
            L"\" --gtest_also_run_disabled_tests --gtest_filter=TraceLogWriter.DISABLED_WritesTheLinesAsked";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(TestSupport::StartProcess(writer.c_str(), commandLine.data(), false, CREATE_NO_WINDOW, nullptr,
                                              &startup, &process));
        const UniqueHandle thread(process.hThread);
        writers.emplace_back(process.hProcess);
    }
    SetEnvironmentVariableW(kWriterMarkerVariable, nullptr);
    SetEnvironmentVariableW(kWriterLinesVariable, nullptr);
    // Work, not a call that must return at once: the guard once for each thousand lines.
    const auto guard = static_cast<DWORD>(TestSupport::kHangGuard.count() * (1 + lines / 1000));
    for (const UniqueHandle& process : writers)
        ASSERT_EQ(WaitForSingleObject(process.Get(), guard), WAIT_OBJECT_0);

    const std::string kept = TestSupport::ReadWholeFile(log + L".1") + TestSupport::ReadWholeFile(log);
    // Each numbered line whole, once from each writer.
    std::vector<int> seen(static_cast<size_t>(lines), 0);
    size_t whole = 0;
    for (size_t at = kept.find(marker + " "); at != std::string::npos; at = kept.find(marker + " ", at + 1))
    {
        const size_t end = kept.find("\r\n", at);
        const int number = atoi(kept.c_str() + at + marker.size() + 1);
        if (end == std::string::npos || end < 60 || kept.compare(end - 60, 60, std::string(60, 'y')) != 0 ||
            number < 0 || number >= lines)
            continue;
        ++whole;
        ++seen[static_cast<size_t>(number)];
    }
    EXPECT_EQ(whole, static_cast<size_t>(kLoneWriters * lines)) << "every line of both writers";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kLoneWriters), lines);
    EXPECT_EQ(Occurrences(kept, "this process appends to it on its own"), static_cast<size_t>(kLoneWriters))
        << "each writer said once why it is alone";
}
