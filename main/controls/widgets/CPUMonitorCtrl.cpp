#include "main/controls/widgets/CPUMonitorCtrl.h"

#include "main/controls/widgets/WidgetLooks.h"
#include "main/controls/widgets/WidgetRules.h"

#include "toolkit/styles/StyleLookup.h"

namespace
{
constexpr COLORREF kHeadlineColor = 0x17BFFF;
constexpr COLORREF kRingEmpty = 0xCCCCCC;
// Not the headline's 0x17BFFF.
constexpr COLORREF kRingFull = 0x17BEFF;
constexpr float kRingPen = 5.0f;
constexpr float kArcStart = 90.0f; // GDI+ angles run clockwise: 90 is the bottom
} // namespace

CCPUMonitorCtrl::CCPUMonitorCtrl() : CCPUMonitorCtrl(Options{}) {}

CCPUMonitorCtrl::CCPUMonitorCtrl(Options options)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    const std::wstring path = options.modulePath.empty()
                                  ? WidgetLooks::ModulePathInProgramFolder(L"CPUMonitoringModule")
                                  : options.modulePath;
    m_source = std::make_unique<CMonitoringSource>(path, kIntervalMs, nullptr, kLoadThreadName);
    m_source->Start();
}

CCPUMonitorCtrl::~CCPUMonitorCtrl()
{
    Stop();
}

void CCPUMonitorCtrl::Stop()
{
    if (m_source)
        m_source->Stop();
}

CWnd* CCPUMonitorCtrl::PartDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CCPUMonitorCtrl::SetDrawOnParent(bool on, CWnd* target)
{
    CZoCtrl::SetDrawOnParent(on, target);
    m_headline.SetDrawOnParent(true, PartDrawTarget());
    m_value.SetDrawOnParent(true, PartDrawTarget());
}

bool CCPUMonitorCtrl::Create(CWnd* parent)
{
    if (!m_hWnd)
        (void)CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, WidgetLooks::kWindowStart, parent,
                              WidgetLooks::kWidgetId);
    if (!m_hWnd)
        return false;
    CreateChildren();
    m_source->SetTarget(m_hWnd, kReadingMessage);
    Layout();
    return true;
}

void CCPUMonitorCtrl::CreateChildren()
{
    const COLORREF color = GetStyleColor(L"DASHBOARDCTRL_COLOR_CPU_HEADLINE", kHeadlineColor);
    m_headline.SetDrawOnParent(true, PartDrawTarget());
    if (!m_headline.GetSafeHwnd())
        (void)m_headline.Create(L"", WS_CHILD | WS_VISIBLE, WidgetLooks::kChildStart, this, WidgetLooks::kPartId);
    WidgetLooks::MakeHeadline(m_headline, color, L"IDS_DASHBOARD_CPU");

    m_value.SetDrawOnParent(true, PartDrawTarget());
    if (!m_value.GetSafeHwnd())
        (void)m_value.Create(L"", WS_CHILD | WS_VISIBLE, WidgetLooks::kChildStart, this, WidgetLooks::kPartId);
    WidgetLooks::MakeValueLabel(m_value, color);
    ShowReading();
}

void CCPUMonitorCtrl::ShowReading()
{
    const CMonitoringSource::Reading reading = m_source->GetReading();
    if (!reading.valid)
        return;
    m_value.SetText(CpuRule::LoadText(reading.level));
    m_sweep = CpuRule::LoadSweep(reading.level);
    Redraw(false);
}

bool CCPUMonitorCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == kReadingMessage)
    {
        ShowReading();
        *result = 0;
        return true;
    }
    return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
}

void CCPUMonitorCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    WidgetLooks::PlaceHeadlineAndValue(m_headline, m_value, client.right, client.bottom);
    Redraw(false);
}

RECT CCPUMonitorCtrl::GetRingRect()
{
    RECT client{};
    if (m_hWnd)
        GetClientRect(&client);
    return CpuRule::RingBox(client);
}

void CCPUMonitorCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    m_headline.DrawTo(dc, alpha);
    m_value.DrawTo(dc, alpha);

    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    const Gdiplus::Pen empty(ColorFromRef(GetStyleColor(L"DASHBOARDCTRL_COLOR_CPU_EMPTY", kRingEmpty), 255), kRingPen);
    const Gdiplus::Pen full(ColorFromRef(GetStyleColor(L"DASHBOARDCTRL_COLOR_CPU_FULL", kRingFull), 255), kRingPen);
    const RECT ring = CpuRule::RingBox(rect);
    const Gdiplus::Rect box(ring.left, ring.top, ring.right - ring.left, ring.bottom - ring.top);
    graphics.DrawArc(&empty, box, 0.0f, 360.0f);
    if (m_sweep > 0)
        graphics.DrawArc(&full, box, kArcStart, static_cast<float>(m_sweep));
}
