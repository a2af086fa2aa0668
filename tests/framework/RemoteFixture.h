#pragma once
// A fixture installation for the remote road: the test tray as Vidararid.exe
// and, under other names, as requester and module host; the IPC library in
// modules\common, the sample module, and an install.cfg with the local
// channel and a trace log of its own. Programs started in the background are
// ended with it.
#include "tests/support/InstallFixture.h"

#include <windows.h>

#include "platform/Handles.h"
#include <string>
#include <vector>

class RemoteFixture
{
  public:
    static constexpr const wchar_t* kTray = L"Vidararid.exe";
    static constexpr const wchar_t* kRequester = L"Requester.exe";
    static constexpr const wchar_t* kHost = L"ModuleHost.exe";

    explicit RemoteFixture(bool withTray = true);
    ~RemoteFixture();
    RemoteFixture(const RemoteFixture&) = delete;
    RemoteFixture& operator=(const RemoteFixture&) = delete;

    // Starts the tray with the arguments and waits until it serves; its process id, 0 when it did not.
    DWORD StartTray(const std::vector<std::wstring>& arguments);
    std::wstring Run(const std::wstring& program, const std::vector<std::wstring>& arguments) const
    {
        return m_files.Run(program, arguments);
    }
    std::wstring TraceLog() const { return m_files.TraceLog(); }
    // True while a process runs the fixture's Vidararid.exe.
    [[nodiscard]] bool IsTrayRunning() const;

  private:
    InstallFixture m_files;
    std::vector<UniqueHandle> m_started;
};
