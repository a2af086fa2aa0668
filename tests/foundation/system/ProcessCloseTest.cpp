#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/WaitFor.h"

#include "foundation/system/ProcessClose.h"
#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr DWORD kClosedPolitely = 7;
constexpr DWORD kTerminated = 1;

bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<std::pair<DWORD, HWND>*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (owner == search->first && std::wstring(title) == L"Altivo window probe")
        search->second = window;
    return search->second == nullptr;
}

// The window probe under a name of its own, running until its window exists.
class RunningProbe
{
  public:
    RunningProbe(const TestSupport::SandboxFolder& folder, const std::wstring& mode)
        : m_name(L"altivo-close-" + std::to_wstring(GetCurrentProcessId()) + L"-" + mode + L".exe")
    {
        const std::wstring exe = folder.Path(m_name);
        CopyFileW((TestSupport::ProgramFolder() + L"window_probe.exe").c_str(), exe.c_str(), FALSE);
        std::wstring commandLine = L"\"" + exe + L"\" " + mode;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!TestSupport::StartProcess(exe.c_str(), commandLine.data(), false, 0, nullptr, &startup, &started))
            return;
        m_process.Reset(started.hProcess);
        const UniqueHandle thread(started.hThread);
        m_id = started.dwProcessId;
        std::pair<DWORD, HWND> search{m_id, nullptr};
        (void)TestSupport::WaitFor(
            [&] {
                EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
                return search.second != nullptr;
            },
            TestSupport::kHangGuard, std::chrono::milliseconds(50));
        m_window = search.second;
    }
    ~RunningProbe()
    {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(m_process.Get(), 0);
            WaitForSingleObject(m_process.Get(), TestSupport::kHangGuardMs);
        }
    }
    RunningProbe(const RunningProbe&) = delete;
    RunningProbe& operator=(const RunningProbe&) = delete;

    bool Ready() const { return m_process && m_window != nullptr; }
    const std::wstring& Name() const { return m_name; }
    // Still running with its window: nothing asked it to close, nothing ended it.
    bool Untouched() const { return WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT && IsWindow(m_window); }
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        WaitForSingleObject(m_process.Get(), TestSupport::kHangGuardMs);
        GetExitCodeProcess(m_process.Get(), &code);
        return code;
    }

  private:
    std::wstring m_name;
    UniqueHandle m_process;
    DWORD m_id = 0;
    HWND m_window = nullptr;
};

TEST(ProcessClose, APoliteProgramEndsOnTheCloseRequestSentOrPosted)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    for (const bool send : {false, true})
    {
        TestSupport::SandboxFolder folder;
        RunningProbe probe(folder, L"polite");
        ASSERT_TRUE(probe.Ready());
        CloseProcessesByName(probe.Name().c_str(), send, TestSupport::kHangGuardMs);
        EXPECT_EQ(probe.ExitCode(), kClosedPolitely) << (send ? "sent" : "posted");
    }
}

TEST(ProcessClose, AProgramThatIgnoresTheRequestIsTerminatedAfterTheLimit)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    constexpr DWORD kLimitMs = 600;
    TestSupport::SandboxFolder folder;
    RunningProbe probe(folder, L"stubborn");
    ASSERT_TRUE(probe.Ready());
    const ULONGLONG start = GetTickCount64();
    CloseProcessesByName(probe.Name().c_str(), false, kLimitMs);
    EXPECT_GE(GetTickCount64() - start, kLimitMs - 20);
    EXPECT_EQ(probe.ExitCode(), kTerminated);
}

// Names that only resemble a running program's name (a part of it, without
// its extension, with one letter more) match no process: the call neither
// asks that program to close nor waits on it. A polite program is closed by a
// sent request before the call returns, and any wait on a program ends only
// once it has gone, so one still running with its window afterwards proves both.
TEST(ProcessClose, ANameNoProcessHasReturnsAtOnce)
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    TestSupport::SandboxFolder folder;
    RunningProbe probe(folder, L"polite");
    ASSERT_TRUE(probe.Ready());
    const std::wstring name = probe.Name();
    const std::wstring title = name.substr(0, name.size() - 4);
    const std::wstring others[] = {L"altivo-no-such-program.exe",   title,        title + L"x.exe", name.substr(1),
                                   name.substr(0, name.size() - 1), L"polite.exe"};
    for (const std::wstring& other : others)
    {
        CloseProcessesByName(other.c_str(), true, 60000);
        EXPECT_TRUE(probe.Untouched()) << "asked to close by \"" << std::string(other.begin(), other.end()) << "\"";
    }
}
} // namespace

TEST(ProcessClose, OnlyTheCallersSessionAndUserAreClosed)
{
    const std::wstring me = L"S-1-5-21-1-2-3-1000";
    struct Case
    {
        ProcessOwner process;
        bool closed;
    };
    const ProcessOwner caller{1, me};
    const Case cases[] = {
        {{1, me}, true},
        {{1, L"s-1-5-21-1-2-3-1000"}, true},  // SID texts compare without regard to case
        {{0, me}, false},                     // another session
        {{1, L"S-1-5-21-1-2-3-1001"}, false}, // another user
        {{1, L""}, false},                    // a user that could not be read
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameSessionAndUser(c.process, caller), c.closed)
            << c.process.sessionId << L" " << c.process.userSid;

    ProcessOwner self;
    ASSERT_TRUE(ReadProcessOwner(GetCurrentProcessId(), self));
    EXPECT_FALSE(self.userSid.empty());
    EXPECT_TRUE(IsSameSessionAndUser(self, self));
}
