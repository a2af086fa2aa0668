#pragma once
// The network monitor: a monitoring module whose own sampler thread reads the
// interface table's octet counters about once per interval (10 s unless set)
// and keeps the send and receive rates, read through INetworkDataModule. It
// has no check or resolve work and no page; its vidararid task offers to keep
// the machine awake during long heavy traffic.
//
//   auto* monitor = new CNetwatchCheckModule(ModuleSeams{});
//   monitor->StartMonitoring(nullptr, 0);        // the first sample at once: the baseline, rates 0
//   monitor->SetMonitoringInterval(1000);
//   ... monitor->GetReceiveRate() from the second sample on ...
//   monitor->StopMonitoring();                   // or a Cancel: ends within about 100 ms
//   delete monitor;
#include "modules/common/monitoring/MonitoringModule.h"
#include "modules/netwatch/engine/TrafficRates.h"
#include "modules/netwatch/module/NetworkDataModule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace netwatch
{
constexpr wchar_t kIdentifier[] = L"Netwatch";

// What the module reads from the machine, in one place, so that tests script it.
struct ModuleSeams
{
    // The octet counters of every interface; nothing when the table cannot be read. Empty: the machine's.
    std::function<std::optional<CounterTable>()> readOctets;
    // A clock in milliseconds. Empty: the tick count.
    std::function<uint64_t()> milliseconds;
    // Made with each module object; empty: none (the vidararid's own monitors need none).
    std::function<IVidaZuzevUdiruv*()> makeVidaRarid;
};

// The machine's own interface table, tick count and the network vidararid.
[[nodiscard]] ModuleSeams ShippedSeams();

class CNetwatchCheckModule : public monitoring::CMonitoringModule, public INetworkDataModule
{
  public:
    static constexpr const char* kSamplerName = "CNetwatchCheckModule::MonitoringThreadProc";
    // How often the sampler looks at the clock and the cancel flag.
    static constexpr DWORD kWakeMs = 100;

    explicit CNetwatchCheckModule(ModuleSeams seams);
    ~CNetwatchCheckModule() override;

    // The sampler in place of the base's loop; the base's callbacks are never called.
    bool StartMonitoring(const wchar_t* text, int length) override;
    void StopMonitoring() override;
    bool IsMonitoringRunning() override;

    uint32_t GetSendRate() override { return m_sendRate; }
    uint32_t GetReceiveRate() override { return m_receiveRate; }

    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

  private:
    static DWORD __cdecl MonitoringThreadProc(ThreadParam* parameter);
    void Sample();

    ModuleSeams m_seams;
    UniqueHandle m_samplerEvent;
    CCriticalSection m_rateLock;
    std::atomic<uint32_t> m_receiveRate{0};
    std::atomic<uint32_t> m_sendRate{0};
    std::unique_ptr<WorkerThread> m_sampler;
};
} // namespace netwatch
