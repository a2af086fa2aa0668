// The module object of the test copy of Regscrub.dll (the module's own sources,
// built into testdata\Regscrub): the engine scans the registry sandbox that
// ALTIVO_REGSCRUB_SANDBOX names when the object is made, and the restore point
// is answered by ALTIVO_REGSCRUB_RESTORE ("<answer> <sequence number>") at each resolve.
#include "modules/regscrub/module/RegscrubCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include <cstdlib>
#include <string>

namespace
{
std::wstring Environment(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

int AnswerFromEnvironment(const std::wstring&, INT64* sequenceNumber)
{
    const std::wstring setting = Environment(L"ALTIVO_REGSCRUB_RESTORE");
    wchar_t* rest = nullptr;
    const long answer = setting.empty() ? RestorePointAnswer::kStop : std::wcstol(setting.c_str(), &rest, 10);
    *sequenceNumber = rest != nullptr ? _wcstoi64(rest, nullptr, 10) : 0;
    return static_cast<int>(answer);
}
} // namespace

IModule* NewModule()
{
    regscrub::ModuleSeams seams;
    seams.restorePoint = AnswerFromEnvironment;
    seams.registrySandbox = Environment(L"ALTIVO_REGSCRUB_SANDBOX");
    return ModuleInstance::Shared<regscrub::CRegscrubCheckModule>(seams);
}
