#pragma once
// CMonitoringModule: the base of the monitoring modules (Netwatch, Heatwatch).
// A check module that, once started, takes one reading every period on a
// thread of its own and reports each to the host as progress 100, so that the
// host reads the level and text again. Hosts reach it as IMonitoringModule;
// hosts built elsewhere through the monitoring exports (MonitoringExports.def).
//
//   module->SetProgressCallback(OnReading, host);
//   module->SetMonitoringCallback(context, ReadValue);        // optional: else the module's check runs
//   module->SetWarningCallback(context, OnTooHigh, 80.0f);     // optional: called every period above 80
//   module->StartMonitoring(nullptr, 0);
//   ... ReadValue, OnTooHigh and OnReading on "CMonitoringModule::MonitoringThreadProc" ...
//   module->StopMonitoring();                                 // returns after the last callback
//
// A derived module may replace the loop by overriding the start and stop.
#include "framework/include/MonitoringInterfaces.h"
#include "framework/module/CheckModule.h"
#include "platform/WorkerThread.h"

#include "platform/CriticalSection.h"
#include "platform/Handles.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace monitoring
{
class CMonitoringModule : public CCheckModule, public IMonitoringModule
{
  public:
    using WarningCallback = void(__cdecl*)(void* context);
    using ValueCallback = float(__cdecl*)(void* context);

    static constexpr const char* kLoopName = "CMonitoringModule::MonitoringThreadProc";
    static constexpr DWORD kDefaultIntervalMs = 10000;
    // A threshold this high or higher stands for none.
    static constexpr float kNoThreshold = 1234.0f;
    static constexpr float kNoValue = -1234.0f;
    // What a failed wait sleeps at most, so a broken event cannot make the loop spin.
    static constexpr DWORD kFailedWaitSleepMs = 1000;

    CMonitoringModule();
    ~CMonitoringModule() override;

    int GetModuleType() override;

    // IMonitoringModule. The text goes to the module's own check, run each
    // period while no value callback is set. Always true.
    bool StartMonitoring(const wchar_t* text, int length) override;
    // Returns after the loop's last callback; from inside a callback of its own
    // loop it only asks the loop to end.
    void StopMonitoring() override;
    void SetMonitoringInterval(int milliseconds) override;

    virtual bool IsMonitoringRunning();
    // The context is shared by both callbacks: the last setter's holds.
    virtual void SetWarningCallback(void* context, WarningCallback callback, float threshold);
    virtual void SetMonitoringCallback(void* context, ValueCallback callback);

    // The value against the threshold, both in kelvin; 0 without a threshold.
    [[nodiscard]] float GetThresholdRatio(float value) const;
    [[nodiscard]] float GetLastValue() const;

  protected:
    [[nodiscard]] DWORD GetMonitoringInterval() const;
    // A module that knows its own limit (the temperature monitor's sensor kind) sets it
    // without touching the host's warning callback.
    void SetThreshold(float threshold);

  private:
    // One consistent set of what the setters store: a context never meets another setter's callback.
    struct Settings
    {
        DWORD intervalMs = kDefaultIntervalMs;
        float threshold = kNoThreshold;
        void* context = nullptr;
        WarningCallback warning = nullptr;
        ValueCallback value = nullptr;
        std::wstring text;
    };

    static DWORD __cdecl MonitoringThreadProc(ThreadParam* parameter);
    DWORD Monitor();
    [[nodiscard]] Settings ReadSettings() const;

    // Serialises StartMonitoring and StopMonitoring.
    CCriticalSection m_lock;
    std::unique_ptr<WorkerThread> m_thread;
    UniqueHandle m_stop;
    std::atomic<bool> m_running{false};

    mutable std::mutex m_settingsLock;
    Settings m_settings;
    float m_lastValue = kNoValue;
};

// The threshold rule on its own: (value + 273.15) / (threshold + 273.15), or 0
// at a threshold of kNoThreshold and above or where the division fails.
[[nodiscard]] float ThresholdRatio(float value, float threshold);
} // namespace monitoring
