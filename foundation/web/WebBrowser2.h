#pragma once
// CWebBrowser2: the window class that hosts the system's web browser control.
// Constructing it raises the control's rendering mode for this program
// (BrowserEmulation.h); nothing else exists until Create.
//
// The platform layer has no ActiveX control site yet, so Create refuses with a
// trace line and the caller goes on without the embedded page.
#include "platform/Wnd.h"

#include <windows.h>

class CWebBrowser2 : public CWnd
{
  public:
    // {8856F961-340A-11D0-A96B-00C04FD705A2}
    static constexpr CLSID kClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

    CWebBrowser2();

    using CWnd::Create;
    [[nodiscard]] bool Create(const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    [[nodiscard]] static CLSID GetClsid() { return kClsid; }
};
