/*
 * Shows the combined state of the machine's products as a coloured band with a title, a headline
 * and either a symbol or a loading animation. Notices from the machine are posted to the window
 * and handled in WindowProc, so the controls change on the window's thread. Product events update
 * the problem count and the solving flag, while busy and idle notices run ShowState, which asks
 * Dashboard::OverallStateFor what to display and applies the answer. A recount therefore becomes
 * visible only with a following state notice.
 */
#include "main/controls/dashboard/NorviProductMachineCtrl.h"

#include "main/controls/dashboard/DashboardAtlas.h"
#include "main/hosting/NorviProduct.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/text/TextConversion.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <cmath>

namespace
{
// A placeholder size; Layout gives the children their real places.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
// COLORREF holds blue, green, red from high to low byte, so 0x17BFFF is red FF, green BF, blue 17.
constexpr COLORREF kYellow = 0x17BFFF;
constexpr COLORREF kRed = 0x3D33E0;
constexpr COLORREF kGreen = 0x8BC644;
constexpr COLORREF kHeadlineText = 0xFFFFFF;
// Has all bits set, which no plain RGB colour has, so a missing style colour can be told from a
// real one, black included.
constexpr COLORREF kUndefined = static_cast<COLORREF>(-1);

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

CString Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true);
}

// Names for the trace line that scripts wait for. They are fixed rather than localized, so
// changing one breaks whoever matches it.
const wchar_t* HeadlineName(Dashboard::Headline headline)
{
    switch (headline)
    {
    case Dashboard::Headline::Problems:
        return L"problems";
    case Dashboard::Headline::Cancel:
        return L"cancelled";
    case Dashboard::Headline::Ok:
        return L"no problems";
    default:
        return L"other";
    }
}

// The children are drawn where the band is drawn: on its target when it has one.
CWnd* DrawTargetOf(CZoCtrl& control)
{
    return control.IsDrawnOnParent() && control.GetDrawTarget() ? control.GetDrawTarget() : &control;
}
} // namespace

CNorviProductMachineCtrl::CNorviProductMachineCtrl(CNorviProductsMachine* machine) : m_machine(machine)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

// The machine is not owned, yet it is called here after a registration, so it has to outlive the
// band.
CNorviProductMachineCtrl::~CNorviProductMachineCtrl()
{
    // First: once these return no event reaches the band.
    if (m_registered)
        m_machine->RemoveMachineHost(this);
    m_events.Unregister();
}

// May be called again: the window, the registration and each child are made only when they do not
// exist yet, while state and layout are refreshed.
bool CNorviProductMachineCtrl::Create(CWnd* parent)
{
    if (!m_hWnd && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kStartRect, parent, 1))
        return false;
    // Registration waits for the window because the notices are posted to it.
    if (m_machine && !m_registered)
    {
        m_machine->AddMachineHost(this);
        (void)m_events.Register(m_machine, -1);
        m_registered = true;
    }
    CreateChildren();
    // Read after registering, so a run already under way shows at once and a change from here on
    // arrives as a message.
    ShowState(m_machine && m_machine->IsBusy());
    Layout();
    return true;
}

void CNorviProductMachineCtrl::CreateChildren()
{
    // Without a style the band starts as an opaque yellow; SetBand picks the colour for the actual
    // state later.
    if (!ApplyStyle(L"PRODUCTMACHINECTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"DASHBOARDCTRL_COLOR_YELLOW", kYellow));
        SetTransparent(false);
    }
    const COLORREF headline = GetStyleColor(L"DASHBOARDCTRL_COLOR_TEXT_HEADLINE", kHeadlineText);
    if (!m_name.GetSafeHwnd() && m_name.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, 1))
    {
        m_name.SetDrawOnParent(true, DrawTargetOf(*this));
        CString title = Text(L"IDS_DASHBOARD");
        if (!m_name.ApplyStyle(L"LABEL_PRODUCTCTRL_NAME"))
        {
            m_name.SetTextFormat(0x824);
            m_name.SetFontSize(24);
            m_name.SetBold(true);
            m_name.SetTextColor(headline);
            // Only the unstyled title is forced to upper case; with a style the text stays as it
            // was loaded.
            MakeUpperText(title);
        }
        m_name.SetText(title);
    }
    if (!m_state.GetSafeHwnd() && m_state.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, 1))
    {
        m_state.SetDrawOnParent(true, DrawTargetOf(*this));
        m_state.SetTextFormat(0x826);
        // The built-in font is set before the style is applied; the other way round it would
        // overwrite what the style chose.
        m_state.SetFont(GetStyleFontFace(1), headline, 20, true, false, false);
        (void)m_state.ApplyStyle(L"LABEL_DASHBOARD_HEADLINE_SCANSTATE");
        m_state.SetText(Text(L"IDS_DASHBOARD_HEADLINE_SCAN"));
    }
    const CString atlas = Atlas();
    // The symbol and the animation are created without WS_VISIBLE, since ShowState decides which
    // of the two appears.
    if (!m_symbol.GetSafeHwnd() && m_symbol.Create(L"", WS_CHILD, kStartRect, this, 1))
    {
        m_symbol.SetDrawOnParent(true, DrawTargetOf(*this));
        (void)m_symbol.SetImage(atlas, GetStyleRect(L"DASHBOARDCTRL_RECT_STATE", DashboardAtlas::kBandState),
                                DashboardAtlas::kBandStates, false);
    }
    if (!m_loading.GetSafeHwnd() && m_loading.Create(L"", WS_CHILD, kStartRect, this, 1))
    {
        m_loading.SetDrawOnParent(true, DrawTargetOf(*this));
        (void)m_loading.SetImage(atlas, GetStyleRect(L"DASHBOARDCTRL_RECT_LOADING", DashboardAtlas::kBandLoading),
                                 DashboardAtlas::kLoadingFrames, true);
    }
    // Kept as members because ShowState fills in a new count after each run.
    m_problemsFormat = Text(L"IDS_DASHBOARD_HEADLINE_PROBLEMS");
    m_problemsOne = Text(L"IDS_DASHBOARD_HEADLINE_PROBLEMS_ONE");
}

void CNorviProductMachineCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    const int offset = GetStyleInt(L"PRODUCTCTRL_NAME_LEFTOFFSET", 3);
    if (m_name.GetSafeHwnd())
        m_name.SetWindowPos(nullptr, offset, 0, width, height, kPlaceFlags);
    // The label ends 50 pixels before the right edge. The default symbol frame is 38 wide and
    // stands 10 from the edge, so it takes 48 of them.
    if (m_state.GetSafeHwnd())
        m_state.SetWindowPos(nullptr, offset, 0, width - offset - 50, height, kPlaceFlags);
    // Both strips get the same right edge and vertical centre, as only one of them shows at a
    // time. A frame 36 high in a band of 73 starts at 19.
    for (CZoCtrl_StateCtrl* strip : {&m_symbol, &m_loading})
    {
        if (!strip->GetSafeHwnd())
            continue;
        const int w = strip->GetFrameWidth();
        const int h = strip->GetFrameHeight();
        strip->SetWindowPos(nullptr, width - w - 10, static_cast<int>(std::ceil((height - h) / 2.0)), w, h,
                            kPlaceFlags);
    }
    // The moves above were made with SWP_NOREDRAW, so this one redraw has to show them all.
    Redraw(false);
}

void CNorviProductMachineCtrl::PaintContent(HDC dc, const RECT&, float alpha)
{
    // The list type is spelled out because the children's pointer types differ and would not
    // deduce to a common one.
    for (CZoCtrl* child : std::initializer_list<CZoCtrl*>{&m_name, &m_state, &m_symbol, &m_loading})
        child->DrawTo(dc, alpha);
}

// The events: only a post to the window.

void CNorviProductMachineCtrl::OnBusyChanged(bool busy)
{
    (void)PostFromAnyThread(kMachineEvent, busy ? kBusy : kIdle);
}

LRESULT CNorviProductMachineCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kMachineEvent)
        return CZoCtrl::WindowProc(message, wParam, lParam);
    // An exception must not escape from a window procedure into the system code that called it, so
    // a failure is traced and the message counts as handled.
    try
    {
        // Busy and idle share the message number with the product events and are sorted out by
        // wParam first; their values must therefore stay distinct from any wParam that m_events
        // posts.
        if (wParam == kBusy || wParam == kIdle)
        {
            ShowState(wParam == kBusy);
            return 0;
        }
        switch (m_events.Take(wParam, lParam).event)
        {
        case ProductEvent::kCheckEnd:
        case ProductEvent::kSolveEnd:
            Recount();
            break;
        case ProductEvent::kSolveBegin:
            // Remembered so that a further busy notice in the same run keeps the solve headline.
            // The label is changed right here, without waiting for such a notice.
            m_solving = true;
            if (m_state.GetSafeHwnd())
                m_state.SetText(Text(L"IDS_DASHBOARD_HEADLINE_SOLVE"));
            m_headline = Dashboard::Headline::Solve;
            break;
        default:
            break;
        }
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### the overall state failed on event %u",
                           static_cast<unsigned>(wParam));
    }
    return 0;
}

// The rule.

void CNorviProductMachineCtrl::Recount()
{
    if (!m_state.GetSafeHwnd() || !m_machine)
        return;
    std::vector<CString> counts;
    const int products = m_machine->GetProductCount();
    for (int i = 0; i < products; ++i)
    {
        CNorviProduct* product = m_machine->GetProduct(i);
        const NorviResult* result = product ? product->GetResultText() : nullptr;
        // A product that is missing or has no result adds an empty text, which counts as 0. Texts
        // starting with 3 and 2 and an empty one make 5.
        counts.push_back(result ? CString(result->resultText.GetString()) : CString());
    }
    // Shown by the next idle notice.
    m_problemCount = Dashboard::CountProblems(counts);
}

// For red the style keys are DASHBOARDCTRL_COLOR_RED_LEFT and DASHBOARDCTRL_COLOR_RED_RIGHT. The
// gradient needs both; if either is missing, DASHBOARDCTRL_COLOR_RED is used, and the built-in red
// after that.
void CNorviProductMachineCtrl::SetBand(Dashboard::Band band)
{
    m_band = band;
    const wchar_t* name = band == Dashboard::Band::Red ? L"RED" : band == Dashboard::Band::Green ? L"GREEN" : L"YELLOW";
    const COLORREF solid = band == Dashboard::Band::Red ? kRed : band == Dashboard::Band::Green ? kGreen : kYellow;
    CString key = L"DASHBOARDCTRL_COLOR_";
    key += name;
    CString left = key;
    left += L"_LEFT";
    CString right = key;
    right += L"_RIGHT";
    const COLORREF from = GetStyleColor(left, kUndefined);
    const COLORREF to = GetStyleColor(right, kUndefined);
    if (from != kUndefined && to != kUndefined)
        SetBackgroundGradient(from, to);
    else
        SetBackgroundColor(GetStyleColor(key, solid));
}

void CNorviProductMachineCtrl::ShowState(bool busy)
{
    // Does nothing until the label and both strips exist, so the code below can use them
    // unchecked.
    if (!m_state.GetSafeHwnd() || !m_symbol.GetSafeHwnd() || !m_loading.GetSafeHwnd())
        return;
    // Busy with the animation still at rest means that a new run starts, so the solving flag of an
    // earlier one is dropped. Later busy notices in the run leave it alone.
    if (busy && !m_loading.IsAnimating())
        m_solving = false;
    std::vector<int> states;
    // Missing products are skipped, and without a machine the list stays empty, which the rule
    // treats as untouched.
    if (m_machine)
        for (int i = 0; i < m_machine->GetProductCount(); ++i)
            if (CNorviProduct* product = m_machine->GetProduct(i))
                states.push_back(product->GetModuleState());
    const Dashboard::OverallView view = Dashboard::OverallStateFor(busy, m_solving, m_problemCount, states);
    // Forgetting the count when a run starts keeps a run that ends without a recount from showing
    // the previous number.
    if (view.resetCount)
        m_problemCount = -1;
    SetBand(view.band);
    m_headline = view.headline;
    if (view.loading)
    {
        m_loading.ShowWindow(SW_SHOW);
        m_symbol.ShowWindow(SW_HIDE);
        // A repeated busy notice must not restart the frames from the beginning.
        if (!m_loading.IsAnimating())
            m_loading.StartAnimation(kFrameMs, 0, 0);
    }
    else
    {
        // Stopping also matters for the next run: the test at the top recognizes a new run by the
        // resting animation.
        m_loading.StopAnimation();
        m_loading.ShowWindow(SW_HIDE);
        m_symbol.ShowWindow(view.symbolShown ? SW_SHOW : SW_HIDE);
        m_symbol.ShowFrame(view.symbolFrame);
        if (!busy)
            m_solving = false;
    }
    m_state.ShowWindow(view.labelShown ? SW_SHOW : SW_HIDE);
    switch (view.headline)
    {
    case Dashboard::Headline::Scan:
        m_state.SetText(Text(L"IDS_DASHBOARD_HEADLINE_SCAN"));
        break;
    case Dashboard::Headline::Solve:
        m_state.SetText(Text(L"IDS_DASHBOARD_HEADLINE_SOLVE"));
        break;
    case Dashboard::Headline::Problems:
        m_state.SetText(Dashboard::ProblemsHeadline(m_problemCount, m_problemsOne, m_problemsFormat));
        break;
    case Dashboard::Headline::Cancel:
        m_state.SetText(Text(L"IDS_DASHBOARD_HEADLINE_CANCEL"));
        break;
    case Dashboard::Headline::Ok:
        m_state.SetText(Text(L"IDS_DASHBOARD_HEADLINE_OK"));
        break;
    // No headline leaves the old text in place, which is harmless because the rule hides the label
    // in that case.
    default:
        break;
    }
    Redraw(false);
    // What a run ended in is the state a user waits for: scripts wait for this line.
    if (!busy && view.labelShown)
        CrashHandlerTraceW(TraceLevel::kVerbose, L"CTRL ### overall state after the run: %s",
                           HeadlineName(view.headline));
}
