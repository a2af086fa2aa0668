#pragma once
// The cockpit's own window thread: its message loop, its COM apartment and the
// pop-up made on it. The host's threads never touch the window: they queue
// messages (Queue) and post jobs (Post), which run on this thread in order.
//
//   CockpitWindowThread thread;
//   thread.EnsureRunning();                  // starts it, or again after it ended
//   thread.Queue().Push(message);            // the fade thread shows it when idle
//   thread.Post([](CCockpitCtrl& popup) { popup.ShowInfoPage(); });
//   thread.Page().Store(address, linkMessage);  // the embedded page, shown by ShowEmbeddedUrl
//   thread.Stop();                           // every waiting answer -1, the window gone
#include "cockpit/window/CockpitEmbeddedPage.h"
#include "cockpit/window/CockpitQueue.h"
#include "platform/Handles.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace cockpit
{
class CCockpitCtrl;

class CockpitWindowThread : public ThreadParam
{
  public:
    using Job = std::function<void(CCockpitCtrl&)>;

    CockpitWindowThread();
    ~CockpitWindowThread() override;
    CockpitWindowThread(const CockpitWindowThread&) = delete;
    CockpitWindowThread& operator=(const CockpitWindowThread&) = delete;

    // Starts the thread when it is not running; true once it takes jobs.
    [[nodiscard]] bool EnsureRunning();
    // Runs job on the window thread once the pop-up exists; dropped when it cannot be made.
    void Post(Job job);
    [[nodiscard]] CockpitQueue& Queue() { return m_queue; }
    [[nodiscard]] CockpitEmbeddedPage& Page() { return m_page; }
    // Ends the thread and waits for it, taking the window messages other
    // threads send meanwhile (a hosted control's window is the host's).
    void Stop();

  private:
    static DWORD __cdecl Body(ThreadParam* parameter);
    void RunJobs(CCockpitCtrl& popup);
    void DropJobs();

    CockpitQueue m_queue;
    CockpitEmbeddedPage m_page;
    // Before the thread that sets it, so it outlives the thread.
    UniqueHandle m_ready;
    std::unique_ptr<WorkerThread> m_thread;
    std::mutex m_jobsLock;
    std::vector<Job> m_jobs;
    std::atomic<DWORD> m_threadId{0};
};
} // namespace cockpit
