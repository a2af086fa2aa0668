// The high-speed switch, its settings dialog and the text box on a window of
// their own, for scripts/screenshots.sh: one screen per run, closed after the
// seconds given. It runs from its fixture installation and scripts the
// stand-in module of the high-speed tests' installation through the module's
// sidecar file before the switch loads it.
//   SpeedGallery.exe off|switching|on|settings|textbox [seconds]
// It tells scripts/screenshots.sh once the screen "speed-<screen>" is ready and
// drawn (tests/support/ScreenDrawn.h): the switch half way, the dialog open,
// the others after their first second.
#include "main/controls/speed/ZeziVuzizCtrl.h"
#include "main/window/speed/ZeziVuzizSettingsDlg.h"

#include "foundation/paths/KvPath.h"
#include "foundation/registry/RegistrySettings.h"
#include "platform/MessagePump.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoTextBox.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT_PTR kActionTimer = 2;
constexpr UINT_PTR kReadyTimer = 3;
constexpr UINT kReadyPollMs = 200;
constexpr int kDefaultSeconds = 15;
constexpr UINT kActionDelayMs = 1000;
constexpr COLORREF kPageColor = RGB(244, 246, 248);

enum class Screen
{
    Off,
    Switching,
    On,
    Settings,
    TextBox
};

Screen ScreenOf(const wchar_t* name)
{
    const std::wstring text = name ? name : L"";
    if (text == L"switching")
        return Screen::Switching;
    if (text == L"on")
        return Screen::On;
    if (text == L"settings")
        return Screen::Settings;
    if (text == L"textbox")
        return Screen::TextBox;
    return Screen::Off;
}

// The stand-in of the high-speed tests' installation beside this one: the
// gallery keeps no copy of its own.
std::wstring ModulePath()
{
    KvOSAL::KvPath path(KvOSAL::KvFolderId::ProgramFolder, L"..\\speed\\modules");
    (void)path.AppendComponent(L"ZeziVuzizRemoteModule");
    path.SetFileName(L"ZeziVuzizRemoteModule.dll");
    return path.GetPath();
}

// The stand-in's script: a slow switch, so a picture catches it half way.
void ScriptModule(Screen screen)
{
    KvOSAL::KvPath path(ModulePath().c_str());
    path.SetFileName(L"ZeziVuzizRemoteModule.ini");
    std::ofstream out(path.GetPath());
    out << "[switch]\nSteps=2\nPauseMs=4000\nState=" << (screen == Screen::On ? 1 : 0) << "\n";
}

// The tests' installation is left as it was.
void RemoveScript()
{
    KvOSAL::KvPath path(ModulePath().c_str());
    for (const wchar_t* name : {L"ZeziVuzizRemoteModule.ini", L"ZeziVuzizRemoteModule.calls.txt"})
    {
        path.SetFileName(name);
        DeleteFileW(path.GetPath());
    }
}

class GalleryPage : public CZoCtrl
{
  public:
    Screen screen = Screen::Off;
    std::wstring drawnScreen;
    CZeziVuzizCtrl* widget = nullptr;

  protected:
    void OnTimer(UINT_PTR id) override
    {
        if (id == kCloseTimer)
        {
            DestroyWindow();
            return;
        }
        if (id == kReadyTimer)
        {
            if (!Ready())
                return;
            KillTimer(kReadyTimer);
            (void)TestSupport::SignalWhenDrawn(drawnScreen);
            return;
        }
        if (id != kActionTimer)
            return;
        KillTimer(kActionTimer);
        if (screen == Screen::Switching && widget)
            ::SendMessageW(widget->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CZeziVuzizCtrl::kCommandSwitch, 0),
                           reinterpret_cast<LPARAM>(widget->GetOnButton().GetSafeHwnd()));
        m_actionDone = true;
        if (screen == Screen::Settings)
        {
            CZeziVuzizSettingsDlg dialog(nullptr, CZeziVuzizSettingsDlg::Options{std::nullopt, m_hWnd});
            (void)dialog.DoModal();
        }
    }
    void OnDestroy() override
    {
        PostQuitMessage(0);
        CZoCtrl::OnDestroy();
    }

  private:
    // The switch half way; every other screen once the first second is over.
    bool Ready() const
    {
        if (screen == Screen::Switching)
            return widget && widget->IsBusy() && widget->GetProgress() >= 50.0 && widget->GetProgress() < 100.0;
        return m_actionDone;
    }

    bool m_actionDone = false;
};
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const Screen screen = ScreenOf(count > 1 ? arguments[1] : nullptr);
    const std::wstring drawnScreen = std::wstring(L"speed-") + (count > 1 ? arguments[1] : L"off");
    const int seconds = count > 2 ? _wtoi(arguments[2]) : kDefaultSeconds;
    LocalFree(arguments);

    ScriptModule(screen);
    // The settings were offered before: a click switches at once.
    (void)CRegistrySettings().WriteBool(CZeziVuzizCtrl::kOfferedValue, true);
    if (!InitSharedLibrary())
        return 2;
    {
        GalleryPage page;
        page.screen = screen;
        page.drawnScreen = drawnScreen;
        page.SetBackgroundColor(kPageColor);
        page.SetTransparent(false);
        const bool wide = screen == Screen::Settings;
        if (!page.CreateControl(WS_POPUP | WS_VISIBLE, RECT{40, 40, wide ? 840 : 440, wide ? 560 : 400}, nullptr, 0))
            return 3;
        CZeziVuzizCtrl widget(CZeziVuzizCtrl::Options{ModulePath(), {}});
        CZoCtrl_Label caption;
        CZoCtrl_TextBox name;
        CZoCtrl_TextBox code;
        if (screen == Screen::TextBox)
        {
            (void)caption.Create(L"", WS_CHILD | WS_VISIBLE, RECT{30, 30, 370, 60}, &page, 1);
            caption.SetFont(L"Roboto", RGB(51, 63, 74), 15, true, false, false);
            caption.SetText(L"Text boxes");
            (void)name.Create(L"", WS_CHILD | WS_VISIBLE, RECT{30, 80, 370, 110}, &page, 2);
            name.SetFont(L"Roboto", RGB(20, 30, 40), 15, false, false, false);
            name.SetBackgroundColor(RGB(255, 255, 255));
            name.SetTransparent(false);
            name.SetSelectionEnabled(true);
            name.SetSelectionColor(RGB(170, 210, 245));
            name.SetText(L"Selected words stay selected");
            name.Layout();
            name.SetSelection(0, 14);
            name.Activate();
            (void)code.Create(L"", WS_CHILD | WS_VISIBLE, RECT{30, 130, 370, 160}, &page, 3);
            code.SetFont(L"Roboto", RGB(20, 30, 40), 15, false, false, false);
            code.SetBackgroundColor(RGB(255, 255, 255));
            code.SetTransparent(false);
            code.SetPasswordMode(true);
            code.SetText(L"secret");
            code.Layout();
        }
        else if (screen != Screen::Settings)
        {
            page.widget = &widget;
            if (widget.Create(&page))
            {
                widget.SetBackgroundColor(RGB(255, 255, 255));
                widget.SetWindowPos(nullptr, 80, 40, 240, 300, SWP_NOZORDER);
                widget.Layout();
            }
        }
        page.SetTimer(kActionTimer, kActionDelayMs);
        page.SetTimer(kReadyTimer, kReadyPollMs);
        page.SetTimer(kCloseTimer, static_cast<UINT>(seconds) * 1000);
        while (PumpMessage())
        {
        }
    }
    ShutdownSharedLibrary();
    RemoveScript();
    return 0;
}
