#pragma once
// A stand-in for the tray's outside vidararid host: it loads a module DLL as
// the tray does, collects the module's vidararid tasks, reads their settings,
// starts them with itself as the entry sink, hands entry actions back, and
// records every entry it receives, in the order they arrive.
//
//   VidaRaridTestHost host;
//   ASSERT_TRUE(host.LoadModule(L"Watchsample"));
//   IVidaZuzevUdiruv* task = host.Task(0);
//   task->Start(&host);
//   ASSERT_TRUE(host.WaitForEntries(20));
//   task->OnEntryAction1(...host.Entry(3).text...);
//   task->Stop();
//
// The destructor stops every task before the module is destroyed, as the real
// host must.
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/VidaRaridInterfaces.h"
#include "framework/vidararid/VidaRaridRecords.h"
#include "platform/Handles.h"

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class VidaRaridTestHost final : public IVidaRaridHost
{
  public:
    struct Received
    {
        std::wstring text; // as sent: the byte form of the document
        VidaRaridEntry entry;
        DWORD threadId = 0;
    };

    VidaRaridTestHost() = default;
    ~VidaRaridTestHost() override;
    VidaRaridTestHost(const VidaRaridTestHost&) = delete;
    VidaRaridTestHost& operator=(const VidaRaridTestHost&) = delete;

    // modules\<name>\<name>.dll beside the test program; false when it does not
    // load or its module object holds no vidararid tasks.
    [[nodiscard]] bool LoadModule(const std::wstring& name);
    [[nodiscard]] int TaskCount() const;
    [[nodiscard]] IVidaZuzevUdiruv* Task(int index) const;
    // Asked as a host asks: the length first, then the text.
    [[nodiscard]] static std::wstring Settings(IVidaZuzevUdiruv& task);

    void ReceiveEntry(const wchar_t* entryXml, int length) override;
    // True once at least count entries have arrived (waits up to 20 s).
    [[nodiscard]] bool WaitForEntries(size_t count);
    [[nodiscard]] size_t EntryCount() const;
    [[nodiscard]] Received Entry(size_t index) const;
    [[nodiscard]] std::vector<Received> Entries() const;
    // Makes the sink throw on the next entry, as a failing host would.
    void FailNextEntry() { m_failNext = true; }
    // Called with every entry as it arrives, before it is kept.
    void OnEntry(std::function<void(const Received&)> observer) { m_observer = std::move(observer); }

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Received> m_entries;
    bool m_failNext = false;
    std::function<void(const Received&)> m_observer;

    UniqueLibrary m_library;
    IModule* m_module = nullptr;
    IVidaRaridHolder* m_holder = nullptr;
};
