// What each queued action does, on its action thread.
#include "main/hosting/NorviProductsMachine.h"

#include "foundation/paths/KvFileFind.h"

#include "foundation/paths/KvPath.h"
#include "framework/include/ModuleTypes.h"

namespace
{
constexpr DWORD kLoadPollMs = 100;
constexpr DWORD kCancelPollMs = 100;
} // namespace

void CNorviProductsMachine::RunAction(const ProductAction& action)
{
    switch (action.type)
    {
    case ProductActionType::kLoadProducts:
        LoadProducts();
        break;
    case ProductActionType::kCheck:
        CheckProducts(action.first, action.second, action.third);
        break;
    case ProductActionType::kResolve:
        ResolveProducts(action.first, action.second);
        break;
    case ProductActionType::kSwitch:
        SwitchProduct(action.first, action.second);
        break;
    case ProductActionType::kCancel:
        CancelProducts(action.first);
        break;
    case ProductActionType::kRemoveHosts:
        RemoveAllHosts();
        break;
    default:
        break;
    }
}

void CNorviProductsMachine::LoadProducts()
{
    if (m_loaded.load())
        return;
    KvOSAL::KvPath folder(KvOSAL::KvFolderId::ProgramFolder);
    std::vector<KvString> names;
    if (folder.AppendComponent(L"products"))
    {
        for (KvOSAL::KvFileFind find(folder, L"*.*"); find.HasItem(); (void)find.FindNext())
        {
            const KvOSAL::KvFileSystemItem& item = find.GetItem();
            if (item.IsDirectory() && !item.IsDotEntry())
                names.push_back(item.GetFindData().cFileName);
        }
    }

    // Built aside and handed over whole: other threads read the list only once
    // the loaded flag says it is complete.
    std::vector<std::unique_ptr<CNorviProduct>> products;
    bool complete = true;
    for (size_t position = 0; position < names.size(); ++position)
    {
        if (m_stopping.load())
        {
            complete = false;
            break;
        }
        // Positions count every folder, kept or dropped, so a product keeps its
        // identifiers whatever happens to the folders before it.
        auto product =
            std::make_unique<CNorviProduct>(names[position], kFirstIdBase + kIdBaseStep * static_cast<int>(position));
        if (product->IsValid())
            products.push_back(std::move(product));
    }
    if (m_stopping.load())
        complete = false;
    m_products = std::move(products);
    if (complete)
        m_loaded = true;
}

void CNorviProductsMachine::CheckProducts(int product, int subModule, int flags)
{
    if (!WaitForProducts(kLoadPollMs))
        return;
    if (IsListed(product))
    {
        CNorviProduct* target = ProductAt(product);
        if (target->GetSubModuleCount() <= 0)
            return;
        if (subModule < 0)
            (void)target->ExecuteCheck();
        else
            (void)target->ExecuteCheckByIndex(subModule, flags);
        return;
    }
    // Every product shows as checking at once, then they run one after another.
    for (const std::unique_ptr<CNorviProduct>& each : m_products)
    {
        if (each->GetSubModuleCount() > 0)
            each->MarkChecking();
    }
    for (const std::unique_ptr<CNorviProduct>& each : m_products)
    {
        if (m_stopping.load())
            break;
        // A product cancelled meanwhile has left the checking state.
        if (each->GetModuleState() == ModuleState::kChecking && each->GetSubModuleCount() > 0)
            (void)each->ExecuteCheck();
    }
}

void CNorviProductsMachine::ResolveProducts(int product, int subModule)
{
    if (!WaitForProducts(kLoadPollMs))
        return;
    if (IsListed(product))
    {
        CNorviProduct* target = ProductAt(product);
        if (subModule >= 0)
            target->ExecuteResolveByIndex(subModule);
        else if (target->IsResolvable())
            (void)target->ExecuteResolve();
        return;
    }
    for (const std::unique_ptr<CNorviProduct>& each : m_products)
    {
        if (m_stopping.load())
            break;
        if (each->IsResolvable())
            (void)each->ExecuteResolve();
    }
}

void CNorviProductsMachine::SwitchProduct(int product, int subModule)
{
    if (!WaitForProducts(kLoadPollMs))
        return;
    if (IsListed(product) && subModule >= 0)
        (void)ProductAt(product)->ExecuteSwitchByIndex(subModule);
}

void CNorviProductsMachine::CancelEveryProduct()
{
    for (const std::unique_ptr<CNorviProduct>& each : m_products)
        (void)each->Cancel();
}

void CNorviProductsMachine::CancelProducts(int product)
{
    if (IsListed(product))
    {
        (void)ProductAt(product)->Cancel();
        return;
    }
    // Only the cancel that made the machine stop waits for the other actions:
    // two of them waiting for each other would never end.
    const bool first = !m_stopping.exchange(true);
    if (m_loaded.load())
        CancelEveryProduct();
    if (first)
        WaitForOtherActions();
}

void CNorviProductsMachine::WaitForOtherActions()
{
    // This action is one of the running ones.
    while (m_running.load() > 1)
        Sleep(kCancelPollMs);
}

void CNorviProductsMachine::RemoveAllHosts()
{
    {
        CSingleLock lock(m_hostLock);
        m_hosts.clear();
    }
    // Outside the machine-host lock: a product's host-list lock is never taken inside it.
    if (m_loaded.load())
    {
        for (const std::unique_ptr<CNorviProduct>& each : m_products)
            each->RemoveAllHosts();
    }
    m_noHosts = true;
}
