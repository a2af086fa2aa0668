// Starting proc_probe.exe (and its copy proc_probe_child.exe) through every
// waiting path of RunCommandLine and RunProcessAndWait.
#include "ProcessRun.h"
#include "SystemTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using SystemTest::ProgramFolder;
using SystemTest::SandboxFolder;

namespace
{
std::wstring ProbePath(const wchar_t* name = L"proc_probe.exe")
{
    return ProgramFolder() + name;
}

std::wstring ProbeCommand(const std::wstring& arguments, const wchar_t* name = L"proc_probe.exe")
{
    return L"\"" + ProbePath(name) + L"\" " + arguments;
}

// The process whose id the probe wrote, opened to watch its end.
HANDLE OpenProbe(const std::wstring& pidFile)
{
    // The file appears only once the probe runs, so waiting for it also waits for the start; after
    // ten seconds the result is null.
    if (!SystemTest::WaitForFile(pidFile, 10000))
        return nullptr;
    const DWORD id = static_cast<DWORD>(_wtoi(SystemTest::ReadWideFile(pidFile).c_str()));
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id);
}

// Holds a handle to a running probe for the length of a test. The open handle keeps the exit code
// readable after the process has ended, and the destructor ends a sleeper that would otherwise run
// on for up to a minute.
class ProbeProcess
{
public:
    explicit ProbeProcess(const std::wstring& pidFile) : m_handle(OpenProbe(pidFile)) {}
    ~ProbeProcess()
    {
        if (!m_handle)
            return;
        TerminateProcess(m_handle, 0);
        CloseHandle(m_handle);
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;
    bool Opened() const { return m_handle != nullptr; }
    // With a null handle the wait fails and this returns false, just as for a running probe. Tests
    // therefore assert Opened() first, or "still running" would prove nothing.
    bool Ended(DWORD withinMs) const { return WaitForSingleObject(m_handle, withinMs) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = 0;
        GetExitCodeProcess(m_handle, &code);
        return code;
    }

private:
    HANDLE m_handle;
};

// Runs a call on a thread while this thread opens the probe it starts, so the
// probe can be inspected after the call has closed its own handle.
template <typename Call> std::unique_ptr<ProbeProcess> RunWatching(const std::wstring& pidFile, Call call)
{
    std::thread runner(call);
    // Opened while the call is still running: once the process has ended and its last handle is
    // closed, its id no longer leads to it.
    auto probe = std::make_unique<ProbeProcess>(pidFile);
    // Joined before returning, so the results the call stored through its captured references are
    // complete when the caller reads them.
    runner.join();
    return probe;
}

bool RunProbe(const std::wstring& arguments, int waitLimitMs, DWORD* exitCode,
              const std::atomic<bool>* abortFlag = nullptr, const wchar_t* filter = L"")
{
    return RunCommandLine(KvString(ProbeCommand(arguments).c_str()), waitLimitMs, KvString(filter), true, abortFlag,
                          false, exitCode);
}
} // namespace

// A limit of 0 waits for the end just as a limit of 20 seconds does; the two different exit codes
// show that the second run's code is not left over from the first.
TEST(RunCommandLine, WaitsForTheEndAndReportsTheExitCode)
{
    DWORD exitCode = 0;
    EXPECT_TRUE(RunProbe(L"exit 7", 0, &exitCode));
    EXPECT_EQ(exitCode, 7u);
    EXPECT_TRUE(RunProbe(L"exit 9", 20000, &exitCode));
    EXPECT_EQ(exitCode, 9u);
}

TEST(RunCommandLine, NegativeLimitDoesNotWait)
{
    const SandboxFolder sandbox;
    const std::wstring pidFile = sandbox.Path(L"pid.txt");
    // A value the probe never exits with: finding it unchanged shows that a call that does not
    // wait leaves the exit code alone.
    DWORD exitCode = 12345;
    const DWORD start = GetTickCount();
    EXPECT_TRUE(RunProbe(L"sleep 20000 \"" + pidFile + L"\"", -1, &exitCode));
    // Half the probe's 20 seconds of sleep, so a call that waited for the end would fail here.
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(exitCode, 12345u);
    const ProbeProcess probe(pidFile);
    ASSERT_TRUE(probe.Opened());
    EXPECT_FALSE(probe.Ended(0));
}

TEST(RunCommandLine, PositiveLimitTerminatesTheProgram)
{
    const SandboxFolder sandbox;
    const std::wstring pidFile = sandbox.Path(L"pid.txt");
    DWORD exitCode = 0;
    bool started = false;
    const DWORD start = GetTickCount();
    const auto probe =
        RunWatching(pidFile, [&] { started = RunProbe(L"sleep 60000 \"" + pidFile + L"\"", 1500, &exitCode); });
    EXPECT_TRUE(started);
    EXPECT_LT(GetTickCount() - start, 30000u);
    // The limit runs out while the probe sleeps, so the caller is given STILL_ACTIVE and not the
    // code the process is then ended with.
    EXPECT_EQ(exitCode, static_cast<DWORD>(STILL_ACTIVE));
    ASSERT_TRUE(probe->Opened());
    ASSERT_TRUE(probe->Ended(10000));
    // The probe's own end gives 0 and so does the ProbeProcess destructor, so -1 can only come
    // from the call that ran out of time.
    EXPECT_EQ(probe->ExitCode(), static_cast<DWORD>(-1));
}

TEST(RunCommandLine, AbortFlagReturnsAtOnceAndLeavesTheProgramRunning)
{
    const SandboxFolder sandbox;
    const std::wstring pidFile = sandbox.Path(L"pid.txt");
    std::atomic<bool> abort{false};
    std::thread setter([&] {
        // The flag is raised only after the probe has written its id, so the abort meets a running
        // program. If the file never comes, the wait gives up after ten seconds and the call is
        // still released.
        SystemTest::WaitForFile(pidFile, 10000);
        abort = true;
    });
    const DWORD start = GetTickCount();
    EXPECT_TRUE(RunProbe(L"sleep 60000 \"" + pidFile + L"\"", 0, nullptr, &abort));
    setter.join();
    EXPECT_LT(GetTickCount() - start, 30000u);
    const ProbeProcess probe(pidFile);
    ASSERT_TRUE(probe.Opened());
    // Aborting RunCommandLine ends the waiting, not the program; the destructor of probe stops the
    // sleeper.
    EXPECT_FALSE(probe.Ended(0));
}

// The launcher exits at once and leaves its child sleeping. The child runs from a copy with its
// own file name, so a filter can name it without naming the launcher.
TEST(RunCommandLine, FollowsALaunchersChildUnlessTheFilterNamesIt)
{
    const SandboxFolder sandbox;
    const std::wstring child = ProbePath(L"proc_probe_child.exe");
    {
        const std::wstring pidFile = sandbox.Path(L"followed.txt");
        bool started = false;
        const DWORD start = GetTickCount();
        const auto probe = RunWatching(pidFile, [&] {
            started = RunProbe(L"launch \"" + child + L"\" 2000 \"" + pidFile + L"\"", 30000, nullptr);
        });
        EXPECT_TRUE(started);
        ASSERT_TRUE(probe->Opened());
        // Asked with no waiting time: the child must already be over when the call returns,
        // although the launcher ended about two seconds earlier.
        EXPECT_TRUE(probe->Ended(0)) << "returned before the child ended";
        EXPECT_GE(GetTickCount() - start, 2000u);
    }
    {
        const std::wstring pidFile = sandbox.Path(L"ignored.txt");
        // The filter is only part of the name proc_probe_child.exe. The child sleeps 20 seconds,
        // within the 30 second limit, so a call that followed it would return only after its end
        // and fail the last check.
        EXPECT_TRUE(RunProbe(L"launch \"" + child + L"\" 20000 \"" + pidFile + L"\"", 30000, nullptr, nullptr,
                             L"probe_child"));
        const ProbeProcess probe(pidFile);
        ASSERT_TRUE(probe.Opened());
        EXPECT_FALSE(probe.Ended(0)) << "waited for a child the filter names";
    }
}

TEST(RunCommandLine, MissingProgramIsNotStarted)
{
    EXPECT_FALSE(RunCommandLine(KvString(L"\"C:\\Altivo\\no_such_program.exe\""), 0, KvString(), true, nullptr,
                                false, nullptr));
}

TEST(RunCommandLine, DesktopTokenStartNeverFallsBackToOurToken)
{
    // No desktop shell runs in the test prefix, so its token cannot be had:
    // nothing may start, least of all with our own elevated token.
    const SandboxFolder sandbox;
    const std::wstring record = sandbox.Path(L"record.txt");
    const SystemTest::TraceLogWatch log;
    // The sixth argument, true here and false in RunProbe, asks for the start with the desktop
    // user's token.
    EXPECT_FALSE(RunCommandLine(KvString(ProbeCommand(L"record \"" + record + L"\"").c_str()), 0, KvString(), true,
                                nullptr, true, nullptr));
    // Gives a probe that was started after all the time to write its record; checked at once, the
    // missing file would prove nothing.
    Sleep(500);
    EXPECT_EQ(GetFileAttributesW(record.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(log.Contains(L"could not start as the desktop user"));
}

TEST(RunProcessAndWait, StartsInTheProgramFolderWithArgumentsIntact)
{
    const SandboxFolder sandbox;
    // The space in the file name, like the quoted "two words", shows whether the quotes reach the
    // program unchanged.
    const std::wstring record = sandbox.Path(L"record file.txt");
    const std::wstring arguments = L"record \"" + record + L"\" \"two words\" x";
    ASSERT_EQ(RunProcessAndWait(KvString(ProbePath().c_str()), KvString(arguments.c_str()), 0, true, 20000, nullptr),
              0u);
    const std::wstring recorded = SystemTest::ReadWideFile(record);
    const std::wstring folder = ProgramFolder();
    // GetCurrentDirectoryW gives the folder without a closing backslash, so the one from
    // ProgramFolder is cut off. The command line that follows has the program in quotes and the
    // arguments exactly as passed.
    EXPECT_EQ(recorded, folder.substr(0, folder.size() - 1) + L"\n\"" + ProbePath() + L"\" " + arguments);
}

// The result tells how the run went and is not the program's exit code: a probe that exits with 3
// still gives 0, a missing or empty program gives ERROR_FILE_NOT_FOUND, and a run over its limit
// gives 1067.
TEST(RunProcessAndWait, ResultCodes)
{
    const SandboxFolder sandbox;
    EXPECT_EQ(RunProcessAndWait(KvString(L"C:\\Altivo\\no_such_program.exe"), KvString(), 0, true, 1000, nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RunProcessAndWait(KvString(), KvString(), 0, true, 1000, nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A console program never reaches input idle; the idle wait must not count it as not started.
    EXPECT_EQ(RunProcessAndWait(KvString(ProbePath().c_str()), KvString(L"exit 3"), 200, true, 20000, nullptr), 0u);

    const std::wstring pidFile = sandbox.Path(L"pid.txt");
    const std::wstring sleeper = L"sleep 60000 \"" + pidFile + L"\"";
    DWORD result = 0;
    const auto probe = RunWatching(pidFile, [&] {
        result = RunProcessAndWait(KvString(ProbePath().c_str()), KvString(sleeper.c_str()), 0, true, 1000, nullptr);
    });
    EXPECT_EQ(result, 1067u);
    ASSERT_TRUE(probe->Opened());
    ASSERT_TRUE(probe->Ended(10000));
    EXPECT_EQ(probe->ExitCode(), static_cast<DWORD>(-1));
}

TEST(RunProcessAndWait, NoRunLimitReturnsAtOnceAndAbortStops)
{
    const SandboxFolder sandbox;
    const std::wstring running = sandbox.Path(L"running.txt");
    const std::wstring sleeper = L"sleep 60000 \"" + running + L"\"";
    // A run limit of 0 means no waiting here, whereas RunCommandLine waits for the end when its
    // limit is 0.
    EXPECT_EQ(RunProcessAndWait(KvString(ProbePath().c_str()), KvString(sleeper.c_str()), 0, true, 0, nullptr), 0u);
    const ProbeProcess left(running);
    ASSERT_TRUE(left.Opened());
    EXPECT_FALSE(left.Ended(0));

    const std::wstring aborted = sandbox.Path(L"aborted.txt");
    const std::wstring sleeper2 = L"sleep 60000 \"" + aborted + L"\"";
    std::atomic<bool> abort{false};
    DWORD result = 0;
    std::thread runner([&] {
        result = RunProcessAndWait(KvString(ProbePath().c_str()), KvString(sleeper2.c_str()), 0, true, 60000, &abort);
    });
    // Opened before the flag is raised, so the abort meets a running probe and its end can be
    // watched afterwards. RunWatching cannot be used, as it joins the thread before the flag could
    // be set.
    const ProbeProcess stopped(aborted);
    abort = true;
    runner.join();
    EXPECT_EQ(result, 1067u);
    ASSERT_TRUE(stopped.Opened());
    // Unlike RunCommandLine, an abort here also stops the program: it ends within ten seconds
    // instead of sleeping for sixty.
    EXPECT_TRUE(stopped.Ended(10000));
}

TEST(RunScheduledTask, CommandQuotesTheProgramAndTheName)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring expected = L"\"" + std::wstring(system) + L"\\schtasks.exe\" /RUN /TN \"Altivo Daily\"";
    // Quotes around the name are removed, even when their numbers differ at the two ends, and one
    // pair is put back, so all three forms give the same command.
    for (const wchar_t* name : {L"Altivo Daily", L"\"Altivo Daily\"", L"\"\"Altivo Daily\""})
    {
        KvString command;
        ASSERT_TRUE(MakeScheduledTaskCommandLine(KvString(name), command)) << name;
        EXPECT_EQ(std::wstring(command.GetString()), expected) << name;
    }
    // A quote inside the name would close the quoted argument early and turn the rest into further
    // switches such as /DELETE. The other two have no name left once the quotes are gone.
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
