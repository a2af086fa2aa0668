#pragma once
// The tray program's application object: one per process. Its start runs one
// command-line action, or becomes the one tray of the session (a named
// semaphore without a global prefix) with a hidden frame and a message loop.
#include "platform/App.h"
#include "tray/frame/MainFrame.h"

#include <memory>
#include <string>

class CAltivoTrayApp : public CWinApp
{
  public:
    static constexpr const wchar_t* kSemaphore = L"{77C3E166-0AB9-4675-BFC5-C8256306F575}";
    static constexpr DWORD kInformTimeoutMs = 3000;
    static constexpr DWORD kUnregisterCloseMs = 6000;

    CAltivoTrayApp(HINSTANCE instance, const wchar_t* commandLine);
    ~CAltivoTrayApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    // Sends request 13 (show quick attendance) to the session's running tray.
    void InformRunningTray() const;

  private:
    bool NormalStart(bool quickAttendance);
    void RunHooks(bool registering) const;

    std::wstring m_commandLine;
    // The program's folder with its backslash.
    std::wstring m_folder;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_comStarted = false;
};
