// The junk cleaner's module as the vidararid host's test loads it: the real
// module with its free-space task, on a machine whose only drive C: has 4 %
// free, and with the settings key and data file the test names
// (ALTIVO_JUNKWATCH_KEY, ALTIVO_JUNKWATCH_DATA; the host loads this DLL into
// the test's own process). The task looks every 30 ms instead of 20 minutes.
#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"
#include "modules/common/system/JunkSystem.h"
#include "modules/junksweep/module/JunksweepCheckModule.h"
#include "modules/junksweep/module/TrashFileCleanerVidaRarid.h"

#include <windows.h>

#include <string>
#include <vector>

namespace
{
constexpr DWORD kPollMs = 30;
constexpr double kFreePercent = 4.0;

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}
} // namespace

IModule* NewModule()
{
    JunkSystem system;
    system.fixedDrives = [] { return std::vector<std::wstring>{L"C:\\"}; };
    system.freePercent = [](const std::wstring&) { return kFreePercent; };
    system.mainProgramRunning = [] { return false; };
    (void)ReplaceJunkSystem(system);
    IModule* made = ModuleInstance::New<junksweep::CJunksweepCheckModule>();
    auto* module = static_cast<junksweep::CJunksweepCheckModule*>(static_cast<IUndoResolveModule*>(made));
    module->SetSettingsRegKey(Variable(L"ALTIVO_JUNKWATCH_KEY"));
    module->GetData().SetDataFilePath(Variable(L"ALTIVO_JUNKWATCH_DATA"));
    if (auto* task = dynamic_cast<junksweep::CTrashFileCleanerVidaRarid*>(module->GetVidaRarid(0)))
        task->SetPollInterval(kPollMs);
    return made;
}
