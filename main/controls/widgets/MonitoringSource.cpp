/*
 * Runs a monitoring module and keeps its latest result for a window. Load, on the worker thread,
 * accepts or unloads the module, hooks up its progress callback and starts it. From then on
 * OnProgress leads to TakeReading, which stores the result under the lock and then posts the
 * message. The pointers shared by the load thread, the callback and the owner are atomics.
 */
#include "main/controls/widgets/MonitoringSource.h"

#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"

CMonitoringSource::CMonitoringSource(std::wstring modulePath, int intervalMs, std::function<bool()> skipLoading,
                                     const char* threadName)
    : m_modulePath(std::move(modulePath)), m_interval(intervalMs), m_skipLoading(std::move(skipLoading))
{
    m_loadThread = std::make_unique<WorkerThread>(LoadThread, this, CrashHandlerThreadFilter, threadName);
}

CMonitoringSource::~CMonitoringSource()
{
    Stop();
}

void CMonitoringSource::Start()
{
    if (m_loadThread && !m_loadThread->IsRunning() && !m_loadThread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### MONITORING - the load thread did not start");
}

void CMonitoringSource::SetTarget(CWnd* window, UINT message)
{
    // The message is stored before the window, because Announce reads the window first: whoever
    // sees the new window also finds its message.
    m_message = message;
    m_target = window;
    // A reading taken before there was a target was posted to nobody, so it is announced now.
    if (GetReading().valid)
        Announce();
}

void CMonitoringSource::Stop()
{
    if (m_loadThread)
    {
        // The load thread ends first, since Load may still be using the loader or setting
        // m_monitor. Without the thread object a later Start does nothing, and a second Stop finds
        // nothing left to end.
        m_loadThread->StopAndWait();
        m_loadThread.reset();
    }
    m_target = nullptr;
    // Returns after the module's last callback; only then is the DLL freed.
    if (IMonitoringModule* monitor = m_monitor.exchange(nullptr))
        monitor->StopMonitoring();
    m_results = nullptr;
    m_loader.Unload();
}

CMonitoringSource::Reading CMonitoringSource::GetReading() const
{
    CSingleLock lock(m_readingLock);
    return m_reading;
}

DWORD __cdecl CMonitoringSource::LoadThread(ThreadParam* parameter)
{
    auto* source = dynamic_cast<CMonitoringSource*>(parameter);
    if (!source)
        return 1;
    source->Load();
    return 0;
}

void CMonitoringSource::Load()
{
    if (m_skipLoading && m_skipLoading())
    {
        CrashHandlerTraceW(TraceLevel::kDetail, L"EXE MONITORING - nothing loaded on this computer: %ls",
                           m_modulePath.c_str());
        return;
    }
    if (!IsModuleInstalled(m_modulePath.c_str()))
        return;
    IModule* module = m_loader.LoadModule(m_modulePath.c_str());
    if (!module)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### MONITORING - no module at %ls", m_modulePath.c_str());
        return;
    }
    // Both bits must be set: a type of 0x40 alone is refused before any cast.
    constexpr int kNeeded = ModuleType::kMonitoring | ModuleType::kProgress;
    auto* progress = (module->GetModuleType() & kNeeded) == kNeeded ? dynamic_cast<IProgressModule*>(module) : nullptr;
    auto* monitor = progress ? dynamic_cast<IMonitoringModule*>(module) : nullptr;
    if (!monitor)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### MONITORING - %ls is no monitoring module: unloaded",
                           m_modulePath.c_str());
        m_loader.Unload();
        return;
    }
    // Set before the callback is hooked up, so a callback during StartMonitoring already finds
    // where to read.
    m_results = progress;
    progress->SetProgressCallback(OnProgress, this);
    if (m_interval > 0)
        monitor->SetMonitoringInterval(m_interval);
    // After a stop request the module is not started at all. Either way the callback is detached
    // before the DLL goes.
    if (IsCurrentThreadStopRequested() || !monitor->StartMonitoring(L"", 0))
    {
        progress->SetProgressCallback(nullptr, nullptr);
        m_results = nullptr;
        m_loader.Unload();
        return;
    }
    // Published only after a successful start, so Stop calls StopMonitoring just for a module that
    // runs.
    m_monitor = monitor;
    // The first reading, without waiting for the module's first period.
    TakeReading();
}

bool __stdcall CMonitoringSource::OnProgress(void* userData, double*, const wchar_t*, int)
{
    auto* source = static_cast<CMonitoringSource*>(userData);
    if (source)
        source->TakeReading();
    return true;
}

void CMonitoringSource::TakeReading()
{
    IResultModule* results = m_results.load();
    if (!results)
        return;
    Reading reading;
    wchar_t text[kTextBufferLength] = {};
    (void)results->GetResultText(text, kTextBufferLength, kModuleItself);
    text[kTextBufferLength - 1] = L'\0';
    reading.text = text;
    reading.level = results->GetResultLevel(kModuleItself);
    reading.valid = true;
    {
        CSingleLock lock(m_readingLock);
        // Only the copy is made under the lock; asking the module and posting stay outside, so
        // GetReading never waits for the module.
        m_reading = reading;
    }
    Announce();
}

void CMonitoringSource::Announce() const
{
    if (CWnd* target = m_target.load())
        (void)target->PostFromAnyThread(m_message.load());
}
