#include "framework/vidararid/VidaZuzevUdiruv.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace
{
// The inform worker looks for new entries this often (10 naps of 10 ms).
constexpr int kInformNaps = 10;
constexpr DWORD kInformNapMilliseconds = 10;

std::wstring RunEventName(const std::wstring& taskId)
{
    // The tick count as a signed decimal, as the host's tools look for it.
    return L"Local\\" + taskId + L"_" + std::to_wstring(static_cast<int>(GetTickCount()));
}
} // namespace

CVidaZuzevUdiruv::~CVidaZuzevUdiruv()
{
    try
    {
        Stop();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: vidararid task %ls did not stop cleanly",
                           m_descriptor.id.c_str());
    }
}

int CVidaZuzevUdiruv::GetSettingsAsXML(wchar_t* buffer, int length)
{
    try
    {
        const CString settings = m_descriptor.ToXML();
        if (buffer != nullptr && length > 0)
            wmemcpy(buffer, settings.GetString(), static_cast<size_t>(std::min(length, settings.GetLength())));
        return settings.GetLength();
    }
    catch (const std::exception&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: vidararid task %ls has no settings", m_descriptor.id.c_str());
        return 0;
    }
}

bool CVidaZuzevUdiruv::Start(IVidaRaridHost* host)
{
    if (m_runWorker && m_runWorker->IsRunning())
        return false;
    try
    {
        if (!m_runWorker)
            m_runWorker =
                std::make_unique<WorkerThread>(&RunThreadProc, this, &CrashHandlerThreadFilter, kRunWorkerName);

        if (m_stopMark)
        {
            // Whatever was queued since the last Stop had no host; an inform worker
            // made since then has seen the stop mark and ended, and the first entry
            // of this run makes a fresh one.
            std::unique_ptr<WorkerThread> ended;
            {
                CSingleLock lock(m_taskLock);
                m_queue.clear();
                ended = std::move(m_informWorker);
            }
            ended.reset();
            m_stopMark = false;
        }
        {
            CSingleLock lock(m_taskLock);
            m_host = host;
        }
        OnStart();
        if (MakeRunEvent() && m_runWorker->Start())
            return true;
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: vidararid task %ls could not start (%lu)",
                           m_descriptor.id.c_str(), GetLastError());
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: vidararid task %ls could not start: %hs",
                           m_descriptor.id.c_str(), error.what());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: vidararid task %ls could not start", m_descriptor.id.c_str());
    }
    CSingleLock lock(m_taskLock);
    m_host = nullptr;
    return false;
}

bool CVidaZuzevUdiruv::MakeRunEvent()
{
    // The last run's event is done with: its run worker has ended.
    m_runEvent.Reset();
    m_runEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, RunEventName(m_descriptor.id).c_str()));
    return static_cast<bool>(m_runEvent);
}

bool CVidaZuzevUdiruv::Stop()
{
    m_stopMark = true;
    if (m_runEvent)
        SetEvent(m_runEvent.Get());
    // Without the task lock: the run body may be queueing an entry.
    if (m_runWorker && m_runWorker->IsRunning())
        m_runWorker->StopAndWait();

    std::unique_ptr<WorkerThread> informWorker;
    {
        CSingleLock lock(m_taskLock);
        m_host = nullptr;
        // What was not sent by now has no host to go to.
        m_queue.clear();
        informWorker = std::move(m_informWorker);
    }
    informWorker.reset(); // waits for an entry being handed over
    m_runWorker.reset();
    return true;
}

bool CVidaZuzevUdiruv::OnEntryAction1(const wchar_t* entryXml, int length)
{
    return HandOver(&CVidaZuzevUdiruv::OnEntry1, entryXml, length);
}

bool CVidaZuzevUdiruv::OnEntryAction2(const wchar_t* entryXml, int length)
{
    return HandOver(&CVidaZuzevUdiruv::OnEntry2, entryXml, length);
}

bool CVidaZuzevUdiruv::OnEntryAction3(const wchar_t* entryXml, int length)
{
    return HandOver(&CVidaZuzevUdiruv::OnEntry3, entryXml, length);
}

bool CVidaZuzevUdiruv::HandOver(EntryAction action, const wchar_t* entryXml, int length)
{
    try
    {
        return (this->*action)(VidaRaridEntry::ReadXML(CString(entryXml, length)));
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: vidararid task %ls failed on an entry action: %hs",
                           m_descriptor.id.c_str(), error.what());
        return false;
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: vidararid task %ls failed on an entry action",
                           m_descriptor.id.c_str());
        return false;
    }
}

void CVidaZuzevUdiruv::InformHost(VidaRaridEntry entry)
{
    entry.vidaRaridId = m_descriptor.id;
    entry.automodePossible = m_descriptor.automode;

    CSingleLock lock(m_taskLock);
    m_queue.push_back(std::move(entry));
    if (!m_informWorker)
        m_informWorker =
            std::make_unique<WorkerThread>(&InformHostThreadProc, this, &CrashHandlerThreadFilter, kInformWorkerName);
    if (!m_informWorker->IsRunning() && !m_informWorker->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %hs of %ls could not start: the entry waits for the next",
                           kInformWorkerName, m_descriptor.id.c_str());
}

bool CVidaZuzevUdiruv::WaitForStopEvent(DWORD milliseconds) const
{
    if (!m_runEvent)
        return true;
    // A failed wait counts as the time running out, as a timed pause would.
    return WaitForSingleObject(m_runEvent.Get(), milliseconds) != WAIT_OBJECT_0;
}

bool CVidaZuzevUdiruv::IsRunThreadActive() const
{
    return m_runWorker && m_runWorker->IsRunning();
}

void CVidaZuzevUdiruv::SetHostEntrySink(IVidaRaridHost* host)
{
    CSingleLock lock(m_taskLock);
    m_host = host;
}

void CVidaZuzevUdiruv::ClearHostEntrySink()
{
    CSingleLock lock(m_taskLock);
    m_host = nullptr;
}

void CVidaZuzevUdiruv::SendEntryToHostNow(const VidaRaridEntry& entry)
{
    // Under the task lock: the sink cannot be cleared or replaced while it has the entry.
    CSingleLock lock(m_taskLock);
    if (m_host == nullptr)
        return;
    try
    {
        const CString text = entry.ToXML();
        m_host->ReceiveEntry(text.GetString(), text.GetLength());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: the vidararid host failed on an entry of %ls",
                           m_descriptor.id.c_str());
    }
}

size_t CVidaZuzevUdiruv::GetQueuedEntryCount() const
{
    CSingleLock lock(m_taskLock);
    return m_queue.size();
}

DWORD __cdecl CVidaZuzevUdiruv::RunThreadProc(ThreadParam* parameter)
{
    auto* task = dynamic_cast<CVidaZuzevUdiruv*>(parameter);
    if (task != nullptr)
        task->Run();
    return 0;
}

DWORD __cdecl CVidaZuzevUdiruv::InformHostThreadProc(ThreadParam* parameter)
{
    auto* task = dynamic_cast<CVidaZuzevUdiruv*>(parameter);
    if (task == nullptr)
        return 0;
    const WorkerThread* self = WorkerThread::Current();
    const auto stopRequested = [self] { return self != nullptr && self->IsStopRequested(); };

    while (!task->m_stopMark && !stopRequested())
    {
        task->SendQueuedEntries();
        for (int nap = 0; nap < kInformNaps && !stopRequested(); ++nap)
        {
            if (task->m_stopMark)
                return 0;
            Sleep(kInformNapMilliseconds);
        }
    }
    return 0;
}

void CVidaZuzevUdiruv::SendQueuedEntries()
{
    for (;;)
    {
        VidaRaridEntry entry;
        IVidaRaridHost* host = nullptr;
        {
            CSingleLock lock(m_taskLock);
            if (m_queue.empty())
                return;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            host = m_host;
        }
        if (host == nullptr)
            continue;
        // Handed over outside the task lock: a host that crashes in its sink ends
        // this worker, and must not leave the lock taken for ever. Stop still
        // waits for this worker, so no entry reaches a host after Stop.
        try
        {
            const CString text = entry.ToXML();
            host->ReceiveEntry(text.GetString(), text.GetLength());
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR: the vidararid host failed on an entry of %ls",
                               m_descriptor.id.c_str());
        }
    }
}
