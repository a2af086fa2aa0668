#pragma once
// The details view over the tab control's page area: it hosts one module
// page (the CZoCtrl a product's GetGUICtrlByIndex gives). A page without a
// window yet is told its host through CBaseCheckModuleGUICtrl (cross-cast),
// then its window is made as a visible child with id 1 and the style
// "DETAILSCTRL_BASE". The page stays the product's: hiding keeps its window
// for the next showing, so its head registers with the machine only once.
#include "toolkit/controls/ZoCtrl.h"

class INorviProductsMachine;

class CAltivoDetailsView : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CAltivoDetailsView";
    static constexpr UINT kControlId = 1001;
    static constexpr UINT kPageId = 1;

    CAltivoDetailsView();
    bool Create(CWnd* parent);
    // False when the page has no window afterwards.
    bool ShowPage(CZoCtrl* page, INorviProductsMachine* machine, int product, int subModule, CWnd* mainWindow);
    void HidePage();
    [[nodiscard]] CZoCtrl* GetPage() const { return m_page; }
    [[nodiscard]] bool IsPageShown();

    void OnSize(UINT type, int cx, int cy) override;

  private:
    void PlacePage();

    CZoCtrl* m_page = nullptr;
};
