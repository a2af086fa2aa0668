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

std::wstring ModulePath(const std::wstring& configured)
{
    return configured.empty() ? WidgetLooks::ModulePathInProgramFolder(L"CPUMonitoringModule") : configured;
}
} // namespace

CCPUMonitorCtrl::CCPUMonitorCtrl() : CCPUMonitorCtrl(Options{}) {}

CCPUMonitorCtrl::CCPUMonitorCtrl(const Options& options)
    : CMonitorWidget(Look{kClassName, L"DASHBOARDCTRL_COLOR_CPU_HEADLINE", kHeadlineColor, L"IDS_DASHBOARD_CPU"},
                     ModulePath(options.modulePath), kIntervalMs, nullptr, kLoadThreadName)
{
}

CCPUMonitorCtrl::~CCPUMonitorCtrl()
{
    Stop();
}

void CCPUMonitorCtrl::Stop()
{
    StopSource();
}

bool CCPUMonitorCtrl::Create(CWnd* parent)
{
    return CreateWidget(parent);
}

void CCPUMonitorCtrl::ShowReading(const CMonitoringSource::Reading& reading)
{
    m_value.SetText(CpuRule::LoadText(reading.level));
    m_sweep = CpuRule::LoadSweep(reading.level);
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
