#pragma once
// The band across the top of the dashboard: the title on the left and one
// headline over all products on the right (scanning, problems found with
// their number, cancelled, all clear, or nothing before the first check), on
// a yellow, red or green background, with a loading animation while the
// product machine works.
//
//   CNorviProductMachineCtrl band(&machine);   // the products are loaded
//   band.Create(&dashboard);                   // host of the machine and of every product
//
// The machine's busy notice and the products' events arrive on their threads
// and only post to the band's window; its thread applies the state rule
// (Dashboard::OverallStateFor). Both hosts are removed in the destructor.
#include "main/controls/dashboard/DashboardRules.h"
#include "main/hosting/NorviProductHost.h"
#include "main/hosting/NorviProductsMachine.h"
#include "main/window/Messages.h"

#include "framework/gui/ProductEventPoster.h"

#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"

class CNorviProductMachineCtrl : public CZoCtrl, public CNorviProductsMachineHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CNorviProductMachineCtrl";
    // wParam: kBusy or kIdle, else a product's ProductEvent.
    static constexpr UINT kMachineEvent = MainMessage::kBandMachineEvent;
    static constexpr WPARAM kIdle = 0x100;
    static constexpr WPARAM kBusy = 0x101;
    static constexpr int kFrameMs = 75;

    explicit CNorviProductMachineCtrl(CNorviProductsMachine* machine);
    ~CNorviProductMachineCtrl() override;
    CNorviProductMachineCtrl(const CNorviProductMachineCtrl&) = delete;
    CNorviProductMachineCtrl& operator=(const CNorviProductMachineCtrl&) = delete;

    bool Create(CWnd* parent);
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    // CNorviProductsMachineHost: on the machine's threads.
    void OnBusyChanged(bool busy) override;

    // On the window's thread.
    void ShowState(bool busy);
    void Recount();

    [[nodiscard]] int GetProblemCount() const { return m_problemCount; }
    [[nodiscard]] Dashboard::Band GetBand() const { return m_band; }
    [[nodiscard]] Dashboard::Headline GetHeadline() const { return m_headline; }
    CZoCtrl_Label& GetNameLabel() { return m_name; }
    CZoCtrl_Label& GetStateLabel() { return m_state; }
    CZoCtrl_StateCtrl& GetStateSymbol() { return m_symbol; }
    CZoCtrl_StateCtrl& GetLoading() { return m_loading; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void CreateChildren();
    void SetBand(Dashboard::Band band);

    CNorviProductsMachine* m_machine;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_state;
    CZoCtrl_StateCtrl m_symbol;
    CZoCtrl_StateCtrl m_loading;
    int m_problemCount = -1;
    bool m_solving = false;
    bool m_registered = false;
    Dashboard::Band m_band = Dashboard::Band::Yellow;
    Dashboard::Headline m_headline = Dashboard::Headline::None;
    CString m_problemsFormat;
    CString m_problemsOne;
    ProductEventPoster m_events{
        *this, kMachineEvent,
        ProductEventPoster::Mask({ProductEvent::kCheckEnd, ProductEvent::kSolveBegin, ProductEvent::kSolveEnd})};
};
