/*
 * Turns a module's IModule pointer into its check view and hands the cockpit through it.
 */
#include "tray/modules/ModuleViews.h"

#include "framework/include/ModuleTypes.h"
#include "framework/module/CheckModule.h"

CCheckModule* CheckModuleOf(IModule* module)
{
    if (module == nullptr || (module->GetModuleType() & ModuleType::kCheck) == 0)
        return nullptr;
    // Neither cast checks at run time; the type bit tested above alone vouches for them.
    return static_cast<CCheckModule*>(static_cast<IUndoResolveModule*>(module));
}

void HandCockpit(IModule* module, ICockpit* cockpit)
{
    if (CCheckModule* check = CheckModuleOf(module))
        check->SetCockpit(cockpit);
}
