#pragma once
// One product's tile on the dashboard: its logo or headline, icon, result
// badge, a level bar that fills during a run, a loading animation, small
// scan and cancel buttons beside the bar, and the wide main button that opens
// the product's page (and first checks a product that was never checked).
//
//   auto tile = std::make_unique<CNorviProductMiniCtrl>(&machine, index);   // products loaded
//   tile->Create(&dashboard, &tabs);                                        // host of its product
//
// The product's events arrive on the machine's or a bundle's thread and only
// post to the tile's window; its thread applies the rules (DashboardRules.h).
// Clicks queue Check or Cancel on the machine. The host is removed in the
// destructor.
#include "main/controls/badge/ResultCtrl.h"
#include "main/controls/dashboard/DashboardRules.h"
#include "main/hosting/NorviProductHost.h"
#include "main/hosting/NorviProductsMachine.h"
#include "main/window/Messages.h"

#include "framework/gui/ProductEventPoster.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <atomic>

class CAltivoTabCtrl;

// Whether the question after a tile's cancel was asked in this process; tests reset it.
void ResetAutoCheckQuestion();

class CNorviProductMiniCtrl : public CZoCtrl, public CNorviProductHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CNorviProductMiniCtrl";
    static constexpr UINT kMainButtonId = 2025;
    static constexpr UINT kCancelButtonId = 2026;
    static constexpr UINT kScanButtonId = 2027;
    // wParam: the ProductEvent; lParam: the module index.
    static constexpr UINT kProductEvent = MainMessage::kTileProductEvent;
    static constexpr int kFrameMs = 75;

    CNorviProductMiniCtrl(CNorviProductsMachine* machine, int productIndex);
    ~CNorviProductMiniCtrl() override;
    CNorviProductMiniCtrl(const CNorviProductMiniCtrl&) = delete;
    CNorviProductMiniCtrl& operator=(const CNorviProductMiniCtrl&) = delete;

    bool Create(CWnd* parent, CAltivoTabCtrl* tabs);
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    // On the window's thread.
    void ShowWorking();
    void ShowResult(int index);
    void ApplyButtonRule();

    [[nodiscard]] int GetProductIndex() const { return m_index; }
    [[nodiscard]] bool IsScanOnOpen() const { return m_scanOnOpen; }
    [[nodiscard]] bool IsCancelPressed() const { return m_cancelPressed; }
    [[nodiscard]] bool IsIconShown() const { return m_iconShown; }
    [[nodiscard]] const Dashboard::TileHeadline& GetHeadline() const { return m_headline; }
    CZoCtrl_Button& GetMainButton() { return m_main; }
    CZoCtrl_Button& GetCancelButton() { return m_cancel; }
    CZoCtrl_Button& GetScanButton() { return m_scan; }
    CZoCtrl_ProgressBar& GetLevelBar() { return m_bar; }
    CResultCtrl& GetBadge() { return m_badge; }
    CZoCtrl_StateCtrl& GetLoading() { return m_loading; }
    CZoCtrl_Image& GetIcon() { return m_icon; }
    CZoCtrl_Image& GetLogo() { return m_logo; }
    CZoCtrl_Label& GetLabelA() { return m_labelA; }
    CZoCtrl_Label& GetLabelB() { return m_labelB; }
    // Which fill the bar shows: 'Y'ellow, 'R'ed or 'G'reen.
    [[nodiscard]] char GetBarFill() const { return m_fill; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void CreateChildren();
    void CreateHeadline(const NorviModuleInfo& info);
    void CreateMainButton(const NorviModuleInfo& info);
    void SetFill(char fill);
    void OnProductEvent(ProductEvent event, int index);
    void Track(const wchar_t* prefix);
    void OnMainButton();
    void OnScanButton();
    void OnCancelButton();

    CNorviProductsMachine* m_machine;
    int m_index;
    CNorviProduct* m_product = nullptr;
    CAltivoTabCtrl* m_tabs = nullptr;
    CString m_resolveCaption;
    CString m_checkCaption;
    Dashboard::TileHeadline m_headline;
    bool m_useLogo = true;
    bool m_hideIcon = false;
    bool m_scanOnOpen = false;
    bool m_cancelPressed = false;
    bool m_iconShown = false;
    char m_fill = 'Y';
    ProductEventPoster m_events{
        *this, kProductEvent,
        ProductEventPoster::Mask({ProductEvent::kCheckBegin, ProductEvent::kCheckEnd, ProductEvent::kSolveBegin,
                                  ProductEvent::kSolveEnd, ProductEvent::kProgress})};

    CZoCtrl_Image m_logo;
    CZoCtrl_Label m_labelA;
    CZoCtrl_Label m_labelB;
    CZoCtrl_Image m_icon;
    CResultCtrl m_badge{false};
    CZoCtrl_ProgressBar m_bar;
    CZoCtrl_StateCtrl m_loading;
    CZoCtrl_Button m_main;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_scan;
};
