// The machine's queue, its action threads and its hosts.
#include "main/hosting/NorviProductsMachine.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <exception>

namespace
{
constexpr DWORD kQueuePollMs = 50;
constexpr DWORD kHostPollMs = 100;
constexpr DWORD kStopPollMs = 100;
constexpr char kActionThreadName[] = "CNorviProductsMachine::ActionThread";
} // namespace

CNorviProductsMachine::CNorviProductsMachine()
{
    (void)Queue(ProductAction{ProductActionType::kLoadProducts});
}

CNorviProductsMachine::~CNorviProductsMachine()
{
    {
        // From here no thread starts, and a thread that starts late runs nothing.
        CSingleLock lock(m_threadLock);
        m_destroying = true;
    }
    m_stopping = true;
    if (m_loaded)
        CancelEveryProduct();
    while (m_running.load() > 0)
        Sleep(kStopPollMs);
    RemoveAllHosts();

    std::vector<std::unique_ptr<WorkerThread>> threads;
    {
        CSingleLock lock(m_threadLock);
        threads.swap(m_threads);
    }
    for (std::unique_ptr<WorkerThread>& thread : threads)
    {
        thread->Stop(1, WorkerThread::kNoTimeLimit);
        thread.reset();
    }
    // The products leave the list before any of them goes: a bundle that
    // unloads frees its module pages, and each page then removes its host from
    // the machine, which must find no product, least of all a destroyed one.
    // No action thread runs any more, so nothing else reads the list.
    m_loaded = false;
    std::vector<std::unique_ptr<CNorviProduct>> products;
    products.swap(m_products);
    // In list order: each product waits for its bundle to become idle and unloads it.
    for (std::unique_ptr<CNorviProduct>& product : products)
        product.reset();
}

bool CNorviProductsMachine::WaitForProducts(DWORD stepMs)
{
    // A machine that stopped while loading never finishes loading: nobody may wait for it.
    while (!m_loaded.load() && !m_stopping.load())
        Sleep(stepMs);
    return m_loaded.load();
}

int CNorviProductsMachine::Check(int product, int subModule, int flags)
{
    if (!WaitForProducts(kQueuePollMs))
        return 0;
    return Queue(ProductAction{ProductActionType::kCheck, product, subModule, flags});
}

int CNorviProductsMachine::Resolve(int product, int subModule)
{
    if (!WaitForProducts(kQueuePollMs))
        return 0;
    return Queue(ProductAction{ProductActionType::kResolve, product, subModule});
}

int CNorviProductsMachine::Switch(int product, int subModule)
{
    if (!WaitForProducts(kQueuePollMs))
        return 0;
    return Queue(ProductAction{ProductActionType::kSwitch, product, subModule});
}

void CNorviProductsMachine::Cancel(int product)
{
    if (!WaitForProducts(kQueuePollMs) || m_stopping.load())
        return;
    (void)Queue(ProductAction{ProductActionType::kCancel, product});
}

int CNorviProductsMachine::AddProductHost(CNorviProductHost* host, int product)
{
    if (host == nullptr || !WaitForProducts(kHostPollMs))
        return 0;
    if (IsListed(product))
    {
        m_noHosts = false;
        ProductAt(product)->AddHost(host);
        return 1;
    }
    int count = 0;
    for (const std::unique_ptr<CNorviProduct>& each : m_products)
    {
        m_noHosts = false;
        each->AddHost(host);
        ++count;
    }
    return count;
}

bool CNorviProductsMachine::IsProductBusy(int product)
{
    return IsListed(product) && ProductAt(product)->IsBusy();
}

CNorviProduct* CNorviProductsMachine::GetProduct(int index)
{
    return IsListed(index) ? ProductAt(index) : nullptr;
}

void CNorviProductsMachine::AddMachineHost(CNorviProductsMachineHost* host)
{
    if (host == nullptr)
        return;
    CSingleLock lock(m_hostLock);
    m_noHosts = false;
    m_hosts.push_back(host);
}

void CNorviProductsMachine::RemoveMachineHost(CNorviProductsMachineHost* host)
{
    // The busy notice is delivered under this lock: once it is taken, no call to the host is under way.
    CSingleLock lock(m_hostLock);
    m_hosts.erase(std::remove(m_hosts.begin(), m_hosts.end(), host), m_hosts.end());
}

void CNorviProductsMachine::RemoveAllHostsAsync()
{
    if (m_noHosts.load())
        return;
    (void)WaitForProducts(kHostPollMs);
    (void)Queue(ProductAction{ProductActionType::kRemoveHosts});
}

void CNorviProductsMachine::RemoveProductHost(CNorviProductHost* host)
{
    if (host == nullptr || !m_loaded.load())
        return;
    for (const std::unique_ptr<CNorviProduct>& each : m_products)
        each->RemoveHost(host);
}

int CNorviProductsMachine::GetProductCount()
{
    return m_loaded.load() ? static_cast<int>(m_products.size()) : 0;
}

int CNorviProductsMachine::FindProductOfSubModule(const KvString& identifier)
{
    for (int product = 0; product < GetProductCount(); ++product)
    {
        if (FindSubModule(product, identifier) >= 0)
            return product;
    }
    return -1;
}

int CNorviProductsMachine::FindSubModule(int product, const KvString& identifier)
{
    if (!IsListed(product))
        return -1;
    CNorviProduct* owner = ProductAt(product);
    const int count = owner->GetSubModuleCount();
    for (int index = 0; index < count; ++index)
    {
        const NorviModuleInfo* info = owner->GetSubModuleInfo(index);
        if (info != nullptr && info->identifier.CompareNoCase(identifier.GetString()) == 0)
            return index;
    }
    return -1;
}

KvString CNorviProductsMachine::SubModuleIdentifiers()
{
    KvString identifiers;
    for (int product = 0; product < GetProductCount(); ++product)
    {
        CNorviProduct* owner = ProductAt(product);
        const int count = owner->GetSubModuleCount();
        for (int index = 0; index < count; ++index)
        {
            const NorviModuleInfo* info = owner->GetSubModuleInfo(index);
            if (info == nullptr || info->identifier.IsEmpty())
                continue;
            if (!identifiers.IsEmpty())
                identifiers += L", ";
            identifiers += info->identifier;
        }
    }
    return identifiers;
}

void CNorviProductsMachine::RefreshIdleProducts()
{
    for (int product = 0; product < GetProductCount(); ++product)
    {
        if (!ProductAt(product)->IsBusy())
            ProductAt(product)->RefreshResults();
    }
}

bool CNorviProductsMachine::IsListed(int product) const
{
    return m_loaded.load() && product >= 0 && product < static_cast<int>(m_products.size());
}

CNorviProduct* CNorviProductsMachine::ProductAt(int product) const
{
    return m_products[static_cast<size_t>(product)].get();
}

int CNorviProductsMachine::Queue(const ProductAction& action)
{
    {
        CSingleLock lock(m_queueLock);
        m_queue.push_back(action);
    }
    return StartActionThread();
}

// Each start runs exactly one queued action, the oldest: as many actions run
// side by side as were queued while others ran.
int CNorviProductsMachine::StartActionThread()
{
    CSingleLock lock(m_threadLock);
    if (m_destroying.load())
        return 0;
    WorkerThread* idle = nullptr;
    for (const std::unique_ptr<WorkerThread>& thread : m_threads)
    {
        if (!thread->IsRunning())
        {
            idle = thread.get();
            break;
        }
    }
    if (idle == nullptr)
    {
        m_threads.push_back(std::make_unique<WorkerThread>(&CNorviProductsMachine::ActionThread,
                                                           static_cast<ThreadParam*>(this), CrashHandlerThreadFilter,
                                                           kActionThreadName));
        idle = m_threads.back().get();
    }
    if (idle->Start())
        return 1;
    // The action stays queued: the next thread that starts takes it.
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### An action thread did not start");
    return 0;
}

ProductAction CNorviProductsMachine::TakeAction()
{
    CSingleLock lock(m_queueLock);
    if (m_queue.empty())
        return ProductAction{};
    const ProductAction action = m_queue.front();
    m_queue.pop_front();
    return action;
}

DWORD __cdecl CNorviProductsMachine::ActionThread(ThreadParam* parameter)
{
    auto* machine = dynamic_cast<CNorviProductsMachine*>(parameter);
    if (machine != nullptr)
        machine->RunNextAction();
    return 0;
}

void CNorviProductsMachine::RunNextAction()
{
    EnterAction();
    try
    {
        const ProductAction action = TakeAction();
        if (!m_destroying.load())
            RunAction(action);
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### product action failed: %hs", error.what());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### product action failed");
    }
    LeaveAction();
}

void CNorviProductsMachine::EnterAction()
{
    CSingleLock lock(m_runningLock);
    if (++m_running == 1)
        NotifyBusy(true);
}

void CNorviProductsMachine::LeaveAction()
{
    CSingleLock lock(m_runningLock);
    if (--m_running <= 0)
    {
        m_running = 0;
        NotifyBusy(false);
    }
}

// Under the running-count lock: busy and idle reach the hosts in the order
// the count changed, once per stretch of overlapping actions.
void CNorviProductsMachine::NotifyBusy(bool busy)
{
    CSingleLock lock(m_hostLock);
    for (CNorviProductsMachineHost* host : m_hosts)
    {
        try
        {
            host->OnBusyChanged(busy);
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### a machine host failed on a busy change");
        }
    }
}
