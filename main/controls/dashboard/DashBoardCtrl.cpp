/*
 * Builds the dashboard page out of its widgets, one tile for each product and the overall control,
 * and keeps them placed and painted. Nothing is built until the products machine reports that it
 * is loaded: CreateContent builds at once or starts a timer, and WindowProc checks again at each
 * tick. BuildContent does its work a single time and ends in Layout, which takes all rectangles
 * from Dashboard::LayOutGrid. The page keeps a plain pointer to the machine and uses it in its
 * destructor, so the machine must outlive the page.
 */
#include "main/controls/dashboard/DashBoardCtrl.h"

#include "foundation/paths/InstallConfig.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
// Moving a child does not repaint it; Layout asks for one redraw after the last move.
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr COLORREF kWidgetBackground = 0xFFFFFF;
// A COLORREF holds blue, green and red from high to low byte, so this is RGB(255, 191, 23).
constexpr COLORREF kYellow = 0x17BFFF;

// The children are drawn where the page is drawn: on the list when it stands in one.
CWnd* DrawTargetOf(CZoCtrl& control)
{
    return control.IsDrawnOnParent() && control.GetDrawTarget() ? control.GetDrawTarget() : &control;
}

void Place(CZoCtrl& child, const RECT& r)
{
    // A child whose window is not there, not yet or because its creation failed, is passed over.
    if (child.GetSafeHwnd())
        child.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kPlaceFlags);
}
} // namespace

CDashBoardCtrl::CDashBoardCtrl(CNorviProductsMachine* machine, CAltivoTabCtrl* tabs)
    : m_machine(machine), m_tabs(tabs), m_overall(std::make_unique<CNorviProductMachineCtrl>(machine))
{
    // The null brush keeps Windows from filling the background. It is a stock object and need not
    // be deleted.
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

CDashBoardCtrl::~CDashBoardCtrl()
{
    // The machine lets go of this host before the children are destroyed. The flag is set only in
    // BuildContent, which needs a machine, so the pointer is not null here.
    if (m_registered)
        m_machine->RemoveProductHost(this);
    m_overall.reset();
    m_tiles.clear();
}

int CDashBoardCtrl::GetItemHeight()
{
    if (m_list && m_list->GetSafeHwnd())
    {
        RECT client{};
        ::GetClientRect(m_list->GetSafeHwnd(), &client);
        return client.bottom - client.top;
    }
    return kDefaultHeight;
}

void CDashBoardCtrl::CreateContent()
{
    if (!m_hWnd || !m_machine)
    {
        Layout();
        return;
    }
    // With no callback given, the timer's ticks arrive as WM_TIMER in WindowProc.
    if (m_machine->IsLoaded())
        BuildContent();
    else
        SetTimer(kLoadTimer, kLoadPollMs, nullptr);
}

LRESULT CDashBoardCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kLoadTimer)
    {
        try
        {
            if (m_machine->IsLoaded())
            {
                // The timer stops before the build, so a failing build is not tried again at the
                // next tick. The handler below stops it too, for the case that IsLoaded itself
                // throws.
                KillTimer(kLoadTimer);
                BuildContent();
            }
        }
        catch (...)
        {
            KillTimer(kLoadTimer);
            CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### the dashboard could not build its content");
        }
        return 0;
    }
    return CZoCtrl_ListItemCtrl::WindowProc(message, wParam, lParam);
}

void CDashBoardCtrl::BuildContent()
{
    if (m_contentCreated)
        return;
    // Set before the work starts, so a second call cannot register the page or add the tiles
    // again, even after a build that ended halfway.
    m_contentCreated = true;
    m_registered = m_machine->AddProductHost(this, -1) > 0;
    if (!ApplyStyle(L"DASHBOARD"))
        SetTransparent(false);
    // A missing entry, or a text that does not start with a number, gives order type 0.
    m_orderType = static_cast<short>(
        _wtoi(ReadIniString(L"dashboard", L"ordertype", L"0", GetProductConfigPath().GetPathString()).GetString()));
    const COLORREF widgets = GetStyleColor(L"DASHBOARDCTRL_COLOR_BG_WIDGETS", kWidgetBackground);
    CWnd* const target = DrawTargetOf(*this);
    for (CZoCtrl* widget : std::initializer_list<CZoCtrl*>{&m_cpu, &m_temperature, &m_news, &m_speed})
    {
        widget->SetDrawOnParent(true, target);
        widget->SetBackgroundColor(widgets);
    }
    (void)m_cpu.Create(this);
    (void)m_temperature.Create(this);
    (void)m_news.Create(this, m_tabs, m_machine);
    (void)m_speed.Create(this);
    const int products = m_machine->GetProductCount();
    for (int i = 0; i < products; ++i)
    {
        // The tiles are stored in product order, and Layout relies on it when it pairs tile i with
        // rectangle i.
        auto tile = std::make_unique<CNorviProductMiniCtrl>(m_machine, i);
        tile->SetDrawOnParent(true, target);
        (void)tile->Create(this, m_tabs);
        tile->SetBackgroundColor(widgets);
        tile->SetTransparent(false);
        m_tiles.push_back(std::move(tile));
    }
    m_overall->SetDrawOnParent(true, target);
    m_overall->SetBackgroundColor(GetStyleColor(L"DASHBOARDCTRL_COLOR_YELLOW", kYellow));
    (void)m_overall->Create(this);
    Layout();
}

void CDashBoardCtrl::OnRemove()
{
    m_cpu.Stop();
}

void CDashBoardCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    Dashboard::GridMetrics metrics;
    // The preset value of each metric is passed as the default for its own style key.
    metrics.headerHeight = GetStyleInt(L"MAIN_HEADER_HEIGHT", metrics.headerHeight);
    metrics.marginBottom = GetStyleInt(L"DASHBOARD_MARGIN_BOTTOM", metrics.marginBottom);
    metrics.marginTop = GetStyleInt(L"DASHBOARD_MARGIN_TOP", metrics.marginTop);
    const Dashboard::Grid grid =
        Dashboard::LayOutGrid(client.right, client.bottom, m_orderType, static_cast<int>(m_tiles.size()), metrics);
    // The overall control is created last in BuildContent, so its window shows that the others
    // have had their turn. A layout that comes earlier places nothing.
    if (m_overall->GetSafeHwnd())
    {
        Place(*m_overall, grid.overall);
        if (m_cpu.GetSafeHwnd() && m_temperature.GetSafeHwnd())
        {
            Place(m_cpu, grid.cpu);
            Place(m_temperature, grid.temperature);
            Place(m_news, grid.news);
            Place(m_speed, grid.speed);
            // Both sizes limit the loop: with five tiles and four rectangles the fifth tile would
            // stay where it is.
            for (size_t i = 0; i < m_tiles.size() && i < grid.tiles.size(); ++i)
                Place(*m_tiles[i], grid.tiles[i]);
        }
    }
    Redraw(false);
}

void CDashBoardCtrl::PaintContent(HDC dc, const RECT&, float alpha)
{
    // The order of drawing decides what lies on top where children overlap: tiles first, then the
    // overall control, then the widgets. All get the same alpha, so the page fades as one.
    for (const auto& tile : m_tiles)
        tile->DrawTo(dc, alpha);
    m_overall->DrawTo(dc, alpha);
    for (CZoCtrl* widget : std::initializer_list<CZoCtrl*>{&m_temperature, &m_cpu, &m_speed, &m_news})
        widget->DrawTo(dc, alpha);
}
