// The three workers: the quiet batch, the one interactive uninstaller, and
// the closer of the browsers the batch's uninstallers open.
#include "modules/appremover/engine/Uninstaller.h"

#include "modules/appremover/engine/UninstallerRules.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/system/ProcessRun.h"
#include "foundation/system/ProcessSearch.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

namespace appremover
{
using software::UninstallEntry;

namespace
{
// A launcher that hands over to a copy of itself is followed, a new shell is not.
constexpr wchar_t kNotFollowed[] = L"explorer.exe";

uint64_t Now()
{
    // Same clock and unit as the creation times read below, so the tracker can compare the two
    // directly.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

uint64_t StartTimeOf(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    // Zero means unknown: Seed ignores it, and Observe lets no process without a start time join.
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

uint64_t StartTimeOf(DWORD processId)
{
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process ? StartTimeOf(process.Get()) : 0;
}
} // namespace

DWORD __cdecl CUninstaller::UninstallThread(ThreadParam* parameter)
{
    if (auto* engine = dynamic_cast<CUninstaller*>(parameter))
        engine->RunBatch();
    return 0;
}

DWORD __cdecl CUninstaller::UninstallSingleThread(ThreadParam* parameter)
{
    if (auto* engine = dynamic_cast<CUninstaller*>(parameter))
        engine->RunSingle();
    return 0;
}

DWORD __cdecl CUninstaller::KillAllBrowsersThreadProc(ThreadParam* parameter)
{
    if (auto* engine = dynamic_cast<CUninstaller*>(parameter))
        engine->CloseBatchBrowsers();
    return 0;
}

void CUninstaller::RunBatch()
{
    // A Stop during an earlier run leaves the cancel flag set, and the previous batch left the
    // closer's flag set. Without the reset, this batch would end after its first program and the
    // closer would leave its loop at once.
    m_cancel = false;
    m_browsersStop = false;
    // Taken before the first uninstaller starts, because the tracker refuses any process in a
    // snapshot that was created earlier than this.
    m_batchStart = Now();
    {
        // Ids of the previous batch would otherwise be seeded into the new tracker.
        CSingleLock lock(m_startedLock);
        m_startedProcesses.clear();
    }
    if (!m_browserThread)
        m_browserThread =
            std::make_unique<WorkerThread>(&CUninstaller::KillAllBrowsersThreadProc, this, CrashHandlerThreadFilter,
                                           "CUninstaller::KillAllBrowsersThreadProc");
    // A closer that does not start is no reason to give up: the batch goes on and the browsers
    // simply stay open.
    if (!m_browserThread->IsRunning() && !m_browserThread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### the browser closer did not start");
    for (;;)
    {
        std::optional<UninstallEntry> entry;
        {
            // Held just for the taking, so the queue can be read and changed while an uninstaller
            // runs. Each round searches afresh, so a quiet program added meanwhile is run as well.
            CSingleLock lock(m_queueLock);
            entry = m_queue.TakeFirstQuiet();
        }
        if (!entry)
            break;
        if (m_batchHost != nullptr)
            m_batchHost->OnUninstallStart(*entry);
        RunUninstaller(*entry, entry->QuietUninstallCommand);
        if (m_batchHost != nullptr)
            m_batchHost->OnUninstallEnd(*entry);
        // Checked after the end report, so the host gets an end for each start. Programs not yet
        // taken stay in the queue.
        if (m_cancel)
            break;
    }
    // The closer's loop ends on this flag alone, so it must be set before the thread is waited
    // for.
    m_browsersStop = true;
    m_browserThread->StopAndWait();
}

void CUninstaller::RunSingle()
{
    m_cancel = false;
    std::optional<UninstallEntry> entry;
    {
        // Takes the front entry even if it could run quietly, since in single mode such a program
        // also gets its interactive uninstaller.
        CSingleLock lock(m_queueLock);
        entry = m_queue.TakeFirst();
    }
    if (!entry)
        return;
    if (m_manualHost != nullptr)
        m_manualHost->OnUninstallStart(*entry);
    RunUninstaller(*entry, entry->UninstallCommand);
    if (m_manualHost != nullptr)
        m_manualHost->OnUninstallEnd(*entry);
}

void CUninstaller::RunUninstaller(UninstallEntry& entry, const std::wstring& commandLine)
{
    bool asDesktopUser = false;
    if (m_database != nullptr)
    {
        // Only a program whose uninstaller ran here may lose its leftover key.
        m_database->NoteUninstallStarting(entry.ProductKey);
        // The record is read only after the lookup succeeded. A product of another hive, an
        // unknown key or a process that is not elevated leaves asDesktopUser false.
        software::SoftwareProductRecord record;
        // A program of the user's own hive runs as that user, never elevated by us.
        asDesktopUser = m_database->FindProductByKey(entry.ProductKey, &record) &&
                        record.RegRoot == HKEY_CURRENT_USER && m_system.elevated();
    }
    // The browser closer learns every process the wait follows, however briefly it lives.
    const auto followed = [this](DWORD processId) {
        // Read before the lock is taken, so opening the process does not hold up the closer. If it
        // has already ended, 0 is stored and Seed skips the pair.
        const uint64_t created = StartTimeOf(processId);
        CSingleLock lock(m_startedLock);
        m_startedProcesses.emplace_back(processId, created);
    };
    const bool started = RunCommandLine(KvString(commandLine.c_str()), 0, KvString(kNotFollowed), false, &m_cancel,
                                        asDesktopUser, nullptr, followed);
    if (!started && asDesktopUser)
    {
        // Nothing ran, so nothing of the program is judged removed.
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### %ls not uninstalled: no desktop user to start it as",
                           entry.DisplayName.c_str());
    }
    else if (m_database != nullptr)
    {
        (void)m_database->DeleteLeftoverUninstallKey(entry);
        (void)m_database->ClearMissingFolders(entry);
    }
    // Reached on every path, including the one where nothing could be started.
    UpdateFreedSpace();
}

void CUninstaller::CloseBatchBrowsers()
{
    // Lives for the whole batch, not for one pass: a browser may show up after the process that
    // opened it has ended, and the remembered parent still links the two.
    BatchProcessTracker tracker(GetCurrentProcessId(), m_batchStart);
    while (!m_browsersStop)
    {
        {
            // The full list is seeded again in each pass. That changes nothing for known pairs,
            // and a pair whose id now belongs to a younger process is dropped again by Observe.
            CSingleLock lock(m_startedLock);
            for (const auto& [id, created] : m_startedProcesses)
                tracker.Seed(id, created);
        }
        std::vector<ProcessFact> snapshot;
        ForEachProcess([&](const PROCESSENTRY32W& entry) {
            snapshot.push_back({entry.th32ProcessID, entry.th32ParentProcessID, 0, entry.szExeFile});
            return true;
        });
        // Only candidates are opened, not every process ten times a second. The rest keep 0 and
        // cannot join, so the child of a process that joins in this pass has its own time read and
        // joins in the next one.
        for (ProcessFact& process : snapshot)
            if (tracker.NeedsStartTime(process))
                process.created = StartTimeOf(process.id);
        for (const DWORD id : tracker.Observe(snapshot))
        {
            // Opened before the check: while the handle is held the id cannot pass to another
            // process, so the one compared is the one ended. The query right serves the time
            // check, SYNCHRONIZE the wait below.
            const UniqueHandle browser(
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
            // The id must still name the process the batch started, not a newer one.
            if (!browser || !tracker.IsTracked(id, StartTimeOf(browser.Get())))
                continue;
            CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### closing a browser an uninstaller opened (%lu)", id);
            TerminateProcess(browser.Get(), 0);
            // Termination completes asynchronously; the wait, at most two seconds, gives the
            // process time to be gone before the next snapshot.
            WaitForSingleObject(browser.Get(), kBrowserEndWaitMs);
        }
        Sleep(kBrowserPollMs);
    }
}
} // namespace appremover
