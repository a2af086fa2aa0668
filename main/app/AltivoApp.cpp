/*
 * Carries one process from its start to its exit code. The constructor prepares what has to exist
 * before any window: the language setting, the crash handler and the accelerators. InitInstance
 * then sets the working directory, starts the shared library, registers the dialog class and hands
 * over to one of four runs, chosen from the command line and install.cfg. What goes wrong on the
 * way is left in m_exitCode, which ExitInstance reads and returns.
 */
#include "main/app/AltivoApp.h"

#include "framework/services/AltivoAutoUpdate.h"
#include "main/services/HostShell.h"
#include "main/window/AltivoDlg.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/SharedLibrary.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/images/ZoImageCache.h"

namespace
{
constexpr wchar_t kDialogClass[] = L"AltivoDlgClass";
constexpr wchar_t kStandardDialogClass[] = L"#32770";

HACCEL CreateDeveloperAccelerators()
{
    ACCEL entries[] = {
        {FVIRTKEY | FCONTROL | FSHIFT, 0x5C, CAltivoApp::kCommandTestException},
        {FVIRTKEY | FCONTROL, 0x55, CAltivoApp::kCommandOpenUserContent},
        {FVIRTKEY | FCONTROL | FALT, 0x53, CAltivoApp::kCommandScreenshots},
    };
    // The system copies the entries, so the local array may go out of scope. The count follows the
    // array when an entry is added.
    return CreateAcceleratorTableW(entries, static_cast<int>(sizeof entries / sizeof entries[0]));
}
} // namespace

void ApplyOsLanguage()
{
    // A missing OSLang reads as "0", so the language is written only when the file holds exactly
    // "1".
    if (ReadInstallCfgString(L"install", L"OSLang", L"0").CompareNoCase(L"1") != 0)
        return;
    if (!WriteIniString(L"install", L"Language", GetUserLanguageCode(), GetInstallCfgPath().GetPathString()))
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The user's language was not written to install.cfg");
}

CAltivoApp::CAltivoApp(HINSTANCE instance) : CWinApp(instance), m_instance(instance)
{
    ApplyOsLanguage();
    CrashHandlerInstall();
    // Translated for the main window while it runs (m_pMainWnd), also inside its modal loop.
    SetAccelerators(CreateDeveloperAccelerators());
}

CAltivoApp::~CAltivoApp()
{
    // The order matters: the machine is torn down while the crash handler is still installed, and
    // a requested restart of Windows comes last.
    m_machine.reset();
    CrashHandlerUninstall();
    if (m_restartRequested)
        RestartWindows();
}

void CAltivoApp::RegisterDialogClass()
{
    // The main dialog's template names this class: the standard dialog class under our own name.
    WNDCLASSEXW dialogClass{};
    dialogClass.cbSize = sizeof dialogClass;
    if (!GetClassInfoExW(m_instance, kStandardDialogClass, &dialogClass))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The standard dialog class was not found (%lu)",
                           GetLastError());
        return;
    }
    // The structure now describes the system's dialog class. Only owner and name are replaced, so
    // the copy keeps the standard window procedure and the extra window bytes that dialogs depend
    // on.
    dialogClass.hInstance = m_instance;
    dialogClass.lpszClassName = kDialogClass;
    if (!RegisterClassExW(&dialogClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### %s was not registered (%lu)", kDialogClass, GetLastError());
}

bool CAltivoApp::InitInstance()
{
    const CString folder = GetHostProgramFolder();
    // Relative paths now resolve against the program's folder, whatever directory the caller
    // started from.
    SetCurrentDirectoryW(folder.GetString());
    CrashHandlerTraceW(TraceLevel::kError, L"WorkingDir: %s", folder.GetString());

    if (!InitSharedLibrary())
    {
        // The negative code is what makes ExitInstance try the silent update. The positive codes 1
        // and 2 of the other runs do not trigger it.
        m_exitCode = kExitSharedLibraryFailed;
        return false;
    }
    RegisterDialogClass();

    // The note is read first and cleared before the run, so a registration that fails is not
    // repeated at the next start. Whatever text it holds counts as pending; the local copy still
    // tells ChooseRun and RunRegistration about it.
    const KvString delayedRegister = ReadInstallCfgString(L"install", L"delayedregister", L"");
    if (!delayedRegister.IsEmpty() &&
        !WriteIniString(L"install", L"delayedregister", L"", GetInstallCfgPath().GetPathString()))
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### delayedregister could not be cleared");

    m_commandLine = CommandLineArguments(GetCommandLineW());
    switch (ChooseRun(m_commandLine.GetString(), !delayedRegister.IsEmpty()))
    {
    case AltivoRun::Register:
        return RunRegistration(!delayedRegister.IsEmpty());
    case AltivoRun::Unregister:
        return RunUnregistration();
    case AltivoRun::UninstallConfirmation:
        return RunUninstallConfirmation();
    case AltivoRun::Normal:
        return RunNormalStart();
    }
    return false;
}

int CAltivoApp::ExitInstance()
{
    // A program that cannot start its shared library may be mended by a newer
    // version: it updates itself silently, on the same checked road as the dialog.
    if (m_exitCode < 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The shared library did not start (exit %d)", m_exitCode);
        CAltivoAutoUpdate update;
        if (RunSilentUpdate(update))
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### Update started");
    }
    return m_exitCode;
}

DWORD __cdecl CAltivoApp::PreloadThread(ThreadParam* parameter)
{
    // The cast also turns a null parameter into an early return. The object itself is not used any
    // further.
    if (!dynamic_cast<CAltivoApp*>(parameter))
        return 0;
    try
    {
        // Loaded into the image cache now, so that the main dialog's first paint finds it there.
        (void)GetCachedImageFile(GetGrafixImagePath().GetPathString().GetString());
    }
    catch (...)
    {
    }
    return 0;
}
