#pragma once
// The vidararid host: it runs every module's vidararid tasks inside the tray
// program and brings their entries to the user.
//
//   VidaRaridHost host(seams);
//   host.Start(installFolder);     // modules\<Name>\<Name>.dll through the trusted loader,
//                                  // each task's settings, then Start with a live sink
//   host.SetCockpit(cockpit);      // entries become cockpit messages (else the tray's balloon)
//   host.ShowLastNotification();   // the tray's "last message"
//   host.Stop();                   // every task's Stop (bounded), then the modules go
//
// One worker of the host does everything that reaches a task after its start:
// entries are queued by the sinks and handled there (traced, kept in the
// task's "Events", solved by itself when the task's choice says so, shown),
// and a pressed button comes back there as entry action 1 (solve), 2 (reset,
// ignore, not again, OK) or 3 (finalize) with the entry text as the task wrote
// it. The same worker reads settings.xml again when it changed and stops or
// starts tasks by their "disable", and starts again, now and then, a task whose
// run body ended after its report, but never one whose message still waits
// for the user: a new run may drop what that message names.
//
// A task whose Stop throws or does not return within the bound is logged and
// dropped: its module is never destroyed nor its DLL freed, so nothing it may
// still run is pulled from under it.
#include "modules/outside/vidazuzevudiruv/HostSettings.h"

#include "framework/include/Cockpit.h"
#include "framework/include/VidaRaridInterfaces.h"
#include "framework/loading/ModuleLoader.h"
#include "framework/vidararid/VidaRaridRecords.h"
#include "platform/Handles.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vidazuzevudiruv
{
constexpr wchar_t kLastNotificationEvent[] = L"VIDARARID_LASTNOTIFICATIONEVENT";
// Entry actions the host hands back.
constexpr int kActionSolve = 1;
constexpr int kActionReset = 2;
constexpr int kActionFinalize = 3;

// One button of an entry's message: its text and the entry action it answers with.
struct EntryButton
{
    std::wstring text;
    int action = 0;
};

// The buttons an entry offers, in the order shown: Solve only while the entry
// is open, so a task's answer never offers to do it again.
[[nodiscard]] std::vector<EntryButton> ButtonsOf(const VidaRaridEntry& entry);
// True when the task's choice lets the host press Solve for the user: only an
// open entry of a task that may solve by itself, which offers Solve and does
// not ask for the user. No other action is ever taken unasked, and the entry
// handed to Solve then carries automode, on which a task that must ask first
// only reports.
[[nodiscard]] bool SolvesByItself(const TaskChoice& choice, const VidaRaridEntry& entry);

struct HostSeams
{
    // The settings document; empty: VidaRaridSettingsFile.
    std::wstring settingsPath;
    // How long a task's Stop may take before it is dropped.
    DWORD stopBoundMs = 10000;
    // How often settings.xml is looked at.
    DWORD settingsPollMs = 2000;
    // How long a task whose run body ended rests before it is started again.
    DWORD restartMs = 20 * 60 * 1000;
    // Milliseconds since some start, for that rest; empty: GetTickCount64.
    std::function<ULONGLONG()> clock;
    // Without a cockpit: the tray's balloon (header, text); empty: a message request to the tray.
    std::function<void(const std::wstring&, const std::wstring&)> showWithoutCockpit;
};

class VidaRaridHost
{
  public:
    explicit VidaRaridHost(HostSeams seams = HostSeams());
    ~VidaRaridHost();
    VidaRaridHost(const VidaRaridHost&) = delete;
    VidaRaridHost& operator=(const VidaRaridHost&) = delete;

    // Loads the modules below installFolder and starts their tasks; a second
    // call while started does nothing.
    void Start(const std::wstring& installFolder);
    // Stops every task, then destroys the modules and frees their DLLs.
    void Stop();
    void SetCockpit(ICockpit* cockpit);
    // Shows the held last notification again; false when none is held.
    bool ShowLastNotification();
    // The answer to a message the host showed: the button's entry action, or
    // none (closed unanswered), which also lets the task start again.
    void Answer(const std::wstring& taskId, const std::wstring& entryText, int action);
    // Reads settings.xml now (the worker does it when the file changed).
    void ApplySettings();
    // Tests: the worker's rounds of an idle moment now (settings, the rested tasks' restart).
    void PollNow();

    // Tests: waits until the worker has handled everything queued so far.
    [[nodiscard]] bool WaitIdle(DWORD limitMs);
    // Tests: ids of the tasks that run now.
    [[nodiscard]] std::vector<std::wstring> RunningTasks() const;
    // Tests: waits until the stops of dropped tasks have returned after all.
    [[nodiscard]] bool WaitForDroppedStops(DWORD limitMs) const;
    [[nodiscard]] const std::wstring& SettingsPath() const { return m_settings.Path(); }

  private:
    class Sink;
    struct Task;
    struct Module;

    void LoadModules(const std::wstring& installFolder);
    void StartTask(Task& task);
    void StopTask(Task& task);
    void Enqueue(std::function<void()> job);
    void Work();
    void HandleEntry(Task& task, const std::wstring& text);
    void Show(Task& task, const std::wstring& text, const VidaRaridEntry& entry);
    void HoldLast(const std::wstring& taskId, const std::wstring& text);
    void ReleaseLast(const std::wstring& taskId, const std::wstring& text);
    // Hands the action to the task; answersMessage: a shown message's answer.
    void Dispatch(const std::wstring& taskId, const std::wstring& entryText, int action, bool answersMessage);
    void Poll();
    [[nodiscard]] ULONGLONG Now() const;
    void RestartEnded();
    void ApplyChoices();
    // Forgets a task that did not stop; its module is kept.
    void Drop(Task& task);
    Task* FindTask(const std::wstring& taskId);

    HostSeams m_seams;
    HostSettings m_settings;
    std::vector<std::unique_ptr<Module>> m_modules;
    std::vector<std::unique_ptr<Task>> m_tasks;
    // The stop calls of dropped tasks that had not returned.
    std::vector<UniqueHandle> m_abandoned;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_working = false;
    bool m_quit = false;
    bool m_started = false;
    std::thread m_worker;

    std::mutex m_cockpitLock;
    ICockpit* m_cockpit = nullptr;
    // The last notification: the task and the entry text as written.
    std::wstring m_lastTask;
    std::wstring m_lastText;
    HANDLE m_lastEvent = nullptr;
    ULONGLONG m_settingsStamp = 0;
    ULONGLONG m_lastRestart = 0;
};
} // namespace vidazuzevudiruv
