// Finding a running proc_probe_child.exe by name and image path.
#include "ProcessSearch.h"
#include "SystemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using SystemTest::ProgramFolder;

namespace
{
// A sleeping probe, ended with the object.
class SleepingProbe
{
public:
    SleepingProbe()
    {
        // The quotes keep a program folder with spaces in one argument. CreateProcessW may write
        // into its command line, so it gets the string's own mutable buffer.
        std::wstring command = L"\"" + Path() + L"\" sleep 60000";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // When the start fails, m_info stays zeroed: Id() gives 0, which the tests assert against,
        // and the destructor has nothing to end.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info))
            CloseHandle(m_info.hThread);
    }
    ~SleepingProbe()
    {
        if (!m_info.hProcess)
            return;
        TerminateProcess(m_info.hProcess, 0);
        // TerminateProcess only starts the ending. The wait, at most ten seconds, lets a test
        // search right after the object is gone.
        WaitForSingleObject(m_info.hProcess, 10000);
        CloseHandle(m_info.hProcess);
    }
    SleepingProbe(const SleepingProbe&) = delete;
    SleepingProbe& operator=(const SleepingProbe&) = delete;
    static std::wstring Path() { return ProgramFolder() + L"proc_probe_child.exe"; }
    DWORD Id() const { return m_info.dwProcessId; }

private:
    PROCESS_INFORMATION m_info{};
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
    std::wstring upperPath = SleepingProbe::Path();
    CharUpperW(upperPath.data());

    // Name and path are both in capitals, unlike the running file's, so a match here shows that
    // case is ignored in both.
    const ProcessNameMap names = {{KvString(L"PROC_PROBE_CHILD.EXE"), KvString(upperPath.c_str())}};
    const std::vector<ProcessRecord> records = CollectMatchingProcesses(names, false);
    ASSERT_TRUE(HasId(records, probe.Id()));
    for (const ProcessRecord& record : records)
    {
        // The record carries the name as the map spells it, capitals included. Other probes may be
        // running too, so each record is checked.
        EXPECT_STREQ(record.exeName.GetString(), L"PROC_PROBE_CHILD.EXE");
        EXPECT_EQ(_wcsicmp(record.imagePath.GetString(), SleepingProbe::Path().c_str()), 0);
    }

    // The right name in another folder must not match: the path decides as well.
    const ProcessNameMap elsewhere = {{KvString(L"proc_probe_child.exe"), KvString(L"C:\\Other\\proc_probe_child.exe")}};
    EXPECT_FALSE(HasId(CollectMatchingProcesses(elsewhere, false), probe.Id()));

    DWORD id = 0;
    EXPECT_TRUE(IsProcessRunning(KvString(L"proc_probe_child.exe"), KvString(), false, &id));
    // Another process of the same name may be found first, so the id is only checked to be set.
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(FindProcess(KvString(L"proc_probe_child.exe"), KvString(SleepingProbe::Path().c_str()), false));
}

TEST(ProcessSearch, IdByNameIsCaseSensitive)
{
    const SleepingProbe probe;
    ASSERT_NE(probe.Id(), 0u);
    EXPECT_NE(FindProcessIdByName(KvString(L"proc_probe_child.exe")), -1);
    // Unlike the map search above, this lookup compares the case exactly; -1 means no match.
    EXPECT_EQ(FindProcessIdByName(KvString(L"PROC_PROBE_CHILD.EXE")), -1);
    EXPECT_EQ(FindProcessIdByName(KvString(L"no_such_program.exe")), -1);
}

TEST(ProcessSearch, SkipSelfLeavesOutTheCallingProcess)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The name must be this test program's own file name, or the first expectation below fails.
    const ProcessNameMap names = {{KvString(L"foundation_tests.exe"), KvString(self)}};
    EXPECT_TRUE(HasId(CollectMatchingProcesses(names, false), GetCurrentProcessId()));
    EXPECT_FALSE(HasId(CollectMatchingProcesses(names, true), GetCurrentProcessId()));
    EXPECT_STREQ(GetProcessImagePath(GetCurrentProcessId()).GetString(), self);
}

TEST(ProcessSearch, EndedProcessIsNotRunning)
{
    DWORD id = 0;
    {
        // The inner scope ends the probe before the search; only its id outlives it.
        const SleepingProbe probe;
        id = probe.Id();
    }
    ASSERT_NE(id, 0u);
    const std::vector<ProcessRecord> records =
        CollectMatchingProcesses({{KvString(L"proc_probe_child.exe"), KvString()}}, false);
    EXPECT_FALSE(HasId(records, id));
    EXPECT_FALSE(IsProcessRunning(KvString(L"no_such_program.exe"), KvString(), false));
}
