// Entry point 15 of modules with their own page. It takes the IGuiModule part
// of the object, not the IModule pointer.
#include "framework/include/ModuleExports.h"

#include "outside/crashhandler/include/CrashHandler.h"

extern "C" INT_PTR __stdcall GetGUICtrlOfModule(IGuiModule* gui)
{
    if (gui == nullptr)
        return 0;
    try
    {
        return reinterpret_cast<INT_PTR>(gui->GetGUICtrl());
    }
    catch (...)
    {
        CrashHandlerTraceA(TraceLevel::Error, "ERROR: GetGUICtrlOfModule: exception");
        return 0;
    }
}
