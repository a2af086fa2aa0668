// The module object of the test copy of Netboost.dll (the module's own
// sources, built into testdata\Netboost). Read from the environment at each use:
//   ALTIVO_NETBOOST_RESTORE   "<answer> <sequence number>" of the restore point (absent: stop)
//   ALTIVO_NETBOOST_CLOSE     "ok" answers the close-browsers question, anything else Cancel
// The host hears every progress step unsmoothed, so that it can cancel at one.
// Each question prints "box: <caption>|<text>" before it is answered.
#include "modules/netboost/module/NetboostGuiModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"
#include "tests/support/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
int AnswerFromEnvironment(const std::wstring&, INT64* sequenceNumber)
{
    const std::wstring setting = EnvironmentText(L"ALTIVO_NETBOOST_RESTORE");
    wchar_t* rest = nullptr;
    const long answer = setting.empty() ? RestorePointAnswer::kStop : std::wcstol(setting.c_str(), &rest, 10);
    *sequenceNumber = rest != nullptr ? _wcstoi64(rest, nullptr, 10) : 0;
    return static_cast<int>(answer);
}

bool AnswerClose(const std::wstring& text, const std::wstring& caption)
{
    std::printf("box: %ls|%ls\n", caption.c_str(), text.c_str());
    std::fflush(stdout);
    return EnvironmentText(L"ALTIVO_NETBOOST_CLOSE") == L"ok";
}
} // namespace

IModule* NewModule()
{
    netboost::ModuleSeams seams;
    seams.askCloseBrowsers = AnswerClose;
    seams.restorePoint = AnswerFromEnvironment;
    seams.progressSmoothing = false;
    return ModuleInstance::Shared<netboost::CNetboostGuiModule>(seams);
}
