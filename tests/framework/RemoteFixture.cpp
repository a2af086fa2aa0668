#include "tests/framework/RemoteFixture.h"

#include "foundation/system/ProcessSearch.h"
#include "platform/Handles.h"

namespace
{
constexpr DWORD kStartLimitMs = 20000;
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
        WaitForSingleObject(process.Get(), kStartLimitMs);
    }
    // A tray the module host started itself has been ended by its last module object.
    for (int wait = 0; IsTrayRunning() && wait < 100; ++wait)
        Sleep(kStartPollMs);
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
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        m_files.Root().wstring().c_str(), &startup, &process))
        return false;
    const UniqueHandle thread(process.hThread);
    const UniqueHandle handle(process.hProcess);
    if (WaitForSingleObject(handle.Get(), kStartLimitMs) == WAIT_OBJECT_0)
        return true;
    TerminateProcess(handle.Get(), 0);
    return false;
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
    const BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                        nullptr, m_files.Root().wstring().c_str(), &startup, &process);
    if (!started)
        return 0;
    const UniqueHandle thread(process.hThread);
    m_started.emplace_back(process.hProcess);
    for (DWORD waited = 0; waited < kStartLimitMs; waited += kStartPollMs)
    {
        const bool ready = m_tray == TrayKind::Real
                               ? m_files.TraceLog().find(kRealTrayReady) != std::wstring::npos
                               : m_files.ReadText(kTrayReady).find(L"listening") != std::wstring::npos;
        if (ready)
            return process.dwProcessId;
        if (WaitForSingleObject(process.hProcess, kStartPollMs) == WAIT_OBJECT_0)
            return 0;
    }
    return 0;
}
