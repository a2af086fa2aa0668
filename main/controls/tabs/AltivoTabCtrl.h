#pragma once
// The large control of the main window: a menu column with one tab per page
// (the dashboard, then one per product) and the page area, over which the
// details view hosts a module page. For now a page lists its products or
// sub-modules with their state; the operations are the ones the dialog
// keeps calling when the full control replaces this one:
//
//   tabs.SetDrawOnParent(true, &dialog);
//   tabs.Create(machine, &dialog);          // waits until the products are loaded
//   tabs.SelectTabOfModule(L"Junksweep");   // the command line's scan
//   tabs.ShowModuleDetails(0, 2);  ...  tabs.HideModuleDetails();
//   tabs.ReleasePages();                    // before the dialog ends
//
// The control is a host of every product: events arrive on action threads and
// only post a repaint to the control's window.
#include "main/controls/tabs/AltivoDetailsView.h"

#include "framework/include/ProductHostInterfaces.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"

#include <atomic>
#include <memory>
#include <vector>

class CNorviProductsMachine;

class CAltivoTabCtrl : public CZoCtrl, public CNorviProductHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CAltivoTabCtrl";
    static constexpr UINT kControlId = 1000;
    static constexpr UINT kFirstTabCommand = 1125;
    // lParam of a tab command the program made: no usage event.
    static constexpr LPARAM kProgramSelection = 1953;
    static constexpr int kMenuWidth = 210;
    static constexpr UINT kHideDetailsMessage = WM_USER + 102;
    static constexpr UINT kShowDetailsMessage = WM_USER + 322;
    static constexpr UINT kProductsChanged = WM_USER + 0x2A6;

    CAltivoTabCtrl();
    ~CAltivoTabCtrl() override;
    CAltivoTabCtrl(const CAltivoTabCtrl&) = delete;
    CAltivoTabCtrl& operator=(const CAltivoTabCtrl&) = delete;

    void Create(CNorviProductsMachine* machine, CWnd* parent);
    void ReleasePages();
    [[nodiscard]] bool IsDetailsShown();
    // The details view's window, where a shown module page paints itself.
    [[nodiscard]] HWND GetDetailsWindow() const { return m_details.GetSafeHwnd(); }
    // 0 the dashboard, n product n - 1; false out of range.
    bool SelectTab(int index);
    // The tab of the first product of the kind (1 fast, 2 clean, 3 safe); false when there is none.
    bool SelectProductTab(int kind);
    void SelectTabOfModule(const KvString& identifier);
    void SetPendingDetailsModule(const KvString& identifier);
    void ShowModuleDetails(int product, int subModule);
    void HideModuleDetails();
    [[nodiscard]] int GetSelectedTab() const { return m_selected; }
    [[nodiscard]] const KvString& GetPendingDetailsModule() const { return m_pendingDetailsModule; }

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnSize(UINT type, int cx, int cy) override;

    // CNorviProductHost: on action threads.
    void OnCheckBegin(CNorviProduct* product, int index) override;
    void OnCheckEnd(CNorviProduct* product, int index) override;
    void OnSolveBegin(CNorviProduct* product, int index) override;
    void OnSolveEnd(CNorviProduct* product, int index) override;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void CreateTabs();
    void PostRefresh();
    void OpenPendingDetails();
    void PaintDashboard(HDC dc, const RECT& area);
    void PaintProduct(HDC dc, const RECT& area, int product);

    CNorviProductsMachine* m_machine = nullptr;
    std::vector<std::unique_ptr<CZoCtrl_Button>> m_tabs;
    CAltivoDetailsView m_details;
    KvString m_pendingDetailsModule;
    int m_selected = 0;
    std::atomic<bool> m_refreshPosted{false};
    std::atomic<bool> m_checkEnded{false};
};
