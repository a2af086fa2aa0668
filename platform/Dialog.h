#pragma once
// A modal dialog from a dialog template in the program's resources.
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
// A dialog's WindowProc answers as a dialog procedure does: nonzero when the
// message was handled (with any further result through SetMessageResult),
// zero to leave it to the dialog manager. The object is bound on WM_INITDIALOG
// and unbound on WM_NCDESTROY; an exception thrown by a handler is logged and
// the message counts as not handled.
#include "platform/Wnd.h"

class CDialog : public CWnd
{
  public:
    explicit CDialog(UINT templateId, HWND parent = nullptr, HINSTANCE resources = nullptr);

    // Runs the dialog until EndDialog; -1 when it could not be created.
    virtual INT_PTR DoModal();
    void EndDialog(INT_PTR result);

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  protected:
    // WM_INITDIALOG: TRUE lets the dialog manager set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Enter and Escape, as IDOK and IDCANCEL commands.
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The value a handled message answers, where it is more than "handled".
    void SetMessageResult(LRESULT result);

  private:
    UINT m_templateId;
    HWND m_parent;
    HINSTANCE m_resources;
};
