// Shows the internet tuning page after a check, in a window of its own: idle
// with the third cluster's details expanded ("netboost-page"), then busy while
// the fourth cluster's slow optimise runs ("netboost-busy"). The program that
// netboost_screen runs in its fixture installation for scripts/screenshots.sh.
//
//   netboost_page_show <seconds>
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"
#include "toolkit/controls/ZoCtrl.h"

#include "platform/MessagePump.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/PumpWait.h"
#include "tests/support/ScreenDrawn.h"
#include "toolkit/SharedLibrary.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr RECT kWindow{40, 40, 840, 640};
constexpr UINT kPageId = 5;
constexpr int kExitNoModule = 3;
constexpr int kExitNoFrame = 4;
constexpr int kExitNoPage = 5;
constexpr int kExitPageNotMade = 6;
constexpr int kDetailsBoxId = 1031;
constexpr int kButtonId = 1029;

class Frame : public CZoCtrl
{
  public:
    bool Make() { return CreateControl(WS_POPUP | WS_VISIBLE, kWindow, nullptr, 0); }
};

BOOL CALLBACK AddClusterRow(HWND window, LPARAM rows)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wstring(name) == L"CListItemCtrl")
        reinterpret_cast<std::vector<HWND>*>(rows)->push_back(window);
    return TRUE;
}

// The page's cluster rows, in the list's order.
std::vector<HWND> ClusterRows(HWND page)
{
    std::vector<HWND> rows;
    EnumChildWindows(page, AddClusterRow, reinterpret_cast<LPARAM>(&rows));
    return rows;
}

// A click as the mouse gives it: pressed, then released over the control.
void Click(HWND row, int childId)
{
    HWND control = GetDlgItem(row, childId);
    if (control == nullptr)
        return;
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

void Settle(int milliseconds)
{
    TestSupport::PumpFor(milliseconds);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 10;
    (void)InitSharedLibrary();
    HMODULE library = LoadLibraryW(L"modules\\Netboost\\Netboost.dll");
    const ModuleEntryPoints entries(library);
    const auto destroy = entries.destroy;
    const auto check = entries.check;
    const auto page = entries.page;
    IModule* module = entries.create && destroy && check && page ? entries.create() : nullptr;
    if (module == nullptr)
        return kExitNoModule;
    check(module, nullptr, 0, kDefaultRunFlags);
    std::printf("checked\n");
    std::fflush(stdout);

    Frame frame;
    auto* gui = dynamic_cast<IGuiModule*>(module);
    auto* tuning = gui != nullptr ? reinterpret_cast<CZoCtrl*>(page(gui)) : nullptr;
    const int failed = !frame.Make()       ? kExitNoFrame
                       : tuning == nullptr ? kExitNoPage
                       : !tuning->CreateControl(WS_CHILD | WS_VISIBLE,
                                                RECT{0, 0, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top},
                                                &frame, kPageId)
                           ? kExitPageNotMade
                           : 0;
    if (failed != 0)
    {
        destroy(module);
        return failed;
    }
    // The page's first reading of the clusters runs on its worker.
    Settle(3000);
    const std::vector<HWND> rows = ClusterRows(tuning->GetSafeHwnd());
    std::printf("rows: %zu\n", rows.size());
    std::fflush(stdout);
    if (rows.size() >= 4)
    {
        Click(rows[2], kDetailsBoxId);
        Settle(500);
    }
    TestSupport::HoldUntilPhotographed(L"netboost-page", std::chrono::seconds(seconds));
    if (rows.size() >= 4)
    {
        Click(rows[3], kButtonId);
        Settle(500);
    }
    std::printf("page photographed\n");
    std::fflush(stdout);
    TestSupport::HoldUntilPhotographed(L"netboost-busy", std::chrono::seconds(seconds));
    std::printf("busy photographed\n");
    std::fflush(stdout);
    // Let the slow run end before the page and module go.
    Settle(5000);
    gui->ReleaseGUICtrl();
    destroy(module);
    ShutdownSharedLibrary();
    return 0;
}
