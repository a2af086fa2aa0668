// Module lookups, records by id, priority classes, suspending and ending of
// probe processes this test starts itself.
#include "foundation/system/ProcessControl.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessModules.h"
#include "foundation/system/ProcessSearch.h"
#include "platform/Handles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using TestSupport::ProgramFolder;

namespace
{
// Drives the process helpers against real probe processes and reads the outcome back through the
// system or the helpers' own queries. Probe starts a direct child and owns its handle; a
// grandchild is known only by the id it leaves in a file, which ReadPid polls and EndById uses for
// the cleanup. OwnPriority changes the class of the test process itself and restores it. The
// priority tests depend on order: wait for the id file, set a known class, then change it and
// compare.
constexpr DWORD kNoSuchProcess = 0xFFFFFFF0;

// A probe started with arguments, ended with the object.
class Probe
{
  public:
    // The program path is quoted because the folder may contain spaces, and the command line is a
    // writable string because CreateProcessW may modify its buffer. If the start fails, the id
    // stays 0 and the handle empty, which is what the tests assert on first.
    explicit Probe(const std::wstring& arguments)
    {
        std::wstring command = L"\"" + ProgramFolder() + L"proc_probe.exe\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &info))
            return;
        m_process.Reset(info.hProcess);
        const UniqueHandle thread(info.hThread);
        m_id = info.dwProcessId;
    }
    ~Probe()
    {
        // A wait of 0 ms merely asks whether the process still runs; WAIT_TIMEOUT means it does.
        // TerminateProcess returns before the process is gone, hence the second wait.
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(m_process.Get(), 0);
            WaitForSingleObject(m_process.Get(), TestSupport::kHangGuardMs);
        }
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    DWORD Id() const { return m_id; }
    HANDLE Handle() const { return m_process.Get(); }

  private:
    UniqueHandle m_process;
    DWORD m_id = 0;
};

// The id a probe wrote to its file; 0 until it is there.
DWORD ReadPid(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return 0;
    wchar_t text[32] = {};
    // At most 31 of the 32 characters are filled, so the zeroed last one always ends the text for
    // _wtoi. A file that exists but is still empty gives 0, the same as no file.
    const size_t read = fread(text, sizeof(wchar_t), 31, file);
    fclose(file);
    return read > 0 ? static_cast<DWORD>(_wtoi(text)) : 0;
}

// Ends a process this test started indirectly, by its id.
void EndById(DWORD id)
{
    // SYNCHRONIZE is needed for the wait below, PROCESS_TERMINATE for the ending. An id that can't
    // be opened leaves nothing to do.
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (process)
    {
        TerminateProcess(process.Get(), 0);
        WaitForSingleObject(process.Get(), TestSupport::kHangGuardMs);
    }
}

// The calling process's class for the scope, put back at the end.
class OwnPriority
{
  public:
    explicit OwnPriority(DWORD priorityClass) : m_before(GetPriorityClass(GetCurrentProcess()))
    {
        SetPriorityClass(GetCurrentProcess(), priorityClass);
    }
    ~OwnPriority() { SetPriorityClass(GetCurrentProcess(), m_before); }
    OwnPriority(const OwnPriority&) = delete;
    OwnPriority& operator=(const OwnPriority&) = delete;

  private:
    DWORD m_before;
};
} // namespace

TEST(ProcessModules, SystemModulesCountOnlyFromTheSystemFolder)
{
    EXPECT_EQ(GetSystemModuleHandle(L"KERNEL32.DLL"), GetModuleHandleW(L"kernel32.dll"));
    // Loaded from the program folder, not the system folder.
    const UniqueLibrary probe(LoadLibraryW((ProgramFolder() + L"trust_probe.dll").c_str()));
    ASSERT_TRUE(probe);
    // The module is loaded in this process, as the assertion above shows, yet the lookup gives
    // null because of the folder it came from.
    EXPECT_EQ(GetSystemModuleHandle(L"trust_probe.dll"), nullptr);
    EXPECT_EQ(GetSystemModuleHandle(L"missing.dll"), nullptr);

    // This lookup accepts a module from any folder and ignores case: the file was loaded as
    // trust_probe.dll.
    EXPECT_TRUE(IsModuleLoadedInProcess(GetCurrentProcessId(), L"Trust_Probe.dll"));
    EXPECT_FALSE(IsModuleLoadedInProcess(GetCurrentProcessId(), L"missing.dll"));
    EXPECT_FALSE(IsModuleLoadedInProcess(kNoSuchProcess, L"kernel32.dll"));
}

TEST(ProcessRecords, RecordsByIdFollowTheSnapshotAndTellWhetherTheProcessLives)
{
    Probe probe(L"sleep 60000");
    ASSERT_NE(probe.Id(), 0u);
    // Three ids go in and two records come out: the id without a process is left out and does not
    // fail the call.
    const auto records = GetProcessRecordsByIds({kNoSuchProcess, probe.Id(), GetCurrentProcessId()});
    ASSERT_EQ(records.size(), 2u);
    const auto record = GetProcessRecordById(probe.Id());
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->exeName.GetString(), L"proc_probe.exe");
    EXPECT_EQ(std::wstring(record->imagePath.GetString()), ProgramFolder() + L"proc_probe.exe");
    EXPECT_TRUE(record->IsStillActive());
    EXPECT_FALSE(GetProcessRecordById(kNoSuchProcess));
    EXPECT_FALSE(ProcessRecord{}.IsStillActive());

    TerminateProcess(probe.Handle(), 0);
    WaitForSingleObject(probe.Handle(), TestSupport::kHangGuardMs);
    // The same record answered true before the process ended, so the state is asked anew at each
    // call and not stored with the record.
    EXPECT_FALSE(record->IsStillActive());
}

TEST(ProcessRecords, TheTestRunsAsAnAdministratorsMember)
{
    // The test prefix's user is always an administrator.
    EXPECT_TRUE(IsAdministratorsMember());
}

TEST(ProcessPriority, TheTreeReachesAGrandchildOnlyWhenAsked)
{
    TestSupport::SandboxFolder sandbox;
    const std::wstring pidFile = sandbox.Path(L"grandchild.pid");
    Probe child(L"parent \"" + ProgramFolder() + L"proc_probe_child.exe\" 60000 \"" + pidFile + L"\"");
    ASSERT_NE(child.Id(), 0u);
    // The grandchild's id is unknown until the file holds a number, and every check below needs
    // it.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return ReadPid(pidFile) != 0; }));
    const DWORD grandchild = ReadPid(pidFile);
    // Ending the child does not end the grandchild, so it needs a guard of its own, which also
    // works when an assertion leaves the test early. Declared last, it runs first, then the
    // child's destructor, and the sandbox goes once both programs have ended.
    struct EndGrandchild
    {
        DWORD id;
        ~EndGrandchild() { EndById(id); }
    } ender{grandchild};

    ASSERT_EQ(GetProcessPriorityClass(grandchild), NORMAL_PRIORITY_CLASS);
    ASSERT_TRUE(SetPriorityClassOfProcessTree(BELOW_NORMAL_PRIORITY_CLASS, child.Id(), false));
    EXPECT_EQ(GetProcessPriorityClass(child.Id()), BELOW_NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(GetProcessPriorityClass(grandchild), NORMAL_PRIORITY_CLASS);

    // Not the idle class: the test beside this one owns that.
    ASSERT_TRUE(SetPriorityClassOfProcessTree(ABOVE_NORMAL_PRIORITY_CLASS, child.Id(), true));
    EXPECT_EQ(GetProcessPriorityClass(child.Id()), ABOVE_NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(GetProcessPriorityClass(grandchild), ABOVE_NORMAL_PRIORITY_CLASS);
    // The tree is followed downwards only: the test process is the child's parent and keeps its
    // class.
    EXPECT_NE(GetPriorityClass(GetCurrentProcess()), ABOVE_NORMAL_PRIORITY_CLASS);

    EXPECT_FALSE(SetPriorityClassOfProcessTree(ABOVE_NORMAL_PRIORITY_CLASS, kNoSuchProcess, true));
    EXPECT_EQ(GetProcessPriorityClass(kNoSuchProcess), 0u);
}

TEST(ProcessPriority, AllProcessesOfAClassChangeButTheCallerAndTheExcluded)
{
    // Only processes of the rare class this test gives its own probes (and
    // itself) are touched, so the prefix's other processes stay as they are.
    const OwnPriority own(IDLE_PRIORITY_CLASS);
    Probe named(L"sleep 60000");
    TestSupport::SandboxFolder sandbox;
    const std::wstring pidFile = sandbox.Path(L"other.pid");
    Probe other(L"parent \"" + ProgramFolder() + L"proc_probe_child.exe\" 60000 \"" + pidFile + L"\"");
    ASSERT_TRUE(TestSupport::WaitFor([&] { return ReadPid(pidFile) != 0; }));
    struct EndGrandchild
    {
        DWORD id;
        ~EndGrandchild() { EndById(id); }
    } ender{ReadPid(pidFile)};
    // Under load Wine may refuse the class of a process still starting up: asked again until it takes.
    ASSERT_TRUE(
        TestSupport::WaitFor([&] { return SetPriorityClassOfProcessTree(IDLE_PRIORITY_CLASS, named.Id(), false); }));
    // With the tree flag set, the grandchild becomes idle too. It then matches the class being
    // replaced below, so that only its excluded name can keep it unchanged.
    ASSERT_TRUE(
        TestSupport::WaitFor([&] { return SetPriorityClassOfProcessTree(IDLE_PRIORITY_CLASS, other.Id(), true); }));

    const ProcessExclusions byName{L"proc_probe_child.exe"};
    DWORD changed = 0;
    ASSERT_TRUE(SetPriorityClassOfProcesses(BELOW_NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS, &byName, &changed));
    // The two are the probes named and other. Another idle process in the session may add to the
    // count, so it is a lower bound.
    EXPECT_GE(changed, 2u);
    EXPECT_EQ(GetProcessPriorityClass(named.Id()), BELOW_NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(GetProcessPriorityClass(other.Id()), BELOW_NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(GetProcessPriorityClass(ender.id), IDLE_PRIORITY_CLASS) << "excluded by name";
    // The test process is idle as well and is not in the exclusion set, yet it stays idle: the
    // call leaves out its own caller.
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), IDLE_PRIORITY_CLASS);

    // A folder in the set leaves out every program in it.
    std::wstring folder = ProgramFolder();
    CharLowerW(folder.data());
    const ProcessExclusions byFolder{folder.c_str()};
    // The call before moved this probe to below normal. It must be idle again, or the next call
    // would pass it over for its class and the folder exclusion would go untested.
    ASSERT_TRUE(SetPriorityClassOfProcessTree(IDLE_PRIORITY_CLASS, named.Id(), false));
    ASSERT_TRUE(SetPriorityClassOfProcesses(NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS, &byFolder, &changed));
    EXPECT_EQ(GetProcessPriorityClass(named.Id()), IDLE_PRIORITY_CLASS);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), IDLE_PRIORITY_CLASS);
}

TEST(ProcessControl, SuspendResumeAndRemoteExit)
{
    Probe probe(L"sleep 60000");
    ASSERT_NE(probe.Id(), 0u);
    EXPECT_NE(SuspendProcess(probe.Id()), 0);
    EXPECT_NE(ResumeProcess(probe.Id()), 0);
    EXPECT_EQ(SuspendProcess(kNoSuchProcess), 0);
    EXPECT_EQ(ResumeProcess(kNoSuchProcess), 0);

    ASSERT_TRUE(RemoteExitProcess(probe.Handle(), 42));
    DWORD exitCode = 0;
    // Read without a wait in between: a process still running would give STILL_ACTIVE, 259,
    // instead of 42.
    ASSERT_TRUE(GetExitCodeProcess(probe.Handle(), &exitCode));
    EXPECT_EQ(exitCode, 42u);

    // Cleared first, so that the error checked below must come from the failing call. The probe
    // has ended by now, but its handle is still open and valid to pass.
    SetLastError(0);
    EXPECT_FALSE(RemoteExitProcess(probe.Handle(), 43));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROCESS_ABORTED));
}
