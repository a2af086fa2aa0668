// Stand-in for the outside mobile wizard library: its one entry point notes
// that the wizard was asked for, over which window, and returns.
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

extern "C" void __stdcall ShowWizard(HWND parent)
{
    CrashHandlerTraceW(TraceLevel::kError, L"MOBILE ### ShowWizard over window %p", static_cast<void*>(parent));
}
