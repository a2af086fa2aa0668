#pragma once
// The tray program's icon in the notification area and its popup menu. It owns
// a hidden pop-up window that receives the icon's callback message.
//
//   CSystemTray tray;
//   tray.Create(nullptr, kCallbackMessage, L"tooltip", icon, kIconId, false);   // false: the shell refused it
//   tray.SetMenuRefreshWindow(frame);   // sent 6545 just before the menu opens
//   tray.SetIcon(kBusyIcon);            // loaded once, then from the cache
//   tray.ShowBalloon(L"text", L"title", NIIF_INFO, 5, false);
//   tray.RemoveIcon();
//
// Icon states: removed -> (add) visible -> (hide) hidden -> (show) visible ->
// (remove) removed. An add the shell refused stays pending until the taskbar
// comes back ("TaskbarCreated") or the work area changes.
//
// Not locked: every call comes on the thread that owns the window; other
// threads post to that thread first.
#include "platform/Wnd.h"
#include "tray/frame/Messages.h"

#include <windows.h>

#include <shellapi.h>

#include <map>
#include <vector>

class CSystemTray : public CWnd
{
  public:
    // Buffers of the notification record, each with its terminator.
    static constexpr size_t kTooltipChars = 128;
    static constexpr size_t kBalloonTextChars = 256;
    static constexpr size_t kBalloonTitleChars = 64;
    static constexpr UINT kMenuRefreshMessage = TrayMessage::kMenuRefresh;
    static constexpr UINT kBalloonLinkCommand = 32785;
    static constexpr UINT_PTR kAnimationTimer = 4567;

    CSystemTray();
    ~CSystemTray() override;

    // The messages registered once per program: the shell's "TaskbarCreated" and
    // the default icon callback message (used for a callback message of 0).
    static UINT TaskbarCreatedMessage();
    static UINT DefaultCallbackMessage();

    // Adds the icon (start hidden: added but not shown); with a balloon text the
    // balloon shows with it. False when the shell refused it (the add is then
    // pending). The popup menu is the menu resource of the icon's id.
    [[nodiscard]] bool Create(CWnd* parent, UINT callbackMessage, const wchar_t* tooltip, HICON icon, UINT id,
                              bool startHidden, const wchar_t* balloonText = nullptr,
                              const wchar_t* balloonTitle = nullptr, DWORD balloonIconFlags = NIIF_NONE,
                              UINT balloonTimeoutSeconds = 10);

    // Icon states.
    bool AddIcon();
    // True when the icon is out of the notification area afterwards.
    bool RemoveIcon();
    bool HideIcon();
    // True when the icon is shown afterwards.
    bool ShowIcon();
    // Adds the icon again when an add is pending or it is not hidden.
    void ReaddIconIfNeeded();
    [[nodiscard]] bool IsRemoved() const { return m_removed; }
    [[nodiscard]] bool IsHidden() const { return m_hidden; }
    [[nodiscard]] bool IsAddPending() const { return m_addPending; }

    // The icon: a resource of the program (loaded once, then from the cache) or a system icon.
    bool SetIcon(UINT resourceId);
    bool SetIcon(HICON icon);
    bool SetStandardIcon(const wchar_t* systemIcon);
    [[nodiscard]] HICON GetIcon() const { return m_data.hIcon; }
    // Cut to 127 characters. False for no text.
    bool SetTooltipText(const wchar_t* text);
    bool SetTooltipText(UINT stringId);
    [[nodiscard]] const wchar_t* GetTooltipText() const { return m_data.szTip; }
    // Text cut to 255 characters, title to 63. A click on a balloon shown with
    // link posts command 32785 to the target instead of opening the menu.
    bool ShowBalloon(const wchar_t* text, const wchar_t* title, DWORD iconFlags, UINT timeoutSeconds, bool link);

    bool SetCallbackMessage(UINT message);
    [[nodiscard]] UINT GetCallbackMessage() const { return m_data.uCallbackMessage; }
    // The window the shell reports to; false unless it exists.
    bool SetNotificationWnd(HWND window);
    // Receives the menu's commands and balloon clicks; null: the application's main window.
    void SetTargetWnd(HWND window) { m_target = window; }
    // Sent 6545 (and waited for) just before the menu opens; null: none.
    void SetMenuRefreshWindow(HWND window) { m_menuRefreshWindow = window; }

    // The menu: all on the popup's first sub-menu, false when there is none.
    bool SetMenuDefaultItem(UINT item, bool byPosition);
    void GetMenuDefaultItem(UINT& item, bool& byPosition) const;
    // Keeps the item's command and state.
    bool SetMenuItemText(UINT position, const wchar_t* text);
    bool SetMenuItemText(UINT position, UINT stringId);
    bool EnableMenuItem(UINT command, bool enable);
    bool DeleteMenuItem(UINT command);
    bool CheckMenuItem(UINT command, bool checked);
    [[nodiscard]] bool HasMenu() const;
    // The sub-menu that opens; null when there is none.
    [[nodiscard]] HMENU GetPopupMenu() const;

    // Animation: the icons from first to last (inclusive) of the program's
    // resources, shown in turn every step for period seconds (0: until stopped).
    bool SetIconList(UINT firstId, UINT lastId);
    bool SetIconList(const HICON* icons, int lastIndex);
    bool StartAnimation(UINT stepMs, int periodSeconds);
    bool StepAnimation();
    void StopAnimation();
    [[nodiscard]] bool IsAnimating() const { return m_animationTimer != 0; }

    // The caption animation between a window and the notification area.
    void AnimateWindowToTray(HWND window);
    void AnimateWindowFromTray(HWND window);
    // The notification area's rectangle; the screen's bottom-right 40 x 20 without a taskbar.
    static RECT FindTrayArea();

    // A bold, disabled title heading a popup menu, with a separator below it. The
    // owner of the menu answers WM_MEASUREITEM and WM_DRAWITEM for it through
    // MeasureMenuTitle and DrawMenuTitle.
    static bool InsertMenuTitle(HMENU menu, const wchar_t* text);
    static void MeasureMenuTitle(MEASUREITEMSTRUCT* item);
    static void DrawMenuTitle(const DRAWITEMSTRUCT* item);
    // The caller deletes the font.
    static HFONT CreateBoldMenuFont();

    bool DestroyWindow() override;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);
    // An empty hook for a derived tray.
    virtual void PrepareMenu(HMENU) {}
    // The shell's call; tests watch it.
    virtual BOOL NotifyShell(DWORD message, NOTIFYICONDATAW* data);
    // Local time in whole seconds.
    virtual LONGLONG NowSeconds() const;
    // Pre-2000 shells have no hidden state and no balloons.
    bool m_stateSupport = true;

  private:
    bool EnsureWindow();
    // NIM_MODIFY with only flag set; icon and tooltip flags stay set afterwards.
    bool Modify(UINT flag);
    void OnAnimationTimer();

    NOTIFYICONDATAW m_data = {};
    bool m_hidden = true;
    bool m_removed = true;
    bool m_addPending = false;
    bool m_linkPending = false;
    std::vector<HICON> m_animationIcons;
    UINT_PTR m_animationTimer = 0;
    size_t m_animationIndex = 0;
    LONGLONG m_animationStart = 0;
    int m_animationPeriod = 0;
    HICON m_iconBeforeAnimation = nullptr;
    UINT m_defaultItem = 0;
    bool m_defaultByPosition = true;
    HWND m_target = nullptr;
    HMENU m_menu = nullptr;
    std::map<UINT, HICON> m_iconCache;
    HWND m_menuRefreshWindow = nullptr;
};
