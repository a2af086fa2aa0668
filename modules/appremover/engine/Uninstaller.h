#pragma once
// Runs the uninstallers of the programs the user ticked: the quiet ones of a
// batch one after another on one worker, an interactive one at a time on a
// second; a third closes the browsers the batch's uninstallers open. It tells
// the database what was removed and measures the space the run freed.
//
//   CUninstaller engine(&products);          // the page's, for its whole life
//   engine.Enqueue(entry);                   // a copy; the same ProductKey once
//   engine.PrepareRun();                     // single mode, the free-space baseline
//   engine.StartBatchUninstall(&batchHost);  // OnUninstallStart/End per program, on the worker
//   engine.StartSingleUninstall(&manualHost);// the next program's interactive uninstaller
//   engine.Stop(); engine.ClearQueue();      // the dialog closes: nothing further starts
//
// A running uninstaller is never ended: Stop only stops waiting for it.
#include "modules/appremover/engine/UninstallQueue.h"
#include "modules/appremover/engine/UninstallerHosts.h"
#include "modules/appremover/engine/UninstallerSystem.h"

#include "platform/CriticalSection.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace software
{
class CSoftwareProducts;
}

namespace appremover
{
class CUninstaller : public ThreadParam
{
  public:
    static constexpr DWORD kStopPollMs = 100;
    static constexpr DWORD kBrowserPollMs = 100;
    static constexpr DWORD kBrowserEndWaitMs = 2000;

    explicit CUninstaller(software::CSoftwareProducts* database, UninstallerSystem system = {});
    ~CUninstaller() override;
    CUninstaller(const CUninstaller&) = delete;
    CUninstaller& operator=(const CUninstaller&) = delete;

    bool Enqueue(const software::UninstallEntry& entry);
    void Dequeue(const std::wstring& productKey);
    [[nodiscard]] int QueueCount() const;
    [[nodiscard]] int CountManual() const;
    [[nodiscard]] int CountQuiet() const;
    [[nodiscard]] std::wstring GetFirstQueuedName() const;
    [[nodiscard]] std::wstring GetNextQuietName() const;
    void ClearQueue();

    // What opening the dialog does first: single mode from the queue's size and
    // the free-space baseline. False (nothing done) while a batch runs.
    bool PrepareRun();
    // Starts the worker unless it runs; a running one keeps its host.
    void StartBatchUninstall(IUninstallerBatchHost* host);
    void StartSingleUninstall(IUninstallerManualHost* host);
    // Sets the cancel flag and waits for the single, then the batch thread to end.
    void Stop();
    // Takes the baseline when there is none, else lets the freed bytes grow.
    void UpdateFreedSpace();
    [[nodiscard]] uint64_t FreedBytes() const;
    [[nodiscard]] bool IsSingleMode() const { return m_singleMode; }
    [[nodiscard]] bool IsBatchRunning() const;
    [[nodiscard]] bool IsSingleRunning() const;
    [[nodiscard]] software::CSoftwareProducts* Database() const { return m_database; }

  private:
    static DWORD __cdecl UninstallThread(ThreadParam* parameter);
    static DWORD __cdecl UninstallSingleThread(ThreadParam* parameter);
    static DWORD __cdecl KillAllBrowsersThreadProc(ThreadParam* parameter);
    void RunBatch();
    void RunSingle();
    // Runs one uninstaller and the database's clean-up after it.
    void RunUninstaller(software::UninstallEntry& entry, const std::wstring& commandLine);
    void CloseBatchBrowsers();

    software::CSoftwareProducts* m_database;
    UninstallerSystem m_system;
    mutable CCriticalSection m_queueLock;
    UninstallQueue m_queue; // under m_queueLock
    std::atomic<bool> m_singleMode{false};
    CCriticalSection m_measureLock;
    bool m_drivesListed = false;             // under m_measureLock
    std::vector<std::wstring> m_fixedDrives; // under m_measureLock
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_browsersStop{false};
    std::atomic<uint64_t> m_batchStart{0};
    CCriticalSection m_startedLock;
    std::vector<std::pair<DWORD, uint64_t>> m_startedProcesses; // by the batch, under m_startedLock
    IUninstallerBatchHost* m_batchHost = nullptr;
    IUninstallerManualHost* m_manualHost = nullptr;
    mutable CCriticalSection m_freedLock;
    uint64_t m_freedBytes = 0; // under m_freedLock
    uint64_t m_baseline = 0;   // under m_freedLock
    std::unique_ptr<WorkerThread> m_batchThread;
    std::unique_ptr<WorkerThread> m_singleThread;
    std::unique_ptr<WorkerThread> m_browserThread;
};
} // namespace appremover
