// Skeleton.dll's module object for the framework's entry points
// (framework/exports/), which guard every call: NewModule may throw.
#include "modules/skeleton/module/SkeletonCheckModule.h"

#include "framework/include/ModuleExports.h"

IModule* NewModule()
{
    // The shipped seams: the user's own temporary folder. Its test copy hands a fixture folder instead.
    return static_cast<IUndoResolveModule*>(skeleton::CSkeletonCheckModule::Acquire(skeleton::ModuleSeams{}));
}
