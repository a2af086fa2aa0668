// Filerescue.dll's module object for the framework's entry points
// (framework/exports/), which guard every call: NewModule may throw.
#include "modules/filerescue/module/FilerescueCheckModule.h"

#include "framework/include/ModuleExports.h"

IModule* NewModule()
{
    // One object per call: the shipped seams read the machine itself.
    auto* module = new filerescue::CFilerescueCheckModule(filerescue::ModuleSeams{});
    module->AddRef();
    return static_cast<IUndoResolveModule*>(module);
}
