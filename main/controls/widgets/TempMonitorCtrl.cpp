/*
 * Shows a temperature as a headline, a value text and a thermometer picture with a column drawn
 * over it as a thick line. ShowReading turns a level into a fill, a hot state and a colour and
 * keeps them in members. LayoutParts turns the kept fill into coordinates, and PaintContent draws
 * from those, so a reading may come before or after a layout.
 */
#include "main/controls/widgets/TempMonitorCtrl.h"

#include "main/controls/widgets/WidgetLooks.h"
#include "main/services/SystemTests.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

#include <tuple>

namespace
{
// A COLORREF holds blue, green and red from the high byte down, so this is red 0, green 125, blue
// 189.
constexpr COLORREF kHeadlineColor = 0xBD7D00;
// Not the headline's 0xBD7D00.
constexpr COLORREF kLowColor = 0xBD7C00;
constexpr COLORREF kHighColor = 0x3D33E0;
// Both fallback parts are 26 wide and 77 high, so the hot picture covers the normal one exactly.
constexpr RECT kNormalPart{107, 175, 133, 252};
constexpr RECT kHotPart{80, 175, 106, 252};
constexpr int kDefaultColumnWidth = 7;

COLORREF ColumnColor(bool hot)
{
    return hot ? GetStyleColor(L"DASHBOARDCTRL_COLOR_TEMP_HIGH", kHighColor)
               : GetStyleColor(L"DASHBOARDCTRL_COLOR_TEMP_LOW", kLowColor);
}

std::wstring ModulePath(const std::wstring& configured)
{
    return configured.empty() ? WidgetLooks::ModulePathInProgramFolder(L"Heatwatch") : configured;
}

std::function<bool()> VirtualMachineTest(const std::function<bool()>& configured)
{
    // Calling an empty std::function throws, so an unset option is replaced here, before the base
    // class gets it.
    if (configured)
        return configured;
    return [] { return IsVirtualMachine(); };
}
} // namespace

CTempMonitorCtrl::CTempMonitorCtrl() : CTempMonitorCtrl(Options{}) {}

CTempMonitorCtrl::CTempMonitorCtrl(const Options& options)
    : CMonitorWidget(Look{kClassName, L"DASHBOARDCTRL_COLOR_TEMP_HEADLINE", kHeadlineColor, L"IDS_DASHBOARD_CPU_TEMP"},
                     ModulePath(options.modulePath), CMonitoringSource::kModuleOwnInterval,
                     VirtualMachineTest(options.isVirtualMachine), kLoadThreadName),
      m_columnColor(ColumnColor(false))
{
}

CTempMonitorCtrl::~CTempMonitorCtrl()
{
    // Must run in this destructor: once its body ends, this class's members are destroyed and
    // virtual calls no longer reach its overrides.
    StopSource();
}

bool CTempMonitorCtrl::Create(CWnd* parent)
{
    return CreateWidget(parent);
}

void CTempMonitorCtrl::SetPartsDrawTarget(CWnd* target)
{
    m_normalImage.SetDrawOnParent(true, target);
    m_hotImage.SetDrawOnParent(true, target);
}

void CTempMonitorCtrl::CreateParts()
{
    // ShowReading changes both text and colour and then redraws once itself.
    m_value.SetRedrawOnChange(false);
    const CString atlas = GetGrafixImagePath().GetPath();
    // The normal picture is always shown; the hot one starts visible only if the last reading was
    // hot.
    for (auto [image, key, part, shown] :
         {std::tuple{&m_normalImage, L"DASHBOARDCTRL_RECT_TEMP_LOW", kNormalPart, true},
          std::tuple{&m_hotImage, L"DASHBOARDCTRL_RECT_TEMP_HIGH", kHotPart, m_hot}})
    {
        image->SetDrawOnParent(true, PartDrawTarget());
        // An existing window is kept, so a repeated call only renews the draw target and the
        // picture.
        if (!image->GetSafeHwnd())
            (void)image->Create(L"", WS_CHILD | (shown ? WS_VISIBLE : 0), WidgetLooks::kChildStart, this,
                                WidgetLooks::kPartId);
        (void)image->SetImage(atlas, GetStyleRect(key, part));
    }
}

void CTempMonitorCtrl::ShowReading(const CMonitoringSource::Reading& reading)
{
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

void CTempMonitorCtrl::LayoutParts(int width, int height)
{
    if (!m_normalImage.GetSafeHwnd() || !m_hotImage.GetSafeHwnd())
        return;
    const int imageWidth = m_normalImage.GetImageWidth();
    const int imageHeight = m_normalImage.GetImageHeight();
    // The normal picture alone decides the geometry; the hot one is put at the same corner.
    m_geometry = ThermometerRule::GeometryOf(width, height, imageWidth, imageHeight, m_fill);
    m_normalImage.SetWindowPos(nullptr, m_geometry.x, m_geometry.y, imageWidth, imageHeight, SWP_NOREDRAW);
    m_hotImage.SetWindowPos(nullptr, m_geometry.x, m_geometry.y, m_hotImage.GetImageWidth(),
                            m_hotImage.GetImageHeight(), SWP_NOREDRAW);
}

void CTempMonitorCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    m_headline.DrawTo(dc, alpha);
    m_value.DrawTo(dc, alpha);
    m_normalImage.DrawTo(dc, alpha);
    // Drawn after the normal picture to cover it; the column follows on top of both.
    m_hotImage.DrawTo(dc, alpha);
    // The column is vertical, so a fill of 0 puts both ends on one point and there is nothing to
    // draw.
    if (m_geometry.y1 == m_geometry.y2 && m_geometry.x1 == m_geometry.x2)
        return;
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    Gdiplus::Pen pen(ColorFromRef(m_columnColor, 255),
                     static_cast<float>(GetStyleInt(L"TEMPCTRL_WIDTH", kDefaultColumnWidth)));
    // Round caps reach half the pen width past each end, 3.5 pixels at the default width of 7.
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    // The geometry is relative to the widget's corner, so the corner's place in the target is
    // added.
    graphics.DrawLine(&pen, static_cast<INT>(rect.left + m_geometry.x1), static_cast<INT>(rect.top + m_geometry.y1),
                      static_cast<INT>(rect.left + m_geometry.x2), static_cast<INT>(rect.top + m_geometry.y2));
}
