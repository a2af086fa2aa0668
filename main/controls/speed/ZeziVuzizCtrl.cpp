/*
 * Shows the switch of a loadable module as a round dashboard widget and operates it from worker
 * threads. A click goes through OnCommand to Toggle, which starts the switch thread; that thread
 * starts a listener, calls the module and posts the resulting state. The listener waits for a
 * named event, copies the progress from the settings into members guarded by locks and posts a
 * repaint. Both messages end in OnWndMsg, where the window's thread changes the look. The workers
 * have to stop before the module is unloaded, because they call into it.
 */
#include "main/controls/speed/ZeziVuzizCtrl.h"

#include "main/controls/speed/ZeziVuzizLook.h"
#include "main/window/speed/ZeziVuzizSettingsDlg.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/registry/RegistrySettings.h"
#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/WaitCursor.h"
#include "toolkit/styles/StyleLookup.h"

#include <vector>

namespace
{
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;
constexpr RECT kWindowStart{0, 0, 10, 10};
constexpr RECT kChildStart{0, 0, 1, 1};
constexpr UINT kWidgetId = 1;
constexpr UINT kPartId = 1;
constexpr UINT kPlaceFlags = SWP_NOREDRAW;
constexpr COLORREF kHeadlineColor = 0x3A3A3A;
constexpr COLORREF kCpuFull = 0x17BEFF;
constexpr COLORREF kCpuEmpty = 0xCCCCCC;
constexpr int kDefaultMargin = 17;
constexpr int kHeadlineFontSize = 14;
constexpr UINT kHeadlineFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
// The pause while the module's event does not exist yet; together with the event wait below it
// bounds how late the listener notices a stop request.
constexpr DWORD kNoEventPauseMs = 100;
constexpr DWORD kEventWaitMs = 1000;
// Waiting needs SYNCHRONIZE and ResetEvent needs EVENT_MODIFY_STATE; EVENT_ALL_ACCESS includes
// both.
constexpr DWORD kEventAccess = EVENT_ALL_ACCESS;
// The buttons' look when the style store has none for them.
constexpr int kFallbackSwitchButtonSize = 72;
constexpr int kFallbackSettingsButtonSize = 26;
constexpr COLORREF kFallbackButtonText = 0xFFFFFF;
constexpr COLORREF kFallbackButtonNormal = 0x3A3A3A;
constexpr COLORREF kFallbackButtonHover = 0x505050;
constexpr COLORREF kFallbackButtonPressed = 0x2A2A2A;
constexpr COLORREF kFallbackButtonDisabled = 0xA0A0A0;
constexpr int kFallbackButtonFontSize = 15;

COLORREF OnColor()
{
    return GetStyleColor(L"ZEZIVUZIZ_ON", GetStyleColor(L"DASHBOARDCTRL_COLOR_CPU_FULL", kCpuFull));
}

COLORREF OffColor()
{
    return GetStyleColor(L"ZEZIVUZIZ_OFF", GetStyleColor(L"DASHBOARDCTRL_COLOR_CPU_EMPTY", kCpuEmpty));
}

// Falls back along the same path as OnColor, so a style without a progress colour draws the arc in
// the dashboard's full colour.
COLORREF ProgressColor()
{
    return GetStyleColor(L"ZEZIVUZIZ_PROGRESS", GetStyleColor(L"DASHBOARDCTRL_COLOR_CPU_FULL", kCpuFull));
}

int CircleWidth()
{
    return GetStyleInt(L"ZEZIVUZIZCTRL_CIRCLE_WIDTH", ZeziVuzizLook::kDefaultCircleWidth);
}

std::wstring DefaultModulePath()
{
    KvOSAL::KvPath path(KvOSAL::KvFolderId::ProgramFolder, L"modules");
    (void)path.AppendComponent(L"ZeziVuzizRemoteModule");
    path.SetFileName(L"ZeziVuzizRemoteModule.dll");
    return path.GetPath();
}

// A text of the module through the text-getter rule: the length first.
CString ModuleText(IModule* module, bool title)
{
    const auto get = [&](wchar_t* buffer, int length) {
        return title ? module->GetTitle(buffer, length) : module->GetDescription(buffer, length);
    };
    const int length = get(nullptr, 0);
    // A length of 1 is the terminator alone and counts as no text.
    if (length <= 1)
        return CString();
    // Zero-filled and one longer than reported, so the text ends even if the module fills the
    // whole length: a length of 6 gets 7 characters.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    (void)get(buffer.data(), length);
    return CString(buffer.data());
}

// The module's own title for the button, or On and Off when there is no module or it reports 1 or
// less.
CString SwitchButtonTitle(ISwitchModule* module, bool on)
{
    if (!module)
        return on ? L"On" : L"Off";
    wchar_t buffer[64] = {};
    const int copied = on ? module->GetSwitchOnBtnTitle(buffer, _countof(buffer))
                          : module->GetSwitchOffBtnTitle(buffer, _countof(buffer));
    return copied > 1 ? CString(buffer) : CString(on ? L"On" : L"Off");
}

// A button the style store knows nothing of: a dark disc with its title,
// clear of the ring's colours around it.
void FallbackButton(CZoCtrl_Button& button, const CString& text, int size)
{
    // Half the size as corner radius turns the square into a disc: 72 gives 36, 26 gives 13.
    button.SetBackgroundColors(kFallbackButtonNormal, kFallbackButtonHover, kFallbackButtonPressed,
                               kFallbackButtonDisabled, size / 2, false, CZoCtrl_Button::kGradientFromNormal);
    button.SetFont(L"Roboto", kFallbackButtonText, kFallbackButtonFontSize, true, false, false);
    button.SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    button.SetLabelText(text, 0);
}

// The size a button takes: its state image, else the fallback look's.
SIZE ButtonSize(CZoCtrl_Button& button, int fallback)
{
    const int width = button.GetStateImageWidth();
    const int height = button.GetStateImageHeight();
    // Both sides must be positive, otherwise the button becomes a square of the fallback size.
    if (width > 0 && height > 0)
        return SIZE{width, height};
    return SIZE{fallback, fallback};
}
} // namespace

CZeziVuzizCtrl::CZeziVuzizCtrl() : CZeziVuzizCtrl(Options{}) {}

// Binds the module and creates the three workers without starting them: Create starts the state
// query, Toggle the switch, and RunSwitch the listener. Each worker function gets this control as
// its parameter and casts it back.
CZeziVuzizCtrl::CZeziVuzizCtrl(Options options) : m_options(std::move(options))
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    Bind(m_options.modulePath.empty() ? DefaultModulePath() : m_options.modulePath);
    m_switchThread = std::make_unique<WorkerThread>(SwitchThread, this, CrashHandlerThreadFilter, kSwitchThreadName);
    m_stateThread = std::make_unique<WorkerThread>(GetSwitchThread, this, CrashHandlerThreadFilter, kStateThreadName);
    m_progressThread =
        std::make_unique<WorkerThread>(ListenOnProgressThread, this, CrashHandlerThreadFilter, kProgressThreadName);
}

CZeziVuzizCtrl::~CZeziVuzizCtrl()
{
    // A running switch ends before the listener it stops; both may still post
    // to the window, which lives until the base class goes.
    m_switchThread->StopAndWait();
    m_stateThread->StopAndWait();
    m_progressThread->StopAndWait();
    m_switchThread.reset();
    m_stateThread.reset();
    m_progressThread.reset();
    // Cleared once the workers have ended and before the unload, which takes away the code behind
    // the pointer.
    m_switchModule = nullptr;
    m_loader.Unload();
}

// Loads the module and keeps its switch interface. On failure m_switchModule stays null and the
// widget lives on without a switch, so users of the pointer test it first.
void CZeziVuzizCtrl::Bind(const std::wstring& modulePath)
{
    IModule* module = m_loader.LoadModule(modulePath.c_str());
    if (!module)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - no module at %ls", modulePath.c_str());
        return;
    }
    // A bit test, so a module that combines several types passes too. One turned down here stays
    // with the loader until the destructor calls Unload.
    if (!(module->GetModuleType() & ModuleType::kSwitch))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - %ls offers no switch", modulePath.c_str());
        return;
    }
    m_switchModule = dynamic_cast<ISwitchModule*>(module);
}

// The parts draw where this widget draws, or on the widget itself when it does not draw on a
// parent.
CWnd* CZeziVuzizCtrl::PartDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CZeziVuzizCtrl::SetDrawOnParent(bool on, CWnd* target)
{
    CZoCtrl::SetDrawOnParent(on, target);
    // Asked after the base call, since PartDrawTarget depends on the setting just made. The parts
    // are passed true in either case; what changes is their target.
    CWnd* parts = PartDrawTarget();
    for (CZoCtrl* part : std::initializer_list<CZoCtrl*>{&m_headline, &m_progressLabel, &m_stateLabel,
                                                         &m_settingsButton, &m_onButton, &m_offButton, &m_image})
        part->SetDrawOnParent(true, parts);
}

// Creates the window and its parts, starts the state query and lays out. The query runs on its own
// thread, so the first look is provisional until kStateMessage arrives; if it does not start, that
// look stays and Create still succeeds.
bool CZeziVuzizCtrl::Create(CWnd* parent)
{
    if (!m_hWnd)
        (void)CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kWindowStart, parent, kWidgetId);
    if (!m_hWnd)
    {
        Layout();
        return false;
    }
    if (!ApplyStyle(L"DASHBOARD_ZEZIVUZIZ"))
        SetTransparent(false);
    CreateChildren();
    if (!m_stateThread->IsRunning() && !m_stateThread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - the state query did not start");
    Layout();
    return true;
}

// Each part tries its named style first and has a built-in look or format as fallback. Text and
// buttons start as for a switch that is off: off text and on button shown, progress label and off
// button hidden.
void CZeziVuzizCtrl::CreateChildren()
{
    CWnd* parts = PartDrawTarget();
    const auto prepare = [&](CZoCtrl& part) { part.SetDrawOnParent(true, parts); };

    prepare(m_headline);
    (void)m_headline.Create(L"", kChildStyle, kChildStart, this, kPartId);
    CString headline = LoadLocalizedString(L"IDS_DASHBOARD_ZEZIVUZIZ", true);
    if (!m_headline.ApplyStyle(L"LABEL_DASHBOARD_ZEZIVUZIZ"))
    {
        m_headline.SetTextFormat(kHeadlineFormat);
        m_headline.SetTextColor(GetStyleColor(L"DASHBOARDCTRL_COLOR_ZEZIVUZIZ_HEADLINE", kHeadlineColor));
        m_headline.SetFontSize(kHeadlineFontSize);
        m_headline.SetBold(true);
        m_headline.SetTextTrimming(Gdiplus::StringTrimmingWord);
        // Capitals belong to the built-in look; a title from the module replaces this text below
        // and keeps its own case.
        headline.MakeUpper();
    }
    m_headline.SetText(headline);
    if (m_switchModule)
    {
        // A cast across to the other interface of the same module object; it can give null, and
        // then the localized headline stays.
        auto* module = dynamic_cast<IModule*>(m_switchModule);
        if (module)
        {
            m_headline.SetToolTip(ModuleText(module, false), L"", L"", RECT{}, RECT{}, false);
            const CString title = ModuleText(module, true);
            if (!title.IsEmpty())
                m_headline.SetText(title);
        }
    }

    prepare(m_progressLabel);
    (void)m_progressLabel.Create(L"", WS_CHILD, kChildStart, this, kPartId);
    if (!m_progressLabel.ApplyStyle(L"LABEL_DASHBOARD_ZEZIVUZIZ_PROGRESS"))
        m_progressLabel.SetTextFormat(DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);

    prepare(m_stateLabel);
    (void)m_stateLabel.Create(L"", kChildStyle, kChildStart, this, kPartId);
    if (!m_stateLabel.ApplyStyle(L"LABEL_DASHBOARD_ZEZIVUZIZ_STATE"))
        m_stateLabel.SetTextFormat(DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    m_stateLabel.SetTextById(L"IDS_DASHBOARD_ZEZIVUZIZ_OFF");

    prepare(m_settingsButton);
    (void)m_settingsButton.Create(L"", kChildStyle, kChildStart, this, kCommandSettings);
    if (!m_settingsButton.ApplyStyle(L"BUTTON_DASHBOARD_ZEZIVUZIZ_SETTINGS"))
        FallbackButton(m_settingsButton, L"...", kFallbackSettingsButtonSize);

    prepare(m_onButton);
    (void)m_onButton.Create(L"", kChildStyle, kChildStart, this, kCommandSwitch);
    if (!m_onButton.ApplyStyle(L"BUTTON_DASHBOARD_ZEZIVUZIZ_ON"))
        FallbackButton(m_onButton, SwitchButtonTitle(m_switchModule, true), kFallbackSwitchButtonSize);
    m_ringColor = OnColor();

    // Both switch buttons carry kCommandSwitch: a click means toggle, and RunSwitch asks the
    // module which way to go.
    prepare(m_offButton);
    (void)m_offButton.Create(L"", WS_CHILD, kChildStart, this, kCommandSwitch);
    if (!m_offButton.ApplyStyle(L"BUTTON_DASHBOARD_ZEZIVUZIZ_OFF"))
        FallbackButton(m_offButton, SwitchButtonTitle(m_switchModule, false), kFallbackSwitchButtonSize);

    prepare(m_image);
    (void)m_image.Create(L"", kChildStyle, kChildStart, this, kPartId);
    if (!m_image.ApplyStyle(L"IMAGE_DASHBOARD_ZEZIVUZIZ"))
        m_image.ShowWindow(SW_HIDE);
}

// Layout and drawing.

void CZeziVuzizCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int marginBottom = GetStyleInt(L"ZEZIVUZIZCTRL_MARGIN_BOTTOM", kDefaultMargin);
    const int marginRight = GetStyleInt(L"ZEZIVUZIZCTRL_MARGIN_LEFT", kDefaultMargin);
    const int marginTop = GetStyleInt(L"ZEZIVUZIZCTRL_MARGIN_TOP", kDefaultMargin);

    // State and progress share the bottom line, since they take turns. With height 200, margin 17
    // and line height 16 the top is 167.
    for (CZoCtrl_Label* label : {&m_progressLabel, &m_stateLabel})
    {
        if (!label->GetSafeHwnd())
            continue;
        const int lineHeight = label->GetLineHeight();
        label->SetWindowPos(nullptr, 0, height - marginBottom - lineHeight, width, lineHeight, kPlaceFlags);
    }
    if (m_settingsButton.GetSafeHwnd())
    {
        const SIZE size = ButtonSize(m_settingsButton, kFallbackSettingsButtonSize);
        m_settingsButton.SetWindowPos(nullptr, width - marginRight - size.cx, marginTop, size.cx, size.cy, kPlaceFlags);
        if (m_headline.GetSafeHwnd())
        {
            // Centred, with the gap the settings button takes on the right on both sides.
            const int gap = width - m_settingsButton.GetLeft();
            // Width 200, margin 17 and a button 26 wide put the button at 157; the gap is 43 and
            // the headline gets 200 - 86 = 114.
            const int headlineWidth = width - 2 * gap;
            const int headlineHeight = m_headline.GetTextHeight(headlineWidth);
            m_headline.SetWindowPos(nullptr, gap,
                                    m_settingsButton.GetTop() + (m_settingsButton.GetHeight() - headlineHeight) / 2,
                                    headlineWidth, headlineHeight, kPlaceFlags);
        }
    }
    for (CZoCtrl_Button* button : {&m_onButton, &m_offButton})
    {
        if (!button->GetSafeHwnd())
            continue;
        const SIZE size = ButtonSize(*button, kFallbackSwitchButtonSize);
        button->SetWindowPos(nullptr, (width - size.cx) / 2, (height - size.cy) / 2, size.cx, size.cy, kPlaceFlags);
        // The ring follows the on button even while the off button shows; both are centred on the
        // same point.
        if (button == &m_onButton)
            m_ring = ZeziVuzizLook::RingRect(button->GetRect(), CircleWidth());
    }
    Redraw(false);
}

// Draws labels and image, then the ring, then the buttons over it. While a switch runs the ring
// becomes a progress circle, with values fetched through the locking getters because the listener
// writes them on its own thread.
void CZeziVuzizCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    m_headline.DrawTo(dc, alpha);
    m_stateLabel.DrawTo(dc, alpha);
    m_image.DrawTo(dc, alpha);

    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    const float penWidth = static_cast<float>(CircleWidth());
    // m_ring counts from the widget, so the target's offset is added. GDI+ takes width and height:
    // left 60 and right 140 in a rect starting at 10 give x 70 and width 80.
    const Gdiplus::Rect arc(m_ring.left + rect.left, m_ring.top + rect.top, m_ring.right - m_ring.left,
                            m_ring.bottom - m_ring.top);
    if (m_busy)
    {
        m_progressLabel.SetText(GetProgressText().c_str());
        m_progressLabel.DrawTo(dc, alpha);
        const Gdiplus::Pen background(ColorFromRef(OffColor(), 255), penWidth);
        const Gdiplus::Pen progress(ColorFromRef(ProgressColor(), 255), penWidth);
        graphics.DrawEllipse(&background, arc);
        const int sweep = ZeziVuzizLook::ProgressSweep(GetProgress());
        if (sweep > 0)
            graphics.DrawArc(&progress, arc, ZeziVuzizLook::kArcStartDegrees, static_cast<float>(sweep));
    }
    else
    {
        const Gdiplus::Pen ring(ColorFromRef(m_ringColor, 255), penWidth);
        graphics.DrawEllipse(&ring, arc);
    }
    m_offButton.DrawTo(dc, alpha);
    m_onButton.DrawTo(dc, alpha);
    m_settingsButton.DrawTo(dc, alpha);
}

// Progress, kept under its locks for the listener and the paint.

double CZeziVuzizCtrl::GetProgress() const
{
    CSingleLock lock(m_progressLock);
    return m_progress;
}

std::wstring CZeziVuzizCtrl::GetProgressText() const
{
    // A copy goes out, so the caller holds no reference to a string the listener may replace.
    CSingleLock lock(m_progressTextLock);
    return m_progressText;
}

void CZeziVuzizCtrl::SetProgress(double percent, const std::wstring& text)
{
    {
        // The inner block releases this lock before the text lock is taken, so the two are not
        // held together here. Number and text are separate steps: a paint in between may pair the
        // new number with the old text.
        CSingleLock lock(m_progressLock);
        m_progress = percent;
    }
    CSingleLock lock(m_progressTextLock);
    m_progressText = text;
}

// Messages.

BOOL CZeziVuzizCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kCommandSwitch:
        Toggle();
        return TRUE;
    case kCommandSettings:
        (void)OpenSettings();
        return TRUE;
    default:
        return CZoCtrl::OnCommand(wParam, lParam);
    }
}

bool CZeziVuzizCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Workers post instead of touching the parts, and the look changes here on the window's
    // thread. Without a module the posted state says nothing, so the former look returns.
    if (message == kStateMessage)
    {
        if (m_switchModule)
            ShowState(static_cast<int>(wParam));
        else
            RestoreLook();
        *result = 0;
        return true;
    }
    if (message == kProgressMessage)
    {
        // The message carries no values; the paint reads the latest stored ones, so a late message
        // still shows current progress.
        Redraw(false);
        *result = 0;
        return true;
    }
    return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
}

// Returns the dialog's result, which Toggle compares with IDCANCEL; a function in the options
// takes the dialog's place.
INT_PTR CZeziVuzizCtrl::OpenSettings()
{
    if (m_options.openSettings)
        return m_options.openSettings();
    CZeziVuzizSettingsDlg dialog(nullptr);
    return dialog.DoModal();
}

// Starts a switch on the worker thread. The first click offers the settings before that;
// cancelling there ends this click, and once the offer is noted the next one switches without
// asking.
void CZeziVuzizCtrl::Toggle()
{
    CRegistrySettings settings;
    if (!settings.ReadBool(kOfferedValue, false))
    {
        // Noted before the dialog shows, so that it is offered once even when cancelled;
        // a note that could not be written offers it again next time.
        if (!settings.WriteBool(kOfferedValue, true))
            CrashHandlerTraceW(TraceLevel::kError,
                               L"EXE ### ZEZIVUZIZ - ERROR could not note that the settings were offered");
        if (OpenSettings() == IDCANCEL)
            return;
    }
    (void)TrackEvent(L"CLICKS", L"DASHBOARD", L"BTN_ZEZIVUZIZ", L"", L"", 0);
    if (!m_switchThread || m_switchThread->IsRunning())
        return;
    // Clears what the previous run left, so the new circle starts empty.
    SetProgress(0.0, L"");
    Redraw(true);
    m_stateLabel.ShowWindow(SW_HIDE);
    m_progressLabel.ShowWindow(SW_SHOW);
    // Both stay disabled until ShowState or RestoreLook runs, which keeps further clicks out while
    // the thread works.
    m_onButton.EnableWindow(false);
    m_offButton.EnableWindow(false);
    if (!m_switchThread->Start())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - ERROR the switch did not start");
        // Without the thread no kStateMessage will follow, so the look is put back here.
        RestoreLook();
    }
}

void CZeziVuzizCtrl::RestoreLook()
{
    // Only the switching look changed: the buttons keep what they showed.
    if (m_stateLabel.GetSafeHwnd())
        m_stateLabel.ShowWindow(SW_SHOW);
    if (m_progressLabel.GetSafeHwnd())
        m_progressLabel.ShowWindow(SW_HIDE);
    m_onButton.EnableWindow(true);
    m_offButton.EnableWindow(true);
    Redraw(true);
}

void CZeziVuzizCtrl::ShowState(int state)
{
    m_state = state;
    const ZeziVuzizLook::StateLook look = ZeziVuzizLook::LookOfState(state);
    if (m_stateLabel.GetSafeHwnd())
    {
        m_stateLabel.SetTextById(look.stateTextId);
        m_stateLabel.ShowWindow(SW_SHOW);
    }
    if (m_progressLabel.GetSafeHwnd())
        m_progressLabel.ShowWindow(SW_HIDE);
    m_ringColor = look.ringOn ? OnColor() : OffColor();
    m_onButton.ShowWindow(look.onButtonShown ? SW_SHOW : SW_HIDE);
    // A hidden button is not enabled here; it keeps the state it had until a later call shows it.
    if (look.onButtonShown)
        m_onButton.EnableWindow(true);
    m_offButton.ShowWindow(look.offButtonShown ? SW_SHOW : SW_HIDE);
    if (look.offButtonShown)
        m_offButton.EnableWindow(true);
    Redraw(true);
}

// Workers.

DWORD __cdecl CZeziVuzizCtrl::GetSwitchThread(ThreadParam* parameter)
{
    auto* control = dynamic_cast<CZeziVuzizCtrl*>(parameter);
    // Without a module nothing is posted and the first look stays.
    if (!control || !control->m_switchModule)
        return 0;
    // The state travels as WPARAM and OnWndMsg casts it back to int, so a negative value such as
    // -1 survives the trip.
    const int state = control->m_switchModule->GetSwitchState(nullptr, 0, -1);
    (void)control->PostFromAnyThread(kStateMessage, static_cast<WPARAM>(state));
    return 0;
}

DWORD __cdecl CZeziVuzizCtrl::SwitchThread(ThreadParam* parameter)
{
    auto* control = dynamic_cast<CZeziVuzizCtrl*>(parameter);
    if (!control)
        return 1;
    control->RunSwitch();
    return 0;
}

// Runs one whole switch on the worker thread and posts the final state. It posts without a module
// too, since Toggle has already hidden the state label and disabled the buttons, and the message
// is what brings them back.
void CZeziVuzizCtrl::RunSwitch()
{
    CWaitCursor wait;
    int state = m_state;
    if (m_switchModule)
    {
        // Set before the listener starts, so that its repaints find the progress branch of
        // PaintContent.
        m_busy = true;
        if (!m_progressThread->IsRunning() && !m_progressThread->Start())
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - ERROR the progress listener did not start");
        // The module is asked rather than m_state, which holds the state last shown. State 1
        // switches to 0; every other value switches to 1.
        const int before = m_switchModule->GetSwitchState(nullptr, 0, -1);
        if (!m_switchModule->Switch(before == 1 ? 0 : 1, -1))
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - the switch from state %d failed", before);
        // Waits for the listener, which may sit in an event wait of up to 1000 ms before it sees
        // the request.
        if (m_progressThread->IsRunning())
            m_progressThread->StopAndWait();
        m_busy = false;
        // Asked again instead of assumed, so that a failed switch shows the state the module
        // reports.
        state = m_switchModule->GetSwitchState(nullptr, 0, -1);
    }
    else
    {
        // Without a module the widget goes back to the look it had.
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - no switch module: nothing was switched");
    }
    (void)PostFromAnyThread(kStateMessage, static_cast<WPARAM>(state));
}

DWORD __cdecl CZeziVuzizCtrl::ListenOnProgressThread(ThreadParam* parameter)
{
    auto* control = dynamic_cast<CZeziVuzizCtrl*>(parameter);
    if (!control)
        return 1;
    control->ListenOnProgress();
    return 0;
}

// Runs until asked to stop and carries progress from module to paint: the named event says that
// something changed, the settings hold the values, and a posted message brings the repaint.
void CZeziVuzizCtrl::ListenOnProgress()
{
    while (!IsCurrentThreadStopRequested())
    {
        // Opened again in every pass: the module may create the event only
        // after the switch began. Each pass closes its handle.
        const UniqueHandle event(OpenEventW(kEventAccess, FALSE, kProgressEventName));
        if (!event)
        {
            Sleep(kNoEventPauseMs);
            continue;
        }
        // A timeout is no error; the loop goes round to look at the stop request.
        if (WaitForSingleObject(event.Get(), kEventWaitMs) != WAIT_OBJECT_0)
            continue;
        // Reset before the values are read: a step the module reports meanwhile sets it again and is
        // read in the next pass, never lost behind a reset that follows the read.
        ResetEvent(event.Get());
        CRegistrySettings settings;
        const std::wstring text = settings.ReadString(kProgressTextValue, L"").GetString();
        const double percent = settings.ReadDouble(kProgressValue, 0.0);
        // Stored before the message is posted, so the repaint finds the new values.
        SetProgress(percent, text);
        (void)PostFromAnyThread(kProgressMessage);
    }
}
