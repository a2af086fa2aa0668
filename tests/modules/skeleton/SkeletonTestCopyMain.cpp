// The module object of the test copy of Skeleton.dll (the module's own
// sources, built into testdata\Skeleton): the folder comes from
// ALTIVO_SKELETON_FOLDER, and ALTIVO_SKELETON_FAIL makes the making throw, as
// a module whose object cannot be made would.
#include "modules/skeleton/module/SkeletonCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include <stdexcept>

namespace
{
std::wstring Environment(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}
} // namespace

IModule* NewModule()
{
    if (!Environment(L"ALTIVO_SKELETON_FAIL").empty())
        throw std::runtime_error("the skeleton was told to fail");
    skeleton::ModuleSeams seams;
    seams.folder = Environment(L"ALTIVO_SKELETON_FOLDER");
    return ModuleInstance::Shared<skeleton::CSkeletonCheckModule>(seams);
}
