// The module object of the test copy of Softrefresh.dll (the module's own sources,
// built into testdata\Softrefresh): the software database service is a
// stand-in that finds ALTIVO_SOFTREFRESH_UPDATES programs with a newer version
// and answers the web state ALTIVO_SOFTREFRESH_WEBSTATE (0 when unset).
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int Environment(const wchar_t* name)
{
    wchar_t value[32] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? static_cast<int>(std::wcstol(value, nullptr, 10)) : 0;
}

int StandInService(software::CSoftwareProducts& products)
{
    std::vector<software::SoftwareUpdateEntry> updates(static_cast<size_t>(Environment(L"ALTIVO_SOFTREFRESH_UPDATES")));
    for (size_t i = 0; i < updates.size(); ++i)
        updates[i].DisplayName = L"Program " + std::to_wstring(i);
    products.SetUpdateList(std::move(updates));
    return Environment(L"ALTIVO_SOFTREFRESH_WEBSTATE");
}
} // namespace

IModule* NewModule()
{
    softrefresh::ModuleSeams seams;
    seams.updateService = StandInService;
    return ModuleInstance::Shared<softrefresh::CSoftrefreshCheckModule>(seams);
}
