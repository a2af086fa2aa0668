#pragma once
// CBrowserCleanerVidaRarid: watches the running browsers and, once one of them
// has been closed while the cleaner module is not resolving, offers the host
// to clean that browser's cookies, browse history, cache and download history
// ("BrowserCleanerVidaRarid_OPEN_<name>", tagged with the image name); one
// offer ends the run body. Solve on the offer cleans the tagged browser unless
// it runs again; the second action answers the entry as reset (state 2). The
// answers carry no Solve, and a Solve on one cleans nothing.
//
// A watch cycle waits up to 50 x 100 ms on BROWSERCLEANER_EVENT_SOLVING; the
// list of running browsers is built again after 13 cycles, or at once when
// the module is resolving.
#include "modules/webscrub/browsers/IBrowser.h"

#include "foundation/system/ProcessSearch.h"

#include "framework/vidararid/VidaZuzevUdiruv.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace webscrub
{
class CBrowserCleanerVidaRarid final : public CVidaZuzevUdiruv
{
  public:
    static constexpr wchar_t kId[] = L"BrowserCleanerVidaRarid";
    static constexpr wchar_t kOpenIdPrefix[] = L"BrowserCleanerVidaRarid_OPEN_";
    static constexpr wchar_t kSolveIdPrefix[] = L"BrowserCleanerVidaRarid_SOLVE_";
    static constexpr int kStateOpen = 0;
    static constexpr int kStateSolved = 1;
    static constexpr int kStateReset = 2;
    static constexpr int kWaitsPerCycle = 50;
    static constexpr DWORD kWaitStepMs = 100;
    static constexpr int kLastCycle = 12;
    static constexpr DWORD kSolvingTestMs = 10;

    // Items of the four categories the task cleans; the fifth stays 0.
    struct Counts
    {
        uint32_t cookies = 0;
        uint32_t browseHistory = 0;
        uint32_t cache = 0;
        uint32_t downloadHistory = 0;
        uint32_t unused = 0;
    };
    enum class LineMode
    {
        kOpen = 0,
        kSolved = 1,
    };

    CBrowserCleanerVidaRarid();
    ~CBrowserCleanerVidaRarid() override;

    void OnStart() override;
    void Run() override;
    bool OnEntry1(VidaRaridEntry entry) override; // solve
    bool OnEntry2(VidaRaridEntry entry) override; // reset
    bool OnEntry3(VidaRaridEntry entry) override; // nothing the host sees

    // The back-ends with an image name, filled by the first start.
    [[nodiscard]] std::vector<webscrub::IBrowser*> GetWatchedBrowsers() const { return m_watched; }
    // How often the run body has finished building its list of running browsers (tests).
    [[nodiscard]] int GetRunningListBuilds() const { return m_listBuilds; }

    // Always read afresh.
    static Counts CountBrowser(webscrub::IBrowser& browser);
    static void ClearBrowser(webscrub::IBrowser& browser);
    // The lines of the counts, joined by line breaks; report lines too while a report is open.
    std::wstring CategoryLines(const Counts& counts, const std::wstring& displayName, LineMode mode);

  private:
    [[nodiscard]] std::vector<ProcessRecord> BuildRunningList();
    [[nodiscard]] webscrub::IBrowser* FindWatched(const std::wstring& exeName) const;
    [[nodiscard]] VidaRaridEntry OpenEntry(webscrub::IBrowser& browser);
    // True when the browser of the process was offered: the run body ends.
    bool OfferIfClosed(const ProcessRecord& process, bool& rebuild);
    // False when a stop was requested during the wait.
    bool WaitOneCycle(bool& rebuild);

    std::vector<webscrub::IBrowser*> m_watched;
    bool m_filled = false;
    std::atomic<int> m_listBuilds{0};
};
} // namespace webscrub
