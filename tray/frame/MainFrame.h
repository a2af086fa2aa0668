#pragma once
// The tray program's one window: hidden, off the taskbar. It owns the icon,
// the cockpit, the IPC server with its request handler, the module cache, the
// outside modules and the update and news threads.
//
// Its life: constructed (IPC library bound) -> Create (OnCreate: icon, cockpit,
// server, outside modules, threads) -> WM_CLOSE (icon removed, window
// destroyed) -> deleted (Shutdown: requests drained, then everything unloaded).
#include "framework/loading/ModuleLoader.h"
#include "framework/services/NewsfeedItem.h"
#include "framework/tray/IpcLoader.h"
#include "platform/ThreadParam.h"
#include "platform/Wnd.h"
#include "platform/WorkerThread.h"
#include "tray/cockpit/CockpitRouter.h"
#include "tray/frame/Messages.h"
#include "tray/frame/SystemTray.h"
#include "tray/frame/TrayMenu.h"
#include "tray/modules/CockpitLoader.h"
#include "tray/modules/ModuleCache.h"
#include "tray/server/RequestHandler.h"

#include <atomic>
#include <memory>
#include <string>

class ICockpit;

class CMainFrame : public CWnd, public ThreadParam, private IRequestEvents, private ITrayDisplay
{
  public:
    static constexpr UINT kMenuId = 130;
    static constexpr UINT kNormalIcon = 128;
    static constexpr UINT kBusyIcon = 130;
    static constexpr UINT kIconCallbackMessage = TrayMessage::kIconCallback;
    static constexpr UINT_PTR kIconTimer = 32779;
    // The icon's retries after a refused add: a timer, so nothing else waits for the shell.
    static constexpr UINT_PTR kIconRetryTimer = 32780;
    static constexpr UINT kIconRetryMs = 30000;
    static constexpr int kIconRetries = 20;
    static constexpr UINT kIconIdleMs = 2000;
    static constexpr int kNewerVersionSeconds = 5;
    static constexpr UINT kUpdateAvailableMessage = TrayMessage::kUpdateAvailable;
    static constexpr UINT kQuickAttendanceMessage = TrayMessage::kQuickAttendance;
    // From the request handler: a check or resolve starts, or ends.
    static constexpr UINT kRunStartedMessage = TrayMessage::kRunStarted;
    static constexpr UINT kRunEndedMessage = TrayMessage::kRunEnded;
    // The icon's own commands (no item of the menu sends them).
    static constexpr UINT kShowIconCommand = 32774;
    static constexpr UINT kHideIconCommand = 32775;
    static constexpr UINT kReaddIconCommand = 32776;
    static constexpr UINT kFromTrayCommand = 32780;
    static constexpr UINT kToTrayCommand = 32781;
    static constexpr const wchar_t* kWindowClass = L"VidararidMainFrame";

    // installFolder: the tray program's folder with its backslash.
    explicit CMainFrame(std::wstring installFolder);
    ~CMainFrame() override;

    // Creates the hidden frame window (OnCreate runs inside). False when it could not be made.
    [[nodiscard]] bool LoadFrame();

    // The IPC library's callback for every request.
    static void __stdcall OnIpcMessage(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                                       void* context);

  protected:
    int OnCreate(CREATESTRUCTW* create) override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void OnRunStarted() override;
    void OnRunEnded() override;
    void OnQuickAttendance() override;
    void ShowBalloon(const std::wstring& text, const std::wstring& title, UINT timeoutSeconds) override;
    void SetRunItemText(const std::wstring& text) override;
    void OnIconCommand(UINT command);

    bool TryCreateIcon();
    void StartServer();
    void LoadOutsideModules();
    void StartThreads();
    // The notice of a newer installed main program, when there is one; true when shown.
    bool ShowNewerVersionNotice();
    // Drains every request before anything they could use is unloaded.
    void Shutdown();
    static DWORD __cdecl CheckAutoUpdateThreadProc(ThreadParam* parameter);
    static DWORD __cdecl LoadNewsfeedThreadProc(ThreadParam* parameter);
    // Hands a news message to the cockpit; false without one. Called on the news
    // job's thread, which ends before the cockpit is unloaded.
    bool ShowNewsfeedItem(const NewsfeedItem& item) const;

    std::wstring m_installFolder;
    CSystemTray m_trayIcon;
    int m_iconTries = 0;
    CockpitLoader m_cockpitLoader;
    ICockpit* m_cockpit = nullptr;
    std::unique_ptr<WorkerThread> m_newsThread;
    std::unique_ptr<WorkerThread> m_updateThread;
    std::atomic<bool> m_updateStop{false};
    std::unique_ptr<IpcLoader> m_ipc;
    IWirecallServer* m_server = nullptr;
    ModuleCache m_modules;
    RequestHandler m_handler;
    IModule* m_virevuRozi = nullptr;
    ModuleLoader m_vidaRarid;
    ModuleLoader m_dirazOzoraroded;
    ModuleLoader m_zeziVuziz;
    CockpitRouter m_router;
    TrayMenu m_menu;
    bool m_shutDown = false;
};
