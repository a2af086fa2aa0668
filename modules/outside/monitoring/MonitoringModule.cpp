// Stand-in for the outside processor load module the dashboard's CPU widget
// loads (CPUMonitoringModule.dll, which ships): a module object of type 0x24F
// that offers IMonitoringModule and, every period, measures the processor load
// as a fraction (1.0 = full load) with GetSystemTimes, stores it as its result
// and calls the progress callback with 100. It changes nothing on the machine.
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"
#include "framework/include/MonitoringInterfaces.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "platform/WorkerThread.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace
{
constexpr int kType = ModuleType::kMonitoringModuleBase;
constexpr int kSmallestInterval = 50;
constexpr double kReported = 100.0;

constexpr char kThreadName[] = "CPUMonitoringModule::MonitoringThread";
constexpr wchar_t kTitle[] = L"Processor load";
constexpr int kOwnInterval = 2000;
// The first reading comes after this short measurement instead of a whole period.
constexpr DWORD kFirstSampleMs = 250;

ULONGLONG Ticks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct CpuSample
{
    ULONGLONG idle = 0;
    ULONGLONG busyAndIdle = 0; // kernel time includes the idle time
    bool valid = false;
};

CpuSample SampleCpu()
{
    FILETIME idle{}, kernel{}, user{};
    CpuSample sample;
    if (!GetSystemTimes(&idle, &kernel, &user))
        return sample;
    sample.idle = Ticks(idle);
    sample.busyAndIdle = Ticks(kernel) + Ticks(user);
    sample.valid = true;
    return sample;
}

// The share of the time between the samples that was not idle.
double LoadBetween(const CpuSample& before, const CpuSample& after)
{
    if (!before.valid || !after.valid || after.busyAndIdle <= before.busyAndIdle || after.idle < before.idle)
        return 0.0;
    const double total = static_cast<double>(after.busyAndIdle - before.busyAndIdle);
    const double idle = static_cast<double>(after.idle - before.idle);
    return std::clamp(1.0 - idle / total, 0.0, 1.0);
}

class CMonitoringStandIn final : public CCheckModule, public IMonitoringModule
{
  public:
    CMonitoringStandIn() : m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        m_title = kTitle;
        m_identifier = L"CPUMonitoringModule";
        m_worker = std::make_unique<WorkerThread>(MonitoringThread, this, CrashHandlerThreadFilter, kThreadName);
    }

    ~CMonitoringStandIn() override { StopMonitoring(); }

    int GetModuleType() override { return kType; }

    void SetProgressCallback(ProgressCallback callback, void* userData) override
    {
        CCheckModule::SetProgressCallback(callback, userData);
        const std::lock_guard<std::mutex> lock(m_callbackLock);
        m_callback = callback;
        m_userData = userData;
    }

    void SetMonitoringInterval(int milliseconds) override { m_interval = std::max(milliseconds, kSmallestInterval); }

    bool StartMonitoring(const wchar_t*, int) override
    {
        if (!m_stop || !m_worker)
            return false;
        if (m_worker->IsRunning())
            return true;
        ResetEvent(m_stop.Get());
        return m_worker->Start();
    }

    void StopMonitoring() override
    {
        if (!m_worker || !m_stop)
            return;
        SetEvent(m_stop.Get());
        // From inside its own callback the thread only learns to end.
        if (WorkerThread::Current() == m_worker.get())
        {
            m_worker->RequestStop();
            return;
        }
        m_worker->StopAndWait();
    }

  protected:
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

  private:
    static DWORD __cdecl MonitoringThread(ThreadParam* parameter)
    {
        auto* module = dynamic_cast<CMonitoringStandIn*>(parameter);
        if (!module)
            return 1;
        module->Monitor();
        return 0;
    }

    // False when the stop came during the wait.
    bool Pause(DWORD milliseconds) const
    {
        return WaitForSingleObject(m_stop.Get(), milliseconds) == WAIT_TIMEOUT && !IsCurrentThreadStopRequested();
    }

    void Monitor()
    {
        CpuSample before = SampleCpu();
        DWORD wait = kFirstSampleMs;
        while (Pause(wait))
        {
            const CpuSample after = SampleCpu();
            CheckResult result;
            result.level = LoadBetween(before, after);
            result.resultText = std::to_wstring(static_cast<int>(result.level * 100.0 + 0.5)) + L"%";
            SetResult(result);
            before = after;
            Report();
            wait = static_cast<DWORD>(std::max(m_interval.load(), kSmallestInterval));
        }
    }

    void Report()
    {
        ProgressCallback callback = nullptr;
        void* userData = nullptr;
        {
            const std::lock_guard<std::mutex> lock(m_callbackLock);
            callback = m_callback;
            userData = m_userData;
        }
        if (!callback)
            return;
        double percent = kReported;
        // The monitoring modules go on whatever the host answers; it stops them.
        (void)callback(userData, &percent, nullptr, 0);
    }

    UniqueHandle m_stop;
    std::unique_ptr<WorkerThread> m_worker;
    std::atomic<int> m_interval{kOwnInterval};
    std::mutex m_callbackLock;
    ProgressCallback m_callback = nullptr;
    void* m_userData = nullptr;
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CMonitoringStandIn>();
}
