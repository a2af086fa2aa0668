/*
 * Runs the main dialog: it creates and places the child controls, paints them as one picture,
 * starts checks and winds everything down. The constructor starts the update thread before the
 * window exists; m_updateOffered and m_ready carry an offer over until the window can take it.
 * Closing, restarting and updating hide the window, wait for the machine while messages keep
 * flowing, set m_allowClose and then call OnCancel, which ends the dialog. The destructor stops
 * the thread before it destroys the update check the thread uses.
 */
#include "main/window/AltivoDlg.h"

#include "framework/services/NamedSemaphores.h"
#include "main/app/CommandLine.h"
#include "main/app/ProcessWindows.h"
#include "main/resources/resource.h"
#include "main/services/HelpFile.h"
#include "main/services/HostSettings.h"
#include "main/window/AutoUpdateDlg.h"
#include "main/window/DialogInstallValues.h"
#include "main/window/MainDialogRules.h"
#include "main/window/WindowCapture.h"
#include "main/window/welcome/WelcomePagesOnce.h"
#include "main/window/wizard/SettingsWizardOnce.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/TrustedLibrary.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/Stopwatch.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/MessagePump.h"
#include "platform/WaitCursor.h"
#include "toolkit/styles/StyleLookup.h"

#include <shellapi.h>

#include <ctime>

namespace
{
constexpr DWORD kMachinePollMs = 50;
constexpr COLORREF kDialogBackground = RGB(0xF4, 0xF6, 0xF8);
constexpr RECT kInitialRect{0, 0, 10, 10};
constexpr UINT kBackgroundId = 1003;
constexpr UINT kDetailsBackgroundId = 1004;
constexpr int kReportHeight = 120;
constexpr int kReportBorder = 10;
constexpr DWORD kPageSettleMs = 500;
constexpr DWORD kDetailsSettleMs = 1000;
constexpr DWORD kSettleStepMs = 10;
constexpr wchar_t kWindowShownSemaphore[] = L"{94D3CE2E-F969-4042-B633-F19B1F230BE1}";
constexpr wchar_t kMobileWizardLibrary[] = L"modules\\VidiriRurozEdovev\\VidiriRurozEdovev.dll";
constexpr DWORD kTestBeepHz = 888;
constexpr DWORD kTestBeepMs = 333;

using ShowWizardFunction = void(__stdcall*)(HWND parent);

// The clock m_clock starts with, in seconds since 1970; TrackRunEvents reads the time through that
// member.
long long SystemClock()
{
    return static_cast<long long>(_time64(nullptr));
}

// Gives windows time to paint before a picture is taken. 500 ms make 50 rounds of 10 ms; the real
// wait is somewhat longer, as handling the messages is not counted.
void LetMessagesRun(DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds; waited += kSettleStepMs)
    {
        PumpPendingMessages();
        Sleep(kSettleStepMs);
    }
}

// Local day, month and year joined by underscores, so the text can be part of a file name.
KvString TodayText()
{
    const __time64_t now = _time64(nullptr);
    tm local{};
    _localtime64_s(&local, &now);
    wchar_t text[32] = {};
    wcsftime(text, 32, L"%d_%m_%Y", &local);
    return text;
}

// Moves without redrawing, because LayoutChildren invalidates the whole dialog once at the end. A
// control without a window is left out.
void Place(CWnd& control, const RECT& rect)
{
    if (control.GetSafeHwnd())
        ::SetWindowPos(control.GetSafeHwnd(), nullptr, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}
} // namespace

CAltivoDlg::CAltivoDlg(CNorviProductsMachine* machine, const KvString& commandLine, HWND parent)
    : CAltivoDlg(machine, commandLine, parent, nullptr)
{
}

// The dialog owns the given update check; a null one is replaced in the body by GetUpdateCheck.
CAltivoDlg::CAltivoDlg(CNorviProductsMachine* machine, const KvString& commandLine, HWND parent,
                       std::unique_ptr<CAltivoAutoUpdate> updateCheck)
    : CDialog(IDD_ALTIVO_DIALOG, parent), m_commandLine(commandLine), m_machine(machine),
      m_updateCheck(std::move(updateCheck)), m_clock(SystemClock)
{
    m_icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_ALTIVO));
    m_mainIniPath = GetMainIniPath();

    // The check runs while the window is still being prepared; its answer waits for the window.
    (void)GetUpdateCheck();
    // The update check has to exist before the thread starts, since AutoUpdateThread uses
    // m_updateCheck without creating it.
    m_updateThread = std::make_unique<WorkerThread>(AutoUpdateThread, this, CrashHandlerThreadFilter,
                                                    "CAltivoDlg::AutoUpdateThread");
    if (!m_updateThread->IsRunning() && m_updateThread->Start())
        (void)m_updateThread->SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);

    // A failed reset is only logged and does not keep the dialog from starting.
    CRegistrySettings settings;
    if (!settings.WriteDword(L"ALTIVO_TotalUnsolvedProblems", 0) ||
        !settings.WriteInt64(L"ALTIVO_LastCheckTimestamp", 0))
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### The check counters were not reset");

    KvOSAL::KvPath ipcLibrary(GetHostProgramFolder().GetString());
    // A component is a folder: the file name goes on by itself, or the path ends in a backslash.
    (void)ipcLibrary.AppendComponent(L"modules\\common");
    ipcLibrary.SetFileName(KvString(L"Wirecall32.dll"));
    m_ipcLoader = std::make_unique<IpcLoader>(ipcLibrary);
    if (m_ipcLoader->IsBound())
        (void)m_ipcLoader->CreateClient();
}

CAltivoDlg::~CAltivoDlg()
{
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Destroy BEGIN");
    m_tabs.ReleasePages();
    // Cancelled first, because the wait for the thread below has no time limit.
    if (m_updateCheck)
        m_updateCheck->Cancel();
    if (m_updateThread)
    {
        if (m_updateThread->IsRunning())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Wait for autoupdate thread to end");
            (void)m_updateThread->Stop(1, WorkerThread::kNoTimeLimit);
        }
        m_updateThread.reset();
    }
    // Destroyed only now: until the thread has ended it may still be inside Check.
    if (m_updateCheck)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### destroy updater");
        m_updateCheck.reset();
    }
    if (m_ipcLoader)
    {
        m_ipcLoader->DestroyClient();
        m_ipcLoader.reset();
    }
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Destroy DONE");
}

// Creates the check on first use and lends it out; the dialog keeps ownership.
CAltivoAutoUpdate* CAltivoDlg::GetUpdateCheck()
{
    if (!m_updateCheck)
        m_updateCheck = std::make_unique<CAltivoAutoUpdate>();
    return m_updateCheck.get();
}

DWORD __cdecl CAltivoDlg::AutoUpdateThread(ThreadParam* parameter)
{
    auto* dialog = dynamic_cast<CAltivoDlg*>(parameter);
    if (!dialog)
        return 0;
    try
    {
        // The offer waits for the window, which posts it to itself once ready when it is not yet.
        if (dialog->m_updateCheck->Check() && !IsCurrentThreadStopRequested())
        {
            // The flag is set before m_ready is read, while OnInitDialog sets m_ready before it
            // reads the flag. Whichever side comes second therefore sees the other's mark and
            // posts; swapping either pair could lose the offer.
            dialog->m_updateOffered = true;
            if (dialog->m_ready)
                (void)dialog->PostFromAnyThread(kUpdateFound);
        }
    }
    catch (...)
    {
        // Without an answer there is no update.
    }
    return 0;
}

void CAltivoDlg::RequestRestart()
{
    // Set before posting, so that OnRebootNeeded can tell this request from a message sent by
    // someone else.
    m_restartAsked = true;
    PostMessage(kRebootNeeded, 1, 0);
}

// Returning true means the message is finished and *result is its answer; anything not listed goes
// on to CDialog.
bool CAltivoDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message)
    {
    case kDimMessage:
        // 1 dims the dialog and any other value lifts the shade; OnPaint applies it at the next
        // repaint.
        m_dimmed = wParam == 1;
        Invalidate(FALSE);
        *result = 0;
        return true;
    case kRebootNeeded:
        OnRebootNeeded(wParam);
        *result = 1;
        return true;
    case kIgnoredFirst:
    case kIgnoredSecond:
        *result = 0;
        return true;
    case kMobileWizard:
        // The wizard runs only by the dialog's own call: a message may come from anyone.
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### Message %u ignored", message);
        *result = 0;
        return true;
    case kUpdateFound:
        OnUpdateFound();
        *result = 0;
        return true;
    default:
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

BOOL CAltivoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word carries the command's number; the notification code in the high word plays no
    // part.
    switch (LOWORD(wParam))
    {
    case kCommandOpenUserContent:
        OpenUserContentFolder();
        return TRUE;
    case kCommandScreenshots:
        SaveScreenshots();
        return TRUE;
    case kCommandTestException:
        AskTestException();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CAltivoDlg::OnRebootNeeded(WPARAM wParam)
{
    // Only this process's own request restarts at once; any other asks the user.
    bool restart = wParam == 1 && m_restartAsked.exchange(false);
    // The exchange has cleared the mark, so one request counts once: a second message with wParam
    // 1 asks the user again.
    if (!restart)
    {
        const CString question = LoadLocalizedString(L"IDS_REBOOT_NEEDED", true);
        const CString caption = GetHostProductName();
        restart =
            ::MessageBoxW(m_hWnd, question.GetString(), caption.GetString(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Restart %s", restart ? L"requested" : L"declined");
    if (!restart)
        return;
    // Only notes the wish; the dialog is ended below without restarting Windows from here.
    m_restartRequested = true;
    StopProductsAndEnd();
}

void CAltivoDlg::OnUpdateFound()
{
    // Only the offer this dialog's own update thread found counts.
    if (!m_updateOffered.exchange(false) || !GetUpdateCheck()->Check())
        return;
    const CWaitCursor wait;
    ShowWindow(SW_HIDE);
    if (m_machine)
    {
        // The hosts have to be gone before the update dialog opens; the machine's remaining work
        // is waited for after it.
        m_machine->RemoveAllHostsAsync();
        WaitWhile([this] { return !m_machine->HasNoHosts(); });
        m_machine->Cancel(-1);
    }
    CAutoUpdateDlg update(GetUpdateCheck(), m_hWnd);
    const INT_PTR result = update.DoModal();
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### update dialog ended (%d)", static_cast<int>(result));
    if (m_machine)
        WaitWhile([this] { return m_machine->IsBusy(); });
    // The main dialog ends whatever the update dialog returned. Without this flag OnCancel would
    // do nothing and the hidden window would stay.
    m_allowClose = true;
    m_tabs.ReleasePages();
    OnCancel();
}

// The common way out for closing and restarting. It returns only when the machine has no hosts and
// is no longer busy; with no machine it ends the dialog straight away.
void CAltivoDlg::StopProductsAndEnd()
{
    const CWaitCursor wait;
    ShowWindow(SW_HIDE);
    if (m_machine)
    {
        m_machine->Cancel(-1);
        m_machine->RemoveAllHostsAsync();
        WaitWhile([this] { return !m_machine->HasNoHosts(); });
        WaitWhile([this] { return m_machine->IsBusy(); });
    }
    CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Products stopped");
    m_allowClose = true;
    m_tabs.ReleasePages();
    OnCancel();
}

// Tests before it sleeps, so a condition that is already over costs no delay; otherwise it tests
// again about every 50 ms. There is no time limit, and this window's own handlers can run inside
// the loop, so callers must expect members to change meanwhile.
void CAltivoDlg::WaitWhile(const std::function<bool()>& pending)
{
    // Messages keep flowing: the product threads post to this window while they wind down.
    while (pending())
    {
        PumpPendingMessages();
        Sleep(kMachinePollMs);
    }
}

void CAltivoDlg::OnClose()
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### Close");
    StopProductsAndEnd();
    // Still reached after the dialog was told to end, because EndDialog only makes the modal loop
    // finish later.
    CRegistrySettings settings;
    if (!settings.WriteBool(L"VIDARARID_ACTIVE", true))
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### VIDARARID_ACTIVE was not written");
}

void CAltivoDlg::OnOK()
{
    // Enter does nothing.
}

void CAltivoDlg::OnCancel()
{
    // Escape does nothing; only the ways out above end the dialog.
    if (m_allowClose)
        EndDialog(IDCANCEL);
}

BOOL CAltivoDlg::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area.
    return TRUE;
}

// Sizes can arrive before CreateChildren has run; LayoutChildren then returns without doing
// anything.
void CAltivoDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    LayoutChildren();
}

void CAltivoDlg::OnShowWindow(BOOL show, UINT status)
{
    CDialog::OnShowWindow(show, status);
    LayoutChildren();
}

void CAltivoDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize.x = kMinimumWidth;
    // A member and not a constant, because ApplyInitialSize adapts it to the height of the work
    // area.
    info->ptMinTrackSize.y = m_minimumHeight;
}

HCURSOR CAltivoDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_icon);
}

BOOL CAltivoDlg::OnHelpInfo(HELPINFO*)
{
    ShowProgramHelp(m_hWnd);
    return TRUE;
}

BOOL CAltivoDlg::OnQueryEndSession()
{
    return TRUE;
}

BOOL CAltivoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    Stopwatch stopwatch = Stopwatch::StartNew();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### START INIT");

    // The order matters from here: the children exist before the first size and layout, and the
    // title is set before it is read back to find the window.
    TrackRunEvents();
    CreateChildren();
    ApplyInitialSize();
    ApplyTitleAndIcon();
    CString title;
    GetWindowText(title);
    (void)BringProcessWindowToFront(GetCurrentProcessId(), title.GetString());
    LayoutChildren();

    CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### INIT DONE (%dms)",
                       static_cast<int>(stopwatch.GetElapsedMilliseconds()));
    if (!m_commandLine.IsEmpty())
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### CMDLINE %s", m_commandLine.GetString());
    CheckCommandLine();
    ShowWelcomePages();
    ShowSettingsWizard();

    // Set only after the welcome pages and the settings wizard, so an update found meanwhile does
    // not hide the window and open its own dialog among them.
    m_ready = true;
    // An offer found before the window was ready; both sides may post it, the first to arrive takes it.
    if (m_updateOffered)
        PostMessage(kUpdateFound);
    ShowWindow(SW_SHOW);
    CRegistrySettings settings;
    if (!settings.WriteBool(L"USER_MESSAGESHOWN", true))
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### USER_MESSAGESHOWN was not written");
    // Created after ShowWindow, so whoever looks for the marker does not find it before the window
    // was shown.
    if (!CreateNamedSemaphore(AltivoSemaphore::kWindowShown))
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### window-shown marker not created (%lu)", GetLastError());
    // TRUE leaves the first focus to the dialog manager.
    return TRUE;
}

// Reports a first or a monthly run. The first-run mark is kept per product code in the ini file,
// the time of the last report in the registry; DecideRunEvents judges from both and the clock.
void CAltivoDlg::TrackRunEvents()
{
    const DialogInstallValues install = ReadDialogInstallValues();
    const int appHasRun = ReadInstallCfgInt(L"AppHasRun", install.productCode, 0, m_mainIniPath);
    CRegistrySettings settings;
    // -1 stands for no stored time.
    const long long lastMonthly = settings.ReadInt64(L"LAST_MONTHLY_RUN", -1);
    const long long now = m_clock();
    const RunEvents events = DecideRunEvents(appHasRun, lastMonthly, now);
    if (events.firstRun)
    {
        (void)TrackEvent(L"PROGRAM", L"FIRST_RUN", install.editionLabel, L"", L"", 0);
        (void)TrackKpiEvent(L"PROGRAM", L"FIRST_RUN", install.editionLabel, L"", L"", 0);
        // Without this mark the next start would read 0 again.
        if (!WriteIniString(L"AppHasRun", install.productCode, L"1", m_mainIniPath))
            CrashHandlerTraceW(TraceLevel::kError, L"DLG ### The first run was not noted");
    }
    else if (events.monthlyRun)
        (void)TrackEvent(L"PROGRAM", L"MONTHLY_RUN", install.editionLabel, L"", L"", 0);
    // A first run stores the time too; otherwise the next start would still find no time.
    if ((events.firstRun || events.monthlyRun) && !settings.WriteInt64(L"LAST_MONTHLY_RUN", now))
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### LAST_MONTHLY_RUN was not written");
}

void CAltivoDlg::CreateChildren()
{
    m_footShown = ReadDialogInstallValues().footBarShown;
    // Drawing on the parent makes these controls part of the dialog's picture: OnPaint calls their
    // DrawTo.
    m_tabs.SetDrawOnParent(true, this);
    m_foot.SetDrawOnParent(true, this);
    m_report.SetDrawOnParent(true, this);
    m_tabs.Create(m_machine, this);
    (void)m_foot.Create(this);
    // LayoutChildren later reads the bar's visibility from its window style, so hiding it here
    // also frees its space.
    if (!m_footShown)
        m_foot.ShowWindow(SW_HIDE);
    (void)m_report.Create(this);

    const struct
    {
        CZoCtrl_Image* image;
        const wchar_t* style;
        UINT id;
    } images[] = {{&m_background, L"IMAGE_DLG_BG", kBackgroundId},
                  {&m_detailsBackground, L"IMAGE_DLG_BG_DETAILS", kDetailsBackgroundId}};
    for (const auto& entry : images)
    {
        // Created disabled, so that the background pictures take no mouse or keyboard input.
        if (!entry.image->GetSafeHwnd())
            (void)entry.image->Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kInitialRect, this, entry.id);
        entry.image->SetDrawOnParent(true, this);
        if (!entry.image->ApplyStyle(entry.style))
            entry.image->ShowWindow(SW_HIDE);
    }
}

void CAltivoDlg::ApplyInitialSize()
{
    RECT workArea{};
    // The primary screen without the taskbar and docked bars.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const DialogHeights heights = ComputeInitialHeights(
        workArea.bottom - workArea.top, GetStyleInt(L"DLG_INIT_HEIGHT", kInitialHeight), m_minimumHeight);
    // Stored before the resize, because SetWindowPos can make Windows ask OnGetMinMaxInfo, which
    // would still answer with the old minimum.
    m_minimumHeight = heights.minimumHeight;
    SetWindowPos(nullptr, 0, 0, kWidth, heights.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAltivoDlg::ApplyTitleAndIcon()
{
    const DialogInstallValues install = ReadDialogInstallValues();
    // The key is the product code with MainDlgName behind it: code "AB" reads "ABMainDlgName". An
    // empty value falls back to the default title, and placeholders are expanded in either.
    const KvString configured =
        ReadIniString(L"install", install.productCode + L"MainDlgName", L"", GetProductConfigPath().GetPathString());
    CString title((configured.IsEmpty() ? install.defaultTitle : configured).GetString());
    ExpandPlaceholders(title);
    SetWindowText(title.GetString());

    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IconOfProductKind(install.productKind)));
    // When the product kind has no icon, the one loaded by the constructor stays.
    if (icon != nullptr)
        m_icon = icon;
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
}

// Picks what to scan at the start. A module name checks that module alone, scanall checks
// everything, and without either the AUTOCHECK_ACTIVE setting decides. An unknown module is logged
// and then treated as if none had been named.
void CAltivoDlg::CheckCommandLine()
{
    bool scanStarted = false;
    bool fullScan = false;
    const KvString module = ParseScanModule(m_commandLine.GetString());
    if (!module.IsEmpty())
    {
        (void)TrackEvent(L"PROGRAM", L"STARTED_WITH_SCAN", L"", L"", L"", 0);
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Scan of module %s requested", module.GetString());
        // A missing machine gives -1, which makes the next line give -1 as well, so m_machine is
        // used below only when it exists.
        const int product = m_machine ? m_machine->FindProductOfSubModule(module) : -1;
        const int subModule = product >= 0 ? m_machine->FindSubModule(product, module) : -1;
        if (subModule >= 0)
        {
            (void)m_machine->Check(product, subModule, kDefaultRunFlags);
            scanStarted = true;
            CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Check of %s started (%d/%d)", module.GetString(), product,
                               subModule);
            m_tabs.SelectTabOfModule(module);
            m_tabs.SetPendingDetailsModule(module);
        }
        else
            // The start goes on as without the name: the user learns why no page of it opened.
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"DLG ### scan:%s ignored: no product hosts that module; scan: takes %s",
                               module.GetString(), m_machine ? m_machine->SubModuleIdentifiers().GetString() : L"");
    }
    else if (HasScanAll(m_commandLine.GetString()))
        fullScan = true;

    CRegistrySettings settings;
    // scanall overrides the setting, and a started module scan suppresses the automatic check. The
    // setting counts as on when it is missing.
    if (fullScan || (!scanStarted && settings.ReadBool(L"AUTOCHECK_ACTIVE", true)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### Full check started (%s)",
                           fullScan ? L"scanall" : L"AUTOCHECK_ACTIVE");
        if (m_machine)
            (void)m_machine->Check(-1, -1, kDefaultRunFlags);
    }
}

void CAltivoDlg::ShowWelcomePages()
{
    ShowWelcomePagesOnce(this);
}

void CAltivoDlg::ShowSettingsWizard()
{
    if (ShowSettingsWizardOnce(this))
        RunMobileWizard();
}

void CAltivoDlg::RunMobileWizard()
{
    // Through the trusted loader: the wizard's library runs in this process.
    const HMODULE library = LoadTrustedProgramLibrary(kMobileWizardLibrary);
    // The wizard is optional, so a library that does not load is no error.
    if (library == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### No mobile wizard");
        return;
    }
    // Name and calling convention have to match the library's export; the cast hides any
    // difference from the compiler.
    const auto showWizard = reinterpret_cast<ShowWizardFunction>(GetProcAddress(library, "ShowWizard"));
    if (showWizard != nullptr)
        showWizard(m_hWnd);
    else
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### The mobile wizard lacks ShowWizard");
    // Unloaded as soon as the call returns, so the wizard must have finished by then and left
    // nothing of its code running.
    FreeLibrary(library);
}

// Gathers sizes and visibility, lets ComputeDialogLayout work out the rectangles and then moves
// the controls. It can be called at any time; before the tabs have a window it does nothing.
void CAltivoDlg::LayoutChildren()
{
    if (!m_hWnd || !m_tabs.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    DialogLayoutInput input;
    input.width = client.right;
    input.height = client.bottom;
    // Reads the bar's own style bit. IsWindowVisible would say no while the dialog itself is still
    // hidden, and the first layout would leave out the bar.
    input.footShown = m_foot.GetSafeHwnd() && (m_foot.GetStyle() & WS_VISIBLE) != 0;
    input.footHeight = kFootHeight;
    input.hasReport = m_report.GetSafeHwnd() != nullptr;
    input.reportHeight = GetStyleInt(L"REPORTCTRL_HEIGHT", kReportHeight);
    input.reportBorder = GetStyleInt(L"REPORTCTRL_BORDERSPACE", kReportBorder);
    input.reportOffset = m_report.GetSafeHwnd() ? m_report.GetCollapsedOffset() : 0;
    const DialogLayout layout = ComputeDialogLayout(input);
    // Both backgrounds get the same rectangle, as OnPaint draws just one of them at a time.
    Place(m_background, layout.images);
    Place(m_detailsBackground, layout.images);
    if (input.footShown)
        Place(m_foot, layout.foot);
    Place(m_tabs, layout.tabs);
    if (input.hasReport)
        Place(m_report, layout.report);
    // The controls were moved without redrawing, so the whole picture is made anew. No erasing is
    // needed, because OnPaint covers the client area.
    Invalidate(FALSE);
}

// Composes background, tabs, foot bar and report in a memory bitmap and copies it to the window in
// one go, so no half-drawn state is seen. Later layers cover earlier ones, which makes the order
// of the DrawTo calls part of the look.
void CAltivoDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    const HDC dc = paint.GetSafeHdc();
    RECT client{};
    GetClientRect(&client);
    if (IsIconic(m_hWnd))
    {
        // Centres the icon, rounding up: a client width of 36 and an icon of 32 give (36 - 32 + 1)
        // / 2 = 2.
        const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
        DrawIcon(dc, x, y, m_icon);
        return;
    }
    const UniqueDC memory(CreateCompatibleDC(dc));
    // Made compatible with the window's DC, because a new memory DC holds a monochrome bitmap and
    // would yield another one.
    const UniqueBitmap buffer(CreateCompatibleBitmap(dc, client.right, client.bottom));
    if (!memory || !buffer)
        return;
    // Kept so that the buffer can be taken out of the DC again before it is deleted.
    const HGDIOBJ old = SelectObject(memory.Get(), buffer.Get());
    {
        const UniqueBrush background(CreateSolidBrush(GetStyleColor(L"DLG_BACKGROUND", kDialogBackground)));
        FillRect(memory.Get(), &client, background.Get());
    }
    const bool details = m_tabs.IsDetailsShown();
    (details ? m_detailsBackground : m_background).DrawTo(memory.Get(), 1.0f);
    m_tabs.DrawTo(memory.Get(), 1.0f);
    m_foot.DrawTo(memory.Get(), 1.0f);
    // The report belongs to the overview only and is left out while a module page is shown.
    if (!details && m_report.ShouldPaint())
        m_report.DrawTo(memory.Get(), 1.0f);
    if (m_dimmed)
    {
        // One black pixel is stretched over the whole client area and blended with the constant
        // kDimAlpha. It comes after the controls, so it darkens them as well.
        const UniqueDC shade(CreateCompatibleDC(dc));
        const UniqueBitmap black(CreateCompatibleBitmap(dc, 1, 1));
        const HGDIOBJ oldShade = SelectObject(shade.Get(), black.Get());
        SetPixel(shade.Get(), 0, 0, RGB(0, 0, 0));
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, kDimAlpha, 0};
        AlphaBlend(memory.Get(), 0, 0, client.right, client.bottom, shade.Get(), 0, 0, 1, 1, blend);
        SelectObject(shade.Get(), oldShade);
    }
    if (details)
    {
        // The module page is a window of its own: the dialog's picture must not cover it.
        RECT page{};
        ::GetWindowRect(m_tabs.GetDetailsWindow(), &page);
        // From screen to client coordinates; the rectangle is passed as its two corner points.
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&page), 2);
        // Clips only the window's DC; the memory picture stays whole.
        ExcludeClipRect(dc, page.left, page.top, page.right, page.bottom);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory.Get(), 0, 0, SRCCOPY);
    // Puts the first bitmap back, since a bitmap still selected into a DC cannot be deleted.
    SelectObject(memory.Get(), old);
    // The moment the window is on the screen as the user sees it: what a picture of it waits for.
    if (!m_firstPaintTraced)
    {
        m_firstPaintTraced = true;
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### FIRST PAINT DONE");
    }
}

void CAltivoDlg::OpenUserContentFolder()
{
    std::wstring folder = ReadHostInstallCfgValue(L"install", L"UserContentPath", L"NULL", CString()).GetString();
    // A closing backslash is dropped before the path is completed.
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    wchar_t full[MAX_PATH] = {};
    // A relative folder is completed from the current directory, so Explorer receives a full path.
    if (GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr) == 0)
        return;
    CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### Open %s", full);
    ShellExecuteW(m_hWnd, L"explore", full, nullptr, nullptr, SW_SHOWNORMAL);
}

// Builds one large picture of the dialog: a row for each tab, with the details pages of its
// modules to the right. It really switches tabs and pages, and waits after each switch so that the
// window has painted before it is captured.
void CAltivoDlg::SaveScreenshots()
{
    CMontage montage;
    (void)m_tabs.SelectTab(0);
    LetMessagesRun(kPageSettleMs);
    (void)montage.Capture(m_hWnd, 0, 0);
    // Ends at the first tab number that SelectTab refuses.
    for (int page = 1; m_tabs.SelectTab(page); ++page)
    {
        LayoutChildren();
        LetMessagesRun(kPageSettleMs);
        // The new row starts at the height the montage has reached so far.
        const SIZE shot = montage.Capture(m_hWnd, 0, montage.GetSize().cy);
        // Tab 0 shows no product, so tab 1 belongs to product 0.
        CNorviProduct* product = m_machine ? m_machine->GetProduct(page - 1) : nullptr;
        const int count = product ? product->GetSubModuleCount() : 0;
        int column = 1;
        for (int index = 0; index < count; ++index)
        {
            const NorviModuleInfo* info = product->GetSubModuleInfo(index);
            // Only modules that are checked and have a page of their own are pictured.
            if (product->GetSubModuleState(index) != ModuleState::kChecked || info == nullptr || !info->hasOwnPage)
                continue;
            m_tabs.ShowModuleDetails(page - 1, index);
            // Placed by the size of the row's first picture: with 800 by 600, the second details
            // page of tab 2 goes to x 1600, y 1200. This fits as long as the window keeps its size
            // between captures.
            LetMessagesRun(kDetailsSettleMs);
            (void)montage.Capture(m_hWnd, shot.cx * column, shot.cy * page);
            ++column;
            m_tabs.HideModuleDetails();
            LetMessagesRun(kDetailsSettleMs);
            LayoutChildren();
        }
    }
    const KvString language = ReadInstallCfgString(L"install", L"language", L"en_II");
    std::wstring folder = GetHostProgramFolder().GetString();
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    // The function passed in tells FreeMontageName whether a file of that name already exists.
    const KvString name = FreeMontageName(folder.c_str(), language, TodayText(), [](const KvString& path) {
        return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
    });
    // Changed only after a successful save, which is how the log line below tells saved from not
    // saved.
    if (montage.SavePng(name))
        m_lastMontage = name;
    CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### Page montage %s %s", name.GetString(),
                       m_lastMontage == name ? L"saved" : L"not saved");
}

void CAltivoDlg::AskTestException()
{
    // Cancel is the default button, so pressing Enter does not raise the exception.
    if (::MessageBoxW(m_hWnd, L"Enter Exception?", L"Question", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
        return;
    Beep(kTestBeepHz, kTestBeepMs);
    // A real fault, so that the crash handler reports it as it would any other.
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}
