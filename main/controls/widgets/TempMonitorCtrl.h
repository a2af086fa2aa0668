#pragma once
// The dashboard's temperature widget: a headline, the reading as a text and a
// thermometer whose column follows it, blue while normal and red, with the hot
// thermometer image, near the top of the scale. The reading comes from the
// temperature module Heatwatch (modules\Heatwatch), loaded on
// CTempMonitorCtrl::LoadThread at construction; nothing loads on a virtual
// machine. The module runs, at its own interval, until the widget is destroyed.
//
//   CTempMonitorCtrl temperature;
//   temperature.SetDrawOnParent(true, &page);
//   temperature.Create(&page);
//   temperature.SetWindowPos(nullptr, 10, y, 95, 200, SWP_NOREDRAW);
#include "main/controls/widgets/MonitoringSource.h"
#include "main/controls/widgets/WidgetRules.h"

#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <functional>
#include <memory>
#include <string>

class CTempMonitorCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CTempMonitorCtrl";
    static constexpr char kLoadThreadName[] = "CTempMonitorCtrl::LoadThread";
    static constexpr UINT kReadingMessage = WM_USER + 142;

    struct Options
    {
        // Empty: modules\Heatwatch\Heatwatch.dll in the program folder.
        std::wstring modulePath;
        // Empty: IsVirtualMachine.
        std::function<bool()> isVirtualMachine;
    };

    CTempMonitorCtrl();
    explicit CTempMonitorCtrl(Options options);
    ~CTempMonitorCtrl() override;
    CTempMonitorCtrl(const CTempMonitorCtrl&) = delete;
    CTempMonitorCtrl& operator=(const CTempMonitorCtrl&) = delete;

    bool Create(CWnd* parent);

    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void SetDrawOnParent(bool on, CWnd* target) override;

    [[nodiscard]] bool IsMonitoring() const { return m_source && m_source->IsMonitoring(); }
    [[nodiscard]] bool IsLoading() const { return m_source && m_source->IsLoading(); }
    [[nodiscard]] double GetFill() const { return m_fill; }
    [[nodiscard]] COLORREF GetColumnColor() const { return m_columnColor; }
    [[nodiscard]] const ThermometerRule::Geometry& GetGeometry() const { return m_geometry; }
    [[nodiscard]] CZoCtrl_Label& GetValueLabel() { return m_value; }
    [[nodiscard]] CZoCtrl_Image& GetNormalImage() { return m_normalImage; }
    [[nodiscard]] CZoCtrl_Image& GetHotImage() { return m_hotImage; }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void CreateChildren();
    void ShowReading();
    [[nodiscard]] CWnd* PartDrawTarget();

    CZoCtrl_Label m_headline;
    CZoCtrl_Label m_value;
    CZoCtrl_Image m_normalImage;
    CZoCtrl_Image m_hotImage;
    ThermometerRule::Geometry m_geometry;
    COLORREF m_columnColor;
    double m_fill = 0.0;
    bool m_hot = false;
    std::unique_ptr<CMonitoringSource> m_source;
};
