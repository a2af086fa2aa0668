// One million trace lines through the trace-log library against raw WriteFile
// appends of lines as long to a handle kept open, measured in the same run.
//
// Run from the build's bin folder, it lays out a throw-away installation in a
// sandbox folder (a copy of itself, the trace-log library, and an install.cfg
// whose user content folder lies in the sandbox), so that its flood of lines
// rolls over a log of its own and not the prefix's; the copy measures. The
// folder is removed at the end.
//
//   trace-log_bench.exe            lay out, measure, clean up
//   trace-log_bench.exe measure    (in the installation) the measurement itself
#include "bench/common/Comparison.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int kLines = 1'000'000;
constexpr int kRounds = 3;
constexpr double kGoal = 1.5;
constexpr DWORD kMeasureLimitMs = 30 * 60 * 1000;
constexpr DWORD kPathChars = 32768;
constexpr const wchar_t* kSelfCopy = L"TraceLogBench.exe";
constexpr const wchar_t* kLibrary = L"RizoduvavUruziva32.dll";
// What the library puts before a line's text: its time, process, thread and level.
constexpr char kRawHead[] = "2026-01-01 00:00:00.000  1234:5678  L16 ";
constexpr size_t kLineBuffer = 256;

std::wstring OwnFolder()
{
    std::wstring path(kPathChars, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), kPathChars));
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The raw side: the same number of lines of the same length, appended to a
// handle opened once.
void RawAppends(const std::wstring& path)
{
    const UniqueFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    char line[kLineBuffer];
    for (int i = 0; i < kLines; ++i)
    {
        const int n = std::snprintf(line, sizeof line, "%sbench line %d of the round\r\n", kRawHead, i);
        DWORD written = 0;
        WriteFile(file.Get(), line, static_cast<DWORD>(n), &written, nullptr);
    }
}

int Measure()
{
    const std::wstring folder = OwnFolder();
    const std::wstring rawPath = folder + L"raw.log";
    bench::Comparison comparison{"trace-log", {}, {}, kGoal, bench::Pick::kBest};
    bench::RunRounds(
        comparison, kRounds,
        [] {
            for (int i = 0; i < kLines; ++i)
                CrashHandlerTraceW(TraceLevel::kVerbose2, L"bench line %d of the round", i);
        },
        [&] { RawAppends(rawPath); });
    DeleteFileW(rawPath.c_str());

    const std::string log = TestSupport::ReadWholeFile(folder + L"user\\ExceptionHandlerDll\\trace.log");
    const std::string last = "L16 bench line " + std::to_string(kLines - 1) + " of the round\r\n";
    if (log.size() < last.size() || log.compare(log.size() - last.size(), last.size(), last) != 0)
    {
        std::fprintf(stderr, "the trace log does not end in the last line of the round\n");
        return 1;
    }
    std::printf("trace-log: %d lines a round through CrashHandlerTraceW (the log rolling over at its cap) against "
                "WriteFile appends of lines as long to a handle kept open\n",
                kLines);
    bench::Report(comparison);
    return 0;
}

// Lays out the installation, runs the copy in it and returns its exit code.
int LayOutAndMeasure()
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring bin = sandbox.CreateFolder(L"bin");
    const std::wstring own = OwnFolder();
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (!CopyFileW(self, (bin + kSelfCopy).c_str(), FALSE) ||
        !CopyFileW((own + kLibrary).c_str(), (bin + kLibrary).c_str(), FALSE))
    {
        std::fprintf(stderr, "the installation could not be laid out (%lu)\n", GetLastError());
        return 1;
    }
    TestSupport::WriteWholeFile(bin + L"install.cfg", "[install]\r\nUserContentPath=" + Utf8(bin) + "user\r\n");
    std::wstring commandLine = L"\"" + bin + kSelfCopy + L"\" measure";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW((bin + kSelfCopy).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, bin.c_str(),
                        &startup, &process))
    {
        std::fprintf(stderr, "the measuring copy did not start (%lu)\n", GetLastError());
        return 1;
    }
    const UniqueHandle thread(process.hThread);
    const UniqueHandle child(process.hProcess);
    DWORD code = 1;
    if (WaitForSingleObject(child.Get(), kMeasureLimitMs) != WAIT_OBJECT_0)
    {
        TerminateProcess(child.Get(), 1);
        WaitForSingleObject(child.Get(), INFINITE);
        std::fprintf(stderr, "the measuring copy did not end in time\n");
    }
    GetExitCodeProcess(child.Get(), &code);
    return static_cast<int>(code);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"measure")
        return Measure();
    return LayOutAndMeasure();
}
