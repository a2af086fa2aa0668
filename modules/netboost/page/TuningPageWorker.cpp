/*
 * Runs one job at a time on its own thread and posts the end message whether the job returned or
 * threw a std::exception. Run stores the job before it starts the thread and Procedure reads it
 * there without a lock, so Run's refusal while the thread is running is what protects m_job.
 */
#include "modules/netboost/page/TuningPageWorker.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <exception>

namespace netboost
{
TuningPageWorker::TuningPageWorker(const CWnd* window, UINT endMessage)
    : m_window(window), m_endMessage(endMessage),
      m_thread(std::make_unique<WorkerThread>(Procedure, this, CrashHandlerThreadFilter,
                                              "CInternetTuningGuiCtrl::WorkerThreadProc"))
{
}

TuningPageWorker::~TuningPageWorker()
{
    // The thread goes first, while the members that Procedure uses still exist.
    m_thread.reset();
}

bool TuningPageWorker::Run(std::function<void()> job)
{
    if (m_thread->IsRunning())
        return false;
    m_job = std::move(job);
    return m_thread->Start();
}

bool TuningPageWorker::IsRunning() const
{
    return m_thread->IsRunning();
}

DWORD __cdecl TuningPageWorker::Procedure(ThreadParam* parameter)
{
    auto* worker = dynamic_cast<TuningPageWorker*>(parameter);
    if (worker == nullptr)
        return 1;
    try
    {
        if (worker->m_job)
            worker->m_job();
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # CInternetTuningGuiCtrl ## page work failed (%hs)",
                           error.what());
    }
    (void)worker->m_window->PostFromAnyThread(worker->m_endMessage);
    return 0;
}
} // namespace netboost
