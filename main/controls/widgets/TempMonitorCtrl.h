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
#include "main/controls/widgets/MonitorWidget.h"
#include "main/controls/widgets/WidgetRules.h"

#include "toolkit/controls/ZoCtrlImage.h"

#include <functional>
#include <string>

class CTempMonitorCtrl : public CMonitorWidget
{
  public:
    static constexpr wchar_t kClassName[] = L"CTempMonitorCtrl";
    static constexpr char kLoadThreadName[] = "CTempMonitorCtrl::LoadThread";

    struct Options
    {
        // Empty: modules\Heatwatch\Heatwatch.dll in the program folder.
        std::wstring modulePath;
        // Empty: IsVirtualMachine.
        std::function<bool()> isVirtualMachine;
    };

    CTempMonitorCtrl();
    explicit CTempMonitorCtrl(const Options& options);
    ~CTempMonitorCtrl() override;

    bool Create(CWnd* parent);

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    [[nodiscard]] double GetFill() const { return m_fill; }
    [[nodiscard]] COLORREF GetColumnColor() const { return m_columnColor; }
    [[nodiscard]] const ThermometerRule::Geometry& GetGeometry() const { return m_geometry; }
    [[nodiscard]] CZoCtrl_Image& GetNormalImage() { return m_normalImage; }
    [[nodiscard]] CZoCtrl_Image& GetHotImage() { return m_hotImage; }

  protected:
    void CreateParts() override;
    void LayoutParts(int width, int height) override;
    void SetPartsDrawTarget(CWnd* target) override;
    void ShowReading(const CMonitoringSource::Reading& reading) override;

  private:
    CZoCtrl_Image m_normalImage;
    CZoCtrl_Image m_hotImage;
    ThermometerRule::Geometry m_geometry;
    COLORREF m_columnColor;
    double m_fill = 0.0;
    bool m_hot = false;
};
