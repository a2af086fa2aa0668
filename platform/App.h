#pragma once
// The application object of a program: one per process, made in wWinMain.
//
//   class CMyApp : public CWinApp
//   {
//       bool InitInstance() override { ...; m_pMainWnd = &m_frame; return true; }   // false: no loop
//   };
//   int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
//   {
//       CMyApp app(instance);
//       return RunApplication(app);    // InitInstance, then Run (the message loop) or ExitInstance
//   }
//
// The application's accelerators are translated for its main window: in the
// run loop after the windows' own PreTranslateMessage, in the layer's dialogs
// before their keyboard navigation, and in the system's modal loops (message
// boxes, menus) through a message filter hook on the UI thread.
//
// The accessors below answer for the module whose copy of the layer runs: in a
// module DLL there is no application object and the resources are the DLL's.
#include <windows.h>

class CWnd;

class CWinApp
{
  public:
    explicit CWinApp(HINSTANCE instance = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // True lets Run follow; false ends the program with ExitInstance.
    virtual bool InitInstance() { return true; }
    // The message loop until WM_QUIT; answers ExitInstance.
    virtual int Run();
    // The program's exit code; the base answers WM_QUIT's.
    virtual int ExitInstance() { return m_quitCode; }

    // After the windows' own: the accelerators.
    virtual BOOL PreTranslateMessage(MSG* message);
    // The accelerators for the main window; code is the MSGF_ value of the loop.
    virtual BOOL ProcessMessageFilter(int code, MSG* message);
    // Takes over an accelerator table (destroyed with the object or the next one).
    void SetAccelerators(HACCEL accelerators);

    HINSTANCE m_hInstance;
    CWnd* m_pMainWnd = nullptr;

  private:
    HACCEL m_accelerators = nullptr;
    HHOOK m_messageFilter = nullptr;
    int m_quitCode = 0;
};

// InitInstance, then Run or ExitInstance; an exception out of InitInstance is
// logged and the program ends through ExitInstance.
int RunApplication(CWinApp& application);

[[nodiscard]] CWinApp* GetApplication();
// The application's main window, or null.
[[nodiscard]] CWnd* GetMainWindow();
// Where dialog templates and other resources are looked up: set, else the
// application's instance, else this module.
[[nodiscard]] HINSTANCE GetResourceHandle();
void SetResourceHandle(HINSTANCE resources);
