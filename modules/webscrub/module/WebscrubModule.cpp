// Webscrub.dll's module object, for the framework's entry points.
#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"
#include "modules/webscrub/module/CloseDialog.h"
#include "modules/webscrub/module/WebscrubCheckModule.h"

#include <new>

IModule* NewModule()
{
    webscrub::SetCloseDialog(webscrub::AskWithMessageBox);
    return ModuleInstance::New<webscrub::CWebscrubCheckModule>();
}
