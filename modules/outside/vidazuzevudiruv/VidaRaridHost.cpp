/*
 * Loads check modules, runs the tasks they hand out, and carries reports to the cockpit and
 * answers back. A task reports to its Sink, which queues a job; one worker thread runs
 * HandleEntry, which records the entry and either queues a solve or shows a message. A pressed
 * button returns through CockpitAnswers to Answer, which queues the action for the same worker.
 * When no job waits, the worker polls for changed settings and for tasks to start again. m_lock
 * guards the queue and the last notification, m_cockpitLock the cockpit pointer.
 */
#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"

#include "modules/outside/vidazuzevudiruv/CockpitAnswers.h"

#include "framework/vidararid/SettingsFile.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <utility>

namespace vidazuzevudiruv
{
namespace
{
constexpr int kOpenState = 0;
constexpr int kTraceEntries = TraceLevel::kInfo;
// Entries that only tell (solved, reset) stay this long.
constexpr int kReportShowMs = 10000;

bool SameName(const std::wstring& left, const wchar_t* right)
{
    return _wcsicmp(left.c_str(), right) == 0;
}

// Folders below modules\ that hold no check module.
bool IsSkippedFolder(const std::wstring& name)
{
    return name == L"." || name == L".." || SameName(name, L"VidaZuzevUdiruv") || SameName(name, L"common") ||
           SameName(name, L"panelview");
}

std::wstring SettingsOf(IVidaZuzevUdiruv& task)
{
    // Two calls: the first, without a buffer, gives the length, the second fills the text. The
    // second count is clamped, so a task that answers 120 for a buffer of 100 yields 100
    // characters, and a negative answer yields none.
    const int length = task.GetSettingsAsXML(nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length), L'\0');
    const int copied = task.GetSettingsAsXML(text.data(), length);
    text.resize(static_cast<size_t>(std::clamp(copied, 0, length)));
    return text;
}

// Shared by StopTask and the stopping thread, so that it still exists for a thread that outlasts
// the wait.
struct StopCall
{
    IVidaZuzevUdiruv* task = nullptr;
    bool threw = false;
};

DWORD WINAPI StopThread(void* parameter)
{
    // The parameter is a heap copy of the shared pointer, handed over to this function: it takes
    // its own share and deletes the copy.
    auto* call = static_cast<std::shared_ptr<StopCall>*>(parameter);
    std::shared_ptr<StopCall> own = *call;
    delete call;
    // An exception that left a thread's start routine would end the process. It is noted instead,
    // and StopTask then drops the task.
    try
    {
        (void)own->task->Stop();
    }
    catch (...)
    {
        // StopTask reads this only once the call has ended, so a plain bool is enough.
        own->threw = true;
    }
    return 0;
}
} // namespace

std::vector<EntryButton> ButtonsOf(const VidaRaridEntry& entry)
{
    std::vector<EntryButton> buttons;
    const VidaRaridButtons& b = entry.buttons;
    // The order here is the order of the buttons. Four of the six texts lead to kActionReset, so
    // the task gets the same call whichever of them is pressed. An entry no longer open with the
    // texts "Fix" for solve and "OK" for ok gives one button, "OK".
    for (const auto& [text, action] : {std::pair{&b.solve, kActionSolve}, std::pair{&b.reset, kActionReset},
                                       std::pair{&b.dontShowAgain, kActionReset}, std::pair{&b.ignore, kActionReset},
                                       std::pair{&b.ok, kActionReset}, std::pair{&b.finalize, kActionFinalize}})
    {
        // A task's answer that still carries its Solve text would only offer to do the same again.
        if (!text->empty() && (text != &b.solve || entry.IsOpen()))
            buttons.push_back({*text, action});
    }
    return buttons;
}

// The stored choice and the entry must both allow it. With autosolve stored, an open entry that
// carries forceManual or has no Solve text still goes to the user.
bool SolvesByItself(const TaskChoice& choice, const VidaRaridEntry& entry)
{
    return choice.autosolve && choice.automodePossible && !choice.disable && entry.automodePossible &&
           !entry.forceManual && entry.state == kOpenState && !entry.buttons.solve.empty();
}

// The interface one task reports to. Its lock is held while a job is queued, so once Detach
// returns no report of that task reaches the host. The lock order is this one first, then the
// host's m_lock, which Enqueue takes.
class VidaRaridHost::Sink final : public IVidaRaridHost
{
  public:
    Sink(VidaRaridHost& host, Task& task) : m_host(&host), m_task(&task) {}
    // On the task's inform worker, with its lock held: only queued here.
    void ReceiveEntry(const wchar_t* entryXml, int length) override
    {
        if (entryXml == nullptr || length <= 0)
            return;
        // A copy by the given length: the job runs later, when the task's buffer may be gone, and
        // no terminating null is relied on.
        std::wstring text(entryXml, static_cast<size_t>(length));
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_host != nullptr)
            m_host->Enqueue([host = m_host, task = m_task, text = std::move(text)] { host->HandleEntry(*task, text); });
    }
    // A dropped task may still send: its sink outlives the host and its task
    // record, and hands nothing on.
    void Detach()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_host = nullptr;
        m_task = nullptr;
    }

  private:
    std::mutex m_lock;
    VidaRaridHost* m_host;
    Task* m_task;
};

// One loaded DLL. Its tasks' records point here, so it has to outlive them: Stop clears m_tasks
// before m_modules.
struct VidaRaridHost::Module
{
    std::wstring name;
    std::unique_ptr<ModuleLoader> loader = std::make_unique<ModuleLoader>();
    // A task of it did not stop: the module stays, DLL and all.
    bool kept = false;
};

// The host's record of one task. The task object belongs to its module, so only a plain pointer is
// held. Queued jobs point at this record, which therefore stays until Stop has emptied the queue
// and joined the worker.
struct VidaRaridHost::Task
{
    IVidaZuzevUdiruv* task = nullptr;
    VidaRaridDescriptor descriptor;
    Module* module = nullptr;
    std::unique_ptr<Sink> sink;
    // Changed on the host's own threads, read by RunningTasks from any.
    std::atomic<bool> running{false};
    // Stays set once set: a dropped task is not started, stopped or sent an action again.
    std::atomic<bool> dropped{false};
    // Entry ids solved by the host unasked in this start: each only once.
    std::set<std::wstring> solvedByItself;
    // Its messages shown in the cockpit and not answered yet; on the worker only.
    int unanswered = 0;
};

VidaRaridHost::VidaRaridHost(HostSeams seams)
    : m_seams(std::move(seams)),
      m_settings(m_seams.settingsPath.empty() ? VidaRaridSettingsFile() : m_seams.settingsPath)
{
    // From here on an answer can find this host; until Start, Enqueue drops what it brings.
    CockpitAnswers::Register(this);
}

VidaRaridHost::~VidaRaridHost()
{
    // Stop comes first, so that answers still arriving are dropped by Enqueue. Unregister then
    // waits for one already inside Answer, before the members are destroyed.
    Stop();
    CockpitAnswers::Unregister(this);
}

void VidaRaridHost::Start(const std::wstring& installFolder)
{
    if (m_started)
        return;
    // Set before the tasks start, because they may report at once and Enqueue drops jobs while
    // this is false. Such early jobs wait in the queue until the worker exists.
    m_started = true;
    m_quit = false;
    // A manual-reset event: it stays signalled from HoldLast until ReleaseLast or Stop resets it.
    // If it cannot be created the handle is null, which each later use checks for.
    m_lastEvent = CreateEventW(nullptr, TRUE, FALSE, kLastNotificationEvent);
    CrashHandlerTraceW(TraceLevel::kInfo, L"VIDARARID start, settings %ls", m_settings.Path().c_str());
    LoadModules(installFolder);
    for (auto& task : m_tasks)
    {
        const TaskChoice choice = m_settings.EnsureTask(task->descriptor);
        if (!choice.disable && !task->descriptor.forbidden)
            StartTask(*task);
        else
            CrashHandlerTraceW(kTraceEntries, L"VIDARARID %ls is off", task->descriptor.id.c_str());
    }
    // The first poll reads the choices once more: one may have changed while the tasks started.
    m_settingsStamp = 0;
    m_lastRestart = Now();
    // Started last, when m_tasks is complete: the worker walks that list without a lock.
    m_worker = std::thread([this] { Work(); });
}

void VidaRaridHost::LoadModules(const std::wstring& installFolder)
{
    std::wstring folder = installFolder;
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    folder += L"modules\\";
    WIN32_FIND_DATAW found = {};
    const HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID no modules folder %ls", folder.c_str());
        return;
    }
    std::vector<std::wstring> names;
    do
    {
        // A linked folder is never followed: a module comes only from the installation itself.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !IsSkippedFolder(found.cFileName))
            names.emplace_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // Gives a fixed order whatever the file system returns, so when two modules hand out the same
    // task id the same one wins at each start.
    std::sort(names.begin(), names.end());

    for (const std::wstring& name : names)
    {
        // The DLL must bear its folder's name: for a folder Junksweep only Junksweep.dll is looked
        // for.
        const std::wstring path = folder + name + L"\\" + name + L".dll";
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        auto module = std::make_unique<Module>();
        module->name = name;
        IModule* object = module->loader->LoadModule(KvString(path.c_str()));
        // A null object or one of another type gives a null holder and so a count of 0, and the
        // DLL is unloaded again.
        auto* holder = dynamic_cast<IVidaRaridHolder*>(object);
        const int count = holder != nullptr ? holder->GetVidaRaridCount() : 0;
        if (count <= 0)
        {
            module->loader->Unload();
            continue;
        }
        for (int index = 0; index < count; ++index)
        {
            IVidaZuzevUdiruv* handed = holder->GetVidaRarid(index);
            if (handed == nullptr)
                continue;
            auto task = std::make_unique<Task>();
            task->task = handed;
            task->module = module.get();
            try
            {
                // Asked before the task starts, as every task expects.
                task->descriptor = ReadTaskDescriptor(SettingsOf(*handed));
            }
            catch (...)
            {
                task->descriptor = VidaRaridDescriptor{};
            }
            // The id is the key for settings, answers and the last notification, and FindTask
            // returns the first match, so a second task with a taken id could not be reached.
            if (task->descriptor.id.empty() || FindTask(task->descriptor.id) != nullptr)
            {
                CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID task %d of %ls has no usable id: not run", index,
                                   name.c_str());
                continue;
            }
            // The sink keeps the address of this record. Moving the unique_ptr into m_tasks leaves
            // the record where it is, so the address holds.
            task->sink = std::make_unique<Sink>(*this, *task);
            CrashHandlerTraceW(kTraceEntries, L"VIDARARID task %ls of %ls", task->descriptor.id.c_str(), name.c_str());
            m_tasks.push_back(std::move(task));
        }
        m_modules.push_back(std::move(module));
    }
}

void VidaRaridHost::StartTask(Task& task)
{
    if (task.dropped)
        return;
    bool started = false;
    try
    {
        started = task.task->Start(task.sink.get());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls failed to start", task.descriptor.id.c_str());
        return;
    }
    if (!started)
    {
        // Started only when not running: false is the task's own failure, in the trace by it.
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls did not start", task.descriptor.id.c_str());
        return;
    }
    // An entry the task reports inside its Start is only queued, so by the time its job runs this
    // is set.
    task.running = true;
    // After a stop and a new start each entry may be solved unasked once more. RestartEnded does
    // not come through here, so its repeated runs keep the ids.
    task.solvedByItself.clear();
    CrashHandlerTraceW(kTraceEntries, L"VIDARARID start %ls", task.descriptor.id.c_str());
}

void VidaRaridHost::StopTask(Task& task)
{
    if (task.dropped || !task.running)
        return;
    // Cleared first, so RunningTasks no longer names a task that is being stopped and no way out
    // below leaves it set.
    task.running = false;
    auto call = std::make_shared<StopCall>();
    call->task = task.task;
    // A copy for the thread to own: it must not depend on this frame, which may be left before the
    // thread ends.
    auto* handed = new std::shared_ptr<StopCall>(call);
    UniqueHandle thread(CreateThread(nullptr, 0, &StopThread, handed, 0, nullptr));
    // Without a thread nobody takes the copy, so it is deleted here. The stop then runs on this
    // thread, with no bound on its time.
    if (!thread)
    {
        delete handed;
        StopThread(new std::shared_ptr<StopCall>(call));
    }
    else if (WaitForSingleObject(thread.Get(), m_seams.stopBoundMs) != WAIT_OBJECT_0)
    {
        // The thread is still inside the task's code, so the task and its DLL have to stay. The
        // handle is kept for WaitForDroppedStops.
        Drop(task);
        m_abandoned.push_back(std::move(thread));
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls did not stop within %lu ms: dropped, its module kept",
                           task.descriptor.id.c_str(), m_seams.stopBoundMs);
        return;
    }
    // After an exception nothing tells whether the task's work has ended, so it is treated like
    // one that did not stop in time.
    if (call->threw)
    {
        Drop(task);
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls failed in its stop: dropped, its module kept",
                           task.descriptor.id.c_str());
        return;
    }
    CrashHandlerTraceW(kTraceEntries, L"VIDARARID stop %ls", task.descriptor.id.c_str());
}

void VidaRaridHost::Drop(Task& task)
{
    // Set first, so that jobs of this task still in the queue find it and do nothing. The sink is
    // cut off, then released and not deleted, since the task may still hold its address.
    task.dropped = true;
    task.module->kept = true;
    task.sink->Detach();
    (void)task.sink.release();
}

// The limit counts for each thread in turn: with two abandoned stops and a limit of 1000 the call
// can take about 2000 ms. It gives up at the first thread that still runs, and with none abandoned
// it answers true at once.
bool VidaRaridHost::WaitForDroppedStops(DWORD limitMs) const
{
    for (const UniqueHandle& thread : m_abandoned)
    {
        if (WaitForSingleObject(thread.Get(), limitMs) != WAIT_OBJECT_0)
            return false;
    }
    return true;
}

void VidaRaridHost::Stop()
{
    if (!m_started)
        return;
    {
        // Set under the lock, so the worker cannot miss it between its test and its wait. Jobs
        // that have not begun are discarded.
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
    // A job already running is allowed to finish; afterwards no job touches the tasks, and they
    // can be stopped from this thread.
    if (m_worker.joinable())
        m_worker.join();
    // Every task before any module goes: a module's destructor deletes its tasks.
    for (auto& task : m_tasks)
        StopTask(*task);
    CrashHandlerTraceW(TraceLevel::kInfo, L"VIDARARID all tasks stopped");
    // No job can still point at these records: the queue was emptied and Enqueue refuses new ones.
    // The sinks of the stopped tasks go with them.
    m_tasks.clear();
    for (auto& module : m_modules)
    {
        // The loader of a kept module is released and not destroyed, so nothing here unloads a DLL
        // whose code may still run.
        if (module->kept)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls stays loaded", module->name.c_str());
            (void)module->loader.release();
            continue;
        }
        CrashHandlerTraceW(TraceLevel::kInfo, L"VIDARARID unload %ls", module->name.c_str());
        module->loader->Unload();
    }
    m_modules.clear();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lastTask.clear();
        m_lastText.clear();
    }
    if (m_lastEvent != nullptr)
    {
        // Closing alone would not clear it: another process that has the event open would go on
        // seeing it signalled.
        ResetEvent(m_lastEvent);
        CloseHandle(m_lastEvent);
        m_lastEvent = nullptr;
    }
    m_started = false;
    CrashHandlerTraceW(TraceLevel::kInfo, L"VIDARARID stopped");
}

// Waits for a Show in progress, which holds the same lock through its call, so the old cockpit is
// no longer in use by the worker once this returns.
void VidaRaridHost::SetCockpit(ICockpit* cockpit)
{
    std::lock_guard<std::mutex> hold(m_cockpitLock);
    m_cockpit = cockpit;
}

void VidaRaridHost::Enqueue(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Before Start and from Stop on, a job is dropped and the caller is not told.
        if (m_quit || !m_started)
            return;
        m_jobs.push_back(std::move(job));
    }
    // Wakes all, since WaitIdle waits on the same condition as the worker.
    m_changed.notify_all();
}

void VidaRaridHost::Work()
{
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_quit)
    {
        if (m_jobs.empty())
        {
            // Ends on a job, on quitting, or after settingsPollMs with neither. Only the last
            // leads to a poll, so polls wait as long as jobs keep coming.
            m_changed.wait_for(hold, std::chrono::milliseconds(m_seams.settingsPollMs),
                               [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                break;
            if (m_jobs.empty())
            {
                m_working = true;
                // Unlocked while it polls, as for a job below: both can end in a task reporting or
                // an entry being queued, and Enqueue takes this same lock.
                hold.unlock();
                Poll();
                hold.lock();
                m_working = false;
                m_changed.notify_all();
                continue;
            }
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Marks the time when the queue may be empty though its last job still runs; WaitIdle
        // tests both.
        m_working = true;
        hold.unlock();
        // A job that throws is traced and the loop goes on; an exception leaving the thread would
        // end the process.
        try
        {
            job();
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID a task's call failed");
        }
        hold.lock();
        m_working = false;
        m_changed.notify_all();
    }
}

void VidaRaridHost::Poll()
{
    // Compares for any difference, not for a later time, so a file that was deleted or put back in
    // an older state is noticed too.
    if (m_settings.WriteStamp() != m_settingsStamp)
        ApplyChoices();
    if (Now() - m_lastRestart >= m_seams.restartMs)
        RestartEnded();
}

void VidaRaridHost::PollNow()
{
    // Queued and not called directly, so it cannot run beside a job that uses the same tasks.
    Enqueue([this] { Poll(); });
}

ULONGLONG VidaRaridHost::Now() const
{
    // A clock given through the seams drives the restart interval only; the wait between polls
    // still runs on real time.
    return m_seams.clock ? m_seams.clock() : GetTickCount64();
}

// A host that is quitting counts as idle. Called from a job, this would wait for that very job
// until the limit ends, and answer false.
bool VidaRaridHost::WaitIdle(DWORD limitMs)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(limitMs),
                              [this] { return m_quit || (m_jobs.empty() && !m_working); });
}

std::vector<std::wstring> VidaRaridHost::RunningTasks() const
{
    std::vector<std::wstring> running;
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& task : m_tasks)
    {
        // The flags change without m_lock, so the list is a snapshot that may be out of date when
        // the caller reads it.
        if (task->running && !task->dropped)
            running.push_back(task->descriptor.id);
    }
    return running;
}

// Null for an unknown id. The pointer holds until Stop clears m_tasks.
VidaRaridHost::Task* VidaRaridHost::FindTask(const std::wstring& taskId)
{
    for (auto& task : m_tasks)
    {
        if (task->descriptor.id == taskId)
            return task.get();
    }
    return nullptr;
}

void VidaRaridHost::ApplySettings()
{
    Enqueue([this] { ApplyChoices(); });
}

void VidaRaridHost::ApplyChoices()
{
    // Taken before the choices are read: a write that falls in between makes the next poll see a
    // difference and read again. Taken afterwards, the stamp would hide that write.
    m_settingsStamp = m_settings.WriteStamp();
    for (auto& task : m_tasks)
    {
        if (task->dropped)
            continue;
        const TaskChoice choice = m_settings.Choice(task->descriptor.id);
        const bool wanted = !choice.disable && !task->descriptor.forbidden;
        // A task already in the wanted state is left alone, so a poll caused by a mere event write
        // restarts nothing.
        if (wanted && !task->running)
            StartTask(*task);
        else if (!wanted && task->running)
            StopTask(*task);
    }
}

void VidaRaridHost::RestartEnded()
{
    // Taken before the attempts, so the next round counts from the beginning of this one.
    m_lastRestart = Now();
    for (auto& task : m_tasks)
    {
        if (!task->running || task->dropped)
            continue;
        // A new run may drop or replace what the shown message names, and a
        // Solve pressed later would then act on something else.
        if (task->unanswered > 0)
        {
            CrashHandlerTraceW(kTraceEntries, L"VIDARARID %ls is not started again: its message waits for an answer",
                               task->descriptor.id.c_str());
            continue;
        }
        // False while the run body still runs: only a body that ended starts again.
        bool started = false;
        // A start that throws counts as not started; the task keeps its running mark and is tried
        // again in the next round.
        try
        {
            started = task->task->Start(task->sink.get());
        }
        catch (...)
        {
        }
        if (started)
            CrashHandlerTraceW(kTraceEntries, L"VIDARARID start %ls again", task->descriptor.id.c_str());
    }
}

void VidaRaridHost::HandleEntry(Task& task, const std::wstring& text)
{
    if (task.dropped)
        return;
    const VidaRaridEntry entry = VidaRaridEntry::ReadXML(CString(text.c_str()));
    CrashHandlerTraceW(kTraceEntries, L"VIDARARID entry %ls: %ls state %d \"%ls\"", task.descriptor.id.c_str(),
                       entry.id.c_str(), entry.state, entry.name.c_str());
    // The next poll sees this write too and reads the choices again: a change
    // another process made meanwhile is never taken for the host's own.
    m_settings.AddEvent(task.descriptor.id, entry);
    const TaskChoice choice = m_settings.Choice(task.descriptor.id);
    // The insert comes last, so an id is noted only when the host may solve the entry. It answers
    // false for an id already there: the same entry reported again is shown to the user and not
    // solved a second time.
    if (SolvesByItself(choice, entry) && task.solvedByItself.insert(entry.id).second)
    {
        CrashHandlerTraceW(kTraceEntries, L"VIDARARID %ls solves %ls by itself", task.descriptor.id.c_str(),
                           entry.id.c_str());
        // Marked as the host's own solve: a task whose solve would act without
        // the user (start an uninstaller) then only reports what it found.
        VidaRaridEntry unasked = entry;
        unasked.automode = true;
        // No message was shown for this one, so the last argument keeps the count of unanswered
        // messages as it is.
        Dispatch(task.descriptor.id, unasked.ToXML().GetString(), kActionSolve, false);
        return;
    }
    Show(task, text, entry);
}

void VidaRaridHost::Show(Task& task, const std::wstring& text, const VidaRaridEntry& entry)
{
    const std::vector<EntryButton> buttons = ButtonsOf(entry);
    const std::wstring header = entry.name.empty() ? entry.vidaRaridName : entry.name;
    const std::wstring body = entry.description.empty() ? entry.name : entry.description;
    // Held before the cockpit is looked at, so that ShowLastNotification can bring the entry up
    // later even if there is no cockpit now.
    if (!buttons.empty())
        HoldLast(task.descriptor.id, text);
    std::lock_guard<std::mutex> hold(m_cockpitLock);
    if (m_cockpit == nullptr)
    {
        CrashHandlerTraceW(kTraceEntries, L"VIDARARID no cockpit: %ls as a balloon", entry.id.c_str());
        if (m_seams.showWithoutCockpit)
            m_seams.showWithoutCockpit(header, body);
        return;
    }
    std::vector<CockpitButton> shown;
    for (const EntryButton& button : buttons)
        shown.push_back({button.text.c_str(), button.action, nullptr, 0});
    // The message carries plain pointers into buttons, shown, header, body, the entry and the
    // task's id. The local ones hold only until this function returns.
    CockpitMessage message;
    message.kind = kCockpitKindAnswer;
    message.id = task.descriptor.id.c_str();
    message.label = entry.id.c_str();
    message.header = header.c_str();
    message.text = body.c_str();
    message.icon = buttons.empty() ? 2 : 1;
    message.showTimeMs = buttons.empty() ? kReportShowMs : 0;
    message.buttons = shown.empty() ? nullptr : shown.data();
    message.buttonCount = static_cast<int>(shown.size());
    // Without buttons there is no callback and no context, and the message does not keep the task
    // from being started again.
    if (!buttons.empty())
    {
        message.answerCallback = &CockpitAnswers::OnAnswer;
        // The text goes along as the task wrote it: the action hands it back unchanged, and
        // ReleaseLast compares it with the one held.
        message.answerContext = CockpitAnswers::NewContext(this, task.descriptor.id, text);
        // Counted before it is shown: a cockpit that refuses it answers inside the call.
        ++task.unanswered;
    }
    m_cockpit->ShowMessageExt(message);
}

bool VidaRaridHost::ShowLastNotification()
{
    std::wstring taskId;
    std::wstring text;
    {
        // Copied under the lock, since the worker may replace or clear both at the same time.
        std::lock_guard<std::mutex> hold(m_lock);
        taskId = m_lastTask;
        text = m_lastText;
    }
    if (taskId.empty())
    {
        CrashHandlerTraceW(kTraceEntries, L"VIDARARID no last notification to show");
        return false;
    }
    CrashHandlerTraceW(kTraceEntries, L"VIDARARID the last notification again");
    // Shown on the worker like other messages, with the task looked up by id when the job runs. It
    // gets a context of its own and counts as one more unanswered message. The true returned below
    // means asked for, not shown.
    Enqueue([this, taskId, text] {
        if (Task* task = FindTask(taskId))
            Show(*task, text, VidaRaridEntry::ReadXML(CString(text.c_str())));
    });
    return true;
}

// Runs on the cockpit's thread with the lock of CockpitAnswers held. It only queues, so neither
// waits for the task's action.
void VidaRaridHost::Answer(const std::wstring& taskId, const std::wstring& entryText, int action)
{
    Dispatch(taskId, entryText, action, true);
}

void VidaRaridHost::Dispatch(const std::wstring& taskId, const std::wstring& entryText, int action, bool answersMessage)
{
    Enqueue([this, taskId, entryText, action, answersMessage] {
        Task* task = FindTask(taskId);
        // Counted down before the checks below, so a message closed without an answer, or answered
        // while its task is stopped, no longer counts. Otherwise RestartEnded would go on skipping
        // the task.
        if (task != nullptr && answersMessage && task->unanswered > 0)
            --task->unanswered;
        if (task == nullptr || task->dropped || !task->running)
        {
            CrashHandlerTraceW(kTraceEntries, L"VIDARARID answer %d for %ls: the task does not run", action,
                               taskId.c_str());
            return;
        }
        // A code outside the three actions calls no task and leaves the last notification held, so
        // it can still be shown again.
        if (action < kActionSolve || action > kActionFinalize)
        {
            CrashHandlerTraceW(kTraceEntries, L"VIDARARID %ls: closed without an answer", taskId.c_str());
            return;
        }
        ReleaseLast(taskId, entryText);
        CrashHandlerTraceW(kTraceEntries, L"VIDARARID action %d on %ls", action, taskId.c_str());
        const int length = static_cast<int>(entryText.size());
        if (action == kActionSolve)
            (void)task->task->OnEntryAction1(entryText.c_str(), length);
        else if (action == kActionReset)
            (void)task->task->OnEntryAction2(entryText.c_str(), length);
        else
            (void)task->task->OnEntryAction3(entryText.c_str(), length);
    });
}

// Only one notification is held: a newer one replaces it and the event stays signalled.
void VidaRaridHost::HoldLast(const std::wstring& taskId, const std::wstring& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_lastTask = taskId;
    m_lastText = text;
    if (m_lastEvent != nullptr)
        SetEvent(m_lastEvent);
}

void VidaRaridHost::ReleaseLast(const std::wstring& taskId, const std::wstring& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Both must match. If entry A was shown and then entry B, an answer to A leaves B held and the
    // event signalled.
    if (m_lastTask != taskId || m_lastText != text)
        return;
    m_lastTask.clear();
    m_lastText.clear();
    if (m_lastEvent != nullptr)
        ResetEvent(m_lastEvent);
}
} // namespace vidazuzevudiruv
