/*
 * Runs the tray behind a hidden window. Creating the window brings up the icon, the cockpit, the
 * IPC server, the outside modules and the background jobs; Shutdown takes them down in a fixed
 * order. Requests come in on IPC threads through OnIpcMessage, and what touches the icon or the
 * menu is posted back to the window's thread. Timers retry a failed icon and bring the normal icon
 * back after a run. Shutdown hangs on the destructor, so a frame that failed to load is cleaned up
 * the same way.
 */
#include "tray/frame/MainFrame.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "framework/include/Cockpit.h"
#include "framework/include/OutsideModule.h"
#include "framework/loading/ModuleLoader.h"
#include "framework/module/CheckModule.h"
#include "framework/services/MainIniPath.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/ComPointer.h"
#include "toolkit/SharedLibrary.h"
#include "tray/frame/HiddenWindowClass.h"
#include "tray/frame/NewerVersion.h"
#include "tray/frame/TrayTexts.h"
#include "tray/modules/ModuleViews.h"
#include "tray/periphery/NewsfeedThread.h"
#include "tray/periphery/UpdateCheckThread.h"

#include <shobjidl.h>

namespace
{
constexpr DWORD kFrameStyle = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr const wchar_t* kVirevuRozi = L"VirevuRoziModule";
constexpr const wchar_t* kVidaRarid = L"VidaZuzevUdiruv";
constexpr const wchar_t* kDirazOzoraroded = L"DirazOzorarodedModule";
constexpr const wchar_t* kZeziVuziz = L"ZeziVuzizModule";

// Builds the two program paths given to the request handler. The main program's name comes from
// the install configuration, with Altivo.exe as the fallback.
SenderPolicy PolicyFor(const std::wstring& installFolder)
{
    SenderPolicy policy;
    policy.trayProgram = installFolder + L"Vidararid.exe";
    policy.mainProgram =
        installFolder +
        ReadInstallCfgString(KvString(L"INSTALL"), KvString(L"MAINEXE"), KvString(L"Altivo.exe")).GetString();
    return policy;
}

// The free editions, whose module name carries "_free", are told apart in the usage data.
KvString TrackerProductName()
{
    // "avo_free" is reported as TRAY FREE, a name without "_free" as TRAY. The fallback makes a
    // missing entry count as free.
    const KvString module = ReadInstallCfgString(KvString(L"install"), KvString(L"Module"), KvString(L"avo_free"));
    return KvString(std::wstring(module.GetString()).find(L"_free") != std::wstring::npos ? L"TRAY FREE" : L"TRAY");
}

// The frame's own module DLL: modules\<name>\<name>.dll. Missing is normal.
std::wstring ModulePathOf(const std::wstring& installFolder, const wchar_t* name)
{
    return installFolder + L"modules\\" + name + L"\\" + name + L".dll";
}

IModule* LoadOutsideModule(ModuleLoader& loader, const std::wstring& installFolder, const wchar_t* name)
{
    const std::wstring path = ModulePathOf(installFolder, name);
    // A missing file and a failed load both end as null; LoadOutsideModules asks IsModuleInstalled
    // where it has to tell them apart.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    return loader.LoadModule(KvString(path.c_str()));
}

void StopOutsideModule(IModule* module)
{
    // The cast gives null for a null module as well as for one without this interface, so callers
    // need no test of their own.
    if (auto* outside = dynamic_cast<IOutsideModule*>(module))
        outside->DestroyGUICtrl();
}

// Keeps a hidden window's button off the taskbar (some shells show one anyway).
void RemoveTaskbarTab(HWND window)
{
    // Needs COM, which InitInstance starts before the frame is made. A failure leaves the taskbar
    // as it is and does not stop the start.
    ComPointer<ITaskbarList> taskbar;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void**>(taskbar.Receive()))) ||
        !taskbar)
        return;
    if (SUCCEEDED(taskbar->HrInit()))
        taskbar->DeleteTab(window);
}
} // namespace

CMainFrame::CMainFrame(std::wstring installFolder)
    : m_installFolder(std::move(installFolder)), m_cockpitLoader(m_installFolder), m_modules(m_installFolder),
      m_handler(m_modules, PolicyFor(m_installFolder), this), m_router(*this), m_menu(m_trayIcon, m_installFolder)
{
    // Set before a server exists, so the first request already finds its router.
    m_handler.SetMessageRouter(&m_router);
    InitSharedLibrary();
    (void)BindTracker(TrackerProductName(), 1, KvString(), 0);
    // Only prepares the IPC library; the server starts in OnCreate, once the cockpit is known to
    // the router.
    m_ipc = std::make_unique<IpcLoader>(
        KvOSAL::KvPath(KvString((m_installFolder + L"modules\\common\\Wirecall32.dll").c_str())));
}

CMainFrame::~CMainFrame()
{
    // Comes first, while every member still exists: the request threads and both jobs hold
    // pointers to this frame.
    Shutdown();
    // After a normal close the window is already gone; after a start that broke off it may still
    // be there. Destroying it here lets OnDestroy run while the members are alive.
    if (GetSafeHwnd() != nullptr)
        CWnd::DestroyWindow();
    // Released last, in the reverse order of the constructor, since modules unloaded in Shutdown
    // may run code up to then.
    UnbindTracker();
    ShutdownSharedLibrary();
}

bool CMainFrame::LoadFrame()
{
    RegisterHiddenWindowClass(kWindowClass);
    // OnCreate runs inside CreateEx, so on success the server and the jobs have been started
    // before this returns.
    return CreateEx(0, kWindowClass, L"Vidararid", kFrameStyle, RECT{}, nullptr, 0) && GetSafeHwnd() != nullptr;
}

int CMainFrame::OnCreate(CREATESTRUCTW* create)
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### On Create MainFrame");
    // This is the one failure that cancels the window. Without an icon, cockpit, server or module
    // the tray still runs, with less to offer.
    if (CWnd::OnCreate(create) == -1)
        return -1;
    RemoveTaskbarTab(GetSafeHwnd());
    // A tool window gets no taskbar button and does not appear in the Alt+Tab list.
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);

    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### Create TrayIcon");
    // At logon the taskbar may not be ready for icons yet, so a failed try is repeated by timer
    // and does not fail the window.
    if (!TryCreateIcon())
        SetTimer(kIconRetryTimer, kIconRetryMs);
    m_trayIcon.SetMenuRefreshWindow(GetSafeHwnd());
    m_trayIcon.SetTargetWnd(GetSafeHwnd());

    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### Create Cockpit");
    m_cockpit = m_cockpitLoader.GetCockpit();
    if (m_cockpit != nullptr)
        m_cockpit->SetOwnerWindow(GetSafeHwnd());
    // Has to come before StartServer: a dialog request that found no cockpit would be answered as
    // closed.
    m_router.SetCockpit(m_cockpit);

    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### establish pipe Server");
    // From here on requests can arrive on other threads while the modules below are still loading.
    StartServer();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### establish pipe Server DONE");

    LoadOutsideModules();
    StartThreads();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### On Create MainFrame Build menu");
    // The menu takes plain pointers, so it gets them after the load steps have filled them in; a
    // module that is absent is null. Shutdown empties them again before the cockpit is unloaded.
    m_menu.SetParts(
        {GetSafeHwnd(), m_cockpit, m_vidaRarid.GetModule(), m_dirazOzoraroded.GetModule(), m_zeziVuziz.GetModule()});
    m_menu.BuildTexts();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### On Create MainFrame done");
    return 0;
}

bool CMainFrame::TryCreateIcon()
{
    // Counts the first try from OnCreate too, which the limit in OnTimer relies on.
    ++m_iconTries;
    const CString tooltip = LoadLocalizedString(CString(L"IDS_VIDARARID_TRAY_TOOLTIP"), true);
    const HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kNormalIcon), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    if (m_trayIcon.Create(nullptr, kIconCallbackMessage, tooltip.GetString(), icon, kMenuId, false))
        return true;
    CrashHandlerTraceW(TraceLevel::kInfo, L"Tray ### the tray icon was not added (try %d)", m_iconTries);
    return false;
}

void CMainFrame::StartServer()
{
    // Without the IPC library the tray goes on, but serves no requests.
    if (!m_ipc || !m_ipc->IsBound())
        return;
    m_server = m_ipc->CreateServer();
    if (m_server == nullptr)
        return;
    const KvString channel = GetServiceChannelName();
    // The frame itself is the context OnIpcMessage gets back, so the server has to be destroyed
    // before the frame is.
    if (!m_server->Listen(channel.GetString(), &CMainFrame::OnIpcMessage, this))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Tray ### the channel \"%s\" is not served", channel.GetString());
}

void CMainFrame::LoadOutsideModules()
{
    // This module comes from the shared cache m_modules, not from a loader of its own, so
    // UnloadAll releases it. The folder is tested first, so a missing one does not count as a
    // failed load.
    if (const CachedModule* virevuRozi =
            GetFileAttributesW((m_installFolder + L"modules\\" + kVirevuRozi).c_str()) != INVALID_FILE_ATTRIBUTES
                ? m_modules.Get(kVirevuRozi, true)
                : nullptr)
    {
        m_virevuRozi = virevuRozi->module;
        if (auto* outside = dynamic_cast<IOutsideModule*>(m_virevuRozi))
            outside->CreateGUICtrl(0, 0);
    }

    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### etablish VidaZuzevUdiruv monitoring");
    if (IModule* vidaRarid = LoadOutsideModule(m_vidaRarid, m_installFolder, kVidaRarid))
    {
        if (auto* outside = dynamic_cast<IOutsideModule*>(vidaRarid))
            outside->CreateGUICtrl(0, 0);
        HandCockpit(vidaRarid, m_cockpit);
        CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### etablish VidaZuzevUdiruv monitoring done");
    }
    else if (IsModuleInstalled(ModulePathOf(m_installFolder, kVidaRarid).c_str()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### error loading VidaZuzevUdiruv");
    }

    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### etablish quickatttendance");
    (void)LoadOutsideModule(m_dirazOzoraroded, m_installFolder, kDirazOzoraroded);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### etablish quickatttendance done");

    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### etablish zezivuziz");
    HandCockpit(LoadOutsideModule(m_zeziVuziz, m_installFolder, kZeziVuziz), m_cockpit);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### etablish zezivuziz done");
}

bool CMainFrame::ShowNewerVersionNotice()
{
    const std::wstring name =
        ReadInstallCfgString(KvString(L"INSTALL"), KvString(L"MAINEXE"), KvString(L"altivo.exe")).GetString();
    // The name is checked before it is joined to the folder, because it comes from the
    // configuration. False also makes StartThreads go on to look for an update.
    if (!IsPlainFileName(name) || !InstalledVersionChanged(m_installFolder + name, GetMainIniPath().GetString()))
        return false;
    const std::wstring title = TrayText(L"IDS_STRING_NEWVERSION_TITLE");
    const std::wstring text = TrayText(L"IDS_STRING_NEWVERSION_TEXT");
    if (m_cockpit != nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### show cockpit message \"newer version installed\"");
        m_cockpit->ShowMessage(text.c_str(), title.c_str(), kNewerVersionSeconds, L"", L"");
    }
    else
    {
        // Runs on the UI thread as part of OnCreate, so it uses the icon directly and needs no
        // PostToUi.
        m_trayIcon.ShowBalloon(text.c_str(), title.c_str(), NIIF_INFO, kNewerVersionSeconds, false);
    }
    return true;
}

void CMainFrame::StartThreads()
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### check for installed update");
    // A newer version was just installed: no update is looked for at this start.
    if (!ShowNewerVersionNotice())
    {
        CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### start autoupdate check");
        // The job works on this frame through a plain pointer, so Shutdown has to end the thread
        // before the frame goes.
        m_updateThread = std::make_unique<WorkerThread>(&CheckAutoUpdateThreadProc, this, &CrashHandlerThreadFilter,
                                                        "CMainFrame::CheckAutoUpdateThreadProc");
        // The priority needs a running thread. A failed start costs this check and nothing else.
        if (m_updateThread->Start())
            (void)m_updateThread->SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
    }
    CrashHandlerTraceW(TraceLevel::kVerbose, L"Tray ### start newsfeed check");
    m_newsThread = std::make_unique<WorkerThread>(&LoadNewsfeedThreadProc, this, &CrashHandlerThreadFilter,
                                                  "CMainFrame::LoadNewsfeedThreadProc");
    // Lowered as for the update check, so the background work yields to the user's programs.
    if (m_newsThread->Start())
        (void)m_newsThread->SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
}

DWORD __cdecl CMainFrame::CheckAutoUpdateThreadProc(ThreadParam* parameter)
{
    auto* frame = dynamic_cast<CMainFrame*>(parameter);
    if (frame == nullptr)
        return 0;
    // Both jobs share m_updateStop, so setting it once ends the two of them.
    return RunUpdateCheck(SystemUpdateCheckJob(*frame, &frame->m_updateStop));
}

DWORD __cdecl CMainFrame::LoadNewsfeedThreadProc(ThreadParam* parameter)
{
    auto* frame = dynamic_cast<CMainFrame*>(parameter);
    if (frame == nullptr)
        return 0;
    const ShowNewsMessage show = [frame](const NewsfeedItem& item) { return frame->ShowNewsfeedItem(item); };
    // The window handle is fetched through a function at the time of use, because the window can
    // be destroyed while the job still runs.
    return RunNewsfeedJob(SystemNewsfeedJob([frame] { return frame->GetSafeHwnd(); }, &frame->m_updateStop, show));
}

bool CMainFrame::ShowNewsfeedItem(const NewsfeedItem& item) const
{
    // Not shown, so not marked shown: the message is chosen again next day.
    if (m_cockpit == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"NEWSFEED: %ls not shown, no cockpit", item.id.GetString());
        return false;
    }
    // The strings are borrowed from item and hold for the length of the call.
    CockpitNewsItem news;
    news.id = item.id.GetString();
    news.nid = item.nid.GetString();
    news.title = item.title.GetString();
    news.text = item.text.GetString();
    news.url = item.link.GetString();
    news.buttonText = item.buttonText.GetString();
    news.command = item.command.GetString();
    news.hasBackgroundColor = item.backgroundSet;
    news.backgroundColor = item.background;
    news.hasTextColor = item.foregroundSet;
    news.textColor = item.foreground;
    news.tags = item.tags.GetString();
    news.hasCommand = item.hasCommand;
    news.displayMode = item.kind;
    return m_cockpit->ShowNewsfeedMessage(&news);
}

void __stdcall CMainFrame::OnIpcMessage(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                                        void* context)
{
    auto* frame = static_cast<CMainFrame*>(context);
    if (frame == nullptr)
    {
        // Without a frame the reply is reported as empty, so the caller does not read an unset
        // length.
        if (replyBytes != nullptr)
            *replyBytes = 0;
        return;
    }
    // Uses m_ipc on an IPC thread without a lock, which works because Shutdown drains the handler
    // and destroys the server before it resets m_ipc.
    frame->m_handler.Handle(request, requestBytes, reply, replyBytes, frame->m_ipc->RequestSenderImage());
}

// This and the next two notifications can come from request threads, so they only post; WindowProc
// does the work on the window's thread.
void CMainFrame::OnRunStarted()
{
    (void)PostFromAnyThread(kRunStartedMessage);
}

void CMainFrame::OnRunEnded()
{
    (void)PostFromAnyThread(kRunEndedMessage);
}

void CMainFrame::OnQuickAttendance()
{
    (void)PostFromAnyThread(kQuickAttendanceMessage);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case kRunStartedMessage:
        m_trayIcon.SetIcon(kBusyIcon);
        return 0;
    case kRunEndedMessage:
        // Setting a timer that is already running restarts it, so runs in quick succession keep
        // the busy icon without flicker.
        SetTimer(kIconTimer, kIconIdleMs);
        return 0;
    case kQuickAttendanceMessage:
        // Shown by the quick-attendance module, which this installation may not have.
        CrashHandlerTraceW(TraceLevel::kInfo, L"Tray ### quick attendance asked for%s",
                           m_dirazOzoraroded.GetModule() == nullptr ? L" (no module to show it)" : L"");
        m_menu.ShowQuickAttendance(false);
        return 0;
    case kUpdateAvailableMessage:
        m_menu.OnUpdateAvailable();
        return 0;
    case CSystemTray::kMenuRefreshMessage:
        m_menu.Refresh();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    // Windows timers repeat; stopping it here makes each one fire once unless it is set again.
    KillTimer(id);
    if (id == kIconTimer)
    {
        // A run still going keeps the busy icon; the next run's end sets the timer again.
        if (m_handler.RunningOperations() == 0)
            m_trayIcon.SetIcon(kNormalIcon);
    }
    else if (id == kIconRetryTimer)
    {
        // The first try already counted as 1, so this allows kIconRetries further ones: with a
        // limit of 3, the fourth try in all is the last.
        if (!TryCreateIcon() && m_iconTries <= kIconRetries)
            SetTimer(kIconRetryTimer, kIconRetryMs);
    }
}

void CMainFrame::OnClose()
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"TRAY ### Closing...");
    CrashHandlerTraceW(TraceLevel::kVerbose, L"TRAY ### Stop VirevuRozi");
    // Done while the window still exists. The pointer stays set, and Shutdown makes the same call
    // again before it clears it.
    StopOutsideModule(m_virevuRozi);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"TRAY ### Remove Icon");
    // An icon left behind would stay in the notification area until the mouse passes over it.
    m_trayIcon.RemoveIcon();
    // Leads to OnDestroy, which ends the message loop; the requests, jobs and modules are taken
    // down later, when the frame is deleted.
    CWnd::DestroyWindow();
}

void CMainFrame::OnDestroy()
{
    KillTimer(kIconTimer);
    KillTimer(kIconRetryTimer);
    m_trayIcon.DestroyWindow();
    CWnd::OnDestroy();
    // Ends the message loop, after which ExitInstance deletes the frame.
    PostQuitMessage(0);
}

void CMainFrame::Shutdown()
{
    // Makes a repeated call do nothing, since the steps below must run once.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Requests first: none may be inside the handler when what it uses goes away.
    m_handler.Stop();
    // A message waiting for its answer would hold the drain for up to an hour.
    m_router.WakeAll();
    // Cancelled before the wait, so that running operations end early and do not hold up the
    // drain.
    m_modules.CancelAll();
    m_handler.WaitUntilIdle();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"TRAY ### requests drained");
    // After the drain no request is left inside the handler, so the server can go without pulling
    // anything from under one.
    if (m_ipc)
        m_ipc->DestroyServer();
    m_server = nullptr;
    // Both jobs wait on this flag; set before either is waited for.
    m_updateStop = true;
    // Waited for while the cockpit is still loaded, as the newsfeed job may be showing an item in
    // it.
    m_newsThread.reset();
    m_updateThread.reset();
    // Only now the modules, the cockpit and the cache.
    StopOutsideModule(m_vidaRarid.GetModule());
    // This module and the next were handed the cockpit, so they are unloaded before it.
    m_vidaRarid.Unload();
    m_zeziVuziz.Unload();
    // The router and the menu give up their pointers first, so neither points into the cockpit
    // once its library is gone.
    m_router.SetCockpit(nullptr);
    m_menu.SetParts({});
    m_cockpitLoader.Unload();
    m_cockpit = nullptr;
    m_dirazOzoraroded.Unload();
    StopOutsideModule(m_virevuRozi);
    // Cleared before UnloadAll, which releases the cache this module came from.
    m_virevuRozi = nullptr;
    m_modules.UnloadAll();
    m_ipc.reset();
    CrashHandlerTraceW(TraceLevel::kVerbose, L"TRAY ### Closed");
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT command = LOWORD(wParam);
    if (command == TrayCommand::kExit)
    {
        OnClose();
        return TRUE;
    }
    // The menu is asked before the icon commands; a command it takes goes no further. Others reach
    // the base class too, even when OnIconCommand has acted on them.
    if (m_menu.OnCommand(command))
        return TRUE;
    OnIconCommand(command);
    return CWnd::OnCommand(wParam, lParam);
}

void CMainFrame::OnIconCommand(UINT command)
{
    switch (command)
    {
    case kShowIconCommand:
        m_trayIcon.ShowIcon();
        break;
    case kHideIconCommand:
        m_trayIcon.HideIcon();
        break;
    case kReaddIconCommand:
        m_trayIcon.RemoveIcon();
        m_trayIcon.AddIcon();
        break;
    case kFromTrayCommand:
        m_trayIcon.AnimateWindowFromTray(GetSafeHwnd());
        // The default item switches to the opposite command, so using it again undoes the last
        // step.
        m_trayIcon.SetMenuDefaultItem(kToTrayCommand, false);
        break;
    case kToTrayCommand:
        m_trayIcon.AnimateWindowToTray(GetSafeHwnd());
        m_trayIcon.SetMenuDefaultItem(kFromTrayCommand, false);
        break;
    default:
        break;
    }
}

void CMainFrame::ShowBalloon(const std::wstring& text, const std::wstring& title, UINT timeoutSeconds)
{
    // The strings are captured by value, because the request that owns them may be finished before
    // the UI thread gets here.
    PostToUi([this, text, title, timeoutSeconds] {
        m_trayIcon.ShowBalloon(text.c_str(), title.c_str(), NIIF_INFO, timeoutSeconds, false);
    });
}

void CMainFrame::SetRunItemText(const std::wstring& text)
{
    // Copied for the same reason; the menu is changed on the UI thread.
    PostToUi([this, text] { m_menu.SetRunItemText(text); });
}
