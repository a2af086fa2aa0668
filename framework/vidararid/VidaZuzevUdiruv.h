#pragma once
// CVidaZuzevUdiruv: the base of a module's vidararid task, a watch that runs in
// the tray program and tells the user when something needs attention. A task
// class sets its descriptor in its constructor and supplies its run body and
// its answers to the host's three entry actions:
//
//   class CFreeSpaceVidaRarid : public CVidaZuzevUdiruv
//   {
//       CFreeSpaceVidaRarid() { m_descriptor.id = L"FreeSpaceVidaRarid"; ... }
//       void OnStart() override {}
//       void Run() override                      // on "VidaZuzevUdiruv::RunThread"
//       {
//           while (WaitForSingleObject(GetRunEvent(), kPauseMs) == WAIT_TIMEOUT && !IsStopping())
//               if (DriveIsFull()) { InformHost(FullEntry()); return; }
//       }
//       bool OnEntry1(VidaRaridEntry entry) override { ... InformHost(entry); ... }
//   };
//
// The module object hands the task to its holder (CCheckModule::AddVidaRarid);
// the tray's outside host starts it with its sink and stops it before the
// module is released. Entries given to InformHost are queued and sent to the
// host, in order, by the task's inform worker ("CVidaZuzevUdiruv::InformHostThread");
// entries queued while no host is set are dropped. Start clears the stop mark,
// so a task started again after Stop runs and sends as it did the first time;
// a run body that has ended by itself may also be started again without Stop.
// Start and Stop come from the host, one call at a time.
//
// The base destructor stops the task, but by then a task class's own members
// are gone: a task class whose run body or entry sending uses its members
// calls Stop in its own destructor.
#include "framework/include/VidaRaridInterfaces.h"
#include "framework/module/Reporter.h"
#include "framework/vidararid/VidaRaridRecords.h"
#include "platform/Handles.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include "platform/CriticalSection.h"

#include <atomic>
#include <deque>
#include <memory>

class CVidaZuzevUdiruv : public IVidaZuzevUdiruv, public ThreadParam, public ModuleExtensions::CReporter
{
  public:
    static constexpr const char* kRunWorkerName = "VidaZuzevUdiruv::RunThread";
    static constexpr const char* kInformWorkerName = "CVidaZuzevUdiruv::InformHostThread";

    CVidaZuzevUdiruv() = default;
    ~CVidaZuzevUdiruv() override;
    CVidaZuzevUdiruv(const CVidaZuzevUdiruv&) = delete;
    CVidaZuzevUdiruv& operator=(const CVidaZuzevUdiruv&) = delete;

    // IVidaZuzevUdiruv
    int GetSettingsAsXML(wchar_t* buffer, int length) override;
    bool Start(IVidaRaridHost* host) override;
    bool Stop() override;
    bool OnEntryAction1(const wchar_t* entryXml, int length) override;
    bool OnEntryAction2(const wchar_t* entryXml, int length) override;
    bool OnEntryAction3(const wchar_t* entryXml, int length) override;

    // For task classes.
    virtual void OnStart() = 0; // once per Start, before the run body starts
    virtual void Run() = 0;     // the body, on the run worker
    virtual bool OnEntry1(VidaRaridEntry entry) = 0;
    virtual bool OnEntry2(VidaRaridEntry entry) = 0;
    virtual bool OnEntry3(VidaRaridEntry entry) = 0;

    // Queues an entry for the host, stamped with this task's id and whether it
    // may solve by itself; any thread.
    void InformHost(VidaRaridEntry entry);
    // True from Stop until the next Start.
    [[nodiscard]] bool IsStopping() const { return m_stopMark; }
    // Entries the inform worker has not taken yet.
    [[nodiscard]] size_t GetQueuedEntryCount() const;
    // Manual-reset, signalled by Stop: the run body's pause. Null before the first Start.
    [[nodiscard]] HANDLE GetRunEvent() const { return m_runEvent.Get(); }
    // The run body's pause: true when the time ran out (or there is no run event),
    // false once Stop has signalled it. Loop while it answers true.
    [[nodiscard]] bool WaitForStopEvent(DWORD milliseconds) const;
    // The newer generation's name.
    [[nodiscard]] bool Pause(DWORD milliseconds) const { return WaitForStopEvent(milliseconds); }
    [[nodiscard]] bool IsRunThreadActive() const;

    // The host sink outside Start and Stop, for a host that hands entries over by itself.
    void SetHostEntrySink(IVidaRaridHost* host);
    void ClearHostEntrySink();
    // Hands the entry to the sink at once, on the calling thread, past the queue
    // of InformHost; nothing without a sink.
    void SendEntryToHostNow(const VidaRaridEntry& entry);

  protected:
    VidaRaridDescriptor m_descriptor;

  private:
    using EntryAction = bool (CVidaZuzevUdiruv::*)(VidaRaridEntry);

    static DWORD __cdecl RunThreadProc(ThreadParam* parameter);
    static DWORD __cdecl InformHostThreadProc(ThreadParam* parameter);
    [[nodiscard]] bool MakeRunEvent();
    void SendQueuedEntries();
    bool HandOver(EntryAction action, const wchar_t* entryXml, int length);

    std::deque<VidaRaridEntry> m_queue;
    std::atomic<bool> m_stopMark{false};
    std::unique_ptr<WorkerThread> m_informWorker;
    std::unique_ptr<WorkerThread> m_runWorker;
    UniqueHandle m_runEvent;
    // Guards the host, the queue and the inform worker's pointer.
    mutable CCriticalSection m_taskLock;
    IVidaRaridHost* m_host = nullptr;
};
