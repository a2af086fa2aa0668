/*
 * Joins a window with a headline and a value label to a monitoring source that loads in the
 * background. The constructor starts the source; CreateWidget later builds the window and names it
 * as the source's target. Each posted message then makes the widget fetch the latest reading and
 * hand it to ShowReading. Destruction stops the source before the members go.
 */
#include "main/controls/widgets/MonitorWidget.h"

#include "main/controls/widgets/WidgetLooks.h"

#include "toolkit/styles/StyleLookup.h"

CMonitorWidget::CMonitorWidget(const Look& look, const std::wstring& modulePath, int intervalMs,
                               std::function<bool()> skipLoading, const char* threadName)
    : m_look(look)
{
    RegisterWindowClass(look.className, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    m_source = std::make_unique<CMonitoringSource>(modulePath, intervalMs, std::move(skipLoading), threadName);
    m_source->Start();
}

CMonitorWidget::~CMonitorWidget()
{
    StopSource();
}

void CMonitorWidget::StopSource()
{
    if (m_source)
        m_source->Stop();
}

CWnd* CMonitorWidget::PartDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CMonitorWidget::SetDrawOnParent(bool on, CWnd* target)
{
    CZoCtrl::SetDrawOnParent(on, target);
    m_headline.SetDrawOnParent(true, PartDrawTarget());
    m_value.SetDrawOnParent(true, PartDrawTarget());
    SetPartsDrawTarget(PartDrawTarget());
}

bool CMonitorWidget::CreateWidget(CWnd* parent)
{
    // A repeated call keeps the existing window and labels and only styles and places them again.
    if (!m_hWnd)
        (void)CZoCtrl::Create(m_look.className, L"", WS_CHILD | WS_VISIBLE, WidgetLooks::kWindowStart, parent,
                              WidgetLooks::kWidgetId);
    if (!m_hWnd)
        return false;
    const COLORREF color = GetStyleColor(m_look.headlineColorKey, m_look.headlineColor);
    for (CZoCtrl_Label* label : {&m_headline, &m_value})
    {
        label->SetDrawOnParent(true, PartDrawTarget());
        if (!label->GetSafeHwnd())
            (void)label->Create(L"", WS_CHILD | WS_VISIBLE, WidgetLooks::kChildStart, this, WidgetLooks::kPartId);
    }
    WidgetLooks::MakeHeadline(m_headline, color, m_look.headlineTextId);
    WidgetLooks::MakeValueLabel(m_value, color);
    CreateParts();
    // Comes after the labels and parts exist, because a reading that is already there is announced
    // at once and ShowReading may write to them.
    m_source->SetTarget(this, kReadingMessage);
    Layout();
    ShowLastReading();
    return true;
}

void CMonitorWidget::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    WidgetLooks::PlaceHeadlineAndValue(m_headline, m_value, client.right, client.bottom);
    LayoutParts(client.right, client.bottom);
    Redraw(false);
}

void CMonitorWidget::ShowLastReading()
{
    const CMonitoringSource::Reading reading = m_source->GetReading();
    if (reading.valid)
        ShowReading(reading);
}

bool CMonitorWidget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == kReadingMessage)
    {
        // The message carries no data: when several are queued, each shows the newest reading and
        // an older one may be skipped.
        ShowLastReading();
        *result = 0;
        return true;
    }
    return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
}
