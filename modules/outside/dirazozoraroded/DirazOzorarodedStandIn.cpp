// The quick-attendance stand-in: its title, and one toolkit control handed out
// through IGuiModule; calls are logged to DirazOzorarodedModule.log beside the DLL.
#include "framework/include/ModuleExports.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "modules/outside/common/StandInLog.h"
#include "toolkit/controls/ZoCtrl.h"

#include <memory>

namespace
{
constexpr const wchar_t* kLog = L"DirazOzorarodedModule.log";

// The module owns its one toolkit control through m_control. GetGUICtrl makes it, and both
// ReleaseGUICtrl and the destructor drop it through ReleaseControl.
class CDirazOzorarodedModule final : public CCheckModule, public IGuiModule
{
  public:
    CDirazOzorarodedModule()
    {
        m_title = L"Quick attendance";
        m_identifier = L"DirazOzorarodedModule";
    }
    // Goes straight to ReleaseControl, so a control the host left behind is dropped without a
    // ReleaseGUICtrl line in the log.
    ~CDirazOzorarodedModule() override { ReleaseControl(); }

    int GetModuleType() override { return ModuleType::kGuiModuleBase; }
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

    int GetTitle(wchar_t* buffer, int length) override
    {
        AppendStandInLog(kLog, buffer == nullptr ? L"GetTitle|length" : L"GetTitle|text");
        return CCheckModule::GetTitle(buffer, length);
    }

    CZoCtrl* GetGUICtrl() override
    {
        AppendStandInLog(kLog, L"GetGUICtrl");
        // Made on the first request; later calls return the same pointer until ReleaseControl
        // drops it. The module keeps ownership, so the caller must not delete it.
        if (!m_control)
            m_control = std::make_unique<CZoCtrl>();
        return m_control.get();
    }

    void ReleaseGUICtrl() override
    {
        AppendStandInLog(kLog, L"ReleaseGUICtrl");
        ReleaseControl();
    }

  private:
    void ReleaseControl()
    {
        if (!m_control)
            return;
        // The window goes while the control object is still whole, because destroying a window
        // sends messages to it. A control that never got a window skips this.
        if (m_control->GetSafeHwnd() != nullptr)
            m_control->DestroyWindow();
        m_control.reset();
    }

    std::unique_ptr<CZoCtrl> m_control;
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CDirazOzorarodedModule>();
}
