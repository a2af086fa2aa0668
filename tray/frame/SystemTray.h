#pragma once
// The tray program's icon in the notification area: added, its picture
// changed, removed. It owns a hidden pop-up window that receives the icon's
// callback message. Used on the UI thread only.
//
//   CSystemTray tray;
//   tray.Create(nullptr, kCallbackMessage, L"tooltip", icon, kIconId, false);   // false: the shell refused it
//   tray.SetIcon(kBusyIcon);
//   tray.RemoveIcon();
#include "platform/Wnd.h"

#include <windows.h>

#include <shellapi.h>

#include <map>

class CSystemTray : public CWnd
{
  public:
    static constexpr size_t kTooltipChars = 128;

    CSystemTray();
    ~CSystemTray() override;

    // Adds the icon (start hidden: added but not shown). False when the shell refused it.
    [[nodiscard]] bool Create(CWnd* parent, UINT callbackMessage, const wchar_t* tooltip, HICON icon, UINT id,
                              bool startHidden);
    // False when the icon was not in the notification area and stays out.
    bool RemoveIcon();
    // The program's icon resource id; loaded once and kept. False for 0 or an icon that does not load.
    bool SetIcon(UINT resourceId);
    [[nodiscard]] bool IsRemoved() const { return m_removed; }
    [[nodiscard]] HICON GetIcon() const { return m_data.hIcon; }
    // The window that gets the menu refresh message before the menu opens.
    void SetMenuRefreshWindow(HWND window) { m_menuRefreshWindow = window; }
    bool DestroyWindow() override;

  private:
    bool EnsureWindow();

    NOTIFYICONDATAW m_data = {};
    bool m_hidden = true;
    bool m_removed = true;
    bool m_addPending = false;
    HWND m_menuRefreshWindow = nullptr;
    std::map<UINT, HICON> m_iconCache;
};
