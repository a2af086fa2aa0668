#pragma once
// The reading source of the CPU and temperature widgets: an outside
// monitoring module (IMonitoringModule) loaded on a worker thread of its own,
// so the window thread never waits for the DLL. Each reading is kept here and
// announced to the widget's window by a posted message; the window reads it
// back on its own thread.
//
//   CMonitoringSource source(path, 2000, {}, "CCPUMonitorCtrl::LoadThread");
//   source.Start();                          // loads on the load thread
//   source.SetTarget(this, kReadingMessage); // readings from now on are posted
//   ... on kReadingMessage: source.GetReading() ...
//   source.Stop();                           // load thread, StopMonitoring, unload
//
// Only a module whose type has bits 0x40 and 2 and that offers the interface
// is accepted; its progress callback is set only then, and any other module is
// unloaded at once.
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/MonitoringInterfaces.h"
#include "framework/loading/ModuleLoader.h"
#include "platform/CriticalSection.h"
#include "platform/ThreadParam.h"
#include "platform/Wnd.h"
#include "platform/WorkerThread.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CMonitoringSource : public ThreadParam
{
  public:
    // The result text is read into a buffer of this size, so at most 9 characters show.
    static constexpr int kTextBufferLength = 10;
    static constexpr int kModuleOwnInterval = 0;

    struct Reading
    {
        double level = 0.0;
        std::wstring text;
        bool valid = false;
    };

    // interval 0: the module's own; skipLoading answers true when nothing should load.
    CMonitoringSource(std::wstring modulePath, int intervalMs, std::function<bool()> skipLoading,
                      const char* threadName);
    ~CMonitoringSource() override;
    CMonitoringSource(const CMonitoringSource&) = delete;
    CMonitoringSource& operator=(const CMonitoringSource&) = delete;

    void Start();
    // Readings are posted to the window from now on; one is posted at once when there is one.
    void SetTarget(CWnd* window, UINT message);
    void Stop();

    [[nodiscard]] bool IsMonitoring() const { return m_monitor.load() != nullptr; }
    [[nodiscard]] bool IsLoading() const { return m_loadThread && m_loadThread->IsRunning(); }
    [[nodiscard]] Reading GetReading() const;

  private:
    static DWORD __cdecl LoadThread(ThreadParam* parameter);
    static bool __stdcall OnProgress(void* userData, double* percent, const wchar_t* text, int textLength);
    void Load();
    void TakeReading();
    void Announce() const;

    std::wstring m_modulePath;
    int m_interval;
    std::function<bool()> m_skipLoading;
    ModuleLoader m_loader;
    std::atomic<IMonitoringModule*> m_monitor{nullptr};
    std::atomic<IResultModule*> m_results{nullptr};
    std::atomic<CWnd*> m_target{nullptr};
    std::atomic<UINT> m_message{0};
    mutable CCriticalSection m_readingLock;
    Reading m_reading;
    std::unique_ptr<WorkerThread> m_loadThread;
};
