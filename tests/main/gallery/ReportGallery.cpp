// Shows the report window or the report dialog on a plain backdrop window for
// scripts/screenshots.sh, fed through the report logger stand-in; nothing it
// does is stored. It ends by itself after the seconds given.
//   report_gallery.exe window|dialog [seconds]
//   window: three reports, stepped back to the second (the counter reads 2/3)
//   dialog: a summary of four module reports in the report dialog
#include "main/controls/report/ReportCtrl.h"
#include "main/window/settings/DialogServices.h"
#include "tests/main/window/gallery/GalleryBackdrop.h"
#include "tests/support/ScreenDrawn.h"

#include "foundation/identity/LoggerBinding.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace
{
constexpr wchar_t kBackdropClass[] = L"ReportGalleryBackdrop";
constexpr int kWidth = 1000;
constexpr int kHeight = 700;
CReportCtrl* g_report = nullptr;

// Places the report window as the main window places it.
bool PlaceReport(HWND, UINT message, WPARAM, LPARAM, LRESULT* result)
{
    if (message != WM_SIZE || !g_report || !g_report->GetSafeHwnd())
        return false;
    const int height = CReportCtrl::kDefaultHeight;
    g_report->SetWindowPos(nullptr, 220, kHeight - height + g_report->GetCollapsedOffset(), kWidth - 20 - 210, height,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    *result = 0;
    return true;
}

void Command(UINT id)
{
    SendMessageW(g_report->GetSafeHwnd(), WM_COMMAND, LOWORD(id), 0);
}

// Pinned by the show button, each entry stays until closed: closing walks to
// the third, and one step back shows the second.
void CALLBACK StepReports(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (g_report->GetLoopState() != CReportCtrl::kShown)
        return;
    const std::wstring counter = g_report->GetCounterLabel().GetText().GetString();
    if (counter == L"1/1" || counter == L"2/2")
        Command(CReportCtrl::kCloseId);
    else if (counter == L"3/3")
        Command(CReportCtrl::kPreviousId);
    else if (counter == L"2/3")
    {
        KillTimer(nullptr, timer);
        (void)TestSupport::SignalWhenDrawn(L"report-window");
    }
}

int EndReport(const wchar_t* title, const wchar_t* identifier, const wchar_t* statistics)
{
    const int id = LoggerOpenReport(title, identifier);
    LoggerAddReportText(id, L"Example line");
    LoggerAddReportStatistics(id, L"done", statistics);
    LoggerEndReport(id, 0, 0);
    return id;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring screen = count > 1 ? arguments[1] : L"window";
    const int seconds = count > 2 ? _wtoi(arguments[2]) : 20;
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, EndGallery);
    InitSharedLibrary();

    DialogServices services = DefaultDialogServices();
    services.readSetting = [](const wchar_t*, bool defaultValue) { return defaultValue; };
    services.writeSetting = [](const wchar_t*, bool) { return true; };
    services.openWithShell = [](const KvString&) {};
    const HWND backdrop = MakeGalleryBackdrop(kBackdropClass, PlaceReport);
    services.mainWindow = [backdrop] { return backdrop; };
    ScopedDialogServices scope(services);

    if (screen == L"dialog")
    {
        // The module reports end first, as in a resolve of every function.
        EndReport(L"Registry cleaned", L"Regscrub", L"2350#0#0#0#41#0#0#0");
        EndReport(L"Junk files removed", L"Junksweep", L"0#734003200#0#0#0#0#0#0");
        EndReport(L"Browser traces removed", L"Webscrub", L"0#52428800#0#1203#0#0#0#0");
        // An amount the row can show: the largest value stands for "not measured" and leaves its line empty.
        EndReport(L"Mobile data", L"Mobilesaver", L"0#0#0#0#0#0#0#48234496");
    }
    CReportCtrl report;
    g_report = &report;
    report.SetDrawOnParent(false, nullptr);
    (void)report.Create(CWnd::FromHandle(backdrop));
    SendMessageW(backdrop, WM_SIZE, 0, 0);
    if (screen == L"dialog")
    {
        const int summary = LoggerOpenReport(L"All functions", L"Norviclean");
        for (const wchar_t* module : {L"Regscrub", L"Junksweep", L"Webscrub", L"Mobilesaver"})
            LoggerAddChildReport(summary, module);
        LoggerEndReport(summary, 0, 0);
        (void)TestSupport::SignalWhenDrawn(L"report-dialog", [] { return TestSupport::ShownTopLevelWindows() >= 2; });
    }
    else
    {
        EndReport(L"Registry cleaned: 41 problems solved", L"Regscrub", L"0#0#0#0#41#0#0#0");
        EndReport(L"Junk files removed: 700 MB freed", L"Junksweep", L"0#734003200#0#0#0#0#0#0");
        EndReport(L"Browser traces removed: 1203 items", L"Webscrub", L"0#0#0#1203#0#0#0#0");
        Command(CReportCtrl::kShowId);
        SetTimer(nullptr, 0, 400, StepReports);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
