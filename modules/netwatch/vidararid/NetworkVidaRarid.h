#pragma once
// The network vidararid, run in the tray program: every ten minutes it
// measures the traffic for about half a minute with a monitor of its own.
// When the traffic stayed high (a long download) it offers to keep the
// machine awake ("NetworkTraffic"); its solve keeps it awake until the next
// probe, which ends that and says so ("NetworkTraffic2"). A reset, the
// task's stop and its end release the machine too.
#include "modules/netwatch/module/NetworkDataModule.h"

#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "platform/WorkerThread.h"

#include <functional>
#include <memory>

namespace netwatch
{
// What the task takes from the machine, so that tests shorten and script it.
struct NetworkVidaRaridSeams
{
    DWORD restMs = 600000;  // between two probes
    DWORD settleMs = 10000; // the monitor's first rates settle
    DWORD sampleMs = 5000;  // between two samples of a probe
    // A started monitor sampling every second; null when none could be made.
    std::function<std::unique_ptr<INetworkDataModule>()> makeMonitor;
    // SetThreadExecutionState, or a recorder.
    std::function<void(EXECUTION_STATE)> setExecutionState;

    [[nodiscard]] static NetworkVidaRaridSeams Shipped();
};

class CNetworkVidaZuzevUdiruv final : public CVidaZuzevUdiruv
{
  public:
    static constexpr const char* kKeepAliveName = "NetworkVidaRarid::KeepAliveThread";
    static constexpr EXECUTION_STATE kKeepAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;
    static constexpr EXECUTION_STATE kMaySleep = ES_CONTINUOUS;
    static constexpr wchar_t kOfferId[] = L"NetworkTraffic";

    explicit CNetworkVidaZuzevUdiruv(NetworkVidaRaridSeams seams);
    ~CNetworkVidaZuzevUdiruv() override;

    // Also releases the machine.
    bool Stop() override;

    void OnStart() override {}
    void Run() override;
    // On its open offer: keeps the machine awake until a reset, the next probe,
    // the stop or the end of the task; any other entry does nothing.
    bool OnEntry1(VidaRaridEntry entry) override;
    bool OnEntry2(VidaRaridEntry entry) override;
    bool OnEntry3(VidaRaridEntry) override { return false; }

    [[nodiscard]] bool IsKeepingAwake() const;

  private:
    static DWORD __cdecl KeepAliveThreadProc(ThreadParam* parameter);
    // One probe: true when the traffic stayed high; a monitor that cannot be made gives false.
    bool Probe();
    void ReleaseMachine();
    [[nodiscard]] VidaRaridEntry OpenEntry() const;
    [[nodiscard]] VidaRaridEntry EndEntry() const;

    NetworkVidaRaridSeams m_seams;
    // Shared by every task of the process; unnamed, so no other process can release the machine.
    HANDLE m_terminate;
    std::unique_ptr<WorkerThread> m_keepAlive;
};
} // namespace netwatch
