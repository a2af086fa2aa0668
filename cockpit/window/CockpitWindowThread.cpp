/*
 * Runs the pop-up on a thread of its own. EnsureRunning starts Body and waits until that thread
 * can receive messages; Body then makes the window, runs the jobs already waiting and loops until
 * a stop is requested or WM_QUIT arrives. Post adds to m_jobs under its lock and wakes the thread
 * through m_threadId, which is 0 while there is no thread to wake. Stop ends the loop, waits for
 * the thread and drops the jobs left over.
 */
#include "cockpit/window/CockpitWindowThread.h"

#include "cockpit/window/CockpitCtrl.h"
#include "cockpit/window/CockpitMessages.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/MessagePump.h"
#include "platform/Wnd.h"

#include <objbase.h>

namespace cockpit
{
namespace
{
constexpr DWORD kStartWaitMs = 5000;
constexpr DWORD kStopPollMs = 10;
} // namespace

CockpitWindowThread::CockpitWindowThread() : m_ready(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CockpitWindowThread::~CockpitWindowThread()
{
    Stop();
}

bool CockpitWindowThread::EnsureRunning()
{
    if (m_thread && m_thread->IsRunning())
        return true;
    m_thread.reset();
    // A start that timed out may have signalled later; that old signal must not pass for the new
    // thread's.
    ResetEvent(m_ready.Get());
    // Assigned before Start, because Body reads m_thread in its loop.
    m_thread = std::make_unique<WorkerThread>(&Body, this, CrashHandlerThreadFilter, "CCockpit::WindowThread");
    if (!m_thread->Start())
        return false;
    // Only the thread's message queue is waited for, not the window.
    return WaitForSingleObject(m_ready.Get(), kStartWaitMs) == WAIT_OBJECT_0;
}

void CockpitWindowThread::Post(Job job)
{
    {
        // The job is stored before the id is read: if a starting thread's id is still 0, its first
        // RunJobs finds the job without a wake-up.
        const std::lock_guard<std::mutex> hold(m_jobsLock);
        m_jobs.push_back(std::move(job));
    }
    const DWORD thread = m_threadId.load();
    if (thread != 0)
        (void)PostThreadMessageW(thread, CockpitWindowMessage::kRunJobs, 0, 0);
}

void CockpitWindowThread::Stop()
{
    if (!m_thread)
        return;
    // Requested before the id is read: a thread that has not published its id yet sees the request
    // at its first loop test, without WM_QUIT.
    m_thread->RequestStop();
    const DWORD thread = m_threadId.load();
    while (m_thread->IsRunning())
    {
        if (thread != 0)
            (void)PostThreadMessageW(thread, WM_QUIT, 0, 0);
        // Sent messages only: the caller's own posted ones wait for its loop.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kStopPollMs, QS_SENDMESSAGE) == WAIT_OBJECT_0)
        {
            // Peeking delivers the waiting sent messages as a side effect. Without it, a window
            // thread blocked in SendMessage to this thread could never end, and both would wait
            // forever.
            MSG message;
            (void)PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    m_thread.reset();
    DropJobs();
}

void CockpitWindowThread::RunJobs(CCockpitCtrl& popup)
{
    // Swapped out so the jobs run without the lock: a job may call Post itself, and the new job
    // runs with a later kRunJobs.
    std::vector<Job> jobs;
    {
        const std::lock_guard<std::mutex> hold(m_jobsLock);
        jobs.swap(m_jobs);
    }
    for (Job& job : jobs)
    {
        try
        {
            job(popup);
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"CPC ### a cockpit job failed");
        }
    }
}

void CockpitWindowThread::DropJobs()
{
    const std::lock_guard<std::mutex> hold(m_jobsLock);
    m_jobs.clear();
}

DWORD __cdecl CockpitWindowThread::Body(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CockpitWindowThread*>(parameter);
    if (self == nullptr)
        return 0;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // This peek creates the thread's message queue. It must come before the id is published, since
    // PostThreadMessageW fails for a thread without one.
    MSG message;
    (void)PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    self->m_threadId = GetCurrentThreadId();
    SetEvent(self->m_ready.Get());
    {
        // The block destroys the pop-up before COM is uninitialized.
        CCockpitCtrl popup(self->m_queue, self->m_page);
        if (popup.CreateCockpitWindow())
        {
            self->RunJobs(popup);
            while (!self->m_thread->IsStopRequested() && GetMessageW(&message, nullptr, 0, 0) > 0)
            {
                // A thread message has no window, so DispatchMessageW would deliver it nowhere.
                if (message.hwnd == nullptr && message.message == CockpitWindowMessage::kRunJobs)
                    self->RunJobs(popup);
                else if (!PreTranslateMessageTree(message))
                {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
                CWnd::DeleteTempMap();
            }
        }
        else
            CrashHandlerTraceW(TraceLevel::kError,
                               L"CPC ### the pop-up could not be made: waiting messages are answered as closed");
        popup.Shutdown();
    }
    self->m_threadId = 0;
    self->DropJobs();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}
} // namespace cockpit
