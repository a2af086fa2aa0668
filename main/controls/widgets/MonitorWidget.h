#pragma once
// The base of the CPU and temperature widgets: a headline, a value label and
// a monitoring module read through CMonitoringSource. The source starts
// loading at construction; once the window exists each reading is posted to it
// and shown by the derived widget's ShowReading on the window's thread.
#include "main/controls/widgets/MonitoringSource.h"
#include "main/window/Messages.h"

#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <functional>
#include <memory>
#include <string>

class CMonitorWidget : public CZoCtrl
{
  public:
    // A new reading waits in the source.
    static constexpr UINT kReadingMessage = MainMessage::kMonitorReading;

    ~CMonitorWidget() override;
    CMonitorWidget(const CMonitorWidget&) = delete;
    CMonitorWidget& operator=(const CMonitorWidget&) = delete;

    void Layout() override;
    void SetDrawOnParent(bool on, CWnd* target) override;

    [[nodiscard]] bool IsMonitoring() const { return m_source && m_source->IsMonitoring(); }
    [[nodiscard]] bool IsLoading() const { return m_source && m_source->IsLoading(); }
    [[nodiscard]] CZoCtrl_Label& GetHeadline() { return m_headline; }
    [[nodiscard]] CZoCtrl_Label& GetValueLabel() { return m_value; }

  protected:
    struct Look
    {
        const wchar_t* className;
        const wchar_t* headlineColorKey;
        COLORREF headlineColor;
        const wchar_t* headlineTextId;
    };

    // interval 0: the module's own; skipLoading answers true when nothing should load.
    CMonitorWidget(const Look& look, const std::wstring& modulePath, int intervalMs, std::function<bool()> skipLoading,
                   const char* threadName);

    // The window, the labels and the widget's own parts, then the layout.
    bool CreateWidget(CWnd* parent);
    // Ends the loading, stops the module and unloads it.
    void StopSource();
    [[nodiscard]] CWnd* PartDrawTarget();

    virtual void CreateParts() {}
    virtual void LayoutParts(int width, int height) {}
    virtual void SetPartsDrawTarget(CWnd* target) {}
    virtual void ShowReading(const CMonitoringSource::Reading& reading) = 0;

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CZoCtrl_Label m_headline;
    CZoCtrl_Label m_value;

  private:
    void ShowLastReading();

    Look m_look;
    std::unique_ptr<CMonitoringSource> m_source;
};
