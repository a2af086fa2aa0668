#pragma once
// The driver update module's vidararid task, run in the tray program: it
// subscribes to two events of the Windows "System" log (10110, 10111) through
// the outside WindowsEventListener library; an event ends both subscriptions
// and runs a driver check on the module's updater. Packages found are offered
// in one entry, and the task stays unsubscribed until the host runs it again;
// nothing found subscribes again. Solving the entry starts the main program's
// starter with the driver module's scan.
//
// Events arrive on the library's thread, which the check blocks. A stopping
// task ends its wait, offers nothing and never subscribes again; its
// destructor waits for a handler in progress, ends both subscriptions and
// only then frees the library.
#include "framework/vidararid/EventListenerLibrary.h"
#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "modules/drivefresh/engine/DriverUpdater.h"
#include "outside/windowseventlistener/include/WindowsEventListener.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace drivefresh
{
// What the task reads from the machine; each member left empty is the real one.
struct VidaRaridSeams
{
    std::wstring listenerPath;  // <host program folder>modules\common\WindowsEventListener.dll
    std::wstring programFolder; // the running program's folder: its install.cfg names the starter there
    DWORD firstPollMs = 1000;
    DWORD pollMs = 500;
    std::function<bool()> vistaOrLater;
    std::function<std::wstring(const wchar_t* key)> text; // the module's section of Texts.ini
};

class CDriverUpdateVidaRarid final : public CVidaZuzevUdiruv, public IWindowsEventListener
{
  public:
    static constexpr wchar_t kLogName[] = L"System";
    static constexpr int kFirstEventId = 10110;
    static constexpr int kSecondEventId = 10111;
    static constexpr int kEntryType = 1;
    static constexpr int kStateOpen = 0;
    static constexpr int kStateSolved = 3;
    static constexpr DWORD kStarterIdleWaitMs = 5000;

    CDriverUpdateVidaRarid(CDriverUpdater* updater, VidaRaridSeams seams = {});
    ~CDriverUpdateVidaRarid() override;

    void OnStart() override {}
    void Run() override { ListenForEvents(); }
    // Solve on an open entry: the starter with the driver module's scan, then
    // the entry again as solved, without Solve; an answered entry starts nothing.
    bool OnEntry1(VidaRaridEntry entry) override;
    // The other two answers only release the entry.
    bool OnEntry2(VidaRaridEntry) override { return false; }
    bool OnEntry3(VidaRaridEntry) override { return false; }

    void __stdcall OnWindowsEvent(const wchar_t* eventXml) override;

  private:
    void ListenForEvents();
    void EndSubscriptions();
    // True when the check ended by itself, false when the task is stopping.
    bool WaitForCheck();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    CDriverUpdater* m_updater; // the module object's
    VidaRaridSeams m_seams;

    CEventListenerLibrary m_listener;
    std::mutex m_lock; // both handles, the handler and closing marks
    std::condition_variable m_handlerEnded;
    DWORD m_handles[2] = {0, 0};
    bool m_handling = false;
    bool m_closing = false;
};
} // namespace drivefresh
