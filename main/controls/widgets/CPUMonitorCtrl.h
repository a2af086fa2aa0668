#pragma once
// The dashboard's processor load widget: a headline, the load as a
// percentage and as a ring whose coloured arc follows it. The load comes from
// the outside module CPUMonitoringModule (modules\CPUMonitoringModule), loaded
// on CCPUMonitorCtrl::LoadThread as soon as the widget is constructed.
//
//   CCPUMonitorCtrl cpu;               // starts loading the module
//   cpu.SetDrawOnParent(true, &page);
//   cpu.Create(&page);
//   cpu.SetWindowPos(nullptr, x, y, 95, 200, SWP_NOREDRAW);
//   ... readings arrive every 2 s on the module's thread, which only posts ...
//   cpu.Stop();                        // the page's removal; the destructor too
#include "main/controls/widgets/MonitorWidget.h"

#include <string>

class CCPUMonitorCtrl : public CMonitorWidget
{
  public:
    static constexpr wchar_t kClassName[] = L"CCPUMonitorCtrl";
    static constexpr char kLoadThreadName[] = "CCPUMonitorCtrl::LoadThread";
    static constexpr int kIntervalMs = 2000;

    struct Options
    {
        // Empty: modules\CPUMonitoringModule\CPUMonitoringModule.dll in the program folder.
        std::wstring modulePath;
    };

    CCPUMonitorCtrl();
    explicit CCPUMonitorCtrl(const Options& options);
    ~CCPUMonitorCtrl() override;

    bool Create(CWnd* parent);
    // Ends the loading, stops the module and unloads it; the ring keeps its last reading.
    void Stop();

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    [[nodiscard]] int GetSweepAngle() const { return m_sweep; }
    // The ring's box in widget coordinates.
    [[nodiscard]] RECT GetRingRect();

  protected:
    void ShowReading(const CMonitoringSource::Reading& reading) override;

  private:
    int m_sweep = 0;
};
