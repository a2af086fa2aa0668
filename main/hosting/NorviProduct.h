#pragma once
// CNorviProduct: the main program's host of one product bundle,
// products\<name>\<name>.dll. It loads the bundle and its sub-modules, keeps a
// description of the product and of each sub-module (texts, button titles,
// images, results), starts runs on the bundle, and relays every event the
// bundle reports to the registered CNorviProductHost objects.
//
// The product machine creates one per product folder on its action thread and
// keeps it only when IsValid (a bundle was accepted). Runs are started from
// the machine's action threads; events are relayed on the thread that reports
// them, under the host-list lock, so RemoveAllHosts returns only once no event
// is being delivered: after it, no host is called again.
#include "main/hosting/NorviProductHost.h"

#include "foundation/text/KvString.h"
#include "framework/include/NorviProductInterfaces.h"
#include "framework/loading/ModuleLoader.h"
#include "platform/ThreadParam.h"

#include "platform/CriticalSection.h"

#include <atomic>
#include <vector>

class CZoCtrl;

struct NorviSubModuleRecord
{
    NorviModuleInfo info;
    NorviResult result;
    KvString extraText; // no operation sets it
    bool shownOnce = false;
};

class CNorviProduct : public IProgressHost,
                      public ThreadParam,
                      public INorviProductModuleHost,
                      public INorviProductState
{
  public:
    // Loads products\<name>\<name>.dll of the program folder and, when it is a
    // product bundle, its sub-modules.
    CNorviProduct(const KvString& name, int idBase);
    ~CNorviProduct() override;
    CNorviProduct(const CNorviProduct&) = delete;
    CNorviProduct& operator=(const CNorviProduct&) = delete;

    virtual void LoadSubModules();
    virtual bool AreSubModulesLoaded() { return m_subModulesLoaded.load(); }
    // Not from inside an event of this product (the host-list lock is held there).
    virtual void AddHost(CNorviProductHost* host);
    virtual void RemoveAllHosts();
    // Returns once an event in delivery to the host has returned; the host is not called again.
    virtual void RemoveHost(CNorviProductHost* host);
    // Re-reads every sub-module's result and the product's, then OnCheckEnd (-1) to the hosts.
    virtual void RefreshResults();
    // Shows the product as checking before its turn in a check of all products.
    virtual void MarkChecking();
    virtual int GetSubModuleCount();
    virtual const NorviModuleInfo* GetInfo();
    // Null for an index out of range. Valid until the bundle loads again.
    virtual const NorviModuleInfo* GetSubModuleInfo(int index);
    virtual bool ExecuteCheck();
    virtual bool ExecuteCheckByIndex(int index, int flags);
    virtual bool ExecuteSwitchByIndex(int index);
    virtual bool GetSwitchStateByIndex(int index);
    virtual bool IsResolvable();
    virtual bool HasAutomaticSolutions();
    virtual bool ExecuteResolve();
    virtual void ExecuteResolveByIndex(int index);
    virtual CZoCtrl* GetGUICtrl();
    virtual CZoCtrl* GetGUICtrlByIndex(int index);
    virtual void ReleaseGUICtrl();
    virtual void ReleaseGUICtrlByIndex(int index);
    virtual bool Cancel();
    virtual const NorviResult* GetResultText();
    // Index below 0: the product's; null out of range; else refreshed first.
    const NorviResult* GetResultTextByIndex(int index) override;
    virtual double GetProgress();
    virtual double GetProgressByIndex(int index);
    virtual KvString& GetExtraTextByIndex(KvString& text, int index);
    virtual bool IsBusy();
    virtual int GetIdBase() { return m_idBase; }
    virtual bool IsResolving() { return m_resolving.load(); }
    // 1 fast, 2 clean, 3 safe, 0 other: from the product's name.
    virtual int GetProductKind() { return m_kind; }
    virtual void SetSubModuleEnabled(int index, bool enabled);
    virtual bool IsSubModuleEnabled(int index);

    // The bundle's run state (ModuleState), 0 without a bundle.
    int GetModuleState() override;
    int GetSubModuleState(int index) override;
    // Under the info lock: the page sets it on the window's thread while the machine's threads run.
    bool IsSubModuleShownOnce(int index) override;
    void SetSubModuleShownOnce(int index, bool shown) override;
    // Sub-modules loaded so far, without loading them.
    int GetLoadedSubModuleCount();
    [[nodiscard]] const KvString& GetName() const { return m_name; }

    // INorviProductModuleHost: the bundle's events. Called from the bundle's
    // DLL, so nothing thrown may leave them.
    void OnLoadBegin(INorviProductModule* module) override;
    void OnLoadEnd(INorviProductModule* module) override;
    void OnCheckBegin(INorviProductModule* module, int index) override;
    void OnCheckEnd(INorviProductModule* module, int index) override;
    void OnSwitchBegin(INorviProductModule* module, int index) override;
    void OnSwitchEnd(INorviProductModule* module, int index) override;
    void OnSolveBegin(INorviProductModule* module, int index) override;
    void OnSolveEnd(INorviProductModule* module, int index) override;
    bool OnProgress(INorviProductModule* module, int index) override;
    void OnLog(INorviProductModule* module, int level, const wchar_t* text, int textLength) override;
    void OnProductEvent(INorviProductModule* module) override;
    // True while a bundle is held.
    bool IsHostAlive() override { return m_bundle != nullptr; }
    bool IsValid() { return m_bundle != nullptr; }

  private:
    // NorviProductInfo.cpp
    void InitModInfo();
    void ReadRecords();
    void ReadImages();
    // Index -1: the product.
    void Refresh(int index);
    void RefreshRecord(int index);
    void RefreshProduct();
    [[nodiscard]] bool IsRecordIndex(int index);

    // NorviProductEvents.cpp
    // Relays to every valid host under the host-list lock, so RemoveAllHosts
    // waits for an event in delivery and no host is called once it returned.
    template <typename Call> void ForEachHost(Call call)
    {
        CSingleLock lock(m_hostListLock);
        for (CNorviProductHost* host : m_hosts)
        {
            if (!IsHostValid(host))
                continue;
            try
            {
                call(host);
            }
            catch (...)
            {
                // One failing host must not keep the others from hearing the event.
                ReportHostFailure();
            }
        }
    }
    static bool IsHostValid(CNorviProductHost* host);
    void ReportHostFailure();
    void EndOfRun(int index, bool solve);

    void ClearRunFlags();
    KvString RemoteChannel() const;

    NorviModuleInfo m_info;
    int m_idBase;
    int m_kind = 0;
    ModuleLoader m_loader;
    KvString m_name;
    INorviProductModule* m_bundle = nullptr;
    std::vector<CNorviProductHost*> m_hosts;
    std::vector<NorviSubModuleRecord> m_records;
    NorviResult m_result;
    std::atomic<bool> m_subModulesLoaded{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_resolving{false};
    CCriticalSection m_infoLock;
    CCriticalSection m_resultsLock;
    CCriticalSection m_extraTextLock;
    CCriticalSection m_hostListLock;
};
