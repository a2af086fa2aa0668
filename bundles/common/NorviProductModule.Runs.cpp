// The runs: check-all, resolve-all, and check, resolve or switch of one
// sub-module, on the caller's thread or on the bundle's worker threads; the
// progress relay that turns a sub-module's own progress into the bundle's.
#include "bundles/common/NorviProductModule.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/text/TextFormat.h"
#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cmath>
#include <cwchar>

namespace
{
// The state question and the switch itself are both given this value, so they ask about and change
// the same thing.
constexpr int kSwitchParameter = 32;
// Levels of the bundle's log lines: one line as each sub-module starts, timings in detail.
constexpr int kStartLineLevel = TraceLevel::kError;
// Just this answer counts as on. SwitchSubModule takes any other state value as off and so asks
// the sub-module to switch on.
constexpr int kSwitchedOn = 1;
constexpr int kResultTextNumberBase = 10;

// The cast is not checked at run time, so it holds only for objects that implement the whole
// chain. Callers here test the type bit of an ability before they use it through this pointer.
IUndoResolveModule* Chain(IModule* module)
{
    return static_cast<IUndoResolveModule*>(module);
}

// Used for the names in events and trace lines. The text passed in keeps its spelling, which the
// log lines and reports still show.
KvString Upper(const std::wstring& text)
{
    KvString upper = text.c_str();
    upper.MakeUpper();
    return upper;
}

// Rounding up keeps a small level visible: 0.2 becomes "1" and 33.3 becomes "34", so just a level
// of 0 or below gives no positive number.
KvString WholeNumber(double value)
{
    KvString text;
    text.Format(L"%d", static_cast<int>(std::ceil(value)));
    return text;
}

void SendEvent(const wchar_t* category, const wchar_t* action, const KvString& label, const KvString& value)
{
    TrackEvent(category, action, label, value, KvString(), 0);
}

// Whole seconds since start, rounded up; the tick count wraps as an unsigned count.
int SecondsSince(DWORD start)
{
    // The unsigned difference stays right across a wrap: from 0xFFFFFF00 to 0x00000100 it is
    // 0x200, which is 512 ms and counts as 1 second.
    const DWORD elapsed = GetTickCount() - start;
    return static_cast<int>(std::ceil(elapsed / 1000.0));
}

// The result text of a sub-module read as a number: "3" is 3, anything else 0.
int ResultTextNumber(IModule* module)
{
    // The first call has no buffer and asks for the size; the second fills a buffer of exactly
    // that size.
    const int length = Chain(module)->GetResultText(nullptr, 0, kModuleItself);
    if (length <= 0)
        return 0;
    std::wstring text(static_cast<size_t>(length), L'\0');
    Chain(module)->GetResultText(text.data(), length, kModuleItself);
    // wcstol reads the leading number and stops at the first other character, so "12 files" gives
    // 12 and a text that starts with a letter gives 0.
    return static_cast<int>(wcstol(text.c_str(), nullptr, kResultTextNumberBase));
}
} // namespace

// Test and set are one atomic step, so of two threads that start a run together just one gets
// true. Whoever gets true must call LeaveRun, or later runs return at once and the destructor
// waits for good.
bool CNorviProductModule::TryEnterRun()
{
    bool idle = false;
    return m_busy.compare_exchange_strong(idle, true);
}

// This must be the last step of a run: the destructor waits for the flag and then frees the
// members. Until then a host that starts a new run from an end notification is turned away.
void CNorviProductModule::LeaveRun()
{
    m_busy = false;
}

// Runs on the caller's thread and returns when the run is over. If another run is in progress it
// returns at once, without any notification.
void CNorviProductModule::ExecuteCheck(const wchar_t* channel, int channelLength, int flags)
{
    RunCheckAll(channel, channelLength, flags);
}

void CNorviProductModule::ExecuteResolve(int flags)
{
    RunResolveAll(flags);
}

void CNorviProductModule::ExecuteCheckByIndex(int index, const wchar_t* channel, int channelLength, int flags)
{
    RunByIndex(RunKind::Check, index, channel, channelLength, flags);
}

void CNorviProductModule::ExecuteResolveByIndex(int index, int flags)
{
    RunByIndex(RunKind::Solve, index, nullptr, 0, flags);
}

// The flags have no effect on a switch: RunByIndex hands just the index to SwitchSubModule.
void CNorviProductModule::ExecuteSwitchByIndex(int index, int flags)
{
    RunByIndex(RunKind::Switch, index, nullptr, 0, flags);
}

// kDefaultRunFlags stands for "the sub-module's own check flags". Other values pass unchanged, and
// without a loaded entry the default value itself comes back.
int CNorviProductModule::CheckFlagsFor(int index, int flags)
{
    const LoadedSubModule* entry = Loaded(index);
    return flags == kDefaultRunFlags && entry ? entry->defaultCheckFlags : flags;
}

// Checks the sub-modules one after another in load order, leaving out kinds below kChecked. Hosts
// hear the bundle's begin and end around those of the sub-modules.
void CNorviProductModule::RunCheckAll(const wchar_t* channel, int channelLength, int flags)
{
    LoadModules();
    if (!TryEnterRun())
        return;
    // Cleared after the guard: a cancel left from an earlier run must not stop this one, and a
    // refused call must not take back the cancel of the run in progress.
    m_cancel = false;
    SetState(ModuleState::kChecking);
    const KvString identifier = Upper(m_identifier);
    SendEvent(L"PRODUCTS", L"CHECK", identifier, KvString());
    NotifyBegin(RunKind::Check, kModuleItself);
    ReportProgress(0.0);

    // The number of sub-modules to check is needed before the first one starts, because
    // RelayProgress divides by it. With 5 loaded and 3 of kind kChecked or higher, each is worth a
    // third of the progress.
    int count = 0;
    for (const std::unique_ptr<LoadedSubModule>& entry : m_loaded)
        count += entry->kind >= SubModuleKind::kChecked ? 1 : 0;
    if (count > 0)
    {
        m_runSize = count;
        m_doneCount = 0;
        for (int j = 0; j < GetLoadedCount() && !IsCancelled(); ++j)
        {
            // The same test as in the count above, so m_doneCount reaches m_runSize when nothing
            // is cancelled.
            if (m_loaded[j]->kind < SubModuleKind::kChecked)
                continue;
            // Set before the check starts, so that progress relayed during it is credited to this
            // sub-module.
            m_currentIndex = j;
            CheckSubModule(j, channel, channelLength, CheckFlagsFor(j, flags));
            ++m_doneCount;
        }
    }
    // A cancelled run has not looked at every sub-module, so its level would mislead and is not
    // sent.
    if (!IsCancelled())
        SendEvent(L"STATS", L"RESULTLEVEL", identifier, WholeNumber(ProblemLevel(nullptr)));

    // With no current sub-module the closing 100 is told for the bundle alone. After a cancel,
    // ReportProgress still stores the 100 but tells nobody.
    m_currentIndex = -1;
    SetState(IsCancelled() ? ModuleState::kCheckAborted : ModuleState::kChecked);
    ReportProgress(100.0);
    NotifyEnd(RunKind::Check, kModuleItself);
    LeaveRun();
}

// Due means: of kind kResolved, checked or with an aborted resolve, and with a result level above
// 0. A sub-module already resolved is therefore left out of the next run. The index must lie
// within m_loaded, as it is used before any range test.
bool CNorviProductModule::IsDueForResolve(int index)
{
    IModule* module = LoadedModule(index);
    if (m_loaded[index]->kind != SubModuleKind::kResolved || module == nullptr)
        return false;
    const int state = module->GetState();
    return (state == ModuleState::kChecked || state == ModuleState::kResolveAborted) &&
           (module->GetModuleType() & ModuleType::kResults) && Chain(module)->GetResultLevel(kModuleItself) > 0.0;
}

// Works in two passes: first it lists the sub-modules that are due, then it resolves them in load
// order. A logger report is kept only for a run that has something to resolve.
void CNorviProductModule::RunResolveAll(int flags)
{
    LoadModules();
    if (!TryEnterRun())
        return;
    m_cancel = false;
    SetState(ModuleState::kResolving);
    SendEvent(L"PRODUCTS", L"SOLVE", Upper(m_identifier), KvString());
    NotifyBegin(RunKind::Solve, kModuleItself);
    ReportProgress(0.0);
    // A negative id means no report, and the closing part below is then skipped.
    m_reportId = -1;

    // The list is fixed before the first resolve, so the run size is known from the start. A
    // sub-module that becomes due during the run waits for the next one.
    std::vector<int> due;
    for (int j = 0; j < GetLoadedCount(); ++j)
    {
        if (IsDueForResolve(j))
            due.push_back(j);
    }
    if (!due.empty())
    {
        m_reportId = LoggerOpenReport(m_title.c_str(), m_identifier.c_str());
        m_runSize = static_cast<int>(due.size());
        m_doneCount = 0;
        for (int j : due)
        {
            if (IsCancelled())
                break;
            // Resolving one sub-module can change the state or level of a later one, so each is
            // asked again. One that is skipped is not counted: with 3 listed and 1 no longer due,
            // the report tells 2.
            if (!IsDueForResolve(j))
                continue;
            m_currentIndex = j;
            ResolveSubModule(j, flags);
            LoggerAddChildReport(m_reportId, m_loaded[j]->name.c_str());
            ++m_doneCount;
        }
    }
    SetState(IsCancelled() ? ModuleState::kResolveAborted : ModuleState::kResolved);
    // The current index is cleared after this step, so the 100 is told for the last resolved
    // sub-module as well as for the bundle.
    ReportProgress(100.0);
    m_currentIndex = -1;
    NotifyEnd(RunKind::Solve, kModuleItself);

    if (m_reportId >= 0)
    {
        const KvString format = LoadLocalizedString(L"IDS_REPORT_PRODUCT_RESULT", true).GetString();
        LoggerAddReportStatistics(m_reportId, FormatLocalizedText(format, {m_doneCount.load()}), KvString());
        // The second argument is 1 for a cancelled run and 0 for a complete one.
        LoggerEndReport(m_reportId, IsCancelled() ? 1 : 0, 0);
    }
    // The run is left after the report is closed; a new run would overwrite m_reportId while it is
    // still in use.
    LeaveRun();
}

// Wraps the run of one sub-module in the same frame as a run over all: guard, state, begin,
// progress, end. A switch leaves the bundle's state as it is. An index without a loaded sub-module
// does no work, but begin and end are still told.
void CNorviProductModule::RunByIndex(RunKind kind, int index, const wchar_t* channel, int channelLength, int flags)
{
    LoadModules();
    if (!TryEnterRun())
        return;
    m_cancel = false;
    if (kind == RunKind::Check)
        SetState(ModuleState::kChecking);
    else if (kind == RunKind::Solve)
        SetState(ModuleState::kResolving);
    NotifyBegin(kind, kModuleItself);
    ReportProgress(0.0);
    // With a run of one the sub-module's percent is also the bundle's: 0 * 100 / 1 + 40 / 1 is 40.
    m_runSize = 1;
    if (Loaded(index) != nullptr)
    {
        m_currentIndex = index;
        m_doneCount = 0;
        if (kind == RunKind::Check)
            CheckSubModule(index, channel, channelLength, CheckFlagsFor(index, flags));
        else if (kind == RunKind::Solve)
            ResolveSubModule(index, flags);
        else
            SwitchSubModule(index);
    }
    if (kind == RunKind::Check)
        SetState(IsCancelled() ? ModuleState::kCheckAborted : ModuleState::kChecked);
    else if (kind == RunKind::Solve)
        SetState(IsCancelled() ? ModuleState::kResolveAborted : ModuleState::kResolved);
    ReportProgress(100.0);
    m_currentIndex = -1;
    NotifyEnd(kind, kModuleItself);
    LeaveRun();
}

// The sub-module reports its progress to the relay from now on.
void CNorviProductModule::AttachProgressRelay(IModule* module, int type)
{
    // The pointer travels as void*, and ProgressRelay casts it back to IProgressHost*. Both sides
    // must name the same type, or the address could point at another base of this object.
    if (type & ModuleType::kProgress)
        Chain(module)->SetProgressCallback(&CNorviProductModule::ProgressRelay, static_cast<IProgressHost*>(this));
}

// Readies a sub-module for a check or resolve; a null module is skipped. The relay is attached
// before the run so that the first progress report already reaches the bundle.
void CNorviProductModule::PrepareRun(IModule* module, int type, int neededBit, int runningState)
{
    if (module == nullptr)
        return;
    AttachProgressRelay(module, type);
    // Only a run that will happen marks the sub-module running: one without the
    // bit is skipped and would otherwise stay "running" for good, as nothing ends it.
    if (type & neededBit)
        module->SetState(runningState);
    if (type & ModuleType::kProgress)
        Chain(module)->ResetProgress();
}

// The sub-module at index when it can run (loaded, of a kind), after the
// line that tells its start; null otherwise.
LoadedSubModule* CNorviProductModule::StartSubModule(int index, const wchar_t* action)
{
    LoadedSubModule* entry = Loaded(index);
    if (entry == nullptr || !entry->dll || entry->kind < SubModuleKind::kListedOnly)
        return nullptr;
    KvString line;
    line.Format(L"%s ### %s: %s", m_identifier.c_str(), action, entry->name.c_str());
    ReportLog(kStartLineLevel, line);
    return entry;
}

// True means that ExecuteCheck was called. A sub-module without the check bit still gets its begin
// and end notification, so hosts see complete pairs.
bool CNorviProductModule::CheckSubModule(int index, const wchar_t* channel, int channelLength, int flags)
{
    LoadedSubModule* entry = StartSubModule(index, L"Check");
    if (entry == nullptr)
        return false;
    // Set as soon as a check is started, even when the sub-module turns out to have none.
    m_checked = true;
    const DWORD start = GetTickCount();

    IModule* module = entry->dll->GetModule();
    // A null module gets type 0, so the bit tests below fail and nothing is called on it.
    const int type = module ? module->GetModuleType() : 0;
    PrepareRun(module, type, ModuleType::kCheck, ModuleState::kChecking);
    NotifyBegin(RunKind::Check, index);
    bool ran = false;
    if (type & ModuleType::kCheck)
    {
        Chain(module)->ExecuteCheck(channel, channelLength, flags);
        ran = true;
    }
    // Taken before the events and result questions below, so their time does not count.
    const int seconds = SecondsSince(start);

    // A cancelled check tells nothing of its duration or results.
    if (!IsCancelled())
    {
        const KvString name = Upper(entry->name);
        KvString duration;
        duration.Format(L"%d", seconds);
        CrashHandlerTraceW(TraceLevel::kVerbose, L"STATS: DURATION IN SEC CHECK %s: %s", name.GetString(),
                           duration.GetString());
        if (type & ModuleType::kResults)
        {
            // A sub-module with kNoLevel sends no level, but the number in its result text is
            // still sent.
            if (!(entry->displayFlags & SubModuleDisplay::kNoLevel))
                SendEvent(L"STATS", L"RESULTLEVEL", name, WholeNumber(Chain(module)->GetResultLevel(flags)));
            KvString number;
            number.Format(L"%d", ResultTextNumber(module));
            SendEvent(L"STATS", L"RESULTTEXT", name, number);
        }
    }
    NotifyEnd(RunKind::Check, index);
    return ran;
}

// Follows the same steps as CheckSubModule, but sends no result events and traces its duration
// after a cancel too.
bool CNorviProductModule::ResolveSubModule(int index, int flags)
{
    LoadedSubModule* entry = StartSubModule(index, L"Solve");
    if (entry == nullptr)
        return false;
    const DWORD start = GetTickCount();

    IModule* module = entry->dll->GetModule();
    const int type = module ? module->GetModuleType() : 0;
    PrepareRun(module, type, ModuleType::kResolve, ModuleState::kResolving);
    NotifyBegin(RunKind::Solve, index);
    bool ran = false;
    if (type & ModuleType::kResolve)
    {
        Chain(module)->ExecuteResolve(flags);
        ran = true;
    }
    KvString seconds;
    seconds.Format(L"%d", SecondsSince(start));
    CrashHandlerTraceW(TraceLevel::kVerbose, L"STATS: DURATION IN SEC SOLVE %s: %s", Upper(entry->name).GetString(),
                       seconds.GetString());
    NotifyEnd(RunKind::Solve, index);
    return ran;
}

// Turns the sub-module to the opposite of its present state. Unlike a check or resolve, it tells
// no begin for a sub-module that lacks the needed bits.
bool CNorviProductModule::SwitchSubModule(int index)
{
    LoadedSubModule* entry = StartSubModule(index, L"Switch");
    if (entry == nullptr)
        return false;

    IModule* module = entry->dll->GetModule();
    // Both bits are needed: a sub-module that can switch but reports no progress is refused.
    constexpr int kNeeded = ModuleType::kSwitch | ModuleType::kProgress;
    if (module == nullptr || (module->GetModuleType() & kNeeded) != kNeeded)
        return false;
    AttachProgressRelay(module, ModuleType::kProgress);
    NotifyBegin(RunKind::Switch, index);
    bool ran = false;
    if (auto* switchModule = dynamic_cast<ISwitchModule*>(module))
    {
        const KvString name = Upper(entry->name);
        // The event names the change asked for, not the present state: a sub-module that is on
        // sends SWITCH_OFF and gets Switch(0).
        const bool isOn = switchModule->GetSwitchState(nullptr, 0, kSwitchParameter) == kSwitchedOn;
        SendEvent(L"MODULES", isOn ? L"SWITCH_OFF" : L"SWITCH_ON", name, KvString());
        switchModule->Switch(isOn ? 0 : 1, kSwitchParameter);
        ran = true;
    }
    NotifyEnd(RunKind::Switch, index);
    return ran;
}

// The callback every sub-module reports its progress to; false makes it stop.
bool __stdcall CNorviProductModule::ProgressRelay(void* userData, double* percent, const wchar_t*, int)
{
    auto* self = dynamic_cast<CNorviProductModule*>(static_cast<IProgressHost*>(userData));
    if (self == nullptr)
        return false;
    // A call without a percent moves no progress, but it still gets the answer whether to go on.
    if (percent != nullptr)
        self->RelayProgress(percent);
    return !self->IsCancelled();
}

// Turns the sub-module's percent into the bundle's. With 4 to run, 1 done and the current one at
// 50, the value is 1 * 100 / 4 + 50 / 4 = 37.5. The run size must not be 0, which is why each run
// sets it before the first sub-module starts.
void CNorviProductModule::RelayProgress(double* percent)
{
    const double runSize = m_runSize.load();
    ReportProgress(m_doneCount.load() * 100.0 / runSize + *percent / runSize);
    const int current = m_currentIndex.load();
    // Answers are not looked at here: the step above has taken the cancel.
    for (INorviProductModuleHost* host : m_hosts)
    {
        if (IsAlive(host))
            host->OnProgress(this, kModuleItself);
        LoadedSubModule* entry = Loaded(current);
        if (entry == nullptr)
            continue;
        // Stored before the host is told, because OnProgress carries no value: a host that asks
        // GetProgressByIndex from there reads the new percent.
        entry->progress = *percent;
        if (IsAlive(host))
            host->OnProgress(this, current);
    }
    if (m_onProgress.function)
    {
        m_onProgress.function(m_onProgress.userData, this, percent, kModuleItself);
        if (current >= 0)
            m_onProgress.function(m_onProgress.userData, this, percent, current);
    }
}

// During a run this just sets the flag. The sub-module learns of it from the relay's next answer,
// and the run then ends itself with its own state and notifications.
void CNorviProductModule::Cancel()
{
    m_cancel = true;
    if (m_busy.load())
        return;
    // An idle bundle that a host left in a running state is put to rest.
    if (GetState() == ModuleState::kChecking)
    {
        // Set before the hosts are told, so that one asking for the state in OnCheckEnd reads the
        // aborted one.
        SetState(ModuleState::kCheckAborted);
        ForEachAliveHost([this](INorviProductModuleHost* host) { host->OnCheckEnd(this, kModuleItself); });
    }
    else if (GetState() == ModuleState::kResolving)
    {
        SetState(ModuleState::kResolveAborted);
        ForEachAliveHost([this](INorviProductModuleHost* host) { host->OnSolveEnd(this, kModuleItself); });
    }
}

// Each kind of run has one worker, made at its first start and reused until the destructor. The
// thread gets this object as ThreadParam*, the type its body casts back from.
void CNorviProductModule::StartAsync(AsyncRunner& runner, ThreadProcedure procedure, const char* name, int index)
{
    LoadModules();
    if (!runner.thread)
        runner.thread =
            std::make_unique<WorkerThread>(procedure, static_cast<ThreadParam*>(this), CrashHandlerThreadFilter, name);
    // A run in progress keeps its own current index; the new run would return at once anyway.
    if (runner.thread->IsRunning() || IsBusy())
        return;
    // Stored before Start, because the thread body reads it first and could otherwise take the
    // index of the previous run.
    runner.index = index;
    // Set already here, so the opening progress step of a run by index names its sub-module too.
    m_currentIndex = index;
    // A failed start leaves a trace line and no answer to the caller; no begin notification will
    // follow.
    if (!runner.thread->Start())
        CrashHandlerTraceA(TraceLevel::kError, "ERROR: %s did not start", name);
}

// The argument is not used: the thread runs with kDefaultRunFlags, so each sub-module is checked
// with its own default flags.
void CNorviProductModule::ExecuteAsyncCheck(int)
{
    StartAsync(m_checking, &CNorviProductModule::CheckingThread, "CNorviProductModule::CheckingThread", kModuleItself);
}

void CNorviProductModule::ExecuteAsyncResolve(int)
{
    StartAsync(m_solving, &CNorviProductModule::SolvingThread, "CNorviProductModule::SolvingThread", kModuleItself);
}

// Shares its worker with ExecuteAsyncCheck, so a start of one is ignored while the other runs.
void CNorviProductModule::ExecuteCheckAsyncByIndex(int index, int)
{
    StartAsync(m_checking, &CNorviProductModule::CheckingThread, "CNorviProductModule::CheckingThread", index);
}

void CNorviProductModule::ExecuteResolveAsyncByIndex(int index, int)
{
    StartAsync(m_solving, &CNorviProductModule::SolvingThread, "CNorviProductModule::SolvingThread", index);
}

void CNorviProductModule::ExecuteSwitchAsyncByIndex(int index, int)
{
    StartAsync(m_switching, &CNorviProductModule::SwitchingThread, "CNorviProductModule::SwitchingThread", index);
}

// The thread bodies take their run from their own runner: a start on another
// thread cannot turn a run by index into a run over all sub-modules.
DWORD __cdecl CNorviProductModule::CheckingThread(ThreadParam* parameter)
{
    if (auto* self = dynamic_cast<CNorviProductModule*>(parameter))
    {
        const int index = self->m_checking.index.load();
        // kModuleItself selects the run over all sub-modules; other values select the run of one.
        if (index == kModuleItself)
            self->RunCheckAll(nullptr, 0, kDefaultRunFlags);
        else
            self->RunByIndex(RunKind::Check, index, nullptr, 0, kDefaultRunFlags);
    }
    return 0;
}

DWORD __cdecl CNorviProductModule::SolvingThread(ThreadParam* parameter)
{
    if (auto* self = dynamic_cast<CNorviProductModule*>(parameter))
    {
        const int index = self->m_solving.index.load();
        if (index == kModuleItself)
            self->RunResolveAll(kDefaultRunFlags);
        else
            self->RunByIndex(RunKind::Solve, index, nullptr, 0, kDefaultRunFlags);
    }
    return 0;
}

DWORD __cdecl CNorviProductModule::SwitchingThread(ThreadParam* parameter)
{
    if (auto* self = dynamic_cast<CNorviProductModule*>(parameter))
    {
        const int index = self->m_switching.index.load();
        // There is no switch over all sub-modules, so kModuleItself ends the thread without a run.
        if (index != kModuleItself)
            self->RunByIndex(RunKind::Switch, index, nullptr, 0, kDefaultRunFlags);
    }
    return 0;
}
