#pragma once
// A fixture installation for the remote road: the tray program (the real one,
// or the wire tests' small server under its name), the test tray under other
// names as requester and module host, the IPC library in modules\common, the
// sample module, and an install.cfg with the local channel and a trace log of
// its own. Programs started in the background are ended with it.
#include "tests/support/InstallFixture.h"
#include "tests/support/SlowWaits.h"

#include <windows.h>

#include "platform/Handles.h"
#include <string>
#include <vector>

// The value of "name=value" in a helper program's output line, up to the next blank; "<none>" when missing.
std::wstring OutputField(const std::wstring& output, const std::wstring& name);

class RemoteFixture
{
  public:
    static constexpr const wchar_t* kTray = L"Vidararid.exe";
    static constexpr const wchar_t* kRequester = L"Requester.exe";
    static constexpr const wchar_t* kHost = L"ModuleHost.exe";
    // The requester's limit for a request that must be answered: the hang guard (a round trip checks both
    // peers' images, seconds on a loaded machine).
    static std::wstring AnswerLimit() { return std::to_wstring(TestSupport::kHangGuardMs); }

    enum class TrayKind
    {
        None,
        // The installation's Vidararid.exe.
        Real,
        // The test tray serving the wire tests' commands ("wire").
        Wire,
    };

    explicit RemoteFixture(TrayKind tray = TrayKind::Real);
    ~RemoteFixture();
    RemoteFixture(const RemoteFixture&) = delete;
    RemoteFixture& operator=(const RemoteFixture&) = delete;

    // Starts the tray with the arguments and waits until it serves; its process id, 0 when it did not.
    DWORD StartTray(const std::vector<std::wstring>& arguments);
    // Runs the fixture's Vidararid.exe with the command line tail as it stands
    // (unquoted, as the shell and the scheduler pass a switch) until it ends.
    // False when it did not end within 20 s.
    bool RunTrayToEnd(const std::wstring& commandTail);
    std::wstring Run(const std::wstring& program, const std::vector<std::wstring>& arguments) const
    {
        return m_files.Run(program, arguments);
    }
    std::wstring TraceLog() const { return m_files.TraceLog(); }
    // True while a process runs the fixture's Vidararid.exe.
    [[nodiscard]] bool IsTrayRunning() const;
    // The sample module's pause between its steps when run by the tray, and the
    // letters it adds to its details.
    void SetSamplePace(int pauseMs, size_t extraDetails = 0);
    std::wstring PathOf(const std::wstring& relative) const { return m_files.PathOf(relative); }
    void AddFile(const std::wstring& built, const std::wstring& relative) { m_files.AddFile(built, relative); }
    void WriteText(const std::wstring& relative, const std::wstring& text) { m_files.WriteText(relative, text); }

  private:
    TrayKind m_tray;
    InstallFixture m_files;
    std::vector<UniqueHandle> m_started;
};
