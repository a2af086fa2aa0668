// The module object of the test copy of Drivefresh.dll (the module's own
// sources, built into testdata\Drivefresh): the driver database's port comes
// from ALTIVO_DRIVEFRESH_PORT (the local server travels apart from its URL),
// the time since the system started from ALTIVO_DRIVEFRESH_UPTIME_MS, and
// the check polls its updater quickly.
#include "modules/drivefresh/module/DrivefreshCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include <cstdlib>
#include <string>

namespace
{
constexpr DWORD kQuickPollMs = 20;

unsigned long long Environment(const wchar_t* name)
{
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? std::wcstoull(value, nullptr, 10) : 0;
}
} // namespace

IModule* NewModule()
{
    drivefresh::ModuleSeams seams;
    seams.updater.port = static_cast<INTERNET_PORT>(Environment(L"ALTIVO_DRIVEFRESH_PORT"));
    if (const unsigned long long uptime = Environment(L"ALTIVO_DRIVEFRESH_UPTIME_MS"))
        seams.updater.tickCount = [uptime] { return static_cast<uint64_t>(uptime); };
    seams.firstPollMs = kQuickPollMs;
    seams.pollMs = kQuickPollMs;
    return ModuleInstance::New<drivefresh::CDrivefreshCheckModule>(seams);
}
