// Regscrub.dll's module object, one per DLL, for the framework's entry points.
// The restore-point question is the toolkit's box.
#include "modules/regscrub/module/RegscrubCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"
#include "toolkit/controls/ZoMessageBox.h"

namespace
{
int AskWithMessageBox(const regscrub::RestoreQuestion& question)
{
    return ShowMessageBox(nullptr, question.text.c_str(), question.headline.c_str(), question.yes.c_str(),
                          question.no.c_str());
}
} // namespace

IModule* NewModule()
{
    regscrub::ModuleSeams seams;
    seams.askQuestion = AskWithMessageBox;
    return ModuleInstance::Shared<regscrub::CRegscrubCheckModule>(seams);
}
