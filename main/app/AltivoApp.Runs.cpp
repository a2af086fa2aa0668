// The three short runs: registration, unregistration, uninstall confirmation.
#include "main/app/AltivoApp.h"

#include "framework/loading/ModuleIterator.h"
#include "framework/services/NetworkTime.h"
#include "main/services/FirewallHelper.h"
#include "main/services/HostSettings.h"
#include "main/services/ProgramTask.h"
#include "main/services/SettingsKeyAccess.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/ProcessClose.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/system/ProcessSearch.h"
#include "toolkit/SharedLibrary.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <shellapi.h>

#include <ctime>

namespace
{
constexpr wchar_t kInstallTimeValue[] = L"INSTALLTIMESTAMP_UTC";
constexpr DWORD kCloseOthersMs = 5000;

// The partner label of the registration events, with each tracker's own default.
void TrackProgramEvent(const wchar_t* action)
{
    (void)TrackEvent(L"PROGRAM", action, ReadInstallCfgString(L"install", L"PHASH", L"NO_PARTNER"), L"", L"", 0);
    (void)TrackKpiEvent(L"PROGRAM", action, ReadInstallCfgString(L"install", L"PHASH", L"NO_PHASH"), L"", L"", 0);
}

// Hidden, waited for without limit.
void RunTrayProgram(const wchar_t* parameter)
{
    // The quotes keep a folder with spaces in one piece. The folder text brings its own closing
    // backslash, as the program name follows it directly.
    const KvString command = KvString(L"\"") + GetHostProgramFolder().GetString() + kTrayProgram + L"\" " + parameter;
    // A failed start is only logged; it adds no failed step and leaves the exit code alone.
    if (!RunCommandLine(command, 0, KvString(), true, nullptr, false, nullptr))
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### %s %s did not start", kTrayProgram, parameter);
}

// The program as an allowed application of the firewall, unless it is one already.
// False only when the firewall refused: a machine without a firewall profile needs no entry.
bool AddFirewallEntry()
{
    // ExpandPlaceholders works in place, so each part gets its own string before the two are
    // joined to the entry's name.
    CString company(L"%company%");
    ExpandPlaceholders(company);
    CString product(L"%pro1%");
    ExpandPlaceholders(product);
    const CString name = FirewallEntryName(company, product);
    CFirewallHelper firewall;
    const HRESULT result = firewall.AddAuthorizedApplication(GetHostProgramPath().GetString(), name.GetString());
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Firewall entry \"%s\": 0x%08X", name.GetString(),
                       static_cast<unsigned>(result));
    // Tests the sign of the result only, so success codes other than S_OK count as success too.
    return SUCCEEDED(result);
}

// Collects the names for ReportRunEnd with commas between them, such as "firewall entry, scheduled
// task". An empty list is what marks a run as successful.
void NoteFailedStep(KvString& failedSteps, const wchar_t* step)
{
    if (!failedSteps.IsEmpty())
        failedSteps += L", ";
    failedSteps += step;
}
} // namespace

// Turns the collected steps into one log line and the exit code. On success the exit code is not
// touched and keeps the value it had.
void CAltivoApp::ReportRunEnd(const wchar_t* run, const KvString& failedSteps)
{
    if (failedSteps.IsEmpty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"%s done.", run);
        return;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %s failed: %s", run, failedSteps.GetString());
    m_exitCode = kExitRunStepFailed;
}

namespace
{
CString UninstallQuestion()
{
    CString question = LoadLocalizedString(L"IDS_AVO_UNINSTALL_QUESTION", true);
    // A missing language text must not leave the user with an empty question box, so a built-in
    // English one steps in, its product placeholder filled here.
    if (question.IsEmpty())
    {
        question = L"Do you really want to uninstall %pro1%?";
        ExpandPlaceholders(question);
    }
    return question;
}
} // namespace

// Registers the program with firewall, task scheduler and registry. With delayedRegister set, it
// also renews the tray program's registration and opens the program at the end.
bool CAltivoApp::RunRegistration(bool delayedRegister)
{
    BindProgramTracker();
    // Every step runs even after one failed; the installer learns of a failure from the exit code.
    KvString failedSteps;
    if (!AddFirewallEntry())
        NoteFailedStep(failedSteps, L"firewall entry");
    TrackProgramEvent(L"REGISTER");

    CrashHandlerTraceW(TraceLevel::kError, L"Register start...");
    if (!RegisterProgramTask())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR registering task #%d", static_cast<int>(GetLastError()));
        NoteFailedStep(failedSteps, L"scheduled task");
    }

    CrashHandlerTraceW(TraceLevel::kError, L"Write Installdate...");
    CTimeServerTime clock = MakeRegistrationClock();
    const INT64 installTime = static_cast<INT64>(clock.GetNetworkTime());
    CRegistrySettings settings;
    // Access is granted only after a successful write, when the key is sure to exist. A failed
    // write therefore notes a single step, the value, and skips the grant.
    if (!settings.WriteInt64(kInstallTimeValue, installTime))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### %s was not written", kInstallTimeValue);
        NoteFailedStep(failedSteps, kInstallTimeValue);
    }
    // The program itself runs without administrator rights: its writes to the
    // settings key would otherwise be lost.
    else if (!GrantUsersSettingsAccess(settings.GetKeyPath()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The settings key was not opened to the users");
        NoteFailedStep(failedSteps, L"settings key access");
    }

    // All steps that can fail the run lie before this line; what follows is only logged and no
    // longer changes the exit code.
    ReportRunEnd(L"Register", failedSteps);
    UnbindTracker();
    ShutdownSharedLibrary();

    // The order matters: each tray call is waited for, so the old registration is gone before the
    // new one is made, and the program opens only after both.
    if (delayedRegister)
    {
        RunTrayProgram(L"/unregister");
        RunTrayProgram(L"/register");
        // The user asked for the program: the deferred registration ends in a normal start.
        const HINSTANCE started = ShellExecuteW(nullptr, L"open", GetHostProgramPath().GetString(), nullptr,
                                                GetHostProgramFolder().GetString(), SW_SHOWNORMAL);
        // As with every ShellExecuteW call, a value of 32 or less is an error code.
        if (reinterpret_cast<INT_PTR>(started) <= 32)
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The program was not started again");
    }
    return false;
}

// Running copies are closed first, so that they do not write settings again after the key has been
// deleted. Later steps run even when an earlier one failed.
bool CAltivoApp::RunUnregistration()
{
    BindProgramTracker();
    CrashHandlerTraceW(TraceLevel::kError, L"Unregister start...");

    const KvString programName = GetHostProgramFileName();
    if (IsProcessRunning(programName, KvString(), true))
        CloseProcessesByName(programName, false, kCloseOthersMs);

    (void)DeleteProgramTask();

    KvString failedSteps;
    CRegistrySettings settings;
    // A key that does not exist counts as done, so a repeated run does not fail here.
    if (settings.HasKey() && !settings.DeleteKey(settings.GetKeyPath()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The settings key was not deleted");
        NoteFailedStep(failedSteps, L"settings key");
    }

    // Sent once per installation: the uninstaller may run this more than once.
    if (ReadHostInstallCfgValue(L"install", L"unregistered", L"0", CString()) != CString(L"1"))
    {
        // The event goes out before the note is written: when the write fails, the next run sends
        // it again. With no note present the default 0 applies, so the first run sends it.
        TrackProgramEvent(L"UNREGISTER");
        if (!WriteHostInstallCfgValue(L"install", L"unregistered", L"1", KvString()))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### unregistered could not be noted in install.cfg");
            NoteFailedStep(failedSteps, L"install.cfg");
        }
    }

    // Only the registry compaction module leaves something behind that must go
    // with the program (its boot-time entry and scheduled helper).
    CModuleIterator modules(KvOSAL::KvPath(KvOSAL::KvFolderId::ProgramFolder, L"modules\\"));
    (void)modules.RunUnregisterHook(L"Hivetidy");

    // The task deletion and the module's hook are not among the failed steps: their results are
    // dropped on purpose and cannot change the exit code.
    ReportRunEnd(L"Unregister", failedSteps);
    UnbindTracker();
    ShutdownSharedLibrary();
    return false;
}

// Only asks and removes nothing. The caller reads the answer from the exit code: 0 for yes,
// kExitUninstallDeclined otherwise.
bool CAltivoApp::RunUninstallConfirmation()
{
    CrashHandlerTraceW(TraceLevel::kError, L"Given parameters: %s", m_commandLine.GetString());
    CrashHandlerTraceW(TraceLevel::kError, L"Show uninstalldialog.");
    BindProgramTracker();
    m_exitCode = 0;

    const CString product = GetHostProductName();
    // The box has no owner window, so the foreground and topmost flags have to keep it from
    // opening behind other windows.
    const int answer = MessageBoxW(nullptr, UninstallQuestion().GetString(), product.GetString(),
                                   MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST);
    // Anything but a clear yes declines, including the 0 that MessageBoxW returns when it could
    // not show the box.
    if (answer == IDYES)
    {
        (void)TrackEvent(L"PROGRAM", L"UNINSTALL_DIALOG", L"UNINSTALL_YES", L"", L"", 0);
    }
    else
    {
        (void)TrackEvent(L"PROGRAM", L"UNINSTALL_DIALOG", L"UNINSTALL_NO", L"", L"", 0);
        m_exitCode = kExitUninstallDeclined;
    }

    // Comes after the answer has been tracked, in the same closing order as the other runs: first
    // the tracker, then the shared library.
    UnbindTracker();
    ShutdownSharedLibrary();
    return false;
}
