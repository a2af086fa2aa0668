#pragma once
// CNorviProductsMachine owns every product of the main program: one
// CNorviProduct per folder below products\ that holds a product bundle. Every
// long operation on products (loading, checks, resolutions, switches, cancels,
// host removal) is queued and run on a background thread named
// "CNorviProductsMachine::ActionThread", so the window thread never waits for
// a bundle.
//
//   auto machine = std::make_unique<CNorviProductsMachine>();   // products load at once
//   machine->AddMachineHost(host);       // OnBusyChanged(true) / (false)
//   machine->AddProductHost(host, -1);   // waits until the products are loaded
//   machine->Check(-1, -1, -1);          // all products, one after another
//   ... on close:
//   machine->Cancel(-1);                 // stopping: final
//   machine->RemoveAllHostsAsync();  while (!machine->HasNoHosts()) pump;
//   while (machine->IsBusy()) pump;
//   machine.reset();                     // joins every action thread, unloads the bundles
//
// Locks, never nested but in this order: the running-count lock, inside which
// the machine-host lock is taken; a product's host-list lock only during its
// own relay. The queue lock and the thread-list lock are taken alone.
#include "main/hosting/NorviProduct.h"
#include "main/hosting/NorviProductHost.h"

#include "foundation/text/KvString.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include "platform/CriticalSection.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

// One queued request; arguments an action does not take are -1.
struct ProductAction
{
    int type = 0;
    int first = -1;
    int second = -1;
    int third = -1;
};

namespace ProductActionType
{
constexpr int kNone = 0;
constexpr int kLoadProducts = 1;
constexpr int kCheck = 2;   // product, sub-module, check flags
constexpr int kResolve = 3; // product, sub-module
constexpr int kSwitch = 4;  // product, sub-module
constexpr int kCancel = 5;  // product
constexpr int kRemoveHosts = 6;
} // namespace ProductActionType

class CNorviProductsMachine : public ThreadParam, public INorviProductsMachine
{
  public:
    static constexpr int kFirstIdBase = 1525;
    static constexpr int kIdBaseStep = 50;

    // Starts loading the products from the program folder's products\ at once.
    CNorviProductsMachine();
    // Stops every action, removes the hosts, joins the action threads and
    // destroys the products (each waits for its bundle to become idle).
    ~CNorviProductsMachine() override;
    CNorviProductsMachine(const CNorviProductsMachine&) = delete;
    CNorviProductsMachine& operator=(const CNorviProductsMachine&) = delete;

    // INorviProductsMachine
    int Check(int product, int subModule, int flags) override;
    int Resolve(int product, int subModule) override;
    int Switch(int product, int subModule) override;
    void Cancel(int product) override;
    int AddProductHost(CNorviProductHost* host, int product) override;
    bool IsBusy() override { return m_running.load() > 0; }
    bool IsProductBusy(int product) override;
    CNorviProduct* GetProduct(int index) override;
    INorviProductState* GetProductState(int index) override { return GetProduct(index); }

    void AddMachineHost(CNorviProductsMachineHost* host);
    // Returns once a busy notice in delivery to the host has returned; the host is not called again.
    void RemoveMachineHost(CNorviProductsMachineHost* host);
    // Queues the removal of every machine and product host; HasNoHosts tells when it is done.
    void RemoveAllHostsAsync();
    // Removes the host from every product; an event already in delivery to it has returned by then.
    // Not from inside an event (the product's host-list lock is held there).
    void RemoveProductHost(CNorviProductHost* host) override;
    [[nodiscard]] bool HasNoHosts() const { return m_noHosts.load(); }
    [[nodiscard]] bool IsLoaded() const { return m_loaded.load(); }
    [[nodiscard]] bool IsStopping() const { return m_stopping.load(); }
    int GetProductCount();
    // Index of the first product with a sub-module of that identifier (any case), -1 if none.
    int FindProductOfSubModule(const KvString& identifier);
    // Index of the sub-module in that product, -1 if none.
    int FindSubModule(int product, const KvString& identifier);
    // Every identifier FindProductOfSubModule knows, in product order, joined by ", ".
    KvString SubModuleIdentifiers();
    void RefreshIdleProducts();

  private:
    static DWORD __cdecl ActionThread(ThreadParam* parameter);

    int Queue(const ProductAction& action);
    int StartActionThread();
    ProductAction TakeAction();
    void RunNextAction();
    void EnterAction();
    void LeaveAction();
    void NotifyBusy(bool busy);
    // Waits in steps until the products are loaded; false when the machine
    // stopped before they were (nothing is to be done then).
    bool WaitForProducts(DWORD stepMs);

    // NorviProductsMachineActions.cpp
    void RunAction(const ProductAction& action);
    void LoadProducts();
    void CheckProducts(int product, int subModule, int flags);
    void ResolveProducts(int product, int subModule);
    void SwitchProduct(int product, int subModule);
    void CancelProducts(int product);
    void RemoveAllHosts();
    void CancelEveryProduct();
    void WaitForOtherActions();
    [[nodiscard]] bool IsListed(int product) const;
    [[nodiscard]] CNorviProduct* ProductAt(int product) const;

    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_loaded{false};
    // Written by the loading action before m_loaded is set; read only after.
    std::vector<std::unique_ptr<CNorviProduct>> m_products;
    std::vector<CNorviProductsMachineHost*> m_hosts;
    std::atomic<bool> m_noHosts{true};
    std::deque<ProductAction> m_queue;
    std::vector<std::unique_ptr<WorkerThread>> m_threads;
    std::atomic<int> m_running{0};
    std::atomic<bool> m_destroying{false};
    CCriticalSection m_queueLock;
    CCriticalSection m_runningLock;
    CCriticalSection m_hostLock;
    CCriticalSection m_threadLock;
};
