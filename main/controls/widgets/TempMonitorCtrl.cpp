#include "main/controls/widgets/TempMonitorCtrl.h"

#include "main/controls/widgets/WidgetLooks.h"
#include "main/services/SystemTests.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
constexpr COLORREF kHeadlineColor = 0xBD7D00;
// Not the headline's 0xBD7D00.
constexpr COLORREF kLowColor = 0xBD7C00;
constexpr COLORREF kHighColor = 0x3D33E0;
constexpr RECT kNormalPart{107, 175, 133, 252};
constexpr RECT kHotPart{80, 175, 106, 252};
constexpr int kDefaultColumnWidth = 7;

COLORREF ColumnColor(bool hot)
{
    return hot ? GetStyleColor(L"DASHBOARDCTRL_COLOR_TEMP_HIGH", kHighColor)
               : GetStyleColor(L"DASHBOARDCTRL_COLOR_TEMP_LOW", kLowColor);
}
} // namespace

CTempMonitorCtrl::CTempMonitorCtrl() : CTempMonitorCtrl(Options{}) {}

CTempMonitorCtrl::CTempMonitorCtrl(Options options) : m_columnColor(ColumnColor(false))
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    const std::wstring path =
        options.modulePath.empty() ? WidgetLooks::ModulePathInProgramFolder(L"Heatwatch") : options.modulePath;
    std::function<bool()> isVirtual =
        options.isVirtualMachine ? options.isVirtualMachine : [] { return IsVirtualMachine(); };
    m_source = std::make_unique<CMonitoringSource>(path, CMonitoringSource::kModuleOwnInterval, std::move(isVirtual),
                                                   kLoadThreadName);
    m_source->Start();
}

CTempMonitorCtrl::~CTempMonitorCtrl()
{
    if (m_source)
        m_source->Stop();
}

CWnd* CTempMonitorCtrl::PartDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CTempMonitorCtrl::SetDrawOnParent(bool on, CWnd* target)
{
    CZoCtrl::SetDrawOnParent(on, target);
    for (CZoCtrl* part : std::initializer_list<CZoCtrl*>{&m_headline, &m_value, &m_normalImage, &m_hotImage})
        part->SetDrawOnParent(true, PartDrawTarget());
}

bool CTempMonitorCtrl::Create(CWnd* parent)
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

void CTempMonitorCtrl::CreateChildren()
{
    const COLORREF color = GetStyleColor(L"DASHBOARDCTRL_COLOR_TEMP_HEADLINE", kHeadlineColor);
    CWnd* parts = PartDrawTarget();
    m_headline.SetDrawOnParent(true, parts);
    if (!m_headline.GetSafeHwnd())
        (void)m_headline.Create(L"", WS_CHILD | WS_VISIBLE, WidgetLooks::kChildStart, this, WidgetLooks::kPartId);
    WidgetLooks::MakeHeadline(m_headline, color, L"IDS_DASHBOARD_CPU_TEMP");

    m_value.SetDrawOnParent(true, parts);
    if (!m_value.GetSafeHwnd())
        (void)m_value.Create(L"", WS_CHILD | WS_VISIBLE, WidgetLooks::kChildStart, this, WidgetLooks::kPartId);
    m_value.SetRedrawOnChange(false);
    WidgetLooks::MakeValueLabel(m_value, color);

    const CString atlas = GetGrafixImagePath().GetPath();
    for (auto [image, key, part, shown] :
         {std::tuple{&m_normalImage, L"DASHBOARDCTRL_RECT_TEMP_LOW", kNormalPart, true},
          std::tuple{&m_hotImage, L"DASHBOARDCTRL_RECT_TEMP_HIGH", kHotPart, m_hot}})
    {
        image->SetDrawOnParent(true, parts);
        if (!image->GetSafeHwnd())
            (void)image->Create(L"", WS_CHILD | (shown ? WS_VISIBLE : 0), WidgetLooks::kChildStart, this,
                                WidgetLooks::kPartId);
        (void)image->SetImage(atlas, GetStyleRect(key, part));
    }
    ShowReading();
}

void CTempMonitorCtrl::ShowReading()
{
    const CMonitoringSource::Reading reading = m_source->GetReading();
    if (!reading.valid)
        return;
    const ThermometerRule::Reading look = ThermometerRule::ReadingOf(reading.level);
    m_hot = look.hot;
    m_fill = look.fill;
    m_columnColor = ColumnColor(look.hot);
    m_value.SetText(reading.text.c_str());
    m_value.SetTextColor(m_columnColor);
    if (m_hotImage.GetSafeHwnd())
        m_hotImage.ShowWindow(look.hot ? SW_SHOW : SW_HIDE);
    // Before the first layout the column has no place yet; the layout gives it one.
    if (m_geometry.y1 > 0)
        m_geometry.y2 = ThermometerRule::ColumnTop(m_geometry.y1, m_normalImage.GetImageHeight(), m_fill);
    Redraw(false);
}

bool CTempMonitorCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == kReadingMessage)
    {
        ShowReading();
        *result = 0;
        return true;
    }
    return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
}

void CTempMonitorCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    WidgetLooks::PlaceHeadlineAndValue(m_headline, m_value, client.right, client.bottom);
    if (m_normalImage.GetSafeHwnd() && m_hotImage.GetSafeHwnd())
    {
        const int width = m_normalImage.GetImageWidth();
        const int height = m_normalImage.GetImageHeight();
        m_geometry = ThermometerRule::GeometryOf(client.right, client.bottom, width, height, m_fill);
        m_normalImage.SetWindowPos(nullptr, m_geometry.x, m_geometry.y, width, height, SWP_NOREDRAW);
        m_hotImage.SetWindowPos(nullptr, m_geometry.x, m_geometry.y, m_hotImage.GetImageWidth(),
                                m_hotImage.GetImageHeight(), SWP_NOREDRAW);
    }
    Redraw(false);
}

void CTempMonitorCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    m_headline.DrawTo(dc, alpha);
    m_value.DrawTo(dc, alpha);
    m_normalImage.DrawTo(dc, alpha);
    m_hotImage.DrawTo(dc, alpha);
    if (m_geometry.y1 == m_geometry.y2 && m_geometry.x1 == m_geometry.x2)
        return;
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    Gdiplus::Pen pen(ColorFromRef(m_columnColor, 255),
                     static_cast<float>(GetStyleInt(L"TEMPCTRL_WIDTH", kDefaultColumnWidth)));
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    graphics.DrawLine(&pen, static_cast<INT>(rect.left + m_geometry.x1), static_cast<INT>(rect.top + m_geometry.y1),
                      static_cast<INT>(rect.left + m_geometry.x2), static_cast<INT>(rect.top + m_geometry.y2));
}
