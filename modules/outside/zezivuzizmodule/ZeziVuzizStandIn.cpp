// The high-speed switch stand-in: a switch module (ISwitchModule first) with a
// state per switch parameter, logged to ZeziVuzizModule.log beside the DLL.
// While ZeziVuzizModule-refuse.txt lies beside it, every switch is refused.
#include "framework/include/ModuleExports.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "modules/outside/common/StandInLog.h"

#include <map>
#include <mutex>

namespace
{
constexpr const wchar_t* kLog = L"ZeziVuzizModule.log";

class CZeziVuzizModule final : public ISwitchModule, public CCheckModule
{
  public:
    CZeziVuzizModule()
    {
        m_title = L"High-speed mode";
        m_identifier = L"ZeziVuzizModule";
    }

    int GetModuleType() override { return ModuleType::kCheckModuleBase | ModuleType::kSwitch; }
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

    void SetCockpit(void* cockpit) override
    {
        AppendStandInLog(kLog, cockpit != nullptr ? L"SetCockpit|cockpit" : L"SetCockpit|null");
        CCheckModule::SetCockpit(cockpit);
    }

    bool Switch(int on, int parameter) override
    {
        // Asked anew on each call, so the file can be added or removed while the module is loaded.
        // A refused switch is logged but leaves m_states as it was.
        if (StandInFileExists(L"ZeziVuzizModule-refuse.txt"))
        {
            AppendStandInLog(kLog, L"Switch|" + std::to_wstring(on) + L"|" + std::to_wstring(parameter) + L"|refused");
            return false;
        }
        // Held over the log line too, so accepted switches appear in the log in the order in which
        // they changed the map.
        const std::lock_guard<std::mutex> hold(m_lock);
        // After Switch(1, 5), GetSwitchState answers 1 for parameter 5 and still 0 for parameter
        // 6.
        m_states[parameter] = on;
        AppendStandInLog(kLog, L"Switch|" + std::to_wstring(on) + L"|" + std::to_wstring(parameter));
        return true;
    }

    int GetSwitchState(const wchar_t*, int, int parameter) override
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Looked up with find, because operator[] would add an entry for each parameter that is
        // merely asked about.
        const auto found = m_states.find(parameter);
        return found != m_states.end() ? found->second : 0;
    }

    // The three text getters report length 0 and leave the buffer untouched.
    int GetSwitchText(wchar_t*, int) override { return 0; }
    int GetSwitchOnBtnTitle(wchar_t*, int) override { return 0; }
    int GetSwitchOffBtnTitle(wchar_t*, int) override { return 0; }

  private:
    std::mutex m_lock;
    std::map<int, int> m_states;
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CZeziVuzizModule>();
}
