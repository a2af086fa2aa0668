/*
 * Runs a module's check or resolve work and gives the host its texts, result and progress.
 * ExecuteCheck and ExecuteResolve both go through RunLocally, which admits one run at a time,
 * calls the module's own work and derives the final state from the cancel flag and any exception.
 * That work reports through SetProgress and learns there that it should stop, whether the host
 * called Cancel or its callback returned false. m_moduleLock guards progress and callback,
 * m_resultLock guards the result, and the state, cancel flag and reference count change by
 * interlocked operations.
 */
#include "CheckModule.h"

#include "CrashHandler.h"
#include "TextGetter.h"
#include "VidaZuzevUdiruv.h"

#include <shlobj.h>

#include <algorithm>
#include <exception>

namespace
{
volatile LONG g_liveModuleCount = 0;

constexpr DWORD kWaitForOtherRunMs = 500;
// ES_CONTINUOUS makes the other two flags last until the next call that passes it; without it they
// would only restart the idle timer once.
constexpr EXECUTION_STATE kStayAwake = ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED;

int CopyText(const std::wstring& text, wchar_t* buffer, int length)
{
    return CopyTextToBuffer(text.c_str(), static_cast<int>(text.size()), buffer, length);
}

// Keeps the system (and away mode) awake for the life of a local run.
class StayAwake
{
public:
    StayAwake() { SetThreadExecutionState(kStayAwake); }
    // ES_CONTINUOUS alone withdraws the request. The request belongs to the calling thread, so the
    // object must be destroyed on the thread that made it.
    ~StayAwake() { SetThreadExecutionState(ES_CONTINUOUS); }
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;
};

std::wstring SystemFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

// A folder of that name does not count, and neither does a path whose attributes cannot be read.
bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsWindows64Bit()
{
#ifdef _WIN64
    return true;
#else
    BOOL wow64 = FALSE;
    // A 32-bit process runs under WOW64 exactly when Windows itself is 64-bit.
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

// A 32-bit process sees SysWOW64 as System32, which has no System Restore
// program; SYSNATIVE reaches the real one.
std::wstring FindSystemRestoreProgram()
{
    const std::wstring system = SystemFolder(CSIDL_SYSTEM);
    const std::wstring systemX86 = SystemFolder(CSIDL_SYSTEMX86);
    std::wstring candidate = system + L"\\rstrui.exe";
    if (FileExists(candidate))
        return candidate;
    if (IsWindows64Bit())
    {
        std::wstring upper = candidate;
        // The folder may be spelled "System32" or "system32"; upper case lets one search find
        // either, and Windows paths ignore case.
        std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
        const size_t at = upper.find(L"SYSTEM32");
        if (at != std::wstring::npos)
        {
            // 8 is the length of "SYSTEM32": "C:\Windows\System32\rstrui.exe" becomes
            // "C:\WINDOWS\SYSNATIVE\RSTRUI.EXE". Only 32-bit processes see that folder, so in a
            // 64-bit one the test below fails and the search goes on.
            upper.replace(at, 8, L"SYSNATIVE");
            if (FileExists(upper))
                return upper;
        }
    }
    for (const std::wstring& path : {systemX86 + L"\\rstrui.exe", system + L"\\restore\\rstrui.exe"})
    {
        if (FileExists(path))
            return path;
    }
    // The last candidate is returned untested. If it does not exist either, starting it fails in
    // UndoResolve, which logs the error.
    return systemX86 + L"\\restore\\rstrui.exe";
}
} // namespace

CCheckModule::CCheckModule()
{
    InterlockedIncrement(&g_liveModuleCount);
}

CCheckModule::~CCheckModule()
{
    ResetProgress();
    CSingleLock lock(m_moduleLock);
    // The module owns the tasks given to AddVidaRarid, so those not yet released are deleted here.
    for (IVidaZuzevUdiruv* task : m_vidaRarids)
        delete task;
    m_vidaRarids.clear();
    InterlockedDecrement(&g_liveModuleCount);
}

int CCheckModule::LiveModuleCount()
{
    // Exchanging 0 for 0 changes nothing and returns the current value, which makes this an atomic
    // read. The other getters of interlocked fields use the same form.
    return InterlockedCompareExchange(&g_liveModuleCount, 0, 0);
}

int CCheckModule::GetTitle(wchar_t* buffer, int length) { return CopyText(m_title, buffer, length); }
int CCheckModule::GetIdentifier(wchar_t* buffer, int length) { return CopyText(m_identifier, buffer, length); }
int CCheckModule::GetDescription(wchar_t* buffer, int length) { return CopyText(m_description, buffer, length); }
int CCheckModule::GetDescriptionHeader(wchar_t* buffer, int length)
{
    return CopyText(m_descriptionHeader, buffer, length);
}
int CCheckModule::GetModuleType() { return ModuleType::CheckModuleBase; }
bool CCheckModule::OnRegister() { return true; }
bool CCheckModule::OnUnregister() { return true; }
int CCheckModule::GetState() { return InterlockedCompareExchange(&m_state, 0, 0); }
void CCheckModule::SetState(int state) { InterlockedExchange(&m_state, state); }
int CCheckModule::GetRefCount() { return InterlockedCompareExchange(&m_refCount, 0, 0); }
void CCheckModule::AddRef() { InterlockedIncrement(&m_refCount); }
// Only lowers the count: reaching zero does not delete the object, so its lifetime is not tied to
// the count.
void CCheckModule::Release() { InterlockedDecrement(&m_refCount); }

// A module holds a single result, so the index is ignored here and in the result text getters
// below.
double CCheckModule::GetResultLevel(int)
{
    CSingleLock lock(m_resultLock);
    return m_result.level;
}

int CCheckModule::GetResultText(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_resultLock);
    return CopyText(m_result.resultText, buffer, length);
}

int CCheckModule::GetResultDescription(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_resultLock);
    return CopyText(m_result.resultDescription, buffer, length);
}

int CCheckModule::GetResultDetails(wchar_t* buffer, int length, int)
{
    CSingleLock lock(m_resultLock);
    return CopyText(m_result.resultDetails, buffer, length);
}

int CCheckModule::GetSubResultsAsJSON(wchar_t* buffer, int length, int)
{
    const std::wstring json = SubResultsToJSON(m_subResults);
    return CopyJsonToBuffer(json.c_str(), static_cast<int>(json.size()), buffer, length);
}

void CCheckModule::SetProgressCallback(ProgressCallback callback, void* userData)
{
    // Both fields change under one lock, so SetProgress never pairs a new callback with the old
    // user data.
    CSingleLock lock(m_moduleLock);
    m_progressCallback = callback;
    m_progressUserData = userData;
}

int CCheckModule::GetProgressText(wchar_t* buffer, int length) { return CopyText(m_progressText, buffer, length); }

void CCheckModule::ResetProgress()
{
    CSingleLock lock(m_moduleLock);
    m_progress = 0.0;
}

int CCheckModule::GetCheckBtnTitle(wchar_t* buffer, int length) { return CopyText(m_checkBtnTitle, buffer, length); }
int CCheckModule::GetCheckAgainBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_checkAgainBtnTitle, buffer, length);
}

void CCheckModule::ExecuteCheck(const wchar_t* channel, int channelLength, int flags)
{
    // A null or empty channel keeps the one from an earlier call. The length is given, so the text
    // needs no terminating zero.
    if (channel != nullptr && channelLength > 0)
        m_channel.assign(channel, channelLength);
    RunLocally(ModuleState::Checking, ModuleState::Checked, ModuleState::CheckAborted, false, flags);
}

int CCheckModule::GetResolveBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_resolveBtnTitle, buffer, length);
}

void CCheckModule::ExecuteResolve(int flags)
{
    RunLocally(ModuleState::Resolving, ModuleState::Resolved, ModuleState::ResolveAborted, true, flags);
}

bool CCheckModule::NeedToRebootAfterResolve() { return m_rebootNeeded; }
int64_t CCheckModule::GetUndoInfo() { return m_undoValue; }

void CCheckModule::UndoResolve(int64_t undoValue)
{
    // m_undoValue starts at 0, so a module that never set it has nothing to undo. Beyond this test
    // the number is not used: System Restore starts without arguments.
    if (undoValue <= 0)
        return;
    // The quotes keep a path with blanks in one piece. CreateProcessW may write into the command
    // line, so it needs a modifiable string.
    std::wstring commandLine = L"\"" + FindSystemRestoreProgram() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    {
        CrashHandlerTraceW(TraceLevel::Error, L"ERROR: System Restore could not be started: %lu", GetLastError());
        return;
    }
    // Blocks the caller until the System Restore program has ended.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

int CCheckModule::GetUndoResolveBtnTitle(wchar_t* buffer, int length)
{
    return CopyText(m_undoBtnTitle, buffer, length);
}

void CCheckModule::Cancel(bool cancel)
{
    // SetProgress tests the cancel flag under this same lock, so a report from the running work
    // cannot overwrite the 100 set here. Passing false clears only the flag and leaves progress
    // and state as they are.
    CSingleLock lock(m_moduleLock);
    if (cancel)
    {
        m_progress = 100.0;
        InterlockedExchange(&m_state, GetState() == ModuleState::Checking ? ModuleState::CheckAborted
                                                                           : ModuleState::ResolveAborted);
    }
    InterlockedExchange(&m_cancel, cancel ? 1 : 0);
}

double CCheckModule::GetProgress()
{
    CSingleLock lock(m_moduleLock);
    return m_progress;
}

// Empty defaults for module classes to override. RunLocally calls SaveStatistics after aborted and
// failed runs too.
void CCheckModule::SetExpectedDuration(unsigned int, bool) {}
void CCheckModule::SaveStatistics() {}
void CCheckModule::UpdateResult() {}
void CCheckModule::SetCockpit(void* cockpit) { m_cockpit = cockpit; }

int CCheckModule::GetVidaRaridCount()
{
    return static_cast<int>(m_vidaRarids.size());
}

// The module keeps owning the task; the pointer is valid until ReleaseVidaRarids or the module's
// destruction.
IVidaZuzevUdiruv* CCheckModule::GetVidaRarid(int index)
{
    if (index < 0 || index >= GetVidaRaridCount())
        return nullptr;
    return m_vidaRarids[index];
}

void CCheckModule::ReleaseVidaRarids()
{
    for (IVidaZuzevUdiruv* task : m_vidaRarids)
        delete task;
    m_vidaRarids.clear();
}

// Takes ownership: the task must come from new and be added only once, because each entry is
// deleted. Null is ignored.
void CCheckModule::AddVidaRarid(IVidaZuzevUdiruv* task)
{
    if (task != nullptr)
        m_vidaRarids.push_back(task);
}

void CCheckModule::SetResult(const CheckResult& result)
{
    CSingleLock lock(m_resultLock);
    m_result = result;
    // A level of 130 is stored as 100 and one of -5 as 0.
    m_result.level = std::clamp(result.level, 0.0, 100.0);
}

bool CCheckModule::SetProgress(double percent, const wchar_t* text)
{
    // The callback is copied under the lock but called after its release, so a slow host does not
    // block GetProgress or Cancel on other threads.
    ProgressCallback callback;
    void* userData;
    {
        // After a cancel the shown progress stays at 100 and the work should stop.
        CSingleLock lock(m_moduleLock);
        if (IsCancelRequested())
            return false;
        m_progress = std::clamp(percent, 0.0, 100.0);
        callback = m_progressCallback;
        userData = m_progressUserData;
    }
    if (callback != nullptr)
    {
        // The host gets the address of a local copy, so writing to it does not change m_progress.
        // Reading again shows 100 if a cancel came in since the lock was released.
        double shown = GetProgress();
        const int textLength = text ? static_cast<int>(wcslen(text)) : 0;
        if (!callback(userData, &shown, text, textLength))
            InterlockedExchange(&m_cancel, 1);
    }
    return !IsCancelRequested();
}

bool CCheckModule::IsCancelRequested() const
{
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_cancel), 0, 0) != 0;
}

// Local runs of one module object never overlap: a second caller waits here.
// Testing for no active run and marking one are a single atomic step.
void CCheckModule::EnterLocalRun()
{
    // Polls, so a waiting caller may start up to half a second after the other run ends. The gate
    // is not re-entrant: check or resolve work that calls ExecuteCheck or ExecuteResolve on its
    // own object would wait for itself forever.
    while (InterlockedCompareExchange(&m_activeRuns, 1, 0) != 0)
        Sleep(kWaitForOtherRunMs);
}

void CCheckModule::LeaveLocalRun()
{
    InterlockedExchange(&m_activeRuns, 0);
}

void CCheckModule::RunLocally(int runningState, int doneState, int abortedState, bool resolve, int flags)
{
    // Must come before the lines below; otherwise a waiting caller would change the state and
    // clear the cancel flag of the run still in progress.
    EnterLocalRun();
    SetState(runningState);
    InterlockedExchange(&m_cancel, 0);
    // A check leaves the count of the last resolve in place.
    if (resolve)
        m_solvedCount = 0;
    bool failed = false;
    {
        StayAwake awake;
        // Nothing thrown by the module's work may leave this function: LeaveLocalRun would be
        // skipped, m_activeRuns would stay 1 and the next caller would wait forever.
        try
        {
            if (resolve)
                ExecuteResolveInternal(flags);
            else
                ExecuteCheckInternal(flags);
        }
        catch (const std::exception& e)
        {
            CrashHandlerTraceA(TraceLevel::Error, "ERROR: module run failed: %s", e.what());
            failed = true;
        }
        catch (...)
        {
            CrashHandlerTraceA(TraceLevel::Error, "ERROR: module run failed: unknown exception");
            failed = true;
        }
    }
    LeaveLocalRun();
    // A run that threw did not finish: never report it as checked or resolved.
    SetState(IsCancelRequested() || failed ? abortedState : doneState);
    // Called after the final state is set, so an override can tell from GetState how the run
    // ended.
    SaveStatistics();
}
