#include "tests/framework/RemoteFixture.h"

#include "foundation/system/ProcessSearch.h"
#include "platform/Handles.h"
#include "tests/support/StartProcess.h"
#include "tests/support/WaitFor.h"

namespace
{
constexpr DWORD kStartPollMs = 50;
constexpr wchar_t kTrayReady[] = L"tray-ready.txt";
// The real tray serves once its frame is made.
constexpr wchar_t kRealTrayReady[] = L"Tray ### On Create MainFrame done";
} // namespace

std::wstring OutputField(const std::wstring& output, const std::wstring& name)
{
    const size_t start = output.find(name + L"=");
    if (start == std::wstring::npos)
        return L"<none>";
    const size_t value = start + name.size() + 1;
    const size_t end = output.find(L' ', value);
    return output.substr(value, end == std::wstring::npos ? std::wstring::npos : end - value);
}

RemoteFixture::RemoteFixture(TrayKind tray) : m_tray(tray)
{
    if (tray == TrayKind::Real)
        m_files.AddFile(L"Vidararid.exe", kTray);
    else if (tray == TrayKind::Wire)
        m_files.AddFile(L"test_tray.exe", kTray);
    m_files.AddFile(L"test_tray.exe", kRequester);
    m_files.AddFile(L"test_tray.exe", kHost);
    m_files.AddFile(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
    m_files.AddFile(L"modules\\common\\Wirecall32.dll", L"modules\\common\\Wirecall32.dll");
    m_files.AddFile(L"modules\\Sample\\Sample.dll", L"modules\\Sample\\Sample.dll");
    // The real tray's news job asks a time server and the news service at its
    // start: both are closed ports on this machine.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", L"127.0.0.1:9");
    m_files.WriteText(L"install.cfg", L"[ipc]\r\nServiceChannelName=localhost\r\n[install]\r\nUserContentPath=" +
                                          m_files.PathOf(L"user") +
                                          L"\r\n[web]\r\nnewsfeedURL=https://127.0.0.1:9/news\r\n");
}

RemoteFixture::~RemoteFixture()
{
    for (const UniqueHandle& process : m_started)
    {
        TerminateProcess(process.Get(), 0);
        WaitForSingleObject(process.Get(), TestSupport::kHangGuardMs);
    }
    // A tray the module host started itself has been ended by its last module object.
    (void)TestSupport::WaitFor([&] { return !IsTrayRunning(); }, TestSupport::kHangGuard,
                               std::chrono::milliseconds(kStartPollMs));
}

void RemoteFixture::SetSamplePace(int pauseMs, size_t extraDetails)
{
    m_files.WriteText(L"modules\\Sample\\sample-pace.txt",
                      std::to_wstring(pauseMs) + L" " + std::to_wstring(extraDetails) + L"\r\n");
}

bool RemoteFixture::IsTrayRunning() const
{
    return IsProcessRunning(KvString(kTray), KvString(m_files.PathOf(kTray).c_str()), false);
}

bool RemoteFixture::RunTrayToEnd(const std::wstring& commandTail)
{
    const std::wstring exe = m_files.PathOf(kTray);
    std::wstring commandLine = L"\"" + exe + L"\" " + commandTail;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!TestSupport::StartProcess(exe.c_str(), commandLine.data(), false, CREATE_NO_WINDOW,
                                   m_files.Root().wstring().c_str(), &startup, &process))
        return false;
    const UniqueHandle thread(process.hThread);
    const UniqueHandle handle(process.hProcess);
    // Its end, however long a loaded machine takes: a start that hangs is ended with the test by ctest.
    return WaitForSingleObject(handle.Get(), INFINITE) == WAIT_OBJECT_0;
}

DWORD RemoteFixture::StartTray(const std::vector<std::wstring>& arguments)
{
    const std::wstring exe = m_files.PathOf(kTray);
    std::wstring commandLine = L"\"" + exe + L"\"";
    for (const std::wstring& argument : arguments)
        commandLine += L" " + argument;
    // No output of the tray is kept: a Wine service it starts would inherit it and
    // hold the fixture's files open. It tells that it serves through kTrayReady.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = TestSupport::StartProcess(exe.c_str(), commandLine.data(), false, CREATE_NO_WINDOW,
                                                   m_files.Root().wstring().c_str(), &startup, &process);
    if (!started)
        return 0;
    const UniqueHandle thread(process.hThread);
    m_started.emplace_back(process.hProcess);
    bool ended = false;
    const bool ready = TestSupport::WaitFor(
        [&] {
            if (m_tray == TrayKind::Real ? m_files.TraceLog().find(kRealTrayReady) != std::wstring::npos
                                         : m_files.ReadText(kTrayReady).find(L"listening") != std::wstring::npos)
                return true;
            ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
            return ended;
        },
        TestSupport::kHangGuard, std::chrono::milliseconds(kStartPollMs));
    return ready && !ended ? process.dwProcessId : 0;
}
