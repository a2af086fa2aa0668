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
#include "main/controls/widgets/MonitoringSource.h"

#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <memory>
#include <string>

class CCPUMonitorCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CCPUMonitorCtrl";
    static constexpr char kLoadThreadName[] = "CCPUMonitorCtrl::LoadThread";
    static constexpr int kIntervalMs = 2000;
    // A new reading waits in the source.
    static constexpr UINT kReadingMessage = WM_USER + 141;

    struct Options
    {
        // Empty: modules\CPUMonitoringModule\CPUMonitoringModule.dll in the program folder.
        std::wstring modulePath;
    };

    CCPUMonitorCtrl();
    explicit CCPUMonitorCtrl(Options options);
    ~CCPUMonitorCtrl() override;
    CCPUMonitorCtrl(const CCPUMonitorCtrl&) = delete;
    CCPUMonitorCtrl& operator=(const CCPUMonitorCtrl&) = delete;

    bool Create(CWnd* parent);
    // Ends the loading, stops the module and unloads it; the ring keeps its last reading.
    void Stop();

    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void SetDrawOnParent(bool on, CWnd* target) override;

    [[nodiscard]] bool IsMonitoring() const { return m_source && m_source->IsMonitoring(); }
    [[nodiscard]] bool IsLoading() const { return m_source && m_source->IsLoading(); }
    [[nodiscard]] int GetSweepAngle() const { return m_sweep; }
    // The ring's box in widget coordinates.
    [[nodiscard]] RECT GetRingRect();
    [[nodiscard]] CZoCtrl_Label& GetHeadline() { return m_headline; }
    [[nodiscard]] CZoCtrl_Label& GetValueLabel() { return m_value; }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void CreateChildren();
    void ShowReading();
    [[nodiscard]] CWnd* PartDrawTarget();

    CZoCtrl_Label m_headline;
    CZoCtrl_Label m_value;
    int m_sweep = 0;
    std::unique_ptr<CMonitoringSource> m_source;
};
