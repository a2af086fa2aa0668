// Clicks a tab of the running Altivo's main window as the tab's own button
// does, so scripts/screenshots.sh can photograph the shipped installation's
// product pages; the program under the picture stays untouched:
//   ProductTab.exe <tab>     0 the dashboard, 1 and on the products in their tab order
// Exit code 0 when clicked, 1 without a main window, 2 without that tab.
#include "main/controls/tabs/AltivoTabCtrl.h"
#include "main/controls/tabs/TabRules.h"
#include "toolkit/controls/ZoButton.h"

#include <windows.h>

#include <cwchar>

namespace
{
struct Search
{
    HWND tabs = nullptr;
};

BOOL CALLBACK FindTabs(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window))
        return TRUE;
    const HWND tabs = FindWindowExW(window, nullptr, CAltivoTabCtrl::kClassName, nullptr);
    if (tabs == nullptr)
        return TRUE;
    reinterpret_cast<Search*>(found)->tabs = tabs;
    return FALSE;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int tab = argc > 1 ? _wtoi(argv[1]) : 1;
    Search search;
    EnumWindows(FindTabs, reinterpret_cast<LPARAM>(&search));
    if (search.tabs == nullptr)
        return 1;
    const int id = TabRules::TabCommand(tab);
    const HWND button = GetDlgItem(search.tabs, id);
    if (button == nullptr)
        return 2;
    SendMessageW(search.tabs, WM_COMMAND, MAKEWPARAM(id, CZoCtrl_Button::kNotifyClick),
                 reinterpret_cast<LPARAM>(button));
    return 0;
}
