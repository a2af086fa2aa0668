#pragma once
// CTrashFileCleanerVidaRarid: every 20 minutes it looks at the fixed drives'
// free space; when one lies below 20 % with more than 500 MiB of ticked junk
// on it, and the main program is not running, it offers the host to clean that
// drive ("Full_<drive>", tag "<drive>#####<size>") and then rests until it is
// started again. Solve on the offer runs a report-only resolve of that drive
// (the drive its tag names), answered without Solve; reset answers the entry
// as reset; delete-solved cleans the drive for an entry in state 1.
#include "modules/junksweep/module/FullDrive.h"

#include "framework/vidararid/VidaZuzevUdiruv.h"

#include <atomic>

namespace junksweep
{
class CJunksweepCheckModule;

class CTrashFileCleanerVidaRarid final : public CVidaZuzevUdiruv
{
  public:
    static constexpr DWORD kPollMs = 1200000; // 20 minutes
    static constexpr wchar_t kTagSeparator[] = L"#####";
    static constexpr int kStateOpen = 0;
    static constexpr int kStateSolved = 1;
    static constexpr int kStateReset = 2;

    // module may be null: the task then does no module work.
    explicit CTrashFileCleanerVidaRarid(CJunksweepCheckModule* module);
    ~CTrashFileCleanerVidaRarid() override;

    void OnStart() override {}
    void Run() override;
    bool OnEntry1(VidaRaridEntry entry) override; // solve
    bool OnEntry2(VidaRaridEntry entry) override; // reset
    bool OnEntry3(VidaRaridEntry entry) override; // delete the solved entry's junk

    // Tests: a shorter pause than 20 minutes.
    void SetPollInterval(DWORD milliseconds) { m_pollMs = milliseconds; }

  private:
    void UpdateDriveFreeSpace();
    // True when the run body is to end: an entry was sent, or the task stops.
    bool PollOnce();
    [[nodiscard]] VidaRaridEntry OpenEntry(const FullDriveRule::FullDrive& drive) const;

    CJunksweepCheckModule* m_module;
    FullDriveRule::DriveMap m_drives;
    std::atomic<DWORD> m_pollMs{kPollMs};
};
} // namespace junksweep
