// The VirevuRozi stand-in: logs the tray's start and stop of its work to
// VirevuRoziModule.log beside the DLL.
#include "framework/include/ModuleExports.h"
#include "framework/include/OutsideModule.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "modules/outside/common/StandInLog.h"

namespace
{
constexpr const wchar_t* kLog = L"VirevuRoziModule.log";

class CVirevuRoziModule final : public CCheckModule, public IOutsideModule
{
  public:
    CVirevuRoziModule()
    {
        m_title = L"VirevuRozi";
        m_identifier = L"VirevuRoziModule";
    }

    int GetModuleType() override { return ModuleType::kCheckModuleBase; }
    // Neither a check nor a resolve does anything here, so no result or progress is set by them.
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

    CZoCtrl* CreateGUICtrl(int reserved, int reserved2) override
    {
        // Both arguments go into the line as they came, so CreateGUICtrl(0, 0) is logged as
        // "CreateGUICtrl|0|0".
        AppendStandInLog(kLog, L"CreateGUICtrl|" + std::to_wstring(reserved) + L"|" + std::to_wstring(reserved2));
        return nullptr;
    }

    // Nothing was created, so nothing is freed; the call is logged even without an earlier
    // CreateGUICtrl, and again each time it is repeated.
    void DestroyGUICtrl() override { AppendStandInLog(kLog, L"DestroyGUICtrl"); }
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CVirevuRoziModule>();
}
