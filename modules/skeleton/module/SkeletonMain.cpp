// Skeleton.dll's module object for the framework's entry points
// (framework/exports/), which guard every call: NewModule may throw.
#include "modules/skeleton/module/SkeletonCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    // The shipped seams: the user's own temporary folder. Its test copy hands a fixture folder instead.
    // The DLL's one object: the hosts of one process (the page, a product bundle) see the same findings.
    return ModuleInstance::Shared<skeleton::CSkeletonCheckModule>(skeleton::ModuleSeams{});
}
