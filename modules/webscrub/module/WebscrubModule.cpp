// Entry point 1 of Webscrub.dll; the other thirteen are the framework's.
#include "framework/include/ModuleExports.h"
#include "modules/webscrub/module/CloseDialog.h"
#include "modules/webscrub/module/WebscrubCheckModule.h"

#include <new>

extern "C" IModule* __stdcall CreateInstanceOfModule()
{
    try
    {
        webscrub::SetCloseDialog(webscrub::AskWithMessageBox);
        return static_cast<IUndoResolveModule*>(new webscrub::CWebscrubCheckModule);
    }
    catch (...)
    {
        return nullptr;
    }
}
