#pragma once
// The data manager's vidararid task, run in the tray program: every 15 minutes
// it looks at the fixed drives' free space and, when the emptiest one is
// nearly full (below 5 % and below 5 GiB) and the main program is not open,
// offers one message ("Full") whose Solve starts the main program with a scan
// of this module. It sends at most one message per task, and none within 7
// days of the last one sent (DATAMANAGER_VIDARARID_LAST, written only when it
// sends, so a tray restarted weekly still warns).
#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "modules/dataminder/vidararid/FreeSpaceRules.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dataminder
{
// What the task reads from and does to the machine; each member left empty is the real one.
struct FreeSpaceVidaRaridSeams
{
    std::function<std::vector<std::wstring>()> fixedDrives;
    std::function<DriveSpace(const std::wstring& root)> space;
    std::function<int64_t()> now; // seconds since 1970-01-01 UTC
    std::function<bool()> mainProgramRunning;
    std::function<int64_t()> readLast; // DATAMANAGER_VIDARARID_LAST, 0 when absent
    std::function<void(int64_t)> writeLast;
    // Starts the starter with its argument; empty: the real start, waiting for input idle.
    std::function<void(const std::wstring& program, const std::wstring& arguments)> startProgram;
    std::wstring programFolder;                           // empty: the running program's folder
    std::function<std::wstring(const wchar_t* key)> text; // the module's section of Texts.ini
    DWORD passMs = 15 * 60 * 1000;
};

class CDataManagerVidaRarid final : public CVidaZuzevUdiruv
{
  public:
    static constexpr wchar_t kLastValue[] = L"DATAMANAGER_VIDARARID_LAST";
    static constexpr wchar_t kScanArgument[] = L"/scan:Dataminder";
    static constexpr wchar_t kEntryId[] = L"Full";
    static constexpr int kEntryType = 1;
    static constexpr int kStateOpen = 0;
    static constexpr int kStateSolved = 3;

    explicit CDataManagerVidaRarid(FreeSpaceVidaRaridSeams seams = {});
    // The run body uses this object's members: it stops before they go.
    ~CDataManagerVidaRarid() override;

    void OnStart() override {}
    void Run() override;
    // Solve on its open message: the starter with this module's scan, then the
    // entry again as solved, without Solve; anything else starts nothing.
    bool OnEntry1(VidaRaridEntry entry) override;
    bool OnEntry2(VidaRaridEntry entry) override;
    bool OnEntry3(VidaRaridEntry) override { return false; }

  private:
    void UpdateFreeSpace();
    // One look at the drives; true when the message went to the host.
    bool Pass();
    [[nodiscard]] VidaRaridEntry FullEntry(const std::wstring& root, double freePercent) const;

    FreeSpaceVidaRaridSeams m_seams;
    std::vector<std::wstring> m_roots; // read once per task object
    std::vector<DriveSpace> m_space;
    std::atomic<bool> m_notified{false};
};
} // namespace dataminder
