/*
 * Fills the tray icon's popup menu with localized texts and carries out its commands through the
 * cockpit, the loaded modules or the starter program. BuildTexts needs the parts to be set first,
 * because it decides from them which items stay; Refresh later updates the items whose text or
 * state can change. OnCommand hands the longer commands to their own methods and reports a command
 * as handled even when its part is missing. The parts are borrowed pointers, so the cockpit and
 * the modules must stay loaded for as long as they are set here.
 */
#include "tray/frame/TrayMenu.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/StarterPath.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/ProcessRun.h"
#include "framework/include/Cockpit.h"
#include "framework/include/ModuleTypes.h"
#include "framework/loading/ModuleLoader.h"
#include "framework/module/CheckModule.h"
#include "framework/services/NamedSemaphores.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "toolkit/controls/ZoCtrl.h"
#include "tray/frame/TrayTexts.h"
#include "tray/modules/ModuleViews.h"

#include <shellapi.h>

namespace
{
constexpr const wchar_t* kZeziVuzizName = L"ZeziVuzizModule";
constexpr int kQuickAttendanceId = 1;

std::wstring ProductName()
{
    return ReadInstallCfgString(KvString(L"install"), KvString(L"ProductName"), KvString()).GetString();
}

// The title a module gives: its length first, then the text.
std::wstring TitleOf(IModule* module)
{
    const int length = module->GetTitle(nullptr, 0);
    if (length <= 0)
        return {};
    // One character more than the reported length leaves room for the terminator: a length of 5
    // gives a buffer of 6. The return value is built from the pointer, so it ends at the first
    // terminator.
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    module->GetTitle(title.data(), length + 1);
    return title.c_str();
}
} // namespace

// The tray is kept by reference and must outlive this object; the folder must end in a backslash,
// because paths are made by plain appending.
TrayMenu::TrayMenu(CSystemTray& tray, std::wstring installFolder, TrayTextSource texts)
    : m_tray(tray), m_installFolder(std::move(installFolder)), m_texts(std::move(texts))
{
}

TrayMenu::~TrayMenu() = default;

// Text and default mark are set together, so a caller that only changes the product name still
// leaves item 0 as the default.
void TrayMenu::SetRunItemText(const std::wstring& text)
{
    m_tray.SetMenuItemText(TrayMenuPosition::kRun, text.c_str());
    m_tray.SetMenuDefaultItem(TrayMenuPosition::kRun, true);
}

// Texts are set by position and so come before the deletions, which move the following items up:
// without the item at position 1, the one at 2 would stand at 1. Call this on the complete menu.
void TrayMenu::BuildTexts()
{
    SetRunItemText(RunItemText(m_texts(L"IDS_STRING_RUN"), ProductName()));
    if (m_parts.dirazOzoraroded != nullptr)
    {
        // An empty title leaves the item with the text it already has.
        const std::wstring title = TitleOf(m_parts.dirazOzoraroded);
        if (!title.empty())
            m_tray.SetMenuItemText(TrayMenuPosition::kQuickAttendance, title.c_str());
    }
    m_tray.SetMenuItemText(TrayMenuPosition::kLastNotification, m_texts(L"IDS_STRING_LASTNOTIFICATION").c_str());
    // Starts disabled; Refresh enables it once the event is signalled.
    m_tray.EnableMenuItem(TrayCommand::kLastNotification, false);
    m_tray.SetMenuItemText(TrayMenuPosition::kZeziVuziz, m_texts(L"IDS_ZEZIVUZIZ_ON").c_str());
    m_tray.SetMenuItemText(TrayMenuPosition::kOptions, m_texts(L"IDS_STRING_OPTIONS").c_str());
    m_tray.SetMenuItemText(TrayMenuPosition::kInfo, m_texts(L"IDS_STRING_INFO").c_str());
    m_tray.SetMenuItemText(TrayMenuPosition::kExit, m_texts(L"IDS_STRING_EXIT").c_str());
    m_tray.SetMenuDefaultItem(TrayMenuPosition::kRun, true);
    // Removed from the end first would not matter: removal is by command.
    if (m_parts.vidaRarid == nullptr)
    {
        m_tray.DeleteMenuItem(TrayCommand::kOptions);
        m_tray.DeleteMenuItem(TrayCommand::kLastNotification);
    }
    if (m_parts.dirazOzoraroded == nullptr)
        m_tray.DeleteMenuItem(TrayCommand::kQuickAttendance);
}

void TrayMenu::Refresh()
{
    // The cast gives null for a missing module as well as for one without the switch interface, so
    // both leave the text alone. The text offers the next action, not the state: a switch that is
    // on shows the OFF text.
    if (auto* switchModule = dynamic_cast<ISwitchModule*>(m_parts.zeziVuziz))
    {
        const int state = switchModule->GetSwitchState(nullptr, 0, kSwitchParameter);
        m_tray.SetMenuItemText(TrayMenuPosition::kZeziVuziz,
                               m_texts(state != 0 ? L"IDS_ZEZIVUZIZ_OFF" : L"IDS_ZEZIVUZIZ_ON").c_str());
    }
    if (m_parts.vidaRarid != nullptr)
    {
        // Opens the named event, or creates it unsignalled when nobody has yet, so the item is
        // then disabled. It is asked for as manual-reset: the zero-length wait only looks at such
        // an event and does not use up its signal.
        const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, kLastNotificationEvent));
        const bool signalled = event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
        m_tray.EnableMenuItem(TrayCommand::kLastNotification, signalled);
    }
}

// False hands the command back to the caller; this includes the exit command, which has no case
// here.
bool TrayMenu::OnCommand(UINT command)
{
    switch (command)
    {
    case TrayCommand::kRun:
        RunStarter();
        return true;
    case TrayCommand::kQuickAttendance:
        ShowQuickAttendance(true);
        return true;
    case TrayCommand::kLastNotification:
        if (CCheckModule* module = CheckModuleOf(m_parts.vidaRarid))
            module->ExecuteResolve(kShowLastNotification);
        return true;
    case TrayCommand::kZeziVuziz:
        ToggleSwitch();
        return true;
    case TrayCommand::kOptions:
        if (m_parts.cockpit != nullptr)
            m_parts.cockpit->ShowOptions();
        return true;
    case TrayCommand::kInfo:
        if (m_parts.cockpit != nullptr)
            m_parts.cockpit->ShowInfo();
        return true;
    default:
        return false;
    }
}

// Starts the starter unless its semaphore shows that one exists, and tries a second way when the
// first reports anything but 0. Runs on the caller's thread, which is held up by the waits.
void TrayMenu::RunStarter()
{
    (void)TrackEvent(KvString(L"TRAY"), KvString(L"CLICKS"), KvString(L"TRAY_RUNAVO_ALTIVO"), KvString(), KvString(),
                     0);
    if (SemaphoreExists(kStarterSemaphore))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Vidararid.exe: Starter already running");
        return;
    }
    const std::wstring starter = StarterPathIn(m_installFolder);
    if (starter.empty())
    {
        // The tray runs elevated: it starts nothing that lies outside its own folder.
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Vidararid.exe: install.cfg STARTEREXE is not a file name of the installation; not run");
        return;
    }
    const DWORD result =
        RunProcessAndWait(KvString(starter.c_str()), KvString(), kStarterIdleWaitMs, false, 0, nullptr);
    CrashHandlerTraceW(TraceLevel::kError, L"Vidararid.exe: Run %s, #%d", starter.c_str(), static_cast<int>(result));
    if (result == 0)
        return;
    // The pause gives a starter that is coming up after all time to create its semaphore; the
    // second test then prevents a second instance.
    Sleep(kStarterRetryWaitMs);
    if (SemaphoreExists(kStarterSemaphore))
        return;
    // Keeps everything up to and including the last backslash as the working folder: in
    // "C:\App\Start.exe" it is at index 6, so 7 characters remain, "C:\App\".
    const std::wstring folder = starter.substr(0, starter.find_last_of(L'\\') + 1);
    ShellExecuteW(nullptr, L"open", starter.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    CrashHandlerTraceW(TraceLevel::kError, L"Vidararid.exe: Retry run %s, #%d", starter.c_str(),
                       static_cast<int>(GetLastError()));
}

// Uses the module the frame loaded, or else loads one just for this call. The temporary module is
// not stored in the parts, so the next command loads it again.
void TrayMenu::ToggleSwitch()
{
    if (m_parts.zeziVuziz != nullptr)
    {
        ToggleSwitchOf(m_parts.zeziVuziz);
        return;
    }
    // Not loaded at the start: loaded for this one command and unloaded again.
    const std::wstring path = m_installFolder + L"modules\\" + kZeziVuzizName + L"\\" + kZeziVuzizName + L".dll";
    // Without the DLL the command ends quietly, with no trace line.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    ModuleLoader loader;
    IModule* module = loader.LoadModule(KvString(path.c_str()));
    if (module != nullptr && (module->GetModuleType() & ModuleType::kSwitch) != 0)
    {
        // An exception from the module must not leave this block, or the Unload below would be
        // skipped.
        try
        {
            ToggleSwitchOf(module);
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### the high-speed switch failed");
        }
    }
    // Also reached when loading failed or the type did not fit. The module pointer must not be
    // used after this.
    loader.Unload();
}

void TrayMenu::ToggleSwitchOf(IModule* module)
{
    auto* switchModule = dynamic_cast<ISwitchModule*>(module);
    if (switchModule == nullptr)
        return;
    // Handed over before the state is read and switched; the cockpit can be null here.
    HandCockpit(module, m_parts.cockpit);
    // The state decides both the request and the next text: state 1 asks for 0 and then shows the
    // ON text, while state 0 asks for 1 and then shows the OFF text.
    const bool on = switchModule->GetSwitchState(nullptr, 0, kSwitchParameter) == 1;
    // A refused switch leaves the text as it was.
    if (switchModule->Switch(on ? 0 : 1, kSwitchParameter))
        m_tray.SetMenuItemText(TrayMenuPosition::kZeziVuziz,
                               m_texts(on ? L"IDS_ZEZIVUZIZ_ON" : L"IDS_ZEZIVUZIZ_OFF").c_str());
}

void TrayMenu::OnUpdateAvailable()
{
    // The main program is being started or runs: it offers the update itself.
    if (SemaphoreExists(kStarterSemaphore))
        return;
    if (m_parts.cockpit == nullptr)
        return;
    const std::wstring text = FormatWithProduct(m_texts(L"IDS_STRING_UPDATE_TEXT"), ProductName());
    // The strings returned by m_texts are temporaries that live until ShowMessage returns, so the
    // pointers hold for the call only.
    m_parts.cockpit->ShowMessage(text.c_str(), m_texts(L"IDS_STRING_UPDATE_TITLE").c_str(), kUpdateNoticeSeconds,
                                 m_texts(L"IDS_STRING_UPDATE_BTN").c_str(), L"");
}

void TrayMenu::ShowQuickAttendance(bool fromMenu)
{
    if (m_parts.cockpit == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Vidararid.exe ## ERROR ## ShowDirazOzoraroded - no cockpit");
        return;
    }
    CrashHandlerTraceW(TraceLevel::kInfo, L"Vidararid.exe ## ShowDirazOzoraroded");
    // Null both for a missing module and for one without a GUI interface.
    auto* gui = dynamic_cast<IGuiModule*>(m_parts.dirazOzoraroded);
    if (gui == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Vidararid.exe ## ERROR ## ShowDirazOzoraroded - no DirazOzorarodedModule");
        return;
    }
    // A non-null m_quickAttendance means that a control from an earlier call has not been given
    // back yet. It is released before the next one is requested, so at most one is held.
    if (m_quickAttendance != nullptr)
    {
        gui->ReleaseGUICtrl();
        m_quickAttendance = nullptr;
    }
    CZoCtrl* control = gui->GetGUICtrl();
    if (control == nullptr)
        return;
    // A control that already has a window keeps it; otherwise a 1 x 1 child of the frame is
    // created. If that fails, the control is released at once and not remembered, so the next call
    // does not release it again.
    if (control->GetSafeHwnd() == nullptr &&
        !control->CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, 1, 1}, CWnd::FromHandle(m_parts.frame),
                                kQuickAttendanceId))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Vidararid.exe ## ERROR ## ShowDirazOzoraroded - no control window");
        gui->ReleaseGUICtrl();
        return;
    }
    m_quickAttendance = control;
    const wchar_t* label = L"FROM_MENU";
    if (!fromMenu)
    {
        CRegistrySettings settings;
        // The value is read unsigned: 0xFFFFFFFF becomes -1 and gives FROM_VIDARARID, any other
        // number gives FROM_DESKTOP. It only affects the tracked label, not what is shown.
        label = static_cast<int>(settings.ReadDword(KvString(L"QA_WAITTOSTART"), 0)) == -1 ? L"FROM_VIDARARID"
                                                                                           : L"FROM_DESKTOP";
    }
    (void)TrackEvent(KvString(L"TRAY"), KvString(L"SHOW_QUICKATTENANCE"), KvString(label), KvString(), KvString(), 0);
    m_parts.cockpit->ShowCtrl(control, 0, 0, false);
}
