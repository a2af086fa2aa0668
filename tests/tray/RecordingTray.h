/*
 * Lets a test drive a CSystemTray and read back what it would have told the shell. NotifyShell
 * copies the data into calls and answers with accept, so a refusing shell can be played, and
 * NowSeconds returns now.
 */
#pragma once
// The tray icon with the shell's calls recorded instead of made, and its clock
// set by the test.
#include "tray/frame/SystemTray.h"
#include "tray/resources/resource.h"

#include <string>
#include <vector>

constexpr UINT kIconId = IDR_TRAY_MENU;
constexpr UINT kCallback = 32778;

struct ShellCall
{
    DWORD message;
    UINT flags;
    std::wstring tip;
    std::wstring info;
    std::wstring infoTitle;
    DWORD state;
    DWORD stateMask;
    HICON icon;
};

class RecordingTray : public CSystemTray
{
  public:
    std::vector<ShellCall> calls;
    bool accept = true;
    LONGLONG now = 1000;

    void WithoutStateSupport() { m_stateSupport = false; }
    // Sends to the tray's own window, so the window must have been created.
    LRESULT Notify(WPARAM wParam, LPARAM lParam) { return ::SendMessageW(GetSafeHwnd(), kCallback, wParam, lParam); }
    std::vector<DWORD> Messages() const
    {
        std::vector<DWORD> messages;
        for (const ShellCall& call : calls)
            messages.push_back(call.message);
        return messages;
    }

  protected:
    BOOL NotifyShell(DWORD message, NOTIFYICONDATAW* data) override
    {
        // The order of the values must follow ShellCall's fields. The texts are copied into
        // strings.
        calls.push_back({message, data->uFlags, data->szTip, data->szInfo, data->szInfoTitle, data->dwState,
                         data->dwStateMask, data->hIcon});
        return accept ? TRUE : FALSE;
    }
    LONGLONG NowSeconds() const override { return now; }
};
