#pragma once
// The download step of one list item's update flow, shared by the software
// and the driver update pages: a worker of the item's own runs the module's
// fetch, and the UI thread reads its progress and its end when the page ticks
// the item, at the step's own interval. Cancel only sets the flag the fetch
// reads; nothing on the UI thread waits for the worker but the destructor.
//
//   CItemDownload m_download{"CSoftwareItem::Download", 500};
//   m_download.Start([this](double* progress, std::atomic<bool>* cancel) { return Fetch(progress, cancel); }, now);
//   m_download.Cancel();                                   // the row's Cancel
//   switch (m_download.Tick(now)) { case CItemDownload::Step::Progress: ...; case CItemDownload::Step::Ended: ... }
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>

// A step of an item's flow due at when (GetTickCount64; 0: none) is due at now: true once, and when is
// cleared so that the step runs again only when it is set again.
[[nodiscard]] bool TakeDueStep(unsigned long long& when, unsigned long long now);

class CItemDownload : public ThreadParam
{
  public:
    // Runs on the worker: true once the item holds a checked file. It writes progress (0 to 100) and
    // reads cancel between its reads.
    using Fetch = std::function<bool(double* progress, std::atomic<bool>* cancel)>;
    enum class Step
    {
        None,     // not due, or no download
        Progress, // still running: the progress is new
        Ended,    // the worker has ended since the last tick: Got and Cancelled tell how
    };

    CItemDownload(const char* threadName, unsigned long long tickMs) : m_threadName(threadName), m_tickMs(tickMs) {}
    ~CItemDownload() override { Stop(); }
    CItemDownload(const CItemDownload&) = delete;
    CItemDownload& operator=(const CItemDownload&) = delete;

    // False while a download runs or when no worker could start; now: GetTickCount64.
    bool Start(Fetch fetch, unsigned long long now);
    // False when none runs.
    bool Cancel();
    // Cancels a running fetch and waits for its worker: before what the fetch writes to goes.
    void Stop();
    Step Tick(unsigned long long now);

    [[nodiscard]] bool IsDownloading() const { return m_downloading; }
    [[nodiscard]] bool IsCancelled() const { return m_cancel; }
    // The last fetch ended with a checked file.
    [[nodiscard]] bool Got() const { return m_got; }
    [[nodiscard]] double Progress() const { return m_progress; }

  private:
    static DWORD __cdecl Run(ThreadParam* parameter);

    const char* m_threadName;
    unsigned long long m_tickMs;
    unsigned long long m_due = 0; // 0: no download to look at
    Fetch m_fetch;
    std::unique_ptr<WorkerThread> m_thread;
    std::atomic<bool> m_downloading{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_got{false};
    double m_progress = 0; // written by the fetch's HTTP reader
};
