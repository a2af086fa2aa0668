#pragma once
// The uninstall manager's vidararid task, run in the tray program: it watches
// the four Uninstall keys (both hives, both views) for new programs, lets a
// private read-only database judge the installed programs once they settle,
// and offers the last new bad program for removal, or the main program's
// uninstall manager when several programs came at once. Programs of partner
// makers, and everything while the main program runs, are not reported; the
// keys judged are stored so the same programs are never reported again.
//
//   CUninstallerVidaRarid task(seams);   // the module object adds it to its list
//   task.Start(host);                    // Run: the start wait, then the watch passes
//   task.OnEntryAction1(xml, length);    // Solve: the uninstaller, or the starter
//
// An entry of one program carries that program's ProductKey as its tag, and
// every action on it acts on that program only while the task still holds it:
// a message answered after a later run dropped or replaced the program never
// runs another program's uninstaller. Its Solve, the user's press, opens the
// main program's uninstall manager instead, as the report of several does.
//
// Every wait ends within a pass wait once the task is stopping.
#include "foundation/registry/Registry.h"
#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "modules/appremover/vidararid/UninstallWatchRules.h"
#include "modules/common/software/SoftwareProducts.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace appremover
{
// The task's waits, in one record so tests can shorten them.
struct UninstallWatchTiming
{
    DWORD startWaitMs = 1800 * 100; // before the first look of a run
    DWORD passWaitMs = 500;         // one wait for a change of the keys
    DWORD settleMs = 600 * 100;     // a new program's installation ends
    DWORD pollMs = 100;             // the private database's workers
};

struct WatchedUninstallKey
{
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path;
    REGSAM view = 0; // KEY_WOW64_32KEY or KEY_WOW64_64KEY
};

// What one look at the installed programs gives.
struct UninstallListView
{
    std::vector<software::UninstallEntry> list;
    std::set<std::wstring> userHiveKeys; // ProductKeys of programs of the user's hive
};

// What the task reads from the machine; each member left empty is the real one.
struct UninstallWatchSeams
{
    UninstallWatchTiming timing;
    std::vector<WatchedUninstallKey> watchedKeys; // the four Uninstall keys
    // The uninstall list of a private read-only database; stopping() turns
    // true once the task stops.
    std::function<UninstallListView(const std::function<bool()>& stopping)> readUninstallList;
    // The private database's store folder (empty: the user's), and tests' setup of it (sandbox keys, service).
    std::wstring storeFolder;
    std::function<void(software::CSoftwareProducts&)> prepareDatabase;
    // Where the known keys and the count live (empty: the product's settings key).
    HKEY settingsRoot = HKEY_CURRENT_USER;
    std::wstring settingsKey;
    std::wstring mainProgramSemaphore; // the main program's single-instance semaphore
    std::wstring programFolder;        // the running program's folder: its install.cfg names the starter there
    std::function<std::wstring(const wchar_t* key)> text; // the module's section of Texts.ini
};

class CUninstallerVidaRarid final : public CVidaZuzevUdiruv
{
  public:
    static constexpr wchar_t kEntryId[] = L"SoftwareFound";
    static constexpr int kTypeOneProgram = 0;
    static constexpr int kTypeSeveralPrograms = 1;
    static constexpr int kStateOpen = 0;
    static constexpr int kStateSolved = 1;
    static constexpr int kStateReset = 2;
    static constexpr int kStateStarted = 3;
    static constexpr DWORD kStarterIdleWaitMs = 5000;

    explicit CUninstallerVidaRarid(UninstallWatchSeams seams = {});
    ~CUninstallerVidaRarid() override;

    void OnStart() override {}
    void Run() override;
    // Solve on an open entry: the uninstaller of the program it names (in
    // automode only answered); for several programs, or a program the task no
    // longer holds, the main program's uninstall manager.
    bool OnEntry1(VidaRaridEntry entry) override;
    // Reset: the program the entry names is answered as left alone and dropped.
    bool OnEntry2(VidaRaridEntry entry) override;
    // Only drops the program the entry names: nothing but Solve uninstalls.
    bool OnEntry3(VidaRaridEntry entry) override;

    // Watch passes until something is to be reported (true) or the task stops (false).
    [[nodiscard]] bool WaitForNewSoftware(UninstallLook& look);
    // The passes begun: each is counted once it watches the keys.
    [[nodiscard]] int Passes() const { return m_passes; }

  private:
    // One pass: true when the keys changed (or it is the first pass), false on a stop.
    [[nodiscard]] bool WaitForChange(bool firstPass);
    [[nodiscard]] UninstallListView ReadUninstallList();
    [[nodiscard]] std::unique_ptr<CRegistry> OpenSettings() const;
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    [[nodiscard]] VidaRaridEntry MakeEntry(const UninstallLook& look) const;
    // True when the entry names the program held now; m_foundLock held.
    [[nodiscard]] bool HoldsProgramOf(const VidaRaridEntry& entry) const;
    void FillFoundTexts(VidaRaridEntry& entry, const wchar_t* nameId, const wchar_t* descriptionId,
                        const std::wstring& program) const;
    // Runs the found program's uninstaller and waits for its end.
    // True once the uninstaller started (and was waited for).
    [[nodiscard]] bool RunUninstaller(const software::UninstallEntry& program, bool userHive) const;
    void RunStarter() const;

    UninstallWatchSeams m_seams;
    std::atomic<int> m_passes{0};
    // The found program lives from a report until an entry action drops it.
    std::mutex m_foundLock;
    std::optional<software::UninstallEntry> m_found;
    bool m_foundInUserHive = false;
};
} // namespace appremover
