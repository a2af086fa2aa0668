#pragma once
// What the tray menu shows and what its commands do, on the frame's UI thread.
// The frame hands over the icon (whose popup menu this fills), the cockpit and
// the outside modules it loaded; any of them may be missing, and the items that
// need a missing module are removed.
//
//   TrayMenu menu(trayIcon, installFolder);
//   menu.SetParts({frame, cockpit, vidaRarid, dirazOzoraroded, zeziVuziz});
//   menu.BuildTexts();           // end of the frame's creation
//   menu.Refresh();              // message 6545, just before the menu opens
//   menu.OnCommand(32792);       // WM_COMMAND of the menu
#include "framework/include/ModuleInterfaces.h"
#include "tray/frame/Messages.h"
#include "tray/frame/SystemTray.h"
#include "tray/frame/TrayTexts.h"

#include <windows.h>

#include <string>

class ICockpit;

namespace TrayCommand
{
constexpr UINT kRun = 32784;
constexpr UINT kExit = 32786;
constexpr UINT kOptions = 32789;
constexpr UINT kInfo = 32790;
constexpr UINT kQuickAttendance = 32791;
constexpr UINT kZeziVuziz = 32792;
constexpr UINT kLastNotification = 32793;
} // namespace TrayCommand

namespace TrayMenuPosition
{
constexpr UINT kRun = 0;
constexpr UINT kQuickAttendance = 1;
constexpr UINT kLastNotification = 2;
constexpr UINT kZeziVuziz = 3;
constexpr UINT kOptions = 4;
constexpr UINT kInfo = 6;
constexpr UINT kExit = 7;
} // namespace TrayMenuPosition

struct TrayMenuParts
{
    HWND frame = nullptr;
    ICockpit* cockpit = nullptr;
    IModule* vidaRarid = nullptr;
    IModule* dirazOzoraroded = nullptr;
    IModule* zeziVuziz = nullptr;
};

class TrayMenu
{
  public:
    static constexpr const wchar_t* kStarterSemaphore = L"{5D6FD915-70AF-41BD-946A-26B3D0741E8E}";
    static constexpr const wchar_t* kLastNotificationEvent = L"VIDARARID_LASTNOTIFICATIONEVENT";
    static constexpr int kSwitchParameter = 2;
    static constexpr int kShowLastNotification = 1;
    static constexpr DWORD kStarterIdleWaitMs = 5000;
    static constexpr DWORD kStarterRetryWaitMs = 1000;
    static constexpr int kUpdateNoticeSeconds = 5;

    // installFolder: the tray program's folder with its backslash.
    TrayMenu(CSystemTray& tray, std::wstring installFolder, TrayTextSource texts = &TrayText);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    void SetParts(const TrayMenuParts& parts) { m_parts = parts; }

    // Every item's text from Texts.ini; items of missing modules removed.
    void BuildTexts();
    // Item 0 and the default item; the run text of a product name change.
    void SetRunItemText(const std::wstring& text);
    // Before the menu opens: the switch item's text and the last-message item's state.
    void Refresh();
    // True for the commands of the menu and the icon.
    bool OnCommand(UINT command);
    // TrayMessage::kUpdateAvailable: the offer of a newer program version.
    void OnUpdateAvailable();
    // TrayMessage::kQuickAttendance and command 32791.
    void ShowQuickAttendance(bool fromMenu);

  private:
    void RunStarter();
    void ToggleSwitch();
    void ToggleSwitchOf(IModule* module);

    CSystemTray& m_tray;
    std::wstring m_installFolder;
    TrayTextSource m_texts;
    TrayMenuParts m_parts;
    class CZoCtrl* m_quickAttendance = nullptr;
};
