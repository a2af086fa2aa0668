// VidaZuzevUdiruv.dll: the vidararid host as the tray program drives it. The
// tray creates its module object, calls CreateGUICtrl(0, 0) (the host starts
// every module's tasks), SetCockpit (entries become cockpit messages),
// ExecuteResolve(1) for its "last message" item and DestroyGUICtrl at its end
// (every task stops before the modules go). The settings wizard of the main
// program calls SetVidaRaridProfile in its own process.
#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"

#include "foundation/paths/InstallConfig.h"
#include "framework/include/ModuleExports.h"
#include "framework/include/OutsideModule.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "framework/tray/IpcLoader.h"
#include "framework/tray/TrayRequest.h"
#include "framework/vidararid/SettingsFile.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/crashhandler/include/ExportGuard.h"

#include <windows.h>

#include <memory>
#include <mutex>

namespace vidazuzevudiruv
{
namespace
{
constexpr int kShowLastNotification = 1;
constexpr int32_t kTrayTimeoutMs = 5000;
constexpr wchar_t kIpcLibrary[] = L"modules\\common\\Wirecall32.dll";

// modules\VidaZuzevUdiruv\ is two folders below the installation.
std::wstring InstallFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&InstallFolder), &self))
        return std::wstring();
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(self, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return std::wstring();
    std::wstring folder(path, length);
    for (int step = 0; step < 3; ++step)
    {
        const size_t slash = folder.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return std::wstring();
        folder.resize(slash);
    }
    return folder + L"\\";
}

// Without a cockpit the tray itself shows the message, as a balloon.
void AskTrayForBalloon(const std::wstring& installFolder, const std::wstring& header, const std::wstring& text)
{
    ModuleMessage message;
    message.identifier = L"VidaZuzevUdiruv";
    message.requestType = ModuleRequest::kMessage;
    message.text.header = header;
    message.text.message = text;
    const std::string bytes = TrayRequest::EncodeRequest(message);
    IpcLoader loader(KvOSAL::KvPath((installFolder + kIpcLibrary).c_str()));
    IWirecallClient* client = loader.CreateClient();
    uint32_t answerBytes = 0;
    if (client == nullptr || !client->Send(GetServiceChannelName().GetString(), bytes.data(),
                                           static_cast<uint32_t>(bytes.size()), nullptr, &answerBytes, kTrayTimeoutMs))
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID the tray did not take the message \"%ls\"", header.c_str());
    else
        CrashHandlerTraceW(TraceLevel::kInfo, L"VIDARARID the tray took the message \"%ls\"", header.c_str());
}

class CVidaZuzevUdiruvModule final : public CCheckModule, public IOutsideModule
{
  public:
    CVidaZuzevUdiruvModule()
    {
        m_title = L"VidaZuzevUdiruv";
        m_identifier = L"VidaZuzevUdiruv";
    }
    ~CVidaZuzevUdiruvModule() override { DestroyGUICtrl(); }

    int GetModuleType() override { return ModuleType::kCheckModuleBase; }
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

    // The tray's "last message" item; no other resolve.
    void ExecuteResolve(int flags) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (flags == kShowLastNotification && m_host)
            (void)m_host->ShowLastNotification();
    }

    void SetCockpit(void* cockpit) override
    {
        CCheckModule::SetCockpit(cockpit);
        std::lock_guard<std::mutex> hold(m_lock);
        m_cockpit = static_cast<ICockpit*>(cockpit);
        if (m_host)
            m_host->SetCockpit(m_cockpit);
    }

    CZoCtrl* CreateGUICtrl(int, int) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_host)
            return nullptr;
        const std::wstring folder = InstallFolder();
        HostSeams seams;
        seams.showWithoutCockpit = [folder](const std::wstring& header, const std::wstring& text) {
            AskTrayForBalloon(folder, header, text);
        };
        m_host = std::make_unique<VidaRaridHost>(seams);
        m_host->SetCockpit(m_cockpit);
        m_host->Start(folder);
        return nullptr;
    }

    void DestroyGUICtrl() override
    {
        std::unique_ptr<VidaRaridHost> host;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            host = std::move(m_host);
        }
        if (host)
            host->Stop();
    }

  private:
    std::mutex m_lock;
    ICockpit* m_cockpit = nullptr;
    std::unique_ptr<VidaRaridHost> m_host;
};
} // namespace
} // namespace vidazuzevudiruv

IModule* NewModule()
{
    return ModuleInstance::New<vidazuzevudiruv::CVidaZuzevUdiruvModule>();
}

// The settings wizard's choice: 0 warn, 1 scan, 2 off; 1 when it is stored.
extern "C" int __stdcall SetVidaRaridProfile(int profile)
{
    return GuardedExport(__func__, 0, [&] {
        CrashHandlerTraceW(TraceLevel::kInfo, L"SetVidaRaridProfile %d", profile);
        vidazuzevudiruv::HostSettings settings(VidaRaridSettingsFile());
        return settings.SetProfile(profile) ? 1 : 0;
    });
}
