/*
 * Runs a loop on a worker thread that takes a reading once per interval, warns above a threshold
 * and reports each reading as progress. The setters write m_settings under m_settingsLock, and the
 * loop copies them at the start of every pass. m_lock keeps starts and outside stops apart, and
 * the manual-reset event m_stop ends the loop's wait early.
 */
#include "modules/common/monitoring/MonitoringModule.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cmath>

namespace monitoring
{
namespace
{
constexpr float kKelvinOffset = 273.15f;
constexpr double kStart = 0.0;
constexpr double kReading = 100.0;
} // namespace

float ThresholdRatio(float value, float threshold)
{
    // Written as a negated comparison so that a NaN threshold gives 0 as well.
    if (!(threshold < CMonitoringModule::kNoThreshold))
        return 0.0f;
    // The ratio is taken in kelvin, so it stays meaningful around 0 °C: 80 against 100 gives
    // 353.15 / 373.15, about 0.95. A threshold of -273.15 would divide by zero, and the test below
    // turns that into 0.
    const float ratio = (value + kKelvinOffset) / (threshold + kKelvinOffset);
    return std::isfinite(ratio) ? ratio : 0.0f;
}

CMonitoringModule::CMonitoringModule() = default;

CMonitoringModule::~CMonitoringModule()
{
    StopMonitoring();
}

int CMonitoringModule::GetModuleType()
{
    return ModuleType::kMonitoringModuleBase;
}

bool CMonitoringModule::StartMonitoring(const wchar_t* text, int length)
{
    CSingleLock lock(m_lock);
    {
        std::lock_guard<std::mutex> settingsLock(m_settingsLock);
        m_settings.text =
            text != nullptr && length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
    }
    // Manual reset: once set it stays set, so a stop signalled during a callback is still seen at
    // the next wait.
    if (!m_stop)
        m_stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_thread)
        m_thread = std::make_unique<WorkerThread>(MonitoringThreadProc, this, CrashHandlerThreadFilter, kLoopName);
    // A start while the loop runs changes nothing: Start answers false then and running stays as it was.
    if (m_thread->Start())
    {
        (void)m_thread->SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
        m_running = true;
    }
    return true;
}

void CMonitoringModule::StopMonitoring()
{
    // Inside its own callback the loop cannot be waited for: it learns to end after the callback.
    if (m_thread && WorkerThread::Current() == m_thread.get())
    {
        // This branch takes no m_lock, because another thread's StopMonitoring may hold it while
        // waiting for this very loop. The thread object and the event stay too, since the loop is
        // still using them.
        if (m_stop)
            SetEvent(m_stop.Get());
        Cancel(true);
        m_thread->RequestStop();
        return;
    }
    CSingleLock lock(m_lock);
    // Signalled before the wait for the thread, or the loop would first sleep out its interval.
    if (m_stop)
        SetEvent(m_stop.Get());
    Cancel(true);
    if (m_thread)
    {
        constexpr DWORD kStoppedExitCode = 28;
        m_thread->Stop(kStoppedExitCode, WorkerThread::kNoTimeLimit);
        m_thread.reset();
    }
    // Closed only after the thread is gone, because the loop waits on this handle.
    m_stop.Reset();
    m_running = false;
}

void CMonitoringModule::SetMonitoringInterval(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_settings.intervalMs = static_cast<DWORD>(milliseconds);
}

bool CMonitoringModule::IsMonitoringRunning()
{
    return m_running;
}

void CMonitoringModule::SetWarningCallback(void* context, WarningCallback callback, float threshold)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_settings.context = context;
    m_settings.warning = callback;
    m_settings.threshold = threshold;
}

void CMonitoringModule::SetThreshold(float threshold)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_settings.threshold = threshold;
}

void CMonitoringModule::SetMonitoringCallback(void* context, ValueCallback callback)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    // There is one context for both callbacks: the setter called last decides what the value and
    // the warning callback receive.
    m_settings.context = context;
    m_settings.value = callback;
}

float CMonitoringModule::GetThresholdRatio(float value) const
{
    return ThresholdRatio(value, ReadSettings().threshold);
}

float CMonitoringModule::GetLastValue() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_lastValue;
}

DWORD CMonitoringModule::GetMonitoringInterval() const
{
    return ReadSettings().intervalMs;
}

CMonitoringModule::Settings CMonitoringModule::ReadSettings() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_settings;
}

DWORD __cdecl CMonitoringModule::MonitoringThreadProc(ThreadParam* parameter)
{
    constexpr DWORD kNotAMonitor = 13;
    auto* module = dynamic_cast<CMonitoringModule*>(parameter);
    return module != nullptr ? module->Monitor() : kNotAMonitor;
}

DWORD CMonitoringModule::Monitor()
{
    // Every period's reading must reach the host: the smoothed road would swallow a repeated 100.
    SetExpectedDuration(0, true);
    SetProgressSmoothing(false);
    SetProgress(kStart, L"");
    DWORD waited = WAIT_TIMEOUT;
    while (!IsCurrentThreadStopRequested())
    {
        // A copy, so the callbacks below run without m_settingsLock and may call the setters. A
        // change made during the wait counts from the next pass, a new interval included.
        const Settings settings = ReadSettings();
        waited = WaitForSingleObject(m_stop.Get(), settings.intervalMs);
        // A failed wait returns at once; the sleep, capped by kFailedWaitSleepMs, keeps the loop
        // from spinning.
        if (waited == WAIT_FAILED)
            Sleep(std::min(settings.intervalMs, kFailedWaitSleepMs));
        // The second test catches a stop requested of the thread without the event.
        if (waited == WAIT_OBJECT_0 || IsCurrentThreadStopRequested())
        {
            Cancel(true);
            break;
        }
        // Without a value callback the pass is handed to ExecuteCheck with the start text, and the
        // threshold test and progress report below are skipped.
        if (settings.value == nullptr)
        {
            ExecuteCheck(settings.text.c_str(), static_cast<int>(settings.text.size()), -1);
            continue;
        }
        const float value = settings.value(settings.context);
        {
            std::lock_guard<std::mutex> lock(m_settingsLock);
            m_lastValue = value;
        }
        // Strictly above: a reading equal to the threshold doesn't warn, nor does NaN. While the
        // value stays above, the warning comes again every period.
        if (value > settings.threshold && settings.warning != nullptr)
            settings.warning(settings.context);
        // The progress is a constant 100 that signals a new reading; the reading itself is in
        // m_lastValue, stored before this call so that GetLastValue already answers it.
        SetProgress(kReading, L"");
    }
    return waited;
}
} // namespace monitoring
