#pragma once
// The dashboard page: the overall-state band across the top, one tile per
// product below it, and a bottom row of four widgets (CPU load, temperature,
// high-speed switch, news), laid out in a fixed grid (Dashboard::LayOutGrid).
//
//   auto page = CreateDashboardPage(&machine, &tabs);      // main/controls/tabs/DashboardPage.h
//   list.AddItem(page.release(), CDashBoardCtrl::kClassName, true);
//
// The window's thread never waits for the products: CreateContent polls the
// machine on a timer and builds the children once it reports them loaded.
// OnRemove stops the CPU load source.
#include "main/controls/dashboard/NorviProductMachineCtrl.h"
#include "main/controls/dashboard/NorviProductMiniCtrl.h"
#include "main/controls/speed/ZeziVuzizCtrl.h"
#include "main/controls/widgets/CPUMonitorCtrl.h"
#include "main/controls/widgets/NewsfeedCtrl.h"
#include "main/controls/widgets/TempMonitorCtrl.h"
#include "main/hosting/NorviProductHost.h"
#include "main/hosting/NorviProductsMachine.h"

#include "toolkit/controls/ZoListItem.h"

#include <memory>
#include <vector>

class CAltivoTabCtrl;

class CDashBoardCtrl : public CZoCtrl_ListItemCtrl, public CNorviProductHost, public CNorviProductsMachineHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CDashBoardCtrl";
    static constexpr UINT_PTR kLoadTimer = 0x5D1;
    static constexpr UINT kLoadPollMs = 50;
    static constexpr int kDefaultHeight = 600;

    CDashBoardCtrl(CNorviProductsMachine* machine, CAltivoTabCtrl* tabs);
    ~CDashBoardCtrl() override;
    CDashBoardCtrl(const CDashBoardCtrl&) = delete;
    CDashBoardCtrl& operator=(const CDashBoardCtrl&) = delete;

    // The list row.
    void CreateContent() override;
    void OnRemove() override;
    int GetItemHeight() override;
    bool IsInOrderAfter(CZoCtrl_ListItemCtrl*, int) override { return true; }
    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    [[nodiscard]] bool HasContent() const { return m_contentCreated; }
    [[nodiscard]] int GetOrderType() const { return m_orderType; }
    [[nodiscard]] size_t GetTileCount() const { return m_tiles.size(); }
    CNorviProductMiniCtrl& GetTile(size_t index) { return *m_tiles[index]; }
    CNorviProductMachineCtrl& GetOverallTile() { return *m_overall; }
    CCPUMonitorCtrl& GetCpuWidget() { return m_cpu; }
    CTempMonitorCtrl& GetTemperatureWidget() { return m_temperature; }
    CNewsfeedCtrl& GetNewsWidget() { return m_news; }
    CZeziVuzizCtrl& GetSpeedSwitch() { return m_speed; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void BuildContent();

    CNorviProductsMachine* m_machine;
    CAltivoTabCtrl* m_tabs;
    bool m_contentCreated = false;
    bool m_registered = false;
    int m_orderType = 0;
    std::unique_ptr<CNorviProductMachineCtrl> m_overall;
    std::vector<std::unique_ptr<CNorviProductMiniCtrl>> m_tiles;
    // Destroyed in reverse: the high-speed switch first, the CPU widget last.
    CCPUMonitorCtrl m_cpu;
    CTempMonitorCtrl m_temperature;
    CNewsfeedCtrl m_news;
    CZeziVuzizCtrl m_speed;
};
