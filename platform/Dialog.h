#pragma once
// A modal dialog from a dialog template in the resources (windres .rc).
//
//   class CAboutDlg : public CDialog
//   {
//     public:
//       CAboutDlg() : CDialog(IDD_ABOUT) {}
//     protected:
//       BOOL OnInitDialog() override { ...; return TRUE; }
//   };
//   const INT_PTR result = CAboutDlg().DoModal();   // IDOK, IDCANCEL or what EndDialog was given
//
// DoModal makes the dialog from its template and runs the layer's own modal
// loop: the owner is disabled while it runs and enabled again before the
// dialog is destroyed; each message passes PreTranslateMessage of its window
// and the window's parents (the dialog's own one translates the application's
// accelerators and does the keyboard navigation of IsDialogMessage), then is
// dispatched. The dialog is an ordinary CWnd whose default processing is the
// dialog manager's: Enter reaches OnOK, Escape and the close box OnCancel
// (through OnClose), and the handlers answer as in any other window.
#include "platform/Wnd.h"

class CDialog : public CWnd
{
  public:
    // resources null: the application's resource handle (platform/App.h).
    explicit CDialog(UINT templateId, HWND parent = nullptr, HINSTANCE resources = nullptr);

    // Runs the dialog until EndDialog; -1 when it could not be created.
    virtual INT_PTR DoModal();
    // Ends the modal loop with result; the dialog is destroyed when the loop ends.
    void EndDialog(INT_PTR result);

    BOOL PreTranslateMessage(MSG* message) override;

  protected:
    // WM_INITDIALOG: TRUE lets the dialog manager set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // IDOK and IDCANCEL commands: Enter, Escape and the close box.
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    // The dialog procedure the dialog manager calls under our window procedure:
    // it leaves every message to the dialog manager.
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    HWND m_parent;
    HINSTANCE m_resources;
    INT_PTR m_result = -1;
    bool m_ended = false;
};
