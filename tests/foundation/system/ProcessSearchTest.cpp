// Finding a running probe program by name and image path.
#include "foundation/system/ProcessSearch.h"
#include "foundation/system/ProcessWindowList.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include <algorithm>

using TestSupport::ProgramFolder;

namespace
{
// A sleeping probe under a name of its own, so that probes of tests running
// beside this one never match; ended with the object.
class SleepingProbe
{
  public:
    // The name ends in the id of the test process, not of the probe: a test process 1234 gets
    // "search_probe_1234.exe". Failure is not thrown: either early return leaves Id() at 0, so
    // each test asserts on Id() before it relies on the probe.
    SleepingProbe() : m_name(L"search_probe_" + std::to_wstring(GetCurrentProcessId()) + L".exe")
    {
        if (!CopyFileW((ProgramFolder() + L"proc_probe_child.exe").c_str(), Path().c_str(), FALSE))
            return;
        // The path is quoted in case the folder has blanks. The string must be writable, because
        // CreateProcessW may change the command line it is given.
        std::wstring command = L"\"" + Path() + L"\" sleep 60000";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &m_info))
            return;
        // Both handles from m_info need closing. The process handle is kept for the destructor,
        // while the thread handle is closed as soon as the constructor returns.
        m_process.Reset(m_info.hProcess);
        const UniqueHandle thread(m_info.hThread);
    }
    ~SleepingProbe()
    {
        // Empty when the copy or the start failed, and then there is nothing to end.
        if (!m_process)
            return;
        TerminateProcess(m_process.Get(), 0);
        // TerminateProcess only asks for the end and returns at once. Without the wait, a search
        // right after the probe's scope could still find the process.
        WaitForSingleObject(m_process.Get(), TestSupport::kHangGuardMs);
    }
    SleepingProbe(const SleepingProbe&) = delete;
    SleepingProbe& operator=(const SleepingProbe&) = delete;
    const std::wstring& Name() const { return m_name; }
    std::wstring Path() const { return m_sandbox.Path(m_name); }
    DWORD Id() const { return m_info.dwProcessId; }

  private:
    // Destroyed last, after the destructor body has ended the program that runs from this folder.
    // Path() needs both this member and m_name.
    TestSupport::SandboxFolder m_sandbox;
    std::wstring m_name;
    PROCESS_INFORMATION m_info{};
    UniqueHandle m_process;
};

bool HasId(const std::vector<ProcessRecord>& records, DWORD id)
{
    return std::any_of(records.begin(), records.end(), [id](const ProcessRecord& r) { return r.processId == id; });
}
} // namespace

TEST(ProcessSearch, FindsByNameAndImagePath)
{
    const SleepingProbe probe;
    ASSERT_NE(probe.Id(), 0u);
    std::wstring upperName = probe.Name();
    std::wstring upperPath = probe.Path();
    CharUpperW(upperName.data());
    CharUpperW(upperPath.data());

    // The query is in capitals while the file on disk is not, so name and path must both match
    // regardless of case.
    const ProcessNameMap names = {{KvString(upperName.c_str()), KvString(upperPath.c_str())}};
    const std::vector<ProcessRecord> records = CollectMatchingProcesses(names, false);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].processId, probe.Id());
    // The name comes back in the capitals of the query, not in the spelling of the file.
    EXPECT_STREQ(records[0].exeName.GetString(), upperName.c_str());
    EXPECT_EQ(_wcsicmp(records[0].imagePath.GetString(), probe.Path().c_str()), 0);

    // The right name with another folder must give nothing: when a path is given, the name alone
    // is not enough.
    const std::wstring elsewhere = L"C:\\Other\\" + probe.Name();
    EXPECT_TRUE(
        CollectMatchingProcesses({{KvString(probe.Name().c_str()), KvString(elsewhere.c_str())}}, false).empty());

    DWORD id = 0;
    // An empty path leaves the name as the only condition.
    EXPECT_TRUE(IsProcessRunning(KvString(probe.Name().c_str()), KvString(), false, &id));
    EXPECT_EQ(id, probe.Id());
    const std::optional<ProcessRecord> found = FindProcess(KvString(probe.Name().c_str()), KvString(), false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->processId, probe.Id());
}

TEST(ProcessSearch, ANamePartFindsARunningProcessWhateverItsCase)
{
    // Declared outside the block so that the same text can be searched again once the probe is
    // gone.
    std::wstring part;
    {
        const SleepingProbe probe;
        ASSERT_NE(probe.Id(), 0u);
        // "PROBE_<id>": the middle of the probe's name in other letters.
        part = probe.Name().substr(7, probe.Name().size() - 11);
        // For id 1234 the name has 21 characters; dropping 7 in front and 4 at the end leaves the
        // 10 of "probe_1234", now put in capitals.
        CharUpperW(part.data());
        EXPECT_TRUE(IsProcessNameRunning(KvString(part.c_str())));
        EXPECT_TRUE(IsProcessNameRunning(KvString(probe.Name().c_str())));
    }
    EXPECT_FALSE(IsProcessNameRunning(KvString(part.c_str()))) << "the probe has ended";
    // An empty text is part of every name, yet it must match no process.
    EXPECT_FALSE(IsProcessNameRunning(KvString()));
}

TEST(ProcessSearch, IdByNameIsCaseSensitive)
{
    const SleepingProbe probe;
    ASSERT_NE(probe.Id(), 0u);
    std::wstring upperName = probe.Name();
    CharUpperW(upperName.data());
    EXPECT_EQ(FindProcessIdByName(KvString(probe.Name().c_str())), static_cast<int>(probe.Id()));
    // Unlike the other searches here, this one takes the name letter by letter, and -1 stands for
    // "not found".
    EXPECT_EQ(FindProcessIdByName(KvString(upperName.c_str())), -1);
    EXPECT_EQ(FindProcessIdByName(KvString(L"no_such_program.exe")), -1);
}

TEST(ProcessSearch, SkipSelfLeavesOutTheCallingProcess)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const ProcessNameMap names = {{KvString(L"foundation_tests.exe"), KvString(self)}};
    // Looks for the own id instead of counting records, since another run of the same program from
    // the same path would match as well.
    EXPECT_TRUE(HasId(CollectMatchingProcesses(names, false), GetCurrentProcessId()));
    EXPECT_FALSE(HasId(CollectMatchingProcesses(names, true), GetCurrentProcessId()));
    EXPECT_STREQ(GetProcessImagePath(GetCurrentProcessId()).GetString(), self);
}

TEST(ProcessSearch, EndedProcessIsNotRunning)
{
    std::wstring name;
    {
        const SleepingProbe probe;
        ASSERT_NE(probe.Id(), 0u);
        name = probe.Name();
        EXPECT_TRUE(IsProcessRunning(KvString(name.c_str()), KvString(), false));
    }
    EXPECT_FALSE(IsProcessRunning(KvString(name.c_str()), KvString(), false));
    EXPECT_FALSE(FindProcess(KvString(name.c_str()), KvString(), false));
    EXPECT_FALSE(IsProcessRunning(KvString(L"no_such_program.exe"), KvString(), false));
}

TEST(ProcessWindows, TheFirstTopLevelWindowOfAProcess)
{
    // Id 0 gives no window, not just some window.
    EXPECT_EQ(FindProcessWindow(0), nullptr);
    // Without a parent it is a top-level window, and without WS_VISIBLE it stays hidden, so the
    // search must accept hidden windows too.
    const HWND own = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    if (own == nullptr)
        GTEST_SKIP() << "windows need a display";
    const HWND found = FindProcessWindow(GetCurrentProcessId());
    const std::vector<HWND> all = GetProcessTopLevelWindows(GetCurrentProcessId());
    // Destroyed before the assertions, because a failing ASSERT leaves the test at once and would
    // leave the window behind.
    DestroyWindow(own);
    ASSERT_NE(found, nullptr);
    ASSERT_FALSE(all.empty());
    // Compared with the front of the list and not with the window made above, as the process may
    // own further top-level windows.
    EXPECT_EQ(found, all.front());
}
