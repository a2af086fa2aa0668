#include "foundation/web/WebBrowser2.h"

#include "foundation/web/BrowserEmulation.h"
#include "outside/crashhandler/include/CrashHandler.h"

CWebBrowser2::CWebBrowser2()
{
    BrowserEmulation::RaiseForThisProgram();
}

bool CWebBrowser2::Create(const wchar_t* windowName, DWORD, const RECT&, CWnd*, UINT id)
{
    CrashHandlerTraceW(TraceLevel::kError,
                       L"CWebBrowser2::Create: no control site to host the web browser control "
                       L"(window \"%s\", id %u)",
                       windowName ? windowName : L"", id);
    return false;
}
