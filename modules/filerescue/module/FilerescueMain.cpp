// Filerescue.dll's module object for the framework's entry points
// (framework/exports/), which guard every call: NewModule may throw.
#include "modules/filerescue/module/FilerescueCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    // One object per call: the shipped seams read the machine itself.
    return ModuleInstance::New<filerescue::CFilerescueCheckModule>(filerescue::ModuleSeams{});
}
