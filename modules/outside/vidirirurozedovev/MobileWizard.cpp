// Stand-in for the outside mobile wizard: its one entry point notes that the
// wizard was asked for, over which window, and returns.
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

extern "C" void __stdcall ShowWizard(HWND parent)
{
    // A wizard asked for is a normal step of the first start, not a fault.
    CrashHandlerTraceW(TraceLevel::kInfo, L"MOBILE ### ShowWizard over window %p", static_cast<void*>(parent));
}
