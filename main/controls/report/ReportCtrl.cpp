// The report window's children, placement and paint; its entries, loop and
// slide are in ReportCtrl.Loop.cpp.
#include "main/controls/report/ReportCtrl.h"

#include "main/window/report/ReportFileRule.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <gdiplus.h>

#include <algorithm>
#include <cmath>

namespace
{
// A COLORREF holds blue, green and red from the high byte down, so this is red 0, green 0x7D, blue
// 0xBD.
constexpr COLORREF kPanelBackground = 0xBD7D00;
constexpr COLORREF kWhite = 0xFFFFFF;
// A placeholder size: Layout gives the children their real places once they exist and can be
// measured.
constexpr RECT kInitialRect{0, 0, 10, 10};
constexpr UINT kStaticId = 1;
constexpr UINT kLineFormat = 0x824;
constexpr UINT kCentredFormat = 0x825;
// Moves do not repaint by themselves; Layout asks for one redraw after it has placed everything.
constexpr UINT kPlace = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, x, y, width, height, kPlace);
}
} // namespace

// The members, the wake event and the locks among them, are constructed before this body runs, so
// a logger callback that arrives straight after LoggerSetHost finds them ready, even though the
// window itself does not exist until Create.
CReportCtrl::CReportCtrl() : m_cornerRadius(GetStyleInt(L"REPORTCTRL_ROUNDEDGE", 10))
{
    // The null brush keeps Windows from filling the background, which PaintContent draws itself
    // with rounded corners.
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    LoggerSetHost(this);
    m_registered = true;
}

CReportCtrl::~CReportCtrl()
{
    // The logger first: once SetHost returns no call of its thread is inside this object.
    if (m_registered)
        LoggerSetHost(nullptr);
    // The workers must end while the members they use still exist.
    StopWorkers();
    if (GetSafeHwnd())
        ::KillTimer(m_hWnd, 1);
}

// May be called again: the window, the dialog and each child are made only if missing, while the
// style, the draw targets and the layout are applied afresh. A later call with another parent
// therefore keeps the first window and dialog. It returns false only if the window cannot be made.
bool CReportCtrl::Create(CWnd* parent)
{
    if (!GetSafeHwnd() && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kInitialRect, parent, kControlId))
        return false;
    if (!m_dialog)
        m_dialog = std::make_unique<CReportDlg>(parent ? parent->GetSafeHwnd() : nullptr);
    if (!ApplyStyle(L"REPORTCTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"REPORTCTRL_BG", kPanelBackground));
        // The panel paints its own rounded background.
        SetTransparent(true);
    }
    CreateChildren();
    Layout();
    return true;
}

// Each child gets its built-in look only when it is new and the style store has no style for it;
// the && in the conditions below skips ApplyStyle for a child that already existed. The draw
// target and the button states at the end are set on every call.
void CReportCtrl::CreateChildren()
{
    // If the panel is itself drawn on its parent, the children must go to that same target;
    // otherwise they are drawn on the panel.
    CWnd* target = IsDrawnOnParent() && GetDrawTarget() ? GetDrawTarget() : this;
    const COLORREF font = GetStyleColor(L"REPORTCTRL_FONT", kWhite);
    const CString atlas = Atlas();
    const auto make = [&](CZoCtrl& control, DWORD style, UINT id, auto create) -> bool {
        // Read before create runs: afterwards the handle is set and a new control could not be
        // told from an old one.
        const bool made = control.GetSafeHwnd() == nullptr;
        if (made)
            (void)create(style, id);
        control.SetDrawOnParent(true, target);
        return made;
    };
    const auto image = [&](CZoCtrl_Image& control, DWORD style, UINT id) {
        return make(control, style, id, [&](DWORD s, UINT i) { return control.Create(L"", s, kInitialRect, this, i); });
    };
    const auto label = [&](CZoCtrl_Label& control, DWORD style, UINT id) {
        return make(control, style, id, [&](DWORD s, UINT i) { return control.Create(L"", s, kInitialRect, this, i); });
    };
    const auto button = [&](CZoCtrl_Button& control, const CString& text, UINT id) {
        return make(control, WS_CHILD | WS_VISIBLE, id,
                    [&](DWORD s, UINT i) { return control.Create(text, s, kInitialRect, this, i); });
    };

    // Windows passes mouse input over a disabled child to its parent, so the icon, headline and
    // title do not take clicks away from the panel.
    if (image(m_icon, WS_CHILD | WS_VISIBLE | WS_DISABLED, kStaticId) && !m_icon.ApplyStyle(L"IMAGE_REPORTCTRL"))
    {
        // The fallback is nested: the report icon's own rectangle, then the dashboard's green
        // state, then the built-in one, 38 wide (86 - 48) and 36 high (129 - 93).
        const RECT green = GetStyleRect(L"DASHBOARDCTRL_RECT_GREENSTATE", RECT{48, 93, 86, 129});
        (void)m_icon.SetImage(atlas, GetStyleRect(L"REPORTCTRL_ICON", green));
        m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
        m_icon.SetTransparent(true);
    }
    if (label(m_headline, WS_CHILD | WS_VISIBLE | WS_DISABLED, kStaticId) &&
        !m_headline.ApplyStyle(L"LABEL_REPORTCTRL_HEADLINE"))
    {
        m_headline.SetTextColor(font);
        m_headline.SetTextFormat(kLineFormat);
        m_headline.SetFontSize(18);
        m_headline.SetBold(true);
    }
    if (label(m_title, WS_CHILD | WS_VISIBLE | WS_DISABLED, kStaticId) && !m_title.ApplyStyle(L"LABEL_REPORTCTRL"))
    {
        m_title.SetFontFace(GetStyleFontFace(1));
        m_title.SetTextColor(font);
        m_title.SetTextFormat(kLineFormat);
        m_title.SetFontSize(18);
        m_title.SetTextTrimming(Gdiplus::StringTrimmingNone);
    }
    if (label(m_counter, WS_CHILD | WS_VISIBLE, kStaticId) && !m_counter.ApplyStyle(L"LABEL_REPORTCTRL_CURRENT"))
    {
        m_counter.SetFontFace(GetStyleFontFace(1));
        m_counter.SetTextColor(font);
        m_counter.SetTextFormat(kCentredFormat);
        m_counter.SetFontSize(14);
        m_counter.SetTextTrimming(Gdiplus::StringTrimmingNone);
    }
    if (button(m_openReport, LoadLocalizedString(L"IDS_REPORTCTRL_BTN", true), kOpenReportId) &&
        !m_openReport.ApplyStyle(L"BTN_REPORTCTRL_OPENREPORT"))
    {
        m_openReport.SetTextColor(font);
        m_openReport.SetUnderline(true);
        m_openReport.SetMouseCursor(true, IDC_HAND);
        m_openReport.SetBold(true);
        m_openReport.SetContentInset(0, 1, 0, 0);
        m_openReport.SetFontSize(12);
    }
    const struct
    {
        CZoCtrl_Button* control;
        UINT id;
        const wchar_t* style;
        const wchar_t* part;
        RECT defaultPart;
    } buttons[] = {
        {&m_close, kCloseId, L"BTN_REPORTCTRL_CLOSE", L"REPORTCTRL_CLOSE", RECT{106, 765, 122, 805}},
        {&m_show, kShowId, L"BTN_REPORTCTRL_OPEN", L"REPORTCTRL_OPEN", RECT{63, 765, 79, 805}},
        {&m_previous, kPreviousId, L"BTN_REPORTCTRL_PREVIOUS", L"REPORTCTRL_PREVIOUS", RECT{83, 764, 92, 832}},
        // The next button asks for the show button's style: a style store that
        // knows it gives both the same look.
        {&m_next, kNextId, L"BTN_REPORTCTRL_OPEN", L"REPORTCTRL_NEXT", RECT{94, 764, 103, 832}},
    };
    for (const auto& entry : buttons)
    {
        if (button(*entry.control, L"", entry.id) && !entry.control->ApplyStyle(entry.style))
            (void)entry.control->SetStateImages(atlas, GetStyleRect(entry.part, entry.defaultPart));
    }
    // Entries may have been listed before the window was created, so the state comes from the flag
    // instead of starting disabled. ShouldPaint reads it back while the panel is collapsed.
    m_show.EnableWindow(m_hasEntries.load());
    m_previous.EnableWindow(false);
    m_next.EnableWindow(false);
    // Matches m_collapsed, which starts true: a collapsed panel offers only the show button.
    m_close.ShowWindow(SW_HIDE);
}

// The distance the owner moves the panel down. With the defaults it is 120 - 10 = 110, which
// leaves the 10 pixel strip of the show button in view.
int CReportCtrl::GetCollapsedOffset()
{
    if (!m_collapsed)
        return 0;
    return GetStyleInt(L"REPORTCTRL_HEIGHT", kDefaultHeight) -
           GetStyleInt(L"REPORTCTRL_SHOWBUTTON_HEIGHT", kDefaultShowButtonHeight);
}

// Before Create there is no show button, so a collapsed panel is not painted then.
bool CReportCtrl::ShouldPaint()
{
    return !m_collapsed || (m_show.GetSafeHwnd() && m_show.IsWindowEnabled());
}

// Places the children from the client size and their own measured sizes. Each group checks its
// windows first, so the call also works before all of them exist. It has to run again when a text
// or image that is measured here changes.
void CReportCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right;
    const int height = client.bottom;
    const int marginRight = GetStyleInt(L"REPORTCTRL_MARGIN_RIGHT", 30);
    if (m_openReport.GetSafeHwnd())
    {
        const int w = m_openReport.GetPreferredWidth();
        const int h = m_openReport.GetPreferredHeight();
        // Anchored to the bottom right corner. With the default margins, an 800 by 120 panel and a
        // 100 by 20 button, this gives x = 800 - 30 - 100 = 670 and y = 120 - 15 - 20 = 85.
        Place(m_openReport, width - marginRight - w, height - GetStyleInt(L"REPORTCTRL_MARGIN_BOTTOM", 15) - h, w, h);
    }
    // Both buttons sit at the top centre, since PaintContent draws only one of them at a time.
    for (CZoCtrl_Button* button : {&m_close, &m_show})
    {
        if (!button->GetSafeHwnd())
            continue;
        const int w = button->GetStateImageWidth();
        Place(*button, (width - w) / 2, 0, w, button->GetStateImageHeight());
    }
    if (m_previous.GetSafeHwnd() && m_next.GetSafeHwnd() && m_counter.GetSafeHwnd())
    {
        // The tallest of the three sets the row height and the others are centred in it. With
        // heights 17, 17 and 19 in a 120 high panel, the row starts at 120 - 19 - 1 = 100 and the
        // lower ones at 101.
        const int row =
            std::max({m_previous.GetStateImageHeight(), m_next.GetStateImageHeight(), m_counter.GetLineHeight()});
        const int top = height - row - 1;
        int x = m_cornerRadius;
        // Advances x by each width, so the order of the calls is the order from left to right.
        const auto next = [&](CZoCtrl& control, int w, int h) {
            Place(control, x, top + (row - h) / 2, w, h);
            x += w;
        };
        next(m_previous, m_previous.GetStateImageWidth(), m_previous.GetStateImageHeight());
        const int textWidth = m_counter.GetTextWidth(-1, m_counter.GetGdiplusFont());
        next(m_counter, textWidth, m_counter.GetLineHeight());
        next(m_next, m_next.GetStateImageWidth(), m_next.GetStateImageHeight());
    }
    const int marginLeft = GetStyleInt(L"REPORTCTRL_MARGIN_LEFT", 30);
    // Without an icon the texts start from the left margin.
    int iconRight = marginLeft;
    if (m_icon.GetSafeHwnd())
    {
        Place(m_icon, marginLeft, 0, m_icon.GetImageWidth(), height);
        iconRight = marginLeft + m_icon.GetImageWidth();
    }
    if (m_headline.GetSafeHwnd() && m_title.GetSafeHwnd())
    {
        const int gap = GetStyleInt(L"REPORTCTRL_MARGIN_ICONTEXT", 10);
        const int headlineHeight = m_headline.GetLineHeight();
        const int titleHeight = m_title.GetLineHeight();
        // Headline and title are centred as one block: at height 120 with lines of 24 and 22, the
        // headline starts at 37 and the title at 61.
        const int top = (height - titleHeight - headlineHeight) / 2;
        const int w = width - marginRight - gap - iconRight;
        Place(m_headline, iconRight + gap, top, w, headlineHeight);
        Place(m_title, iconRight + gap, top + headlineHeight, w, titleHeight);
    }
    Redraw(false);
}

void CReportCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    // A changed entry is put into the children first, so that this paint already shows it.
    if (m_dirty)
        ApplyCurrentEntry();
    // Clamped before the cast, because a value outside 0 to 255 does not fit a BYTE; an alpha of
    // 0.5 gives 127.
    const BYTE alphaByte = static_cast<BYTE>(std::floor(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    {
        // The inner scope ends the Graphics object before the children draw on the same device
        // context.
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        const int r = m_cornerRadius;
        const int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
        Gdiplus::GraphicsPath path;
        // The arc's box is twice the radius wide and high. With radius 0 the arcs are left out and
        // the lines meet in square corners; the bottom corners are square in either case.
        if (r > 0)
            path.AddArc(left, top, 2 * r, 2 * r, 180.0f, 90.0f);
        path.AddLine(left + r, top, right - r, top);
        if (r > 0)
            path.AddArc(right - 2 * r, top, 2 * r, 2 * r, 270.0f, 90.0f);
        path.AddLine(right, top + r, right, bottom);
        path.AddLine(right, bottom, left, bottom);
        path.AddLine(left, bottom, left, top + r);
        path.CloseFigure();
        Gdiplus::SolidBrush brush(ColorFromRef(GetBackgroundColor(), alphaByte));
        graphics.FillPath(&brush, &path);
    }
    if (m_collapsed)
    {
        m_show.DrawTo(dc, alpha);
        return;
    }
    for (CZoCtrl* child : std::initializer_list<CZoCtrl*>{&m_close, &m_next, &m_previous, &m_counter, &m_openReport,
                                                          &m_headline, &m_title, &m_icon})
        child->DrawTo(dc, alpha);
}

BOOL CReportCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Buttons also tell of the pointer passing over them; only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl::OnCommand(wParam, lParam);
    // WM_COMMAND carries only 16 bits of the id, so 0x19241 arrives as 0x9241 and the case labels
    // are cut the same way.
    switch (LOWORD(wParam))
    {
    case LOWORD(kOpenReportId):
        OnOpenReport();
        return TRUE;
    case LOWORD(kCloseId): {
        // Only an entry on show is closed. A click that waited in the queue
        // while the loop hid the entry itself would leave the hide asked for,
        // and the next entry would be hidden once before it is shown.
        int state = m_loopState;
        // A failed exchange reloads state, so the condition is tested again against what the
        // report loop has just set.
        while ((state == kShow || state == kShown) && !m_loopState.compare_exchange_weak(state, kHide))
        {
        }
        return TRUE;
    }
    case LOWORD(kShowId):
        // Both flags are set before the event, so the loop sees them when it wakes. The event
        // stays signalled until a wait takes it, so a click made while the loop is busy is not
        // lost.
        m_pinned = true;
        m_reshow = true;
        SetEvent(m_loopWake.Get());
        return TRUE;
    case LOWORD(kPreviousId):
        ShowEntry(m_currentIndex - 1);
        return TRUE;
    case LOWORD(kNextId):
        ShowEntry(m_currentIndex + 1);
        return TRUE;
    default:
        return CZoCtrl::OnCommand(wParam, lParam);
    }
}

void CReportCtrl::OnOpenReport()
{
    KvString path;
    {
        // The lock covers only reading the path; it is released before the file is opened, so
        // other users of m_current do not wait for that.
        CSingleLock lock(m_currentLock);
        path = m_current.reportFilePath;
    }
    OpenReportFile(path, L"REPORTCTRL");
}
