#pragma once
// The tuning page's worker: one job at a time (optimise-all, reset-all, the
// check behind the head buttons, the check before a row's optimise) on a
// named thread, so the user-interface thread never runs the optimizer's work.
// The end of a job is only posted to the page's window.
//
//   TuningPageWorker worker(page, kJobEnded);
//   worker.Run([&] { ... });     // false while a job runs
//   ~TuningPageWorker            // waits for a job still running
#include "platform/ThreadParam.h"
#include "platform/Wnd.h"
#include "platform/WorkerThread.h"

#include <functional>
#include <memory>

namespace netboost
{
class TuningPageWorker : public ThreadParam
{
  public:
    TuningPageWorker(const CWnd* window, UINT endMessage);
    ~TuningPageWorker() override;
    TuningPageWorker(const TuningPageWorker&) = delete;
    TuningPageWorker& operator=(const TuningPageWorker&) = delete;

    [[nodiscard]] bool Run(std::function<void()> job);
    [[nodiscard]] bool IsRunning() const;

  private:
    static DWORD __cdecl Procedure(ThreadParam* parameter);

    const CWnd* m_window;
    UINT m_endMessage;
    std::function<void()> m_job;
    std::unique_ptr<WorkerThread> m_thread;
};
} // namespace netboost
