/*
 * Keeps one application pointer for the process, set by the constructor and read by the hook and
 * the accessors. Messages reach the accelerator table by two ways that meet in
 * ProcessMessageFilter: PreTranslateMessage and the thread's message filter hook. RunApplication
 * sets the order: InitInstance first, then Run or ExitInstance.
 */
#include "platform/App.h"

#include "platform/MessagePump.h"
#include "platform/WindowClass.h"
#include "platform/Wnd.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
CWinApp* g_application = nullptr;
HINSTANCE g_resources = nullptr;

LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    // A negative code must go straight to the next hook; TRUE tells the system's loop that the
    // message is used up.
    if (code >= 0 && g_application && g_application->ProcessMessageFilter(code, reinterpret_cast<MSG*>(lParam)))
        return TRUE;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

CWinApp::CWinApp(HINSTANCE instance) : m_hInstance(instance ? instance : GetLayerModuleInstance())
{
    g_application = this;
    // The system's modal loops (message boxes, menus) run no code of ours; this filter sees their messages first.
    m_messageFilter = SetWindowsHookExW(WH_MSGFILTER, MessageFilterHook, nullptr, GetCurrentThreadId());
}

CWinApp::~CWinApp()
{
    if (m_messageFilter)
        UnhookWindowsHookEx(m_messageFilter);
    if (m_accelerators)
        DestroyAcceleratorTable(m_accelerators);
    // A later object may have taken the pointer over, so only its own entry is cleared.
    if (g_application == this)
        g_application = nullptr;
}

int CWinApp::Run()
{
    int quitCode = 0;
    while (PumpMessage(&quitCode))
    {
    }
    // Stored before ExitInstance, whose base version returns it.
    m_quitCode = quitCode;
    return ExitInstance();
}

BOOL CWinApp::PreTranslateMessage(MSG* message)
{
    // The run loop is no system loop: it passes the first code free for programs.
    return ProcessMessageFilter(MSGF_USER, message);
}

BOOL CWinApp::ProcessMessageFilter(int code, MSG* message)
{
    const HWND mainWindow = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    return mainWindow && m_accelerators && message && TranslateAcceleratorW(mainWindow, m_accelerators, message) != 0;
}

void CWinApp::SetAccelerators(HACCEL accelerators)
{
    // Setting the same table again must not destroy it; null just drops the old one.
    if (m_accelerators && m_accelerators != accelerators)
        DestroyAcceleratorTable(m_accelerators);
    m_accelerators = accelerators;
}

int RunApplication(CWinApp& application)
{
    // Stays false when InitInstance throws, so Run is skipped and the base ExitInstance answers 0.
    bool run = false;
    try
    {
        run = application.InitInstance();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The start ended with an exception");
    }
    return run ? application.Run() : application.ExitInstance();
}

CWinApp* GetApplication()
{
    return g_application;
}

CWnd* GetMainWindow()
{
    return g_application ? g_application->m_pMainWnd : nullptr;
}

HINSTANCE GetResourceHandle()
{
    // Passing null to SetResourceHandle brings the fallback below back.
    if (g_resources)
        return g_resources;
    return g_application ? g_application->m_hInstance : GetLayerModuleInstance();
}

void SetResourceHandle(HINSTANCE resources)
{
    g_resources = resources;
}
