#pragma once
// The library's trackers and their use counts. A tracker is made at its first
// Get (never during the library's load, under the loader lock), handed to
// every caller of the process, and deleted by the Destroy that drops its last
// use; from then on Get answers null until the library is loaded again.
//
//   TrackerLibrary library(makeMain, makeKpi);
//   ITracker* tracker = library.GetMain();   // counts a use; null: no tracker
//   library.DestroyMain();                   // the last use stops and deletes it
#include "tracker/core/TrackerBase.h"

#include <functional>
#include <mutex>

namespace tracker
{
class TrackerLibrary
{
  public:
    using Maker = std::function<TrackerBase*()>;

    TrackerLibrary(Maker makeMain, Maker makeKpi);
    // Leaves the trackers still alive to the process's end: their workers
    // cannot be waited for while the loader lock is held.
    ~TrackerLibrary() = default;

    ITracker* GetMain() { return m_main.Get(); }
    // True when this call deleted the tracker.
    bool DestroyMain() { return m_main.Destroy(); }
    ITracker* GetKpi() { return m_kpi.Get(); }
    bool DestroyKpi() { return m_kpi.Destroy(); }

  private:
    class Slot
    {
      public:
        explicit Slot(Maker maker) : m_maker(std::move(maker)) {}
        ITracker* Get();
        bool Destroy();

      private:
        std::mutex m_lock;
        Maker m_maker;
        TrackerBase* m_tracker = nullptr;
        bool m_made = false;
        volatile LONG m_uses = 0;
    };

    Slot m_main;
    Slot m_kpi;
};
} // namespace tracker
