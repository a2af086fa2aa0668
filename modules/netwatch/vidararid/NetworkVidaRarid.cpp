/*
 * Watches for long heavy traffic and, once its offer is solved, holds the machine awake on a
 * separate thread. Run rests, probes, and then either raises the offer or ends a running
 * keep-awake. OnEntry1 starts the keep-alive thread, which sets its execution state, blocks on the
 * terminate event and then clears the state. That event is one handle counted over the task
 * objects of the process, so setting it releases the keep-awake of each of them.
 */
#include "modules/netwatch/vidararid/NetworkVidaRarid.h"

#include "modules/netwatch/module/NetwatchCheckModule.h"
#include "modules/netwatch/vidararid/ProbeTally.h"

#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <exception>
#include <mutex>

namespace netwatch
{
namespace
{
// Well under the 5000 ms between two samples of a probe, so each sample can meet a newer rate.
constexpr DWORD kMonitorIntervalMs = 1000;
constexpr int kTypeOpen = 0;
constexpr int kTypeEnd = 1;
constexpr int kStateOpen = 0;
constexpr int kStateEnded = 1;

// The terminate event every task of the process shares, and how many tasks hold it.
std::mutex s_terminateLock;
HANDLE s_terminate = nullptr;
int s_taskCount = 0;

HANDLE AcquireTerminateEvent()
{
    std::lock_guard<std::mutex> lock(s_terminateLock);
    // Manual-reset: one SetEvent lets every waiting keep-alive thread go, and the event stays set
    // until the next solve resets it.
    if (s_taskCount++ == 0)
        s_terminate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return s_terminate;
}

void ReleaseTerminateEvent()
{
    std::lock_guard<std::mutex> lock(s_terminateLock);
    // The last holder closes the handle: with two tasks the first release takes the count from 2
    // to 1 and leaves it open, the second from 1 to 0.
    if (--s_taskCount == 0 && s_terminate != nullptr)
    {
        CloseHandle(s_terminate);
        s_terminate = nullptr;
    }
}

std::wstring TaskText(const wchar_t* key)
{
    const CString text = LoadLocalizedString(CString(key), true, CString(kIdentifier));
    // A text that comes back empty is replaced by its key, so the entry never shows a blank.
    return text.IsEmpty() ? std::wstring(key) : std::wstring(text.GetString());
}
} // namespace

NetworkVidaRaridSeams NetworkVidaRaridSeams::Shipped()
{
    NetworkVidaRaridSeams seams;
    seams.makeMonitor = []() -> std::unique_ptr<INetworkDataModule> {
        ModuleSeams moduleSeams; // the machine's table and clock, and no task of its own
        auto monitor = std::make_unique<CNetwatchCheckModule>(moduleSeams);
        monitor->StartMonitoring(nullptr, 0);
        // The sampler asks for the interval on every wake, so setting it after the start still
        // takes effect.
        monitor->SetMonitoringInterval(kMonitorIntervalMs);
        return monitor;
    };
    seams.setExecutionState = [](EXECUTION_STATE state) { SetThreadExecutionState(state); };
    return seams;
}

CNetworkVidaZuzevUdiruv::CNetworkVidaZuzevUdiruv(NetworkVidaRaridSeams seams)
    : m_seams(std::move(seams)), m_terminate(AcquireTerminateEvent()),
      // Made once, so the run body and the host's solve never race over the pointer.
      m_keepAlive(std::make_unique<WorkerThread>(KeepAliveThreadProc, this, CrashHandlerThreadFilter, kKeepAliveName))
{
    m_descriptor.id = L"NetworkVidaZuzevUdiruv";
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
    m_descriptor.checkModuleName = kIdentifier;
}

CNetworkVidaZuzevUdiruv::~CNetworkVidaZuzevUdiruv()
{
    // The run body uses this object's members.
    CVidaZuzevUdiruv::Stop();
    ReleaseMachine();
    // The worker goes before the event, because its thread waits on the handle that the release
    // may close.
    m_keepAlive.reset();
    ReleaseTerminateEvent();
}

bool CNetworkVidaZuzevUdiruv::Stop()
{
    const bool stopped = CVidaZuzevUdiruv::Stop();
    ReleaseMachine();
    return stopped;
}

bool CNetworkVidaZuzevUdiruv::IsKeepingAwake() const
{
    return m_keepAlive && m_keepAlive->IsRunning();
}

void CNetworkVidaZuzevUdiruv::Run()
{
    while (Pause(m_seams.restMs))
    {
        const bool high = Probe();
        // The stop is tested again because it can arrive during the probe. High traffic during a
        // keep-awake makes no second offer: the branch below ends the keep-awake whatever the
        // probe found.
        if (!IsStopping() && high && !IsKeepingAwake())
        {
            InformHost(OpenEntry());
            return;
        }
        if (IsKeepingAwake())
        {
            SetEvent(m_terminate);
            InformHost(EndEntry());
            return;
        }
    }
}

bool CNetworkVidaZuzevUdiruv::Probe()
{
    // Held for this probe only: on return the shipped monitor's destructor stops its sampler
    // thread, so it reads nothing during the rest.
    std::unique_ptr<INetworkDataModule> monitor;
    try
    {
        if (m_seams.makeMonitor)
            monitor = m_seams.makeMonitor();
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"NetworkVidaRarid: no monitor for the probe: %hs", error.what());
    }
    if (!monitor)
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"NetworkVidaRarid: no monitor for the probe; the traffic counts as low");
        return false;
    }
    ProbeTally tally;
    if (Pause(m_seams.settleMs))
    {
        // With the shipped times a probe lasts at most about 10000 + 5 * 5000 = 35000 ms. Samples
        // above, below, above, above, above the limit still count 4 and make the traffic high.
        while (Pause(m_seams.sampleMs) && tally.Add(monitor->GetSendRate(), monitor->GetReceiveRate()))
        {
        }
    }
    return tally.IsHigh();
}

bool CNetworkVidaZuzevUdiruv::OnEntry1(VidaRaridEntry entry)
{
    // Only its offer keeps the machine awake; the message that the keep-awake ended offers nothing.
    if (entry.id != kOfferId || !entry.IsOpen())
        return false;
    // The last release may have left the event set. The reset must precede the start, or the new
    // thread would pass its wait at once and let the machine sleep.
    ResetEvent(m_terminate);
    // A thread that still keeps the machine awake is left running.
    (void)m_keepAlive->Start();
    return false;
}

bool CNetworkVidaZuzevUdiruv::OnEntry2(VidaRaridEntry)
{
    // Only signals; unlike ReleaseMachine it does not wait for the thread to end.
    SetEvent(m_terminate);
    return false;
}

void CNetworkVidaZuzevUdiruv::ReleaseMachine()
{
    if (!IsKeepingAwake())
        return;
    SetEvent(m_terminate);
    // Exit code 1 only if it had to be ended: the event lets it say the machine may sleep first.
    m_keepAlive->Stop(1, WorkerThread::kNoTimeLimit);
}

DWORD __cdecl CNetworkVidaZuzevUdiruv::KeepAliveThreadProc(ThreadParam* parameter)
{
    auto* task = dynamic_cast<CNetworkVidaZuzevUdiruv*>(parameter);
    if (task == nullptr)
        return 0;
    // Windows keeps a continuous execution state per thread, so the same thread must set and clear
    // it, and has to stay alive in between.
    task->m_seams.setExecutionState(kKeepAwake);
    WaitForSingleObject(task->m_terminate, INFINITE);
    task->m_seams.setExecutionState(kMaySleep);
    return 0;
}

VidaRaridEntry CNetworkVidaZuzevUdiruv::OpenEntry() const
{
    VidaRaridEntry entry;
    entry.id = kOfferId;
    entry.name = TaskText(L"IDS_VIDARARID_EVENT_OPEN_NAME");
    entry.description = TaskText(L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION");
    entry.type = kTypeOpen;
    entry.state = kStateOpen;
    entry.resetable = true;
    entry.buttons.solve = TaskText(L"IDS_VIDARARID_BTN_SOLVE");
    entry.buttons.disableCheck = TaskText(L"IDS_VIDARARID_DISABLECHECK");
    entry.buttons.enableCheck = TaskText(L"IDS_VIDARARID_ENABLECHECK");
    entry.buttons.hideShowDetails = true;
    entry.buttons.hideShowReport = true;
    return entry;
}

// A plain message: it has no solve text and is not marked resetable, and OnEntry1 ignores its id.
VidaRaridEntry CNetworkVidaZuzevUdiruv::EndEntry() const
{
    VidaRaridEntry entry;
    entry.id = L"NetworkTraffic2";
    entry.name = TaskText(L"IDS_VIDARARID_EVENT_SOLVED_NAME_2");
    entry.description = TaskText(L"IDS_VIDARARID_EVENT_SOLVED_DESCRIPTION_2");
    entry.type = kTypeEnd;
    entry.state = kStateEnded;
    entry.buttons.disableCheck = TaskText(L"IDS_VIDARARID_DISABLECHECK");
    entry.buttons.enableCheck = TaskText(L"IDS_VIDARARID_ENABLECHECK");
    entry.buttons.hideShowDetails = true;
    entry.buttons.hideShowReport = true;
    return entry;
}
} // namespace netwatch
