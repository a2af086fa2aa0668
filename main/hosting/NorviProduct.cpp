// Construction, destruction and the operations of a product.
#include "main/hosting/NorviProduct.h"

#include "main/services/HostSettings.h"

#include "foundation/paths/KvPath.h"
#include "framework/include/ModuleTypes.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr DWORD kBusyPollMs = 100;

struct KindWord
{
    const wchar_t* word;
    int kind;
};
// Searched in this order, case-sensitive: the first word the name holds decides.
constexpr KindWord kKindWords[] = {
    {L"fast", 1}, {L"clean", 2}, {L"PallorBasics", 2}, {L"safe", 3}, {L"PallorPremium", 3},
};

int KindOfName(const KvString& name)
{
    // The order of the table matters when a name holds several words: "safeclean" gives 2, because
    // clean is tried before safe. A name with none of them gives 0.
    for (const KindWord& entry : kKindWords)
    {
        if (name.Find(entry.word) >= 0)
            return entry.kind;
    }
    return 0;
}

KvOSAL::KvPath BundlePath(const KvString& name)
{
    // For the name abc this builds products\abc\abc.dll under the program folder. An empty path
    // reports failure, and the constructor then loads nothing.
    KvOSAL::KvPath path(KvOSAL::KvFolderId::ProgramFolder);
    if (!path.AppendComponent(L"products") || !path.AppendComponent(name))
        return KvOSAL::KvPath();
    path.SetFileTitle(name);
    path.SetExtension(L"dll");
    return path;
}
} // namespace

CNorviProduct::CNorviProduct(const KvString& name, int idBase) : m_idBase(idBase), m_name(name)
{
    const KvOSAL::KvPath path = BundlePath(name);
    // With no path or no module the constructor returns with m_bundle null. The object still
    // exists, IsValid is false, and the operations below check for that case.
    IModule* module = path.IsEmpty() ? nullptr : m_loader.LoadModule(path.GetPathString());
    if (module == nullptr)
        return;
    // Only a product bundle is driven as one; another module is destroyed and freed at once.
    if ((module->GetModuleType() & ModuleType::kBundle) == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### %s is no product bundle", path.GetPath());
        m_loader.Unload();
        return;
    }
    // The cast relies on the kBundle test above. The product registers itself as host before
    // LoadSubModules, so that events raised during loading already reach it.
    m_bundle = static_cast<INorviProductModule*>(module);
    (void)m_bundle->AddHost(this);
    m_kind = KindOfName(name);
    // A virtual call in a constructor runs this class's version; an override in a derived class
    // would not be reached.
    LoadSubModules();
}

CNorviProduct::~CNorviProduct()
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Destroy %s", m_info.identifier.GetString());
    if (m_bundle != nullptr)
    {
        // The flag goes up before the bundle is told to cancel, so OnProgress answers false from
        // this moment on.
        m_cancelRequested = true;
        m_bundle->Cancel();
        // The DLL must stay loaded while its code is still running, so this waits, without a time
        // limit, until the bundle is idle. Events can still arrive during the wait.
        while (m_bundle->IsBusy())
            Sleep(kBusyPollMs);
    }
    m_loader.Unload();
    m_bundle = nullptr;
}

void CNorviProduct::LoadSubModules()
{
    if (m_bundle == nullptr || m_subModulesLoaded)
        return;
    (void)m_bundle->LoadModules();
    // Set between the two calls on purpose: InitModInfo reads the sub-module records only when
    // this flag is up, and the bundle can count them only after LoadModules.
    m_subModulesLoaded = true;
    InitModInfo();
}

void CNorviProduct::AddHost(CNorviProductHost* host)
{
    if (host == nullptr)
        return;
    CSingleLock lock(m_hostListLock);
    // The list holds plain pointers and does not own the hosts. A host added twice hears each
    // event twice.
    m_hosts.push_back(host);
}

void CNorviProduct::RemoveAllHosts()
{
    // Waits for an event being delivered: once this returns no host is called again.
    CSingleLock lock(m_hostListLock);
    m_hosts.clear();
}

void CNorviProduct::RemoveHost(CNorviProductHost* host)
{
    CSingleLock lock(m_hostListLock);
    // Removes every entry for this host, including duplicates; an unknown host changes nothing.
    std::erase(m_hosts, host);
}

void CNorviProduct::RefreshResults()
{
    // Sub-modules first, then the product, then the hosts, so they find everything re-read. No run
    // has ended here, so EndOfRun is not involved and the checked flags stay as they are.
    for (int index = 0; index < GetSubModuleCount(); ++index)
        RefreshRecord(index);
    RefreshProduct();
    ForEachHost([this](CNorviProductHost* host) { host->OnCheckEnd(this, kModuleItself); });
}

void CNorviProduct::MarkChecking()
{
    if (m_bundle != nullptr)
        m_bundle->SetState(ModuleState::kChecking);
    ForEachHost([this](CNorviProductHost* host) { host->OnCheckBegin(this, kModuleItself); });
}

int CNorviProduct::GetSubModuleCount()
{
    // The bundle's count can be ahead of m_records while the records have not been read, which is
    // why IsRecordIndex tests an index against both.
    if (m_bundle != nullptr)
        return m_bundle->GetModulesCount();
    CSingleLock lock(m_infoLock);
    return static_cast<int>(m_records.size());
}

const NorviModuleInfo* CNorviProduct::GetInfo()
{
    CSingleLock lock(m_infoLock);
    return &m_info;
}

bool CNorviProduct::IsRecordIndex(int index)
{
    if (index < 0 || index >= GetSubModuleCount())
        return false;
    CSingleLock lock(m_infoLock);
    return index < static_cast<int>(m_records.size());
}

const NorviModuleInfo* CNorviProduct::GetSubModuleInfo(int index)
{
    if (!IsRecordIndex(index))
        return nullptr;
    CSingleLock lock(m_infoLock);
    return &m_records[static_cast<size_t>(index)].info;
}

// Has to come before a run is started: a cancel flag left from the last run would make OnProgress
// answer false at once and EndOfRun record the new run as not checked.
void CNorviProduct::ClearRunFlags()
{
    m_cancelRequested = false;
    m_resolving = false;
}

KvString CNorviProduct::RemoteChannel() const
{
    return GetRemoteServerIp();
}

bool CNorviProduct::ExecuteCheck()
{
    if (m_bundle == nullptr)
        return false;
    ClearRunFlags();
    const KvString channel = RemoteChannel();
    m_bundle->ExecuteCheck(channel.GetString(), channel.GetLength(), kDefaultRunFlags);
    return true;
}

bool CNorviProduct::ExecuteCheckByIndex(int index, int flags)
{
    if (m_bundle == nullptr)
        return false;
    ClearRunFlags();
    const KvString channel = RemoteChannel();
    m_bundle->ExecuteCheckByIndex(index, channel.GetString(), channel.GetLength(), flags);
    return true;
}

bool CNorviProduct::ExecuteSwitchByIndex(int index)
{
    if (m_bundle == nullptr)
        return false;
    ClearRunFlags();
    m_bundle->ExecuteSwitchByIndex(index, kDefaultRunFlags);
    return true;
}

bool CNorviProduct::GetSwitchStateByIndex(int index)
{
    if (m_bundle == nullptr)
        return false;
    const KvString channel = RemoteChannel();
    // Any answer other than 1 counts as off, whatever its reason.
    return m_bundle->GetSwitchStateByIndex(index, channel.GetString(), channel.GetLength(), kDefaultRunFlags) == 1;
}

bool CNorviProduct::IsResolvable()
{
    return m_bundle != nullptr && m_bundle->IsResolvable();
}

bool CNorviProduct::HasAutomaticSolutions()
{
    return m_bundle != nullptr && m_bundle->HasAutomaticSolutions();
}

bool CNorviProduct::ExecuteResolve()
{
    if (m_bundle == nullptr)
        return false;
    // Unlike the other runs this one raises m_resolving. The end of the run does not lower it:
    // IsResolving stays true until a check, a switch or a single resolve goes through
    // ClearRunFlags.
    m_cancelRequested = false;
    m_bundle->ExecuteResolve(kDefaultRunFlags);
    m_resolving = true;
    return true;
}

void CNorviProduct::ExecuteResolveByIndex(int index)
{
    if (m_bundle == nullptr)
        return;
    ClearRunFlags();
    m_bundle->ExecuteResolveByIndex(index, kDefaultRunFlags);
}

CZoCtrl* CNorviProduct::GetGUICtrl()
{
    if (m_bundle == nullptr || !m_bundle->HasGUI())
        return nullptr;
    return m_bundle->GetGUICtrl();
}

CZoCtrl* CNorviProduct::GetGUICtrlByIndex(int index)
{
    if (m_bundle == nullptr || !m_bundle->HasGUIByIndex(index))
        return nullptr;
    return m_bundle->GetGUICtrlByIndex(index);
}

void CNorviProduct::ReleaseGUICtrl()
{
    if (m_bundle != nullptr)
        m_bundle->ReleaseGUICtrl();
}

void CNorviProduct::ReleaseGUICtrlByIndex(int index)
{
    if (m_bundle == nullptr)
        return;
    // Giving back a sub-module's own page marks it as resolved. Its result and the product's are
    // then re-read, since work done on the page may have changed both. The info lock is released
    // before that, at the end of the inner block.
    m_bundle->ReleaseGUICtrlByIndex(index);
    if (IsRecordIndex(index))
    {
        CSingleLock lock(m_infoLock);
        m_records[static_cast<size_t>(index)].info.resolved = true;
    }
    RefreshRecord(index);
    RefreshProduct();
}

bool CNorviProduct::Cancel()
{
    // Raised before the bundle's Cancel, so an event arriving during that call already sees it. It
    // stays up until the next run starts.
    m_cancelRequested = true;
    if (m_bundle != nullptr)
        m_bundle->Cancel();
    return true;
}

const NorviResult* CNorviProduct::GetResultText()
{
    CSingleLock lock(m_resultsLock);
    return &m_result;
}

const NorviResult* CNorviProduct::GetResultTextByIndex(int index)
{
    if (index < 0)
        return GetResultText();
    if (!IsRecordIndex(index))
        return nullptr;
    // Refreshed before the locks below are taken; RefreshRecord takes and releases the same two
    // itself.
    RefreshRecord(index);
    CSingleLock info(m_infoLock);
    CSingleLock results(m_resultsLock);
    return &m_records[static_cast<size_t>(index)].result;
}

double CNorviProduct::GetProgress()
{
    return m_bundle != nullptr ? m_bundle->GetProgress() : 0.0;
}

double CNorviProduct::GetProgressByIndex(int index)
{
    if (index < 0)
        return GetProgress();
    return m_bundle != nullptr ? m_bundle->GetProgressByIndex(index) : 0.0;
}

KvString& CNorviProduct::GetExtraTextByIndex(KvString& text, int index)
{
    // Emptied first, so a bad index gives an empty text and not what the caller's string held
    // before. The reference returned is the caller's own string.
    text.Empty();
    if (!IsRecordIndex(index))
        return text;
    CSingleLock info(m_infoLock);
    CSingleLock extra(m_extraTextLock);
    text = m_records[static_cast<size_t>(index)].extraText;
    return text;
}

bool CNorviProduct::IsBusy()
{
    return m_bundle != nullptr && m_bundle->IsBusy();
}

void CNorviProduct::SetSubModuleEnabled(int index, bool enabled)
{
    if (m_bundle != nullptr)
        m_bundle->SetSubModuleEnabled(index, enabled);
}

bool CNorviProduct::IsSubModuleEnabled(int index)
{
    // Without a bundle a sub-module counts as enabled.
    return m_bundle == nullptr || m_bundle->IsSubModuleEnabled(index);
}

int CNorviProduct::GetModuleState()
{
    return m_bundle != nullptr ? m_bundle->GetState() : ModuleState::kInitial;
}

int CNorviProduct::GetSubModuleState(int index)
{
    if (index < 0)
        return GetModuleState();
    return m_bundle != nullptr ? m_bundle->GetStateByIndex(index) : ModuleState::kInitial;
}

bool CNorviProduct::IsSubModuleShownOnce(int index)
{
    CSingleLock lock(m_infoLock);
    // Tests the index against the records alone, not through IsRecordIndex, so asking for this
    // flag makes no call into the bundle.
    return index >= 0 && index < static_cast<int>(m_records.size()) && m_records[static_cast<size_t>(index)].shownOnce;
}

void CNorviProduct::SetSubModuleShownOnce(int index, bool shown)
{
    CSingleLock lock(m_infoLock);
    if (index >= 0 && index < static_cast<int>(m_records.size()))
        m_records[static_cast<size_t>(index)].shownOnce = shown;
}

int CNorviProduct::GetLoadedSubModuleCount()
{
    return m_bundle != nullptr ? m_bundle->GetLoadedCount() : 0;
}
