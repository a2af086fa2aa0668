/*
 * Keeps a sampler thread that turns the interface counters into a receive and a send rate for
 * other threads to read. StartMonitoring clears the cancel flag and the stop event before it
 * starts the thread; Sample then wakes every kWakeMs and publishes each new pair of rates through
 * two atomics. StopMonitoring sets the event and waits for the thread, and the destructor does
 * this before the members the thread uses go away.
 */
#include "modules/netwatch/module/NetwatchCheckModule.h"

#include "modules/netwatch/engine/InterfaceOctets.h"
#include "modules/netwatch/vidararid/NetworkVidaRarid.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"

namespace netwatch
{
ModuleSeams ShippedSeams()
{
    ModuleSeams seams;
    seams.readOctets = ReadInterfaceOctets;
    seams.milliseconds = [] { return static_cast<uint64_t>(GetTickCount64()); };
    seams.makeVidaRarid = [] { return new CNetworkVidaZuzevUdiruv(NetworkVidaRaridSeams::Shipped()); };
    return seams;
}

CNetwatchCheckModule::CNetwatchCheckModule(ModuleSeams seams)
    : m_seams(std::move(seams)), m_samplerEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    InitSharedLibrary();
    if (!m_seams.readOctets)
        m_seams.readOctets = ReadInterfaceOctets;
    if (!m_seams.milliseconds)
        m_seams.milliseconds = [] { return static_cast<uint64_t>(GetTickCount64()); };
    m_title = kIdentifier;
    m_identifier = kIdentifier;
    if (m_seams.makeVidaRarid)
        AddVidaRarid(m_seams.makeVidaRarid());
}

CNetwatchCheckModule::~CNetwatchCheckModule()
{
    StopMonitoring();
    // The task's run body may still be probing: it goes before this object's members do.
    ReleaseVidaRarids();
    ShutdownSharedLibrary();
}

bool CNetwatchCheckModule::StartMonitoring(const wchar_t*, int)
{
    CSingleLock lock(m_rateLock);
    // A start after a cancel is a new request: the old cancel would end the sampler at once.
    Cancel(false);
    // The event is manual-reset and stays set after a stop; left set, it would end the new sampler
    // after its first pass.
    ResetEvent(m_samplerEvent.Get());
    if (!m_sampler)
        m_sampler = std::make_unique<WorkerThread>(MonitoringThreadProc, this, CrashHandlerThreadFilter, kSamplerName);
    (void)m_sampler->Start();
    return true;
}

void CNetwatchCheckModule::StopMonitoring()
{
    SetEvent(m_samplerEvent.Get());
    if (m_sampler)
    {
        m_sampler->StopAndWait();
        m_sampler.reset();
    }
}

bool CNetwatchCheckModule::IsMonitoringRunning()
{
    return m_sampler && m_sampler->IsRunning();
}

DWORD __cdecl CNetwatchCheckModule::MonitoringThreadProc(ThreadParam* parameter)
{
    if (auto* module = dynamic_cast<CNetwatchCheckModule*>(parameter))
        module->Sample();
    return 0;
}

void CNetwatchCheckModule::Sample()
{
    // Local to the run, so a restarted thread takes a new baseline instead of averaging over the
    // time it was stopped.
    TrafficRates rates;
    const uint64_t start = m_seams.milliseconds();
    for (;;)
    {
        const uint64_t now = m_seams.milliseconds() - start;
        // The table is read only when a sample is due: at 10000 ms about 99 of 100 wakes just look
        // at the clock. A failed read leaves the sample due, so the next wake tries again.
        if (rates.IsDue(now, GetMonitoringInterval()) && rates.Take(m_seams.readOctets(), now))
        {
            CSingleLock lock(m_rateLock);
            m_receiveRate = rates.Current().receive;
            m_sendRate = rates.Current().send;
        }
        // Turns a cancel into the stop event, so the wait below returns at once.
        if (IsCancelRequested())
            SetEvent(m_samplerEvent.Get());
        if (WaitForSingleObject(m_samplerEvent.Get(), kWakeMs) != WAIT_TIMEOUT || IsCurrentThreadStopRequested())
            return;
    }
}
} // namespace netwatch
