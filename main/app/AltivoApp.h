#pragma once
// The application object of Altivo. InitInstance decides from the command line
// and install.cfg which run this is, and carries it out:
//   registration    (/register, or a deferred registration noted in install.cfg)
//   unregistration  (/unregister)
//   uninstall confirmation ("uninstall")
//   normal start    single instance, tray program, main dialog, ordered stop
// InitInstance always returns false; ExitInstance gives the exit code.
#include "main/app/CommandLine.h"
#include "main/hosting/NorviProductsMachine.h"

#include "foundation/text/KvString.h"
#include "platform/App.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <windows.h>

#include <memory>

class CAltivoDlg;

class CAltivoApp : public CWinApp, public ThreadParam
{
  public:
    // Accelerators of the main window's hidden developer commands.
    static constexpr WORD kCommandTestException = 3647;
    static constexpr WORD kCommandOpenUserContent = 3656;
    static constexpr WORD kCommandScreenshots = 3668;

    static constexpr int kExitSharedLibraryFailed = -1;
    static constexpr int kExitUninstallDeclined = 1;
    // A registration or unregistration step failed; the trace log names it.
    static constexpr int kExitRunStepFailed = 2;

    explicit CAltivoApp(HINSTANCE instance);
    ~CAltivoApp() override;
    CAltivoApp(const CAltivoApp&) = delete;
    CAltivoApp& operator=(const CAltivoApp&) = delete;

    bool InitInstance() override;
    int ExitInstance() override;

    static DWORD __cdecl PreloadThread(ThreadParam* parameter);

  private:
    void RegisterDialogClass();
    bool RunRegistration(bool delayedRegister);
    bool RunUnregistration();
    bool RunUninstallConfirmation();
    // The run's last line: "<run> done." or the failed steps, which also set the exit code.
    void ReportRunEnd(const wchar_t* run, const KvString& failedSteps);
    bool RunNormalStart();
    // Steps of the normal start.
    bool WaitForOtherInstance();
    bool WaitForDelay();
    void StartTrayProgram();
    void RunMainDialog();
    void StopTrayProgram();
    void BindProgramTracker();

    HINSTANCE m_instance;
    KvString m_commandLine;
    std::unique_ptr<CNorviProductsMachine> m_machine;
    std::unique_ptr<WorkerThread> m_preloadThread;
    int m_exitCode = 0;
    bool m_restartRequested = false;
    bool m_trayStartedHere = false;
    DWORD m_startTick = 0;
};

// The user's language code into install.cfg when [install] OSLang is "1".
void ApplyOsLanguage();
