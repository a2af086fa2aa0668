#pragma once
// The temperature monitor: reads the hottest relevant sensor through the
// sensor library cpuidsdk.dll beside this DLL and shows its average as the
// result text ("50°C") and level (the ratio to the sensor kind's threshold).
//
//   heat = CreateInstanceOfModule();     // the process's one object, +1 reference; shows the stored average
//   heat->SetProgressCallback(OnReading, host);
//   heat->StartMonitoring(nullptr, 0);   // false only without a usable sensor library
//   ... the library is set up on "CHeatwatchCheckModule::InitModuleThreadProc", then a
//       reading every 1579 ms, a refresh every 3.5 s ...
//   heat->StopMonitoring();              // after the last callback; writes Heatwatch.cfg; returns
//                                        // within seconds even while the library's Init hangs
//   DestroyInstanceOfModule(heat);       // the last reference deletes the one object; returns
//                                        // within seconds too: a thread still inside the library
//                                        // then keeps it, this DLL and the object in memory
//
// Locks: the module lock, then the machine-wide mutex of the sensor library,
// never the other way round. Threads that end early (stop, destruction) are
// stopped before the module lock is taken, so none waits for one that waits
// for it.
#include "framework/module/ModuleInstance.h"
#include "modules/common/monitoring/MonitoringModule.h"
#include "modules/common/regtools/MyLogfile.h"
#include "modules/heatwatch/engine/BestSensor.h"
#include "modules/heatwatch/engine/TemperatureDisplay.h"
#include "modules/heatwatch/engine/TemperatureSamples.h"
#include "modules/heatwatch/module/MachineMutex.h"
#include "modules/heatwatch/module/TemperatureMonitoring.h"
#include "modules/heatwatch/sdk/CpuIdSdkClient.h"

#include <functional>
#include <memory>
#include <string>

namespace heatwatch
{
constexpr wchar_t kIdentifier[] = L"Heatwatch";

struct HeatwatchSeams
{
    // The user's language code ("en_US"). Empty: the system's.
    std::function<std::wstring()> languageCode;
    // Milliseconds. Empty: the tick count.
    std::function<DWORD()> tickCount;
    // Where cpuidsdk.dll is loaded from, with a trailing backslash. Empty: this DLL's folder.
    std::wstring libraryFolder;
    // The folder of Heatwatch.log and Heatwatch.cfg; empty: none, nothing is written.
    std::wstring dataFolder;

    // The machine's: its language, clock and the folder below install.cfg's UserContentPath.
    [[nodiscard]] static HeatwatchSeams Shipped();
};

class CHeatwatchCheckModule : public monitoring::CMonitoringModule,
                              public ITemperatureMonitoring,
                              public ModuleInstance::IBoundedEnd
{
  public:
    static constexpr const char* kInitName = "CHeatwatchCheckModule::InitModuleThreadProc";
    static constexpr const char* kUpdateName = "CTemperatureMonitoring::UpdateThreadProc";
    static constexpr DWORD kReadingIntervalMs = 1579;

    explicit CHeatwatchCheckModule(HeatwatchSeams seams);
    ~CHeatwatchCheckModule() override;

    int GetModuleType() override;
    bool StartMonitoring(const wchar_t* text, int length) override;
    void StopMonitoring() override;
    float GetTemperature() override;
    void UseCelsius() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int) override {}

    // The last release's step before the delete: every thread asked to stop and
    // waited for within a bound. False (logged) while one is still inside the
    // sensor library: the library, this DLL and the object then stay in memory.
    [[nodiscard]] bool EndWithinBound() override;

  private:
    static DWORD __cdecl InitModuleThreadProc(ThreadParam* parameter);
    static DWORD __cdecl UpdateThreadProc(ThreadParam* parameter);
    static float __cdecl ReadCelsiusCallback(void* context);

    [[nodiscard]] bool TryLock(int tries);
    // Under the module lock and the library's mutex.
    [[nodiscard]] bool LoadClient();
    void UnloadClient();
    [[nodiscard]] bool SearchBestSensor();
    void ReadSensor();
    // The average in °C; -1 when the module lock was not had.
    float ReadCelsius();
    // Under the module lock: the average as result text and level; in °C.
    float PresentAverage();
    void StopThreads();
    // Until the bound: whether the init and update threads have ended.
    [[nodiscard]] bool ThreadsEndWithin(ULONGLONG milliseconds) const;
    void WriteStatistics();

    HeatwatchSeams m_seams;
    CCriticalSection m_moduleLock;
    regtools::MyLogfile m_log;
    std::wstring m_statisticsFile;
    std::unique_ptr<MachineMutex> m_instanceMutex;
    MachineMutex m_sdkMutex;

    HMODULE m_library = nullptr;
    std::unique_ptr<CpuIdSdkClient> m_client;
    ChosenSensor m_best;
    DWORD m_searchTick = 0;
    int m_searchErrors = 0;
    int m_reinitFailures = 0;

    TemperatureSamples m_samples;
    bool m_outOfRangeLogged = false;
    TemperatureDisplay m_display;

    std::unique_ptr<WorkerThread> m_initThread;
    std::unique_ptr<WorkerThread> m_updateThread;
};
} // namespace heatwatch
