#pragma once
// The wait cursor for the life of a scope; the cursor before it comes back at
// the end, also on an early return.
//
//   CWaitCursor wait;
//   ...long work on the UI thread...
#include <windows.h>

class CWaitCursor
{
  public:
    CWaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(m_previous); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Shows the wait cursor again, after a message box for example replaced it.
    void Restore() { SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }

  private:
    HCURSOR m_previous;
};
