// Construction and destruction, the plain getters and setters, and the
// operations that forward to one sub-module by index.
#include "bundles/common/NorviProductModule.h"

#include "foundation/identity/TrackerBinding.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/Stopwatch.h"
#include "framework/module/TextGetter.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"

namespace
{
// The destructor sleeps this long between two looks at the busy flag, so it may notice the end of
// a run up to 50 ms late.
constexpr DWORD kBusyPollMs = 50;
// The answer when the index is unknown or the sub-module has no undo.
constexpr int64_t kNoUndoInfo = -1;

// The bundle's own text getters all go through here, so they treat null and short buffers alike.
int CopyText(const std::wstring& text, wchar_t* buffer, int length)
{
    return CopyTextToBuffer(text.c_str(), static_cast<int>(text.size()), buffer, length);
}

// Every sub-module implements the whole interface chain (the module contract),
// so its IModule pointer is the start of that chain.
IUndoResolveModule* Chain(IModule* module)
{
    // Not checked at run time; callers make sure through ModuleWith or HasType that the module is
    // there and has the type bits they ask for.
    return static_cast<IUndoResolveModule*>(module);
}

// All of the given bits must be set: type 0x2 does not satisfy bits 0x6. Bits of 0 accept any
// module that is not null.
bool HasType(IModule* module, int bits)
{
    return module != nullptr && (module->GetModuleType() & bits) == bits;
}

// Below any length, so a caller can tell a missing sub-module from an empty text.
constexpr int kTextFailure = -1;
} // namespace

// The destructor undoes these two steps in the opposite order, after the sub-modules are gone.
CNorviProductModule::CNorviProductModule()
{
    InitSharedLibrary();
    BindTracker(KvString(), 0, KvString(), 0);
}

// Ends all runs before it releases anything they use. It must not be called from within a run, for
// example from a notification, as it would wait for that same run to end. Hosts must still be
// valid here, because the release lines go to them through ReportLog.
CNorviProductModule::~CNorviProductModule()
{
    // Started once for the whole destructor, so each release line shows the time since the
    // beginning, waiting included, and not the time of one sub-module.
    Stopwatch watch = Stopwatch::StartNew();
    for (AsyncRunner* runner : {&m_checking, &m_solving, &m_switching})
    {
        if (runner->thread && runner->thread->IsRunning())
            runner->thread->StopAndWait();
    }
    // A run on a host's thread ends on its own; the host should have cancelled it.
    while (m_busy.load())
        Sleep(kBusyPollMs);
    // With no run left, the workers are stopped once more, including those that were idle in the
    // first pass, and then freed.
    for (AsyncRunner* runner : {&m_checking, &m_solving, &m_switching})
    {
        if (runner->thread)
        {
            runner->thread->StopAndWait();
            runner->thread.reset();
        }
    }
    // Done while the sub-modules are still loaded and the tracker is still bound.
    SaveStatistics();
    const KvString identifier = m_identifier.c_str();
    for (std::unique_ptr<LoadedSubModule>& entry : m_loaded)
    {
        KvString line;
        line.Format(L"%s ### Release: %s (%dms)", identifier.GetString(), entry->name.c_str(),
                    static_cast<int>(watch.GetElapsedMilliseconds()));
        // Written before the release, so if a sub-module hangs while unloading, the last line
        // names it.
        ReportLog(TraceLevel::kVerbose, line);
        entry->dll.reset();
    }
    m_loaded.clear();
    m_subModules.clear();
    UnbindTracker();
    ShutdownSharedLibrary();
}

// The entry, its icon and its name are added together, so the same position in the three lists
// means the same sub-module. Positions in m_loaded can differ from these when a sub-module did not
// load.
void CNorviProductModule::AddSubModule(const SubModuleEntry& entry, const ProductRect& icon)
{
    m_subModules.push_back(entry);
    m_images.moduleIcons.push_back(icon);
    m_images.moduleNames.push_back(entry.name);
}

int CNorviProductModule::GetTitle(wchar_t* buffer, int length)
{
    return CopyText(m_title, buffer, length);
}
int CNorviProductModule::GetIdentifier(wchar_t* buffer, int length)
{
    return CopyText(m_identifier, buffer, length);
}
int CNorviProductModule::GetDescription(wchar_t* buffer, int length)
{
    return CopyText(m_description, buffer, length);
}
int CNorviProductModule::GetDescriptionHeader(wchar_t* buffer, int length)
{
    return CopyText(m_descriptionHeader, buffer, length);
}
// No progress bit: hosts follow a bundle's progress through its own notifications.
int CNorviProductModule::GetModuleType()
{
    return ModuleType::kProductBundle;
}
// A bundle has nothing to register, so this and OnUnregister just answer success.
bool CNorviProductModule::OnRegister()
{
    return true;
}
bool CNorviProductModule::OnUnregister()
{
    return true;
}
int CNorviProductModule::GetState()
{
    return m_state.load();
}
// Takes any value and tells nobody; the runs send their notifications separately. A host can thus
// leave a running state on an idle bundle, which Cancel puts right.
void CNorviProductModule::SetState(int state)
{
    m_state = state;
}
int CNorviProductModule::GetRefCount()
{
    return m_refCount.load();
}
void CNorviProductModule::AddRef()
{
    ++m_refCount;
}
// Only counts: reaching 0 does not delete the object, so its owner still has to.
void CNorviProductModule::Release()
{
    --m_refCount;
}

// Gives the level stored by the last UpdateResult, without asking the sub-modules again. The lock
// keeps this read apart from UpdateResult, which may write on another thread. The argument is not
// used, as a bundle has no sub-results.
double CNorviProductModule::GetResultLevel(int)
{
    CSingleLock lock(m_lock);
    return m_resultLevel;
}

// Locked because UpdateResult replaces the string, and a copy taken during that could read freed
// memory. The two getters below lock for the same reason.
int CNorviProductModule::GetResultText(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_lock);
    return CopyText(m_resultText, buffer, length);
}

int CNorviProductModule::GetResultDescription(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_lock);
    return CopyText(m_resultDescription, buffer, length);
}

int CNorviProductModule::GetResultDetails(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_lock);
    return CopyText(m_resultDetails, buffer, length);
}

// Does nothing, in line with the missing progress bit in GetModuleType; SetHostCallbackOnProgress
// is the way to follow a bundle.
void CNorviProductModule::SetProgressCallback(ProgressCallback, void*) {}
int CNorviProductModule::GetProgressText(wchar_t* buffer, int length)
{
    return CopyText(m_progressText, buffer, length);
}
// Clears the overall value; the progress kept for each sub-module stays.
void CNorviProductModule::ResetProgress()
{
    m_progress = 0.0;
}
int CNorviProductModule::GetCheckBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_checkBtnTitle, buffer, length);
}
int CNorviProductModule::GetCheckAgainBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_checkAgainBtnTitle, buffer, length);
}
int CNorviProductModule::GetResolveBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_resolveBtnTitle, buffer, length);
}
bool CNorviProductModule::NeedToRebootAfterResolve()
{
    return m_rebootNeeded;
}
int CNorviProductModule::GetShortDescription(wchar_t* buffer, int length)
{
    return CopyText(m_shortDescription, buffer, length);
}

// The pointer is kept but not owned, so the host must stay valid as long as the bundle. A host
// added twice is told twice. No lock guards the list, which the runs walk through on their own
// threads, so hosts belong here before the first run starts.
bool CNorviProductModule::AddHost(INorviProductModuleHost* host)
{
    if (host == nullptr)
        return false;
    m_hosts.push_back(host);
    return true;
}

// There is one callback of each kind: a new one replaces the old, and null turns it off. The user
// data comes back as the first argument. As with the other setters below, the slot is written
// without a lock, so set it while no run is in progress.
void CNorviProductModule::SetHostCallbackOnProgress(void* userData, NorviProgressCallback callback)
{
    m_onProgress = {callback, userData};
}
void CNorviProductModule::SetHostCallbackOnLog(void* userData, NorviLogCallback callback)
{
    m_onLog = {callback, userData};
}
// Has to be set before the first call that loads the sub-modules, and even a plain question such
// as GetModulesCount does that.
void CNorviProductModule::SetHostCallbackOnLoadBegin(void* userData, NorviLoadCallback callback)
{
    m_onLoadBegin = {callback, userData};
}
void CNorviProductModule::SetHostCallbackOnLoadEnd(void* userData, NorviLoadCallback callback)
{
    m_onLoadEnd = {callback, userData};
}
// The index given to the callback tells the two levels apart: kModuleItself for the bundle's run,
// otherwise the sub-module that starts.
void CNorviProductModule::SetHostCallbackOnCheckBegin(void* userData, NorviRunCallback callback)
{
    m_onCheckBegin = {callback, userData};
}
void CNorviProductModule::SetHostCallbackOnCheckEnd(void* userData, NorviRunCallback callback)
{
    m_onCheckEnd = {callback, userData};
}
void CNorviProductModule::SetHostCallbackOnSolveBegin(void* userData, NorviRunCallback callback)
{
    m_onSolveBegin = {callback, userData};
}
void CNorviProductModule::SetHostCallbackOnSolveEnd(void* userData, NorviRunCallback callback)
{
    m_onSolveEnd = {callback, userData};
}
void CNorviProductModule::SetHostCallbackOnSwitchBegin(void* userData, NorviRunCallback callback)
{
    m_onSwitchBegin = {callback, userData};
}
void CNorviProductModule::SetHostCallbackOnSwitchEnd(void* userData, NorviRunCallback callback)
{
    m_onSwitchEnd = {callback, userData};
}

// Loads the sub-modules first, so the first call can take long and send the load notifications.
int CNorviProductModule::GetModulesCount()
{
    LoadModules();
    return GetLoadedCount();
}

// Counts what is loaded now and does not start loading, unlike GetModulesCount.
int CNorviProductModule::GetLoadedCount()
{
    return static_cast<int>(m_loaded.size());
}
double CNorviProductModule::GetProgress()
{
    return m_progress.load();
}

// The last percent relayed by the sub-module; -1.0 marks an unknown index, as 0 is a real
// progress.
double CNorviProductModule::GetProgressByIndex(int index)
{
    LoadModules();
    const LoadedSubModule* entry = Loaded(index);
    return entry ? entry->progress.load() : -1.0;
}

// True as soon as one sub-module could be resolved now: of kind kResolved, enabled, able to check,
// checked or with an aborted resolve, and with a level above 0. IsDueForResolve, which picks the
// sub-modules for the run itself, does not ask whether one is enabled.
bool CNorviProductModule::IsResolvable()
{
    LoadModules();
    for (int i = 0; i < GetLoadedCount(); ++i)
    {
        IModule* module = LoadedModule(i);
        if (m_loaded[i]->kind != SubModuleKind::kResolved || module == nullptr)
            continue;
        const int state = module->GetState();
        if ((state == ModuleState::kChecked || state == ModuleState::kResolveAborted) &&
            HasType(module, ModuleType::kCheck) && IsSubModuleEnabled(i) &&
            Chain(module)->GetResultLevel(kModuleItself) > 0.0)
            return true;
    }
    return false;
}

// Looks at the kind alone, so it can be true before any check has run; IsResolvable tells whether
// there is something to resolve now.
bool CNorviProductModule::HasAutomaticSolutions()
{
    LoadModules();
    for (const std::unique_ptr<LoadedSubModule>& entry : m_loaded)
    {
        if (entry->kind == SubModuleKind::kResolved)
            return true;
    }
    return false;
}

// A snapshot that covers runs on worker threads and on callers' threads alike. A run can start
// right after the answer, so the guard in TryEnterRun is what decides.
bool CNorviProductModule::IsBusy()
{
    return m_busy.load();
}

// Needs both the undo bit and the interface; if either is missing the answer is kNoUndoInfo.
int64_t CNorviProductModule::GetUndoInfoByIndex(int index)
{
    IModule* module = ModuleWith(index, ModuleType::kUndo);
    auto* undo = module ? dynamic_cast<IUndoResolveModule*>(module) : nullptr;
    return undo ? undo->GetUndoInfo() : kNoUndoInfo;
}

// Without a sub-module that can undo, this does nothing and gives no sign of it.
void CNorviProductModule::UndoResolveByIndex(int index, int64_t undoValue)
{
    IModule* module = ModuleWith(index, ModuleType::kUndo);
    if (auto* undo = module ? dynamic_cast<IUndoResolveModule*>(module) : nullptr)
        undo->UndoResolve(undoValue);
}

bool CNorviProductModule::HasGUI()
{
    return GetGUICtrl() != nullptr;
}
// Answered by fetching the control, so the question already makes the sub-module hand out its
// page.
bool CNorviProductModule::HasGUIByIndex(int index)
{
    return GetGUICtrlByIndex(index) != nullptr;
}

// Made on first use and then kept. A null is not remembered as an answer, so CreateGUICtrl is
// asked again at the next call.
CZoCtrl* CNorviProductModule::GetGUICtrl()
{
    if (m_guiCtrl == nullptr)
        m_guiCtrl = CreateGUICtrl();
    return m_guiCtrl;
}

CZoCtrl* CNorviProductModule::GetGUICtrlByIndex(int index)
{
    IModule* module = ModuleWith(index, ModuleType::kGui);
    auto* gui = module ? dynamic_cast<IGuiModule*>(module) : nullptr;
    return gui ? gui->GetGUICtrl() : nullptr;
}

void CNorviProductModule::ReleaseGUICtrl()
{
    DestroyGUICtrl();
}

// Uses LoadedModule and not ModuleWith, so that releasing a page does not first load the
// sub-modules.
void CNorviProductModule::ReleaseGUICtrlByIndex(int index)
{
    IModule* module = LoadedModule(index);
    if (!HasType(module, ModuleType::kGui))
        return;
    if (auto* gui = dynamic_cast<IGuiModule*>(module))
        gui->ReleaseGUICtrl();
}

// A bundle has no page of its own.
CZoCtrl* CNorviProductModule::CreateGUICtrl()
{
    return nullptr;
}

void CNorviProductModule::DestroyGUICtrl()
{
    // Only CreateGUICtrl makes the control, and it makes none.
    m_guiCtrl = nullptr;
}

// The common gate of the operations by index: it loads the sub-modules, then gives null for an
// index without a module or a module that lacks one of the bits. Bits of 0 ask just for a loaded
// module. The pointer belongs to the bundle and ends with it.
IModule* CNorviProductModule::ModuleWith(int index, int typeBits)
{
    LoadModules();
    IModule* module = LoadedModule(index);
    return module != nullptr && HasType(module, typeBits) ? module : nullptr;
}

// The switch interface is reached by a checked cast and not through Chain, so a module that has
// the bit but not the interface gives null.
ISwitchModule* CNorviProductModule::SwitchModuleAt(int index)
{
    IModule* module = ModuleWith(index, ModuleType::kSwitch);
    return module ? dynamic_cast<ISwitchModule*>(module) : nullptr;
}

// Does not load anything: before loading, as for an unknown index, the state is 0.
int CNorviProductModule::GetStateByIndex(int index)
{
    IModule* module = LoadedModule(index);
    return module ? module->GetState() : 0;
}

int CNorviProductModule::GetTitleByIndex(int index, wchar_t* buffer, int length)
{
    IModule* module = ModuleWith(index, 0);
    return module ? module->GetTitle(buffer, length) : kTextFailure;
}

int CNorviProductModule::GetIdentifierByIndex(int index, wchar_t* buffer, int length)
{
    IModule* module = ModuleWith(index, 0);
    return module ? module->GetIdentifier(buffer, length) : kTextFailure;
}

int CNorviProductModule::GetDescriptionByIndex(int index, wchar_t* buffer, int length)
{
    IModule* module = ModuleWith(index, 0);
    return module ? module->GetDescription(buffer, length) : kTextFailure;
}

int CNorviProductModule::GetDescriptionHeaderByIndex(int index, wchar_t* buffer, int length)
{
    IModule* module = ModuleWith(index, 0);
    return module ? module->GetDescriptionHeader(buffer, length) : kTextFailure;
}

// With 0 for an unknown index no type bit is set, so a caller's bit tests simply fail.
int CNorviProductModule::GetModuleTypeByIndex(int index)
{
    IModule* module = ModuleWith(index, 0);
    return module ? module->GetModuleType() : 0;
}

int CNorviProductModule::GetCheckBtnTitleByIndex(int index, wchar_t* buffer, int length)
{
    IModule* module = ModuleWith(index, ModuleType::kCheck);
    return module ? Chain(module)->GetCheckBtnTitle(buffer, length) : kTextFailure;
}

int CNorviProductModule::GetCheckAgainBtnTitleByIndex(int index, wchar_t* buffer, int length)
{
    IModule* module = ModuleWith(index, ModuleType::kCheck);
    return module ? Chain(module)->GetCheckAgainBtnTitle(buffer, length) : kTextFailure;
}

int CNorviProductModule::GetResolveBtnTitleByIndex(int index, wchar_t* buffer, int length)
{
    IModule* module = ModuleWith(index, ModuleType::kResolve);
    return module ? Chain(module)->GetResolveBtnTitle(buffer, length) : kTextFailure;
}

bool CNorviProductModule::NeedToRebootAfterResolveByIndex(int index)
{
    IModule* module = ModuleWith(index, ModuleType::kResolve);
    return module && Chain(module)->NeedToRebootAfterResolve();
}

// The sub-index goes on to the sub-module; kModuleItself asks for its own level. Here -1.0 means
// that there is no result to ask for, while 0 is a real level.
double CNorviProductModule::GetResultLevelByIndex(int index, int subIndex)
{
    IModule* module = ModuleWith(index, ModuleType::kResults);
    return module ? Chain(module)->GetResultLevel(subIndex) : -1.0;
}

// The last argument is not used: this and the three getters below ask for the sub-module as a
// whole.
int CNorviProductModule::GetResultTextByIndex(int index, wchar_t* buffer, int length, int)
{
    IModule* module = ModuleWith(index, ModuleType::kResults);
    return module ? Chain(module)->GetResultText(buffer, length, kModuleItself) : kTextFailure;
}

int CNorviProductModule::GetResultDescriptionByIndex(int index, wchar_t* buffer, int length, int)
{
    IModule* module = ModuleWith(index, ModuleType::kResults);
    return module ? Chain(module)->GetResultDescription(buffer, length, kModuleItself) : kTextFailure;
}

int CNorviProductModule::GetResultDetailsByIndex(int index, wchar_t* buffer, int length, int)
{
    IModule* module = ModuleWith(index, ModuleType::kResults);
    return module ? Chain(module)->GetResultDetails(buffer, length, kModuleItself) : kTextFailure;
}

int CNorviProductModule::GetSubResultsAsJSONByIndex(int index, wchar_t* buffer, int length, int)
{
    IModule* module = ModuleWith(index, ModuleType::kResults);
    return module ? Chain(module)->GetSubResultsAsJSON(buffer, length, kModuleItself) : kTextFailure;
}

// Answers 0 when there is no switch, not -1 as the text getters do.
int CNorviProductModule::GetSwitchStateByIndex(int index, const wchar_t* channel, int channelLength, int flags)
{
    ISwitchModule* switchModule = SwitchModuleAt(index);
    return switchModule ? switchModule->GetSwitchState(channel, channelLength, flags) : 0;
}

int CNorviProductModule::GetSwitchTextByIndex(int index, wchar_t* buffer, int length)
{
    ISwitchModule* switchModule = SwitchModuleAt(index);
    return switchModule ? switchModule->GetSwitchText(buffer, length) : kTextFailure;
}

int CNorviProductModule::GetSwitchOnBtnTitleByIndex(int index, wchar_t* buffer, int length)
{
    ISwitchModule* switchModule = SwitchModuleAt(index);
    return switchModule ? switchModule->GetSwitchOnBtnTitle(buffer, length) : kTextFailure;
}

int CNorviProductModule::GetSwitchOffBtnTitleByIndex(int index, wchar_t* buffer, int length)
{
    ISwitchModule* switchModule = SwitchModuleAt(index);
    return switchModule ? switchModule->GetSwitchOffBtnTitle(buffer, length) : kTextFailure;
}

// An unknown index gets a value of its own, so it is not mistaken for a sub-module without flags.
int CNorviProductModule::GetSubModuleFlags(int index)
{
    LoadModules();
    const LoadedSubModule* entry = Loaded(index);
    return entry ? entry->displayFlags : SubModuleDisplay::kUnknownIndex;
}

// An unknown index gives 0.
int CNorviProductModule::GetSubModuleKind(int index)
{
    LoadModules();
    const LoadedSubModule* entry = Loaded(index);
    return entry ? entry->kind.load() : 0;
}
