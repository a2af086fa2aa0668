// Hivetidy.dll's module object, one per process, for the framework's entry
// points (framework/exports/), which guard every call: NewModule may throw.
#include "modules/hivetidy/module/HivetidyCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

namespace
{
void ShowInformationBox(const std::wstring& text, const std::wstring& caption)
{
    MessageBoxW(GetForegroundWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}
} // namespace

IModule* NewModule()
{
    hivetidy::ModuleSeams seams;
    seams.showInformation = ShowInformationBox;
    return ModuleInstance::Shared<hivetidy::CHivetidyCheckModule>(seams);
}
