// The vidararid host stand-in: logs the tray's calls to VidaZuzevUdiruv.log
// beside the DLL. While VidaZuzevUdiruv-notify.txt lies beside it, its start
// signals "VIDARARID_LASTNOTIFICATIONEVENT" (a last message is held) until
// its stop.
#include "framework/include/ModuleExports.h"
#include "framework/include/OutsideModule.h"
#include "framework/module/CheckModule.h"
#include "outside/common/StandInLog.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr const wchar_t* kLog = L"VidaZuzevUdiruv.log";
constexpr const wchar_t* kLastNotificationEvent = L"VIDARARID_LASTNOTIFICATIONEVENT";

class CVidaZuzevUdiruvModule final : public CCheckModule, public IOutsideModule
{
  public:
    CVidaZuzevUdiruvModule()
    {
        m_title = L"VidaZuzevUdiruv";
        m_identifier = L"VidaZuzevUdiruv";
    }
    ~CVidaZuzevUdiruvModule() override { DropEvent(); }

    int GetModuleType() override { return ModuleType::kCheckModuleBase; }
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

    // The tray's "show the last message": logged, nothing runs.
    void ExecuteResolve(int flags) override { AppendStandInLog(kLog, L"ExecuteResolve|" + std::to_wstring(flags)); }

    void SetCockpit(void* cockpit) override
    {
        AppendStandInLog(kLog, cockpit != nullptr ? L"SetCockpit|cockpit" : L"SetCockpit|null");
        CCheckModule::SetCockpit(cockpit);
    }

    CZoCtrl* CreateGUICtrl(int reserved, int reserved2) override
    {
        AppendStandInLog(kLog, L"CreateGUICtrl|" + std::to_wstring(reserved) + L"|" + std::to_wstring(reserved2));
        if (StandInFileExists(L"VidaZuzevUdiruv-notify.txt") && m_event == nullptr)
        {
            m_event = CreateEventW(nullptr, TRUE, FALSE, kLastNotificationEvent);
            if (m_event != nullptr)
                SetEvent(m_event);
        }
        return nullptr;
    }

    void DestroyGUICtrl() override
    {
        AppendStandInLog(kLog, L"DestroyGUICtrl");
        DropEvent();
    }

  private:
    void DropEvent()
    {
        if (m_event == nullptr)
            return;
        ResetEvent(m_event);
        CloseHandle(m_event);
        m_event = nullptr;
    }

    HANDLE m_event = nullptr;
};
} // namespace

extern "C" IModule* __stdcall CreateInstanceOfModule()
{
    try
    {
        return static_cast<IUndoResolveModule*>(new CVidaZuzevUdiruvModule);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The settings wizard's choice of how watchful the vidararid tasks are.
extern "C" void __stdcall SetVidaRaridProfile(int profile)
{
    CrashHandlerTraceW(TraceLevel::kInfo, L"SetVidaRaridProfile %d", profile);
}
