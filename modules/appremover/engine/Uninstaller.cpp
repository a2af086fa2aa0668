/*
 * Guards the queue for callers on different threads, starts and stops the workers, and keeps the
 * freed-space figures. PrepareRun belongs before a start: it settles single mode and takes a new
 * baseline, against which the workers measure after each program. Worker objects are made on first
 * need and reused for later runs. Queue, drive list and freed figures each have their own lock, so
 * a slow measurement does not block the queue.
 */
#include "modules/appremover/engine/Uninstaller.h"

#include "modules/appremover/engine/UninstallerRules.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace appremover
{
using software::UninstallEntry;

// Completing the set here lets the rest of the class call its three functions without testing them
// for emptiness.
CUninstaller::CUninstaller(software::CSoftwareProducts* database, UninstallerSystem system)
    : m_database(database), m_system(CompletedSystem(std::move(system)))
{
}

CUninstaller::~CUninstaller()
{
    // Emptied first, so that a batch worker still running finds no further program to take.
    ClearQueue();
    // Nothing further is waited for: a running uninstaller goes on by itself.
    m_cancel = true;
    m_browsersStop = true;
    if (m_browserThread && m_browserThread->IsRunning())
        m_browserThread->StopWithin333ms(0);
    // Released here, while the members the workers use still exist. RunBatch uses m_browserThread
    // when it ends, so that object goes after the batch thread's.
    m_singleThread.reset();
    m_batchThread.reset();
    m_browserThread.reset();
}

bool CUninstaller::Enqueue(const UninstallEntry& entry)
{
    CSingleLock lock(m_queueLock);
    return m_queue.Enqueue(entry);
}

void CUninstaller::Dequeue(const std::wstring& productKey)
{
    CSingleLock lock(m_queueLock);
    m_queue.Dequeue(productKey);
}

int CUninstaller::QueueCount() const
{
    CSingleLock lock(m_queueLock);
    return m_queue.Count();
}

int CUninstaller::CountManual() const
{
    CSingleLock lock(m_queueLock);
    return m_queue.CountManual(m_singleMode);
}

int CUninstaller::CountQuiet() const
{
    CSingleLock lock(m_queueLock);
    return m_queue.CountQuiet(m_singleMode);
}

std::wstring CUninstaller::GetFirstQueuedName() const
{
    CSingleLock lock(m_queueLock);
    return m_queue.FirstName();
}

std::wstring CUninstaller::GetNextQuietName() const
{
    CSingleLock lock(m_queueLock);
    return m_queue.NextQuietName();
}

void CUninstaller::ClearQueue()
{
    CSingleLock lock(m_queueLock);
    m_queue.Clear();
}

bool CUninstaller::PrepareRun()
{
    // Created here although it is started elsewhere, so that the running check has an object to
    // ask.
    if (!m_batchThread)
        m_batchThread = std::make_unique<WorkerThread>(&CUninstaller::UninstallThread, this, CrashHandlerThreadFilter,
                                                       "CUninstaller::UninstallThread");
    if (m_batchThread->IsRunning())
        return false;
    {
        // The zero baseline makes the UpdateFreedSpace call below take a new one, so this reset
        // must come before it.
        CSingleLock lock(m_freedLock);
        m_freedBytes = 0;
        m_baseline = 0;
    }
    // Fixed for the run: a batch of two stays out of single mode when one program is left. An
    // empty queue counts as single.
    m_singleMode = QueueCount() <= 1;
    UpdateFreedSpace();
    return true;
}

void CUninstaller::StartBatchUninstall(IUninstallerBatchHost* host)
{
    if (!m_batchThread)
        m_batchThread = std::make_unique<WorkerThread>(&CUninstaller::UninstallThread, this, CrashHandlerThreadFilter,
                                                       "CUninstaller::UninstallThread");
    if (m_batchThread->IsRunning())
        return;
    // Set before the start, because the worker reads the pointer without a lock.
    m_batchHost = host;
    if (!m_batchThread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### the batch thread did not start");
}

void CUninstaller::StartSingleUninstall(IUninstallerManualHost* host)
{
    if (!m_singleThread)
        m_singleThread =
            std::make_unique<WorkerThread>(&CUninstaller::UninstallSingleThread, this, CrashHandlerThreadFilter,
                                           "CUninstaller::UninstallSingleThread");
    if (m_singleThread->IsRunning())
        return;
    m_manualHost = host;
    if (!m_singleThread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### the single thread did not start");
}

void CUninstaller::Stop()
{
    // Blocks the caller until both workers have ended. It must not be called from one of them, for
    // instance inside a host's callback, as that thread would wait for itself.
    m_cancel = true;
    while (IsSingleRunning())
        Sleep(kStopPollMs);
    while (IsBatchRunning())
        Sleep(kStopPollMs);
}

bool CUninstaller::IsBatchRunning() const
{
    // Before the first run there is no thread object, which counts as not running.
    return m_batchThread && m_batchThread->IsRunning();
}

bool CUninstaller::IsSingleRunning() const
{
    return m_singleThread && m_singleThread->IsRunning();
}

void CUninstaller::UpdateFreedSpace()
{
    // Both workers and the dialog's opening measure; the drive list is filled once.
    CSingleLock measuring(m_measureLock);
    if (!m_drivesListed)
    {
        m_fixedDrives = m_system.fixedDrives();
        m_drivesListed = true;
    }
    uint64_t freeNow = 0;
    for (const std::wstring& root : m_fixedDrives)
    {
        freeNow += m_system.freeBytes(root);
    }
    // Taken after the drives were read, so FreedBytes waits for this short update and not for the
    // disks.
    CSingleLock lock(m_freedLock);
    if (m_baseline == 0)
        m_baseline = freeNow;
    else
        m_freedBytes = FreedAfter(m_baseline, m_freedBytes, freeNow);
}

uint64_t CUninstaller::FreedBytes() const
{
    CSingleLock lock(m_freedLock);
    return m_freedBytes;
}
} // namespace appremover
