/*
 * Runs one fetch at a time on a worker and lets the owner follow it by polling. Start arms m_due,
 * Run stores the result in the atomics, and Tick reports progress until it finds m_downloading
 * cleared, then reports the end once.
 */
#include "modules/common/download/ItemDownload.h"

#include "outside/crashhandler/include/CrashHandler.h"

bool TakeDueStep(unsigned long long& when, unsigned long long now)
{
    if (when == 0 || now < when)
        return false;
    when = 0;
    return true;
}

void CItemDownload::Stop()
{
    // The fetch reads the flag between its reads: the wait below is short.
    m_cancel = true;
    m_thread.reset();
}

bool CItemDownload::Start(Fetch fetch, unsigned long long now)
{
    // Run clears m_downloading shortly before its thread ends, so the thread itself is asked too.
    if (m_downloading || (m_thread && m_thread->IsRunning()))
        return false;
    m_fetch = std::move(fetch);
    m_downloading = true;
    m_cancel = false;
    m_got = false;
    m_progress = 0;
    if (!m_thread)
        m_thread = std::make_unique<WorkerThread>(&CItemDownload::Run, this, CrashHandlerThreadFilter, m_threadName);
    if (!m_thread->Start())
    {
        m_downloading = false;
        return false;
    }
    m_due = now + m_tickMs;
    return true;
}

DWORD __cdecl CItemDownload::Run(ThreadParam* parameter)
{
    auto& download = *static_cast<CItemDownload*>(parameter);
    bool got = false;
    try
    {
        got = download.m_fetch && download.m_fetch(&download.m_progress, &download.m_cancel);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"A download ended with an exception");
    }
    download.m_got = got;
    download.m_progress = 100;
    // Cleared last: whoever sees it false finds the result and the progress already final.
    download.m_downloading = false;
    return 0;
}

bool CItemDownload::Cancel()
{
    if (!m_downloading)
        return false;
    m_cancel = true;
    return true;
}

CItemDownload::Step CItemDownload::Tick(unsigned long long now)
{
    if (!TakeDueStep(m_due, now))
        return Step::None;
    // TakeDueStep has set m_due to 0 and it isn't armed again here, so Ended comes once per
    // download.
    if (!m_downloading)
        return Step::Ended;
    m_due = now + m_tickMs;
    return Step::Progress;
}
