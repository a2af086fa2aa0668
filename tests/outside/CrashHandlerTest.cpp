// The trace-log library as its callers use it: lines land in
// ExceptionHandlerDll\trace.log of the user content folder (the temporary
// folder here: the test program's folder has no install.cfg).
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &startup, &process));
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
