// Shows one of the settings window tests' dialogs on a plain backdrop window,
// for scripts/screenshots.sh, on fakes of the machine: nothing it does is
// stored. It ends by itself after the seconds given.
//   settings_gallery.exe settings|warning|wizard1|wizard2|welcome|about [seconds]
#include "main/window/about/AboutDlg.h"
#include "main/window/settings/DialogServices.h"
#include "main/window/settings/SettingsDlg.h"
#include "main/window/settings/TrayShutdownWarningDlg.h"
#include "main/window/welcome/WelcomeDlg.h"
#include "main/window/wizard/SettingsWizardDlg.h"
#include "tests/main/window/gallery/GalleryBackdrop.h"
#include "tests/support/ScreenDrawn.h"

#include "foundation/paths/HostFiles.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{
constexpr wchar_t kBackdropClass[] = L"SettingsGalleryBackdrop";
constexpr UINT_PTR kNextPageDelayMs = 800;
std::wstring g_screen;

// #32770 is the window class Windows gives its dialogs, so the backdrop, which has a class of its
// own, is passed over. Returning TRUE keeps the enumeration going to the thread's next window.
BOOL CALLBACK PressWizardOk(HWND window, LPARAM)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(window))
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(CSettingsWizardDlg::kOkButtonId, 0), 0);
    return TRUE;
}

// Every screen is a dialog over the backdrop window.
bool OverTheBackdrop()
{
    // The backdrop itself counts as one, so two shown windows mean that the dialog is up as well.
    return TestSupport::ShownTopLevelWindows() >= 2;
}

void CALLBACK NextWizardPage(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer from SetTimer repeats until it is killed. Left running, it would press OK again on
    // the next page.
    KillTimer(nullptr, timer);
    // SendMessageW to a window of the same thread returns only after the message was handled, so
    // OK has been processed before the signal is asked for.
    EnumThreadWindows(GetCurrentThreadId(), PressWizardOk, 0);
    (void)TestSupport::SignalWhenDrawn(L"settings-wizard2", OverTheBackdrop);
}

void WriteFile(const std::wstring& path, const std::string& text)
{
    // Binary mode writes the line ends just as the text has them. The temporary stream closes at
    // the end of the statement, so the file is complete when the caller goes on.
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    g_screen = count > 1 ? arguments[1] : L"settings";
    // _wtoi gives 0 for text that is no number, and the gallery then ends almost at once.
    const int seconds = count > 2 ? _wtoi(arguments[2]) : 20;
    // With no window given, the callback runs when a message loop dispatches WM_TIMER, here the
    // one inside DoModal. EndGallery exits the process from there, so nothing after DoModal runs
    // when the time is up.
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, EndGallery);
    InitSharedLibrary();

    // A user content folder of its own with a vidararid list, and install.cfg beside it.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"settings-gallery\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"VidaZuzevUdiruvCheckModule").c_str(), nullptr);
    WriteFile(folder + L"VidaZuzevUdiruvCheckModule\\settings.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vidararids>\n\t<settings>\n"
              "\t\t<BrowserCleanerVidaRarid><active>1</active></BrowserCleanerVidaRarid>\n"
              "\t\t<TrashFileCleanerVidaRarid><active>1</active></TrashFileCleanerVidaRarid>\n"
              "\t\t<DataManagerVidaRarid><active>1</active></DataManagerVidaRarid>\n"
              "\t\t<DiskSpaceVidaRarid><name>Low disk space</name></DiskSpaceVidaRarid>\n"
              "\t</settings>\n</vidararids>\n");
    const std::wstring config = folder + L"install.cfg";
    WriteFile(config, "[install]\r\ntracking=1\r\n");
    // Must follow WriteFile, which replaces the whole file: the path is added to the [install]
    // section just written.
    WritePrivateProfileStringW(L"install", L"UserContentPath", folder.c_str(), config.c_str());

    // Static, so that the two lambdas below can use it without a capture. A name not in the map
    // reads as the caller's default until something writes it.
    static std::map<std::wstring, bool> settings{{L"AUTOCHECK_ACTIVE", true}, {L"REPORTDLG", false}};
    DialogServices services = DefaultDialogServices();
    // The text belongs to config, which lives until wWinMain returns and so outlasts every dialog.
    services.installCfg = config.c_str();
    services.readSetting = [](const wchar_t* name, bool defaultValue) {
        const auto found = settings.find(name);
        return found == settings.end() ? defaultValue : found->second;
    };
    services.writeSetting = [](const wchar_t* name, bool value) {
        settings[name] = value;
        return true;
    };
    services.isAutostartRegistered = [](const wchar_t*) { return true; };
    services.registerAutostart = [](const wchar_t*, const wchar_t*, const wchar_t*) {};
    services.unregisterAutostart = [](const wchar_t*) { return true; };
    services.openWithShell = [](const KvString&) {};
    services.setVidaRaridProfile = [](int) { return true; };
    const HWND backdrop = MakeGalleryBackdrop(kBackdropClass);
    services.mainWindow = [backdrop] { return backdrop; };
    // Built once all replacements are in place and before the first dialog is made.
    ScopedDialogServices scope(services);
    CWnd* owner = CWnd::FromHandle(backdrop);

    // Asked for before DoModal, which does not return while the dialog is open. The second wizard
    // page is left out because the first page would already meet the condition; NextWizardPage
    // asks for that signal after pressing OK.
    if (g_screen != L"wizard2")
        (void)TestSupport::SignalWhenDrawn(L"settings-" + g_screen, OverTheBackdrop);
    // A name that matches no branch, "settings" included, ends in the last one and shows the
    // settings dialog.
    if (g_screen == L"warning")
        CTrayShutdownWarningDlg(owner).DoModal();
    else if (g_screen == L"wizard1" || g_screen == L"wizard2")
    {
        if (g_screen == L"wizard2")
            SetTimer(nullptr, 0, kNextPageDelayMs, NextWizardPage);
        CSettingsWizardDlg(owner).DoModal();
    }
    else if (g_screen == L"welcome")
    {
        CWelcomeDlg welcome(3, L"welcome", backdrop);
        welcome.DoModal();
    }
    else if (g_screen == L"about")
        CAboutDlg(nullptr).DoModal();
    else
        CSettingsDlg(nullptr).DoModal();
    // Reached when the dialog is closed before the timer ends the process.
    ShutdownSharedLibrary();
    return 0;
}
