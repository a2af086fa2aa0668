#pragma once
// Drives modal dialogs of this thread without a person. Each step runs once a
// new dialog window (class "#32770", visible and enabled) appears that no
// earlier step was given; a step that opens another modal dialog (a click
// that shows the tray warning) is still running when the next step gets that
// one. Clicks go through the control's own mouse messages.
//
//   DialogScript script;
//   script.Then([&](HWND settings) { ClickControl(settings, 2029); });   // opens the warning
//   script.Then([&](HWND warning) { PostMessageW(warning, WM_CLOSE, 0, 0); });
//   dialog.DoModal();
#include <windows.h>

#include <deque>
#include <functional>
#include <set>
#include <string>

class DialogScript
{
  public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void Then(std::function<void(HWND dialog)> step);
    // Steps not run yet.
    [[nodiscard]] size_t Pending() const { return m_steps.size(); }

  private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD);
    void Poll();

    std::deque<std::function<void(HWND)>> m_steps;
    std::set<HWND> m_given;
    UINT_PTR m_timer = 0;
};

// Presses and releases the child control of id in its middle.
bool ClickControl(HWND dialog, UINT id);
// A click command of a toolkit control, as the control sends it to its parent.
void SendClickCommand(HWND parent, UINT id);
// A plain visible top-level window of the size, for the dialogs to centre on or
// to own them; it records the messages 1034 it gets.
class OwnerWindow
{
  public:
    OwnerWindow(int x, int y, int width, int height);
    ~OwnerWindow();
    [[nodiscard]] HWND Handle() const { return m_window; }
    // The wParam of every 1034 message, in order.
    [[nodiscard]] const std::string& Notes() const { return m_notes; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_window = nullptr;
    std::string m_notes;
};

bool HasDisplay();
