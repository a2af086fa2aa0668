// Starting the probe program through every waiting path of RunCommandLine and
// RunProcessAndWait. Each test runs its own copy of the probe under a name of
// its own, so probes of tests running beside it never get in the way.
#include "foundation/system/ProcessRun.h"
#include "tests/foundation/SystemTestSupport.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include "platform/Handles.h"
#include <memory>
#include <thread>

using TestSupport::ProgramFolder;
using TestSupport::SandboxFolder;

namespace
{
// Runs copies of a probe program through the functions that start and wait, then checks the
// result, the exit code and whether the program still lives. ProbeCopies supplies the files and
// command lines, and the fixture wraps both calls. FindIdByName searches a process snapshot;
// ProbeProcess polls it until it can open the process, and its own handle stays usable after the
// call under test has returned. Calls that block run on a second thread, so the first can watch
// the probe or raise the abort flag. The last tests cover the scheduled-task command line.
DWORD FindIdByName(const std::wstring& name)
{
    DWORD id = 0;
    const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more && !id;
         more = Process32NextW(snapshot.Get(), &entry))
        if (_wcsicmp(entry.szExeFile, name.c_str()) == 0)
            id = entry.th32ProcessID;
    return id;
}

// A running probe, opened as soon as it appears; terminated at the end.
class ProbeProcess
{
  public:
    ProbeProcess(const std::wstring& name, DWORD timeoutMs)
    {
        // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x00000010 it gives 32 ms.
        const DWORD start = GetTickCount();
        // A process that is found but can't be opened leaves the handle empty, so the search goes
        // on until the time is up. Callers must check Opened() before they rely on the other
        // methods.
        for (DWORD id = 0; !m_handle && GetTickCount() - start < timeoutMs; Sleep(1))
            if ((id = FindIdByName(name)) != 0)
                m_handle.Reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id));
    }
    ~ProbeProcess()
    {
        // This ends programs that a call left running on purpose, some of which would sleep for
        // ten minutes. For one that has already ended, TerminateProcess fails without effect and
        // the wait returns at once.
        if (!m_handle)
            return;
        TerminateProcess(m_handle.Get(), 0);
        WaitForSingleObject(m_handle.Get(), TestSupport::kHangGuardMs);
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;
    bool Opened() const { return m_handle.IsValid(); }
    bool Ended(DWORD withinMs) const { return WaitForSingleObject(m_handle.Get(), withinMs) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        // While the process runs this gives STILL_ACTIVE, so the tests assert Ended() first.
        DWORD code = 0;
        GetExitCodeProcess(m_handle.Get(), &code);
        return code;
    }

  private:
    UniqueHandle m_handle;
};

// Copies of the probe in a sandbox: the launcher and the child it starts.
class ProbeCopies
{
  public:
    ProbeCopies()
    {
        // Test processes running at the same time have different ids, so their probes can't be
        // mistaken for each other when searched by name.
        const std::wstring tag = std::to_wstring(GetCurrentProcessId());
        m_launcher = L"run_probe_" + tag + L".exe";
        m_child = L"run_probe_child_" + tag + L".exe";
        // Both copies come from the same program and differ in name alone, which lets a search
        // tell the launcher from its child. If the first copy fails, the second is not tried and
        // Ready() stays false.
        m_ready = CopyFileW((ProgramFolder() + L"proc_probe.exe").c_str(), Launcher().c_str(), FALSE) &&
                  CopyFileW((ProgramFolder() + L"proc_probe.exe").c_str(), Child().c_str(), FALSE);
    }
    bool Ready() const { return m_ready; }
    std::wstring Launcher() const { return m_sandbox.Path(m_launcher); }
    std::wstring Child() const { return m_sandbox.Path(m_child); }
    const std::wstring& LauncherName() const { return m_launcher; }
    const std::wstring& ChildName() const { return m_child; }
    std::wstring File(const wchar_t* name) const { return m_sandbox.Path(name); }
    KvString Command(const std::wstring& arguments) const
    {
        return KvString((L"\"" + Launcher() + L"\" " + arguments).c_str());
    }

  private:
    // Declared first, so the folder exists before the constructor copies files into it.
    SandboxFolder m_sandbox;
    std::wstring m_launcher;
    std::wstring m_child;
    bool m_ready = false;
};

class ProcessRunTest : public ::testing::Test
{
  protected:
    // A fatal failure in SetUp keeps the test body from running without its probe files.
    void SetUp() override { ASSERT_TRUE(probes.Ready()); }

    // Runs a call on a thread while this thread opens the probe it starts, so
    // the probe can be inspected after the call has closed its own handle.
    template <typename Call> std::unique_ptr<ProbeProcess> RunWatching(const std::wstring& name, Call call)
    {
        // The call must be on its way before the search starts, since it blocks until the probe
        // ends. The join comes before the return, so results the call stored through references
        // can be read safely by the test.
        std::thread runner(call);
        auto probe = std::make_unique<ProbeProcess>(name, TestSupport::kHangGuardMs);
        runner.join();
        return probe;
    }

    bool Run(const std::wstring& arguments, int waitLimitMs, DWORD* exitCode,
             const std::atomic<bool>* abortFlag = nullptr, const wchar_t* filter = L"")
    {
        // The false before the exit code is the switch for starting as the desktop user;
        // DesktopTokenStartNeverFallsBackToOurToken calls the function directly to set it.
        return RunCommandLine(probes.Command(arguments), waitLimitMs, KvString(filter), true, abortFlag, false,
                              exitCode);
    }

    DWORD RunAndWait(const std::wstring& arguments, DWORD idleWaitMs, DWORD runLimitMs,
                     const std::atomic<bool>* abortFlag = nullptr)
    {
        return RunProcessAndWait(KvString(probes.Launcher().c_str()), KvString(arguments.c_str()), idleWaitMs, true,
                                 runLimitMs, abortFlag);
    }

    ProbeCopies probes;
};
} // namespace

TEST_F(ProcessRunTest, CommandLineWaitsForTheEndAndReportsTheExitCode)
{
    DWORD exitCode = 0;
    // A limit of 0 still waits for the end, as the exit code 7 shows; it is a negative limit that
    // skips the wait.
    EXPECT_TRUE(Run(L"exit 7", 0, &exitCode));
    EXPECT_EQ(exitCode, 7u);
    EXPECT_TRUE(Run(L"exit 9", TestSupport::kHangGuardMs, &exitCode));
    EXPECT_EQ(exitCode, 9u);
}

TEST_F(ProcessRunTest, CommandLineWithNegativeLimitDoesNotWait)
{
    // A marker value: finding it unchanged shows that the call writes no exit code when it does
    // not wait.
    DWORD exitCode = 12345;
    EXPECT_TRUE(Run(L"sleep 600000", -1, &exitCode));
    EXPECT_EQ(exitCode, 12345u);
    const ProbeProcess probe(probes.LauncherName(), TestSupport::kHangGuardMs);
    ASSERT_TRUE(probe.Opened());
    EXPECT_FALSE(probe.Ended(0));
}

TEST_F(ProcessRunTest, CommandLineLimitTerminatesTheProgram)
{
    DWORD exitCode = 0;
    bool started = false;
    const DWORD start = GetTickCount();
    const auto probe = RunWatching(probes.LauncherName(), [&] { started = Run(L"sleep 600000", 1500, &exitCode); });
    EXPECT_TRUE(started);
    EXPECT_LT(GetTickCount() - start, TestSupport::kHangGuardMs) << "not the sleep of ten minutes";
    // The caller gets STILL_ACTIVE, 259, for a program cut off by the limit, whereas the process
    // itself ends with -1, checked below through the probe's own handle.
    EXPECT_EQ(exitCode, static_cast<DWORD>(STILL_ACTIVE));
    ASSERT_TRUE(probe->Opened());
    ASSERT_TRUE(probe->Ended(TestSupport::kHangGuardMs));
    EXPECT_EQ(probe->ExitCode(), static_cast<DWORD>(-1));
}

TEST_F(ProcessRunTest, CommandLineAbortReturnsAtOnceAndLeavesTheProgramRunning)
{
    std::atomic<bool> abort{false};
    bool started = false;
    std::thread runner([&] { started = Run(L"sleep 600000", 0, nullptr, &abort); });
    const ProbeProcess probe(probes.LauncherName(), TestSupport::kHangGuardMs);
    // Raised after the search has seen the program, so the abort meets a call that has already
    // started it. The limit of 0 would otherwise keep that call waiting for ten minutes.
    abort = true;
    // Joined before any assertion that can leave the test: destroying a thread that is still
    // joinable ends the whole test process.
    runner.join();
    EXPECT_TRUE(started);
    ASSERT_TRUE(probe.Opened());
    EXPECT_FALSE(probe.Ended(0));
}

TEST_F(ProcessRunTest, CommandLineFollowsALaunchersChildUnlessTheFilterNamesIt)
{
    {
        bool started = false;
        const DWORD start = GetTickCount();
        const auto child = RunWatching(probes.ChildName(), [&] {
            started = Run(L"launch \"" + probes.Child() + L"\" 2000 \"" + probes.File(L"followed.txt") + L"\"",
                          TestSupport::kHangGuardMs, nullptr);
        });
        EXPECT_TRUE(started);
        ASSERT_TRUE(child->Opened());
        // Asked with no waiting time after the call has returned, so the child must have ended by
        // then. Its 2000 ms of sleep also give the lower bound for the elapsed time below.
        EXPECT_TRUE(child->Ended(0)) << "returned before the child ended";
        EXPECT_GE(GetTickCount() - start, 2000u);
    }
    {
        // The filter is matched against the upper-cased executable name.
        EXPECT_TRUE(Run(L"launch \"" + probes.Child() + L"\" 600000 \"" + probes.File(L"ignored.txt") + L"\"",
                        TestSupport::kHangGuardMs, nullptr, nullptr, L"probe_child"));
        // The child would sleep for ten minutes; besides proving that it still runs, this object
        // ends it when the block closes.
        const ProbeProcess child(probes.ChildName(), TestSupport::kHangGuardMs);
        ASSERT_TRUE(child.Opened());
        EXPECT_FALSE(child.Ended(0)) << "waited for a child the filter names";
    }
}

TEST_F(ProcessRunTest, CommandLineOfAMissingProgramStartsNothing)
{
    EXPECT_FALSE(
        RunCommandLine(KvString(L"\"C:\\Altivo\\no_such_program.exe\""), 0, KvString(), true, nullptr, false, nullptr));
}

TEST_F(ProcessRunTest, DesktopTokenStartNeverFallsBackToOurToken)
{
    // No desktop shell runs in the test prefix, so its token cannot be had:
    // nothing may start, least of all with our own elevated token.
    const std::wstring record = probes.File(L"record.txt");
    // Created before the call, so that the message written during it is seen.
    const TestSupport::TraceLogWatch log;
    EXPECT_FALSE(
        RunCommandLine(probes.Command(L"record \"" + record + L"\""), 0, KvString(), true, nullptr, true, nullptr));
    // The return value alone could hide a program that was started anyway, so the test also looks
    // for a running process and for the file the probe would have written.
    EXPECT_EQ(FindIdByName(probes.LauncherName()), 0u);
    EXPECT_EQ(GetFileAttributesW(record.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(log.Contains(L"could not start as the desktop user"));
}

TEST_F(ProcessRunTest, ProgramStartsInItsFolderWithArgumentsIntact)
{
    const std::wstring record = probes.File(L"record file.txt");
    const std::wstring arguments = L"record \"" + record + L"\" \"two words\" x";
    ASSERT_EQ(RunAndWait(arguments, 0, TestSupport::kHangGuardMs), 0u);
    // The path of an empty name is the sandbox folder with a separator at its end. The substr
    // below drops that one character, because the probe records its working folder without it.
    const std::wstring folder = probes.File(L"");
    EXPECT_EQ(SystemTest::ReadWideFile(record),
              folder.substr(0, folder.size() - 1) + L"\n\"" + probes.Launcher() + L"\" " + arguments);
}

TEST_F(ProcessRunTest, ProgramResultCodes)
{
    EXPECT_EQ(RunProcessAndWait(KvString(probes.File(L"missing.exe").c_str()), KvString(), 0, true, 1000, nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // An empty program name gives the same code as a file that does not exist.
    EXPECT_EQ(RunProcessAndWait(KvString(), KvString(), 0, true, 1000, nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A console program never reaches input idle: it has still been started
    // once, and is waited for.
    EXPECT_EQ(RunAndWait(L"record \"" + probes.File(L"idle.txt") + L"\"", 200, TestSupport::kHangGuardMs), 0u);
    // The exit code 0 could not tell a run from a skipped one; the written file does.
    EXPECT_FALSE(SystemTest::ReadWideFile(probes.File(L"idle.txt")).empty());

    DWORD result = 0;
    const auto probe = RunWatching(probes.LauncherName(), [&] { result = RunAndWait(L"sleep 600000", 0, 1000); });
    EXPECT_EQ(result, 1067u);
    ASSERT_TRUE(probe->Opened());
    ASSERT_TRUE(probe->Ended(TestSupport::kHangGuardMs));
    EXPECT_EQ(probe->ExitCode(), static_cast<DWORD>(-1));
}

TEST_F(ProcessRunTest, ProgramWithoutRunLimitIsLeftAndAbortStopsIt)
{
    // Here a run limit of 0 means no waiting at all, unlike the limit of 0 in RunCommandLine,
    // which waits without end.
    EXPECT_EQ(RunAndWait(L"sleep 600000", 0, 0), 0u);
    {
        // The block matters: its end terminates this first program, so the search further down,
        // which uses the same name, can't find it in place of the second.
        const ProbeProcess left(probes.LauncherName(), TestSupport::kHangGuardMs);
        ASSERT_TRUE(left.Opened());
        EXPECT_FALSE(left.Ended(0));
    }

    std::atomic<bool> abort{false};
    DWORD result = 0;
    std::thread runner([&] { result = RunAndWait(L"sleep 600000", 0, TestSupport::kHangGuardMs, &abort); });
    const ProbeProcess stopped(probes.LauncherName(), TestSupport::kHangGuardMs);
    abort = true;
    runner.join();
    // An abort gives the same 1067 as an expired run limit, and here it also ends the program,
    // while an aborted RunCommandLine leaves its program running.
    EXPECT_EQ(result, 1067u);
    ASSERT_TRUE(stopped.Opened());
    EXPECT_TRUE(stopped.Ended(TestSupport::kHangGuardMs));
}

TEST(RunScheduledTask, CommandQuotesTheProgramAndTheName)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring expected = L"\"" + std::wstring(system) + L"\\schtasks.exe\" /RUN /TN \"Altivo Daily\"";
    // Quotes around the name are removed before new ones are added: plain, quoted once or with a
    // doubled opening quote, the name gives one and the same command.
    for (const wchar_t* name : {L"Altivo Daily", L"\"Altivo Daily\"", L"\"\"Altivo Daily\""})
    {
        KvString command;
        ASSERT_TRUE(MakeScheduledTaskCommandLine(KvString(name), command)) << name;
        EXPECT_EQ(std::wstring(command.GetString()), expected) << name;
    }
    // A quote inside the name would close the /TN argument early and turn the rest into switches,
    // here a /DELETE. A name of nothing but quotes is empty once they are removed, and is refused
    // like the empty one.
    for (const wchar_t* refused : {L"Daily\" /DELETE /TN \"Other", L"\"\"", L""})
    {
        KvString command;
        EXPECT_FALSE(MakeScheduledTaskCommandLine(KvString(refused), command)) << refused;
        EXPECT_FALSE(RunScheduledTask(KvString(refused))) << refused;
    }
}

TEST(RunScheduledTask, StartsTheSchedulerTool)
{
    // Wine's schtasks.exe starts (and knows no such task): the start is what is reported.
    EXPECT_TRUE(RunScheduledTask(KvString(L"\"Altivo Test Task That Does Not Exist\"")));
}
