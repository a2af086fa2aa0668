// The normal start: single instance, tray program, main dialog, ordered stop.
#include "main/app/AltivoApp.h"

#include "framework/services/NamedSemaphores.h"
#include "main/app/ProcessWindows.h"
#include "main/services/HostSettings.h"
#include "main/window/AltivoDlg.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/ProcessClose.h"
#include "foundation/system/ProcessSearch.h"
#include "toolkit/SharedLibrary.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <commctrl.h>
#include <shellapi.h>

namespace
{
// 50 polls of 100 ms: an instance that is just closing gets about five seconds to give up its
// marker.
constexpr DWORD kInstancePollMs = 100;
constexpr int kInstancePolls = 50;
constexpr DWORD kDelayStepMs = 1000;
constexpr DWORD kCloseTrayMs = 6000;
// A window of the other instance is found by one of these in its title.
constexpr wchar_t kFamilyTitleWord[] = L"norvi";

CString StillRunningText()
{
    const CString text = LoadLocalizedString(L"IDS_AVO_STILL_RUNNING", true);
    return text.IsEmpty() ? CString(L"The program is still starting. Please wait a moment.") : text;
}

// The other instance's window: by the family word, else by the product name
// from its second letter on (the first may be a capital or not).
bool BringOtherInstanceForward()
{
    const long long other = FindOtherProcessId(GetHostProgramFileName().GetString());
    if (other <= 0 || static_cast<DWORD>(other) == GetCurrentProcessId())
        return false;
    const DWORD processId = static_cast<DWORD>(other);
    if (BringProcessWindowToFront(processId, kFamilyTitleWord))
        return true;
    const CString product = GetHostProductName();
    // A one-letter name would leave nothing to search for after its first letter is skipped, hence
    // the length test.
    return product.GetLength() > 1 && BringProcessWindowToFront(processId, product.GetString() + 1);
}
} // namespace

// Called at the head of each run, before its first event; every way out of a run calls
// UnbindTracker in turn.
void CAltivoApp::BindProgramTracker()
{
    (void)BindTracker(KvString(), 0, KvString(GetHostProgramPath().GetString()), 0);
}

// True means this start may go on. The marker semaphore decides, and the process list only serves
// to tell a stale marker from a live one.
bool CAltivoApp::WaitForOtherInstance()
{
    const KvString programName = GetHostProgramFileName();
    const bool otherProcessRuns = IsProcessRunning(programName, KvString(), true);
    if (SemaphoreExists(AltivoSemaphore::kInstance) && !otherProcessRuns)
    {
        // A marker without a program is stale: whoever holds it, it must not keep the user out.
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Stale instance marker: no other %s runs",
                           programName.GetString());
        (void)ReleaseNamedSemaphore(AltivoSemaphore::kInstance);
        return true;
    }
    // The marker is tested before each sleep, so a free one costs no waiting and a released one
    // ends the loop at the next poll.
    for (int poll = 0; poll < kInstancePolls && SemaphoreExists(AltivoSemaphore::kInstance); ++poll)
        Sleep(kInstancePollMs);
    // The loop ends either on a released marker or on its last poll; only this second look tells
    // which.
    if (!SemaphoreExists(AltivoSemaphore::kInstance))
        return true;

    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Another instance runs");
    // The message appears only when no window came forward and the other instance has not marked
    // its window as shown, that is, while it is still starting.
    if (!BringOtherInstanceForward() && !SemaphoreExists(AltivoSemaphore::kWindowShown))
        MessageBoxW(nullptr, StillRunningText().GetString(), L"", MB_OK | MB_SETFOREGROUND | MB_TOPMOST);
    return false;
}

// False only when another instance appeared during the delay. A delay of zero or less never enters
// the loop.
bool CAltivoApp::WaitForDelay()
{
    const int delay = ParseDelayMilliseconds(m_commandLine.GetString());
    // The wait goes in whole steps, so it may run over: a delay of 2500 ms takes three steps and
    // 3000 ms.
    for (long long waited = 0; waited < delay;)
    {
        Sleep(kDelayStepMs);
        waited += kDelayStepMs;
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Delayed %lld of %d ms", waited, delay);
        // Looked at after every step, so a program the user starts meanwhile takes precedence and
        // this one gives up within about a second.
        if (SemaphoreExists(AltivoSemaphore::kInstance))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Another instance started during the delay");
            return false;
        }
    }
    return true;
}

void CAltivoApp::StartTrayProgram()
{
    // Returning here leaves m_trayStartedHere untouched; StopTrayProgram relies on that to spare a
    // tray program it did not start.
    if (SemaphoreExists(AltivoSemaphore::kTray))
        return;
    const CString folder = GetHostProgramFolder();
    CString tray = folder;
    tray += kTrayProgram;
    // An installation without the tray program is complete: its modules then run their checks here.
    if (GetFileAttributesW(tray.GetString()) == INVALID_FILE_ATTRIBUTES)
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"EXE ### Tray start skipped: no tray program installed");
        return;
    }
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", tray.GetString(), nullptr, folder.GetString(), SW_SHOWNORMAL);
    // ShellExecuteW returns no real handle: values above 32 mean success, the others are error
    // codes.
    m_trayStartedHere = reinterpret_cast<INT_PTR>(result) > 32;
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Tray start %s", m_trayStartedHere ? L"done" : L"failed");
}

void CAltivoApp::StopTrayProgram()
{
    // A tray program that was running before this start is the user's, not ours to close.
    if (!m_trayStartedHere || !SemaphoreExists(AltivoSemaphore::kTray))
        return;
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Close tray");
    if (IsProcessRunning(kTrayProgram, KvString(), false))
        CloseProcessesByName(kTrayProgram, false, kCloseTrayMs);
    // The marker is released only once no tray process is left; one that outlived the close
    // request keeps its marker.
    if (!IsProcessRunning(kTrayProgram, KvString(), false) && SemaphoreExists(AltivoSemaphore::kTray))
        (void)ReleaseNamedSemaphore(AltivoSemaphore::kTray);
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Close tray done");
}

void CAltivoApp::RunMainDialog()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    auto dialog = std::make_unique<CAltivoDlg>(m_machine.get(), m_commandLine, nullptr);
    // Points at the dialog only while it is open, and is cleared before the dialog is destroyed so
    // that no dangling pointer remains.
    m_pMainWnd = dialog.get();
    dialog->DoModal();
    m_pMainWnd = nullptr;
    // The answer lives in the dialog, so it has to be fetched before the reset below.
    m_restartRequested = dialog->IsRestartRequested();
    // Destroyed here at the latest: the dialog was given a plain pointer to the machine, which
    // RunNormalStart deletes right after this method.
    dialog.reset();
}

// Builds up in a fixed order, blocks in the dialog, then takes down what it built. Returns false
// on every path, since the modal dialog is then over or was never opened.
bool CAltivoApp::RunNormalStart()
{
    CrashHandlerTraceW(TraceLevel::kError, L"Given parameters: %s", m_commandLine.GetString());
    BindProgramTracker();

    // The delay is waited out only after the instance check has passed. Up to here just the
    // tracker binding exists, so there is little to undo.
    if (!WaitForOtherInstance() || !WaitForDelay())
    {
        UnbindTracker();
        ShutdownSharedLibrary();
        return false;
    }

    // Created only after the wait, which would otherwise find this program's own marker. A failure
    // is logged and the start goes on without one.
    if (!CreateNamedSemaphore(AltivoSemaphore::kInstance))
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The instance marker was not created (%lu)", GetLastError());
    m_machine = std::make_unique<CNorviProductsMachine>();
    StartTrayProgram();

    // The thread receives this object, so it has to be finished before the object goes; the end of
    // this method waits for it.
    m_preloadThread =
        std::make_unique<WorkerThread>(PreloadThread, this, CrashHandlerThreadFilter, "CAltivoApp::PreloadThread");
    if (!m_preloadThread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The preload thread did not start");

    // Written only when an address is set, so an ordinary start leaves the configuration file
    // alone. A failed write does not stop the start.
    if (!GetRemoteServerIp().IsEmpty() && !WriteHostInstallCfgValue(L"Remote", L"ServerIP", L"", KvString()))
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ServerIP could not be cleared");
    m_startTick = GetTickCount();

    const CString head = LoadLocalizedString(L"IDS_EXCEPTION_ERROR_HEAD", true);
    const CString trail = LoadLocalizedString(L"IDS_EXCEPTION_ERROR_TRAIL", true);
    // Replaced as a pair or not at all: with one text missing, the handler keeps the texts it has.
    if (!head.IsEmpty() && !trail.IsEmpty())
        CrashHandlerSetMessageTexts(head.GetString(), trail.GetString());
    CrashHandlerSetClientIdentity(GetClientIdent(CString()).GetString());

    // The switches only: the rest of a command line may carry anything.
    const KvString switches = RecognisedSwitchNames(m_commandLine.GetString());
    (void)TrackEvent(L"PROGRAM", L"STARTED", switches, L"", L"", 0);
    (void)TrackKpiEvent(L"PROGRAM", L"STARTED", switches, L"", L"", 0);

    // Returns when the user has closed the dialog; everything below is the ordered stop.
    RunMainDialog();

    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Destroy machine");
    m_machine.reset();
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Destroy machine done");

    if (m_preloadThread && m_preloadThread->IsRunning())
    {
        // Waited for, not cut short: a forced end could leave it holding the image cache's lock.
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Kill preload");
        (void)m_preloadThread->Stop(0, WorkerThread::kNoTimeLimit);
    }
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Delete preload");
    // The worker object goes only after its thread has ended, either by itself or through the wait
    // above.
    m_preloadThread.reset();
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Delete preload done");

    StopTrayProgram();
    // Rounds up to full seconds: 2500 ms becomes 3499 / 1000 = 3, and a single millisecond counts
    // as 1. The unsigned subtraction stays right when the tick counter wraps once during the run.
    const DWORD runSeconds = (GetTickCount() - m_startTick + 999) / 1000;
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Closed after %lu s", static_cast<unsigned long>(runSeconds));
    (void)TrackEvent(L"PROGRAM", L"CLOSED", L"", L"", L"", 0);

    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Uninit");
    // After the last event of the run, as events need the binding.
    UnbindTracker();
    ShutdownSharedLibrary();
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Uninit done");

    // The markers go last: a new start polling in WaitForOtherInstance moves on only when this one
    // has finished its cleanup.
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Unregister");
    (void)ReleaseNamedSemaphore(AltivoSemaphore::kInstance);
    (void)ReleaseNamedSemaphore(AltivoSemaphore::kWindowShown);
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Unregister done");
    return false;
}
