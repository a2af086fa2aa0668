// The browser cleaner's module as the vidararid host's test loads it: the real
// module with its browser task, whose only browser is a Chrome back-end over
// the local application data folder the test names (ALTIVO_BROWSERWATCH_LOCAL;
// the host loads this DLL into the test's own process). The browser list is
// this DLL's own, so it is set here, before the module asks for it.
#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"
#include "modules/webscrub/browsers/BrowserList.h"
#include "modules/webscrub/browsers/Chrome.h"
#include "modules/webscrub/module/WebscrubCheckModule.h"
#include "modules/webscrub/vidararid/BrowserCleanerVidaRarid.h"
#include "tests/support/TestEnvironment.h"

#include <memory>

namespace
{
// Lives as long as the DLL: the list holds it.
std::unique_ptr<webscrub::CChrome> g_chrome;
} // namespace

IModule* NewModule()
{
    if (!g_chrome)
    {
        g_chrome = std::make_unique<webscrub::CChrome>(EnvironmentText(L"ALTIVO_BROWSERWATCH_LOCAL"));
        webscrub::CBrowserList::GetInstance().ReplaceForTests({g_chrome.get()});
    }
    return ModuleInstance::Shared<webscrub::CWebscrubCheckModule>();
}

// How often the task has built its list of running browsers; -1 while no host
// holds the module. A closed browser is noticed only once a list had it.
extern "C" int __stdcall WatchListBuildsOfModule()
{
    auto* module = ModuleInstance::Live<webscrub::CWebscrubCheckModule>();
    if (module == nullptr)
        return -1;
    auto* task = static_cast<webscrub::CBrowserCleanerVidaRarid*>(module->GetVidaRarid(0));
    return task == nullptr ? -1 : task->GetRunningListBuilds();
}
