// The check row's life, children, layout and painting.
#include "main/controls/rows/NorviProductCheckCtrl.h"
#include "main/controls/rows/CheckRowAtlas.h"

#include "main/hosting/NorviProduct.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/styles/StyleLookup.h"

using namespace CheckRowAtlas;

namespace
{
// Placeholder size at creation; Layout gives the children it places their real rectangles.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kHidden = WS_CHILD;
// Moves neither repaint nor change focus or stacking, so Layout can place the children one by one
// and end with a single Redraw.
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr COLORREF kFontDefault = 0x3A3A3A;
constexpr COLORREF kWidgetBackground = 0xFFFFFF;

void DefaultErrorBox(const CString& text)
{
    MessageBoxW(nullptr, text.GetString(), L"", MB_OK | MB_ICONERROR);
}

// Holds a callable function at all times: SetCheckRowErrorBox turns null into the default, which
// is why the constructor calls it without a check.
CheckRowErrorBox g_errorBox = &DefaultErrorBox;

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

CString Localized(const wchar_t* key)
{
    return LoadLocalizedString(key, true);
}

COLORREF FontDefault()
{
    return GetStyleColor(L"PRODUCTCTRL_COLOR_FONT_DEFAULT", kFontDefault);
}

COLORREF Widgets()
{
    return GetStyleColor(L"DASHBOARDCTRL_COLOR_BG_WIDGETS", kWidgetBackground);
}

// Makes sure the child has a window: true for one that exists already and for one created now,
// false when creation fails. Because an existing child also answers true, a second CreateContent
// applies styles and texts again instead of creating the window twice.
template <typename Control> bool MakeAs(Control& child, DWORD style, CWnd* row, UINT id)
{
    if (child.GetSafeHwnd())
        return true;
    return child.Create(L"", style, kStartRect, row, id);
}

// The grey look of the small buttons, or the coloured look of the big ones.
void ButtonLook(CZoCtrl_Button& button, bool big, bool colouredBig)
{
    button.SetTextCase(1);
    // The colour keys share this prefix and differ by suffix: the grey look reads
    // PRODUCTCTRL_COLOR_BTNSOLVE, then the same with _OVER, _DOWN and _DISABLED.
    const wchar_t* prefix = colouredBig ? L"DASHBOARDCTRL_COLOR_BTNSOLVE" : L"PRODUCTCTRL_COLOR_BTNSOLVE";
    const auto key = [](const wchar_t* base, const wchar_t* suffix) {
        CString text(base);
        text += suffix;
        return text;
    };
    button.SetBackgroundColors(GetStyleColor(prefix, colouredBig ? 0x17BFFF : 0xC7C5C5),
                               GetStyleColor(key(prefix, L"_OVER"), colouredBig ? 0x2CC9FF : 0xD4D4D4),
                               GetStyleColor(key(prefix, L"_DOWN"), colouredBig ? 0x0DB5F5 : 0xBBBBBB),
                               GetStyleColor(key(prefix, L"_DISABLED"), colouredBig ? 0xEBEBEB : 0xF0F0F0), 0, false,
                               static_cast<COLORREF>(-1));
    const wchar_t* font = big ? L"PRODUCTCTRL_COLOR_FONT_BTNSOLVEALL" : L"PRODUCTCTRL_COLOR_FONT_BTNSOLVE";
    const COLORREF text = GetStyleColor(font, FontDefault());
    button.SetLabelColors(text, text, text, GetStyleColor(key(font, L"_DISABLED"), Widgets()), 0);
    button.SetBold(true);
    button.SetFontSize(big ? 14 : 13);
}

// A named style replaces the fallback entirely: the size, weight and format passed in are used
// when that style is not found, so the two are not mixed.
void LabelLook(CZoCtrl_Label& label, const wchar_t* style, int size, bool bold, UINT format)
{
    if (label.ApplyStyle(style))
        return;
    label.SetTextColor(FontDefault());
    label.SetFontSize(size);
    label.SetBold(bold);
    label.SetTextFormat(format);
}
} // namespace

CheckRowErrorBox SetCheckRowErrorBox(CheckRowErrorBox box)
{
    // The old function goes back to the caller, who can pass it in again to undo the replacement.
    const CheckRowErrorBox previous = g_errorBox;
    g_errorBox = box ? box : &DefaultErrorBox;
    return previous;
}

// Binds the row to its product but creates no window; the children come later in CreateContent.
// Without a machine, product or page the row still exists, after showing the error, with no events
// registered.
CNorviProductCheckCtrl::CNorviProductCheckCtrl(ICheckRowPage* page, CNorviProductsMachine* machine, int productIndex,
                                               int subModuleIndex, int kind)
    : m_page(page), m_machine(machine), m_productIndex(productIndex), m_subModuleIndex(subModuleIndex), m_kind(kind),
      m_height(CheckRow::RowHeight(kind))
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    m_product = machine ? machine->GetProduct(productIndex) : nullptr;
    if (m_product && page)
    {
        (void)m_events.Register(machine, productIndex);
        // Stays null when there is no product or page, so the code that creates the content tests
        // it before reading a title, text or icon.
        m_info = m_product->GetSubModuleInfo(subModuleIndex);
    }
    else
        g_errorBox(L"Critical Error loading product, please reinstall.");
}

CNorviProductCheckCtrl::~CNorviProductCheckCtrl()
{
    // First: once this returns no event of the product reaches the row.
    m_events.Unregister();
    EndWaitCursor();
}

// Builds the children for the row's kind, then lets Refresh set them for the current states, which
// is why it comes last. It can run again: windows already present are kept.
void CNorviProductCheckCtrl::CreateContent()
{
    if (!m_hWnd)
        return;
    if (ApplyStyle(L"PRODUCTCHECKCTRL"))
        m_noBorders = HasStyleOption(L"noborders");
    if (m_kind == CheckRow::kModuleRow)
        CreateModuleContent();
    else
        CreateHeadingContent();
    Refresh();
}

// The usual steps for a child are window, draw target, named style, and a built-in look where that
// style is missing. Texts and icon come from m_info.
void CNorviProductCheckCtrl::CreateModuleContent()
{
    const auto description = [this] { return m_info ? CString(m_info->description.GetString()) : CString(); };
    if (MakeAs(m_name, kShown, this, 1))
    {
        m_name.SetDrawOnParent(true, ChildTarget());
        if (!m_name.ApplyStyle(L"LABEL_CHECKCTRL_NAME"))
        {
            m_name.SetTextColor(FontDefault());
            m_name.SetFontSize(15);
            m_name.SetBold(true);
            m_name.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
            m_name.SetTextFormat(0x800);
        }
        if (m_info)
            m_name.SetText(m_info->title.GetString());
        m_name.SetToolTip(description(), L"", L"", RECT{}, RECT{}, false);
    }
    // Shares kMoreId with the details button, so a click on the result arrives as the same
    // command.
    if (MakeAs(m_result, kShown, this, kMoreId))
    {
        m_result.SetDrawOnParent(true, ChildTarget());
        // The button style is tried first, the label style second; the built-in look applies when
        // neither is found.
        if (!m_result.ApplyStyle(L"BUTTON_CHECKCTRL_RESULT") && !m_result.ApplyStyle(L"LABEL_CHECKCTRL_RESULT"))
        {
            m_result.SetTextColor(FontDefault());
            m_result.SetFontSize(15);
            m_result.SetBold(true);
            m_result.SetTextFormat(0x824);
        }
        m_result.SetToolTipDelay(true, kTipDelay);
    }
    if (MakeAs(m_icon, kShown, this, 1))
    {
        m_icon.SetDrawOnParent(true, ChildTarget());
        if (m_info)
            (void)m_icon.SetImage(Atlas(), m_info->iconRect);
        m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
        m_icon.SetToolTip(description(), L"", L"", RECT{}, RECT{}, false);
    }
    if (MakeAs(m_bar, kShown, this, 1))
    {
        m_bar.SetDrawOnParent(true, ChildTarget());
        m_bar.SetRange(100);
        (void)m_bar.SetImage(CZoCtrl_ProgressBar::kImageBackground, Atlas(),
                             GetStyleRect(L"PRODUCTCTRL_RECT_LEVELBAR_SMALL_EMPTY", kSmallEmpty));
        SetFill(L"PRODUCTCTRL_RECT_LEVELBAR_SMALL_YELLOW", kSmallYellow);
        m_bar.SetToolTipDelay(true, kTipDelay);
    }
    // The table holds references to the row's own buttons, so the loop changes the members and not
    // copies. Solve and scan get empty texts when m_info is missing.
    const struct
    {
        CZoCtrl_Button& button;
        DWORD style;
        UINT id;
        const wchar_t* styleKey;
        CString text;
    } buttons[] = {
        {m_solve, kShown, kSolveId, L"BTN_CHECKCTRL_SOLVE", m_info ? m_info->resolveBtnTitle.GetString() : L""},
        {m_scan, kShown, kScanId, L"BTN_CHECKCTRL_SCAN", m_info ? m_info->checkBtnTitle.GetString() : L""},
        {m_cancel, kHidden, kCancelId, L"BTN_CHECKCTRL_CANCEL", Localized(L"IDS_PRODUCTCTRL_BTNCANCEL")},
    };
    for (const auto& b : buttons)
    {
        if (!MakeAs(b.button, b.style, this, b.id))
            continue;
        b.button.SetDrawOnParent(true, ChildTarget());
        if (!b.button.ApplyStyle(b.styleKey))
            ButtonLook(b.button, false, false);
        b.button.SetLabelText(b.text, 0);
        // Scan and solve start disabled until the state rules decide. Cancel is created hidden
        // instead.
        if (&b.button != &m_cancel)
            b.button.EnableWindow(false);
    }
    if (m_cancel.GetSafeHwnd())
        (void)m_cancel.SetAnimation(Atlas(), 10, 6, GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kCancelAnimation),
                                    kCancelFrames, true);
    if (MakeAs(m_details, kHidden, this, kMoreId))
    {
        m_details.SetDrawOnParent(true, ChildTarget());
        (void)m_details.SetStateImages(Atlas(), GetStyleRect(L"PRODUCTCTRL_RECT_BTN_MORE", kDetailsStates));
        m_details.SetImageCentered(true);
    }
    // The combo box is created through CreateControl, so MakeAs does not fit. Unlike the children
    // above, an existing menu skips this whole block and keeps the colours from its creation.
    if (!m_menu.GetSafeHwnd() && m_menu.CreateControl(kShown, kStartRect, this, kMenuId))
    {
        m_menu.SetDrawOnParent(true, ChildTarget());
        // Each lookup is the fallback of the one around it: the combo box text colour, then the
        // solve button's font colour, then the default font colour. A style without menu colours
        // thus gets a menu that matches its buttons.
        const COLORREF text = GetStyleColor(L"PRODUCTCTRL_COLOR_CBOX_TEXT",
                                            GetStyleColor(L"PRODUCTCTRL_COLOR_FONT_BTNSOLVE", FontDefault()));
        const COLORREF grey = GetStyleColor(L"PRODUCTCTRL_COLOR_BTNSOLVE", 0xC7C5C5);
        const COLORREF over = GetStyleColor(L"PRODUCTCTRL_COLOR_BTNSOLVE_OVER", 0xD4D4D4);
        m_menu.Initialize(L"", text,
                          GetStyleColor(L"PRODUCTCTRL_COLOR_CBOX_TEXTACTIVE",
                                        GetStyleColor(L"PRODUCTCTRL_COLOR_FONT_BTNSOLVE", FontDefault())),
                          GetStyleColor(L"PRODUCTCTRL_COLOR_CBOX_OVERLAYBACKGROUND", grey),
                          GetStyleColor(L"PRODUCTCTRL_COLOR_CBOX_OVERLAYACTIVE", over),
                          GetStyleColor(L"PRODUCTCTRL_COLOR_CBOX_BUTTONDEFAULT", grey),
                          GetStyleColor(L"PRODUCTCTRL_COLOR_CBOX_BUTTONOVER", over),
                          GetStyleColor(L"PRODUCTCTRL_COLOR_CBOX_BUTTONDOWN",
                                        GetStyleColor(L"PRODUCTCTRL_COLOR_BTNSOLVE_DOWN", 0xBBBBBB)),
                          0);
        m_menu.RemoveAllItems();
        m_menu.SetTransparent(true);
        CZoCtrl_Button* arrow = m_menu.GetArrowButton();
        if (!arrow->ApplyStyle(L"PRODUCTCTRL_MENU_COMBOBOXBUTTON"))
        {
            arrow->SetTransparent(true);
            arrow->RemoveBackground();
            (void)arrow->SetStateImages(Atlas(), GetStyleRect(L"PRODUCTCTRL_RECT_COMBOBOX_BTN", kMenuArrowStates));
        }
        CZoCtrl_Label* label = m_menu.GetLabel();
        if (!label->ApplyStyle(L"PRODUCTCTRL_MENU_COMBOBOXLABEL"))
        {
            label->SetTransparent(true);
            label->SetTextColor(text);
            label->SetFontSize(12);
            label->SetBold(false);
        }
        // With the label hidden the menu shows as its arrow alone.
        label->ShowWindow(SW_HIDE);
    }
    // The first menu build, on the window's thread like every later one.
    if (!m_menuEnabled)
    {
        // Set before posting, so another CreateContent does not queue a further first build while
        // the menu counts as enabled.
        m_menuEnabled = true;
        ::PostMessageW(m_hWnd, kMenuRebuild, 1, 0);
    }
}

// Both heading kinds get the headline and column headings; the summary row also gets the big
// buttons, a hidden details button and the big bar.
void CNorviProductCheckCtrl::CreateHeadingContent()
{
    if (MakeAs(m_name, kShown, this, 1))
    {
        m_name.SetDrawOnParent(true, ChildTarget());
        LabelLook(m_name, L"LABEL_CHECKCTRL_HEADLINE", 16, true, 0x824);
        m_name.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        m_name.SetText(Localized(m_kind == CheckRow::kSummaryRow ? L"IDS_PRODUCTCTRL_HEADLINE_AUTOMATIC"
                                                                 : L"IDS_PRODUCTCTRL_HEADLINE_MANUAL"));
    }
    // The order is shared with Layout's rectangle array: functions, level, problems, actions,
    // details. PaintContent relies on it too, taking index 3 as the actions heading, so a
    // reordering has to change all three places.
    const struct
    {
        const wchar_t* style;
        UINT format;
        const wchar_t* text;
    } headings[] = {
        {L"LABEL_CHECKCTRL_FUNCTIONS_HEADLINE", 0x824, L"IDS_PRODUCTCTRL_HEADLINE_FUNCTION"},
        {L"LABEL_CHECKCTRL_LEVEL_HEADLINE", 0x825, L"IDS_PRODUCTCTRL_HEADLINE_LEVEL"},
        {L"LABEL_CHECKCTRL_PROBLEMS_HEADLINE", 0x824, L"IDS_PRODUCTCTRL_HEADLINE_PROBLEMS"},
        {L"LABEL_CHECKCTRL_ACTIONS_HEADLINE", 0x825, L"IDS_PRODUCTCTRL_HEADLINE_ACTION"},
        {L"LABEL_CHECKCTRL_DETAILS_HEADLINE", 0x825, L"IDS_PRODUCTCTRL_HEADLINE_DETAILS"},
    };
    // Each of the five entries of m_headings needs a row in the table; a sixth label without one
    // would read past its end.
    for (size_t i = 0; i < m_headings.size(); ++i)
    {
        if (!MakeAs(m_headings[i], kShown, this, 1))
            continue;
        m_headings[i].SetDrawOnParent(true, ChildTarget());
        LabelLook(m_headings[i], headings[i].style, 12, false, headings[i].format);
        m_headings[i].SetText(Localized(headings[i].text));
    }
    // The manual headline row ends here. Its buttons and bar get no window, which is why Layout
    // checks a child for one before placing it.
    if (m_kind != CheckRow::kSummaryRow)
        return;
    const struct
    {
        CZoCtrl_Button& button;
        DWORD style;
        UINT id;
        const wchar_t* styleKey;
        const wchar_t* text;
        const wchar_t* tip;
        bool coloured;
    } buttons[] = {
        {m_solve, kShown, kSolveId, L"BTN_CHECKCTRL_SOLVE_BIG", L"IDS_PRODUCTCTRL_BTNSOLVE_ALL",
         L"IDS_PRODUCTCTRL_BTNSOLVE_ALL_TT", true},
        {m_cancel, kHidden, kCancelId, L"BTN_CHECKCTRL_CANCEL_BIG", L"IDS_PRODUCTCTRL_BTNCANCEL", nullptr, true},
        {m_scan, kShown, kScanId, L"BTN_CHECKCTRL_SCAN_BIG", L"IDS_PRODUCTCTRL_BTNSCAN", L"IDS_PRODUCTCTRL_BTNSCAN_TT",
         false},
    };
    for (const auto& b : buttons)
    {
        if (!MakeAs(b.button, b.style, this, b.id))
            continue;
        b.button.SetDrawOnParent(true, ChildTarget());
        if (!b.button.ApplyStyle(b.styleKey))
            ButtonLook(b.button, true, b.coloured);
        b.button.SetLabelText(Localized(b.text), 0);
        // The tip doubles as a mark: scan and solve have one and start disabled, while cancel has
        // a null tip and stays enabled but hidden.
        if (b.tip)
        {
            b.button.EnableWindow(false);
            b.button.SetToolTip(Localized(b.tip), L"", L"", RECT{}, RECT{}, false);
        }
    }
    if (m_cancel.GetSafeHwnd())
        (void)m_cancel.SetAnimation(Atlas(), 10, 10, GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kCancelAnimation),
                                    kCancelFrames, true);
    if (MakeAs(m_details, kHidden, this, kMoreId))
        m_details.SetDrawOnParent(true, ChildTarget());
    if (MakeAs(m_bar, kHidden, this, 1))
    {
        m_bar.SetDrawOnParent(true, ChildTarget());
        m_bar.SetRange(100);
        (void)m_bar.SetImage(CZoCtrl_ProgressBar::kImageBackground, Atlas(),
                             GetStyleRect(L"DASHBOARDCTRL_RECT_LEVELBAR_EMPTY", kBigEmpty));
        SetFill(L"DASHBOARDCTRL_RECT_LEVELBAR_YELLOW", kBigYellow);
    }
}

// Changes the filled part of the bar and leaves the empty background as set at creation. The key
// names a rectangle in the atlas.
void CNorviProductCheckCtrl::SetFill(const wchar_t* key, const RECT& fallback)
{
    (void)m_bar.SetImage(CZoCtrl_ProgressBar::kImageBar, Atlas(), GetStyleRect(key, fallback));
}

// Reads the style store on every call, so a layout or paint works with the values in force at that
// moment. The level heading is as wide as the small empty bar's picture.
CheckRow::Metrics CNorviProductCheckCtrl::StyleMetrics() const
{
    CheckRow::Metrics metrics;
    metrics.border = GetStyleInt(L"PRODUCTCTRL_CHECKCTRL_BORDER_HEIGHT", 3);
    metrics.headlineHeight = GetStyleInt(L"PRODUCTCTRL_CHECHCTRL_HEADLINE_HEIGHT", 22);
    metrics.buttonMargin = GetStyleInt(L"PRODUCTCTRL_CHECKCTRL_BTN_MARGIN", 5);
    metrics.bigButtonHeight = GetStyleInt(L"PRODUCTCTRL_BTNSOLVEALL_HEIGHT", 40);
    const RECT arrow = GetStyleRect(L"PRODUCTCTRL_RECT_COMBOBOX_BTN", kMenuArrowStates);
    metrics.arrowPartWidth = arrow.right - arrow.left;
    const RECT level = GetStyleRect(L"PRODUCTCTRL_RECT_LEVELBAR_SMALL_EMPTY", kSmallEmpty);
    metrics.levelHeadingWidth = level.right - level.left;
    return metrics;
}

// Measures the children, hands the numbers to the CheckRow layout functions and moves the windows
// to the rectangles that come back. Children without a window are left out of both steps.
void CNorviProductCheckCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    CheckRow::Metrics metrics = StyleMetrics();
    CheckRow::Measures measures;
    if (m_bar.GetSafeHwnd())
    {
        measures.barWidth = m_bar.GetPreferredWidth();
        measures.barHeight = m_bar.GetPreferredHeight();
    }
    const auto place = [](CZoCtrl& child, const RECT& r) {
        if (child.GetSafeHwnd())
            child.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kPlaceFlags);
    };
    if (m_kind == CheckRow::kModuleRow)
    {
        // The title's height depends on the width it may wrap in, so it is measured before the
        // layout: a row 900 wide measures at 900 - 577 = 323.
        if (m_name.GetSafeHwnd())
            measures.nameTextHeight = m_name.GetTextHeight(width - 577);
        if (m_result.GetSafeHwnd())
            measures.resultPreferredWidth = m_result.GetPreferredWidth();
        if (m_menu.GetSafeHwnd())
        {
            metrics.arrowPreferredWidth = m_menu.GetArrowButton()->GetPreferredWidth();
            measures.menuPreferredHeight = m_menu.GetArrowButton()->GetPreferredHeight();
        }
        if (m_details.GetSafeHwnd())
            measures.detailsPreferredHeight = m_details.GetPreferredHeight();
        const CheckRow::ModuleLayout l = CheckRow::LayOutModuleRow(width, height, metrics, measures);
        place(m_icon, l.icon);
        place(m_name, l.name);
        place(m_bar, l.bar);
        place(m_result, l.result);
        // Solve, cancel and scan get the same rectangle, since the row shows one of them at a
        // time.
        place(m_solve, l.action);
        place(m_menu, l.menu);
        place(m_details, l.details);
        place(m_cancel, l.action);
        place(m_scan, l.action);
        // Has to follow the placing of bar and result: it reads the bar's rectangle and the
        // result's left edge.
        PlaceResultButton();
    }
    else
    {
        const CheckRow::HeadingLayout l = CheckRow::LayOutHeadingRow(m_kind, width, height, metrics, measures);
        place(m_name, l.headline);
        place(m_bar, l.bar);
        place(m_solve, l.action);
        place(m_cancel, l.action);
        place(m_scan, l.action);
        const RECT headings[] = {l.functions, l.level, l.problems, l.actions, l.details};
        for (size_t i = 0; i < m_headings.size(); ++i)
            place(m_headings[i], headings[i]);
    }
    Redraw(false);
}

// Fits the result button to its text and the bar, moving no other child.
void CNorviProductCheckCtrl::PlaceResultButton()
{
    if (!m_hWnd || !m_result.GetSafeHwnd() || !m_bar.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const RECT bar = m_bar.GetRect();
    const int width = CheckRow::ResultWidth(client.right, bar, m_result.GetPreferredWidth());
    const CZoCtrl_Label* label = m_result.GetLabel(0);
    bool wraps = false;
    // The label is handed out const but measured with calls that take a non-const one, hence the
    // cast. The text wraps when its height at this width exceeds one line: 36 against a line
    // height of 18 wraps, 18 against 18 does not.
    if (label)
    {
        auto* text = const_cast<CZoCtrl_Label*>(label);
        wraps = text->GetTextHeight(width) > text->GetLineHeight();
    }
    const RECT r = CheckRow::PlaceResult(client.bottom, StyleMetrics().border, bar, m_result.GetLeft(), width, wraps);
    m_result.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kPlaceFlags);
}

// Draws back to front: background fields, title, the other children, borders and last the icon.
// Later calls cover earlier ones where they overlap, so the order matters.
void CNorviProductCheckCtrl::PaintContent(HDC dc, const RECT& area, float alpha)
{
    if (!IsVisible())
        return;
    RECT r = area;
    // The first 7 pixels of the row stay unfilled, and the later x positions count from here: with
    // area.left 0 the icon field of a borderless row spans 7 to 57.
    r.left += 7;
    const int b = StyleMetrics().border;
    const int bi = GetStyleInt(L"PRODUCTCTRL_CHECKCTRL_BORDER_WIDTH_ICON", 3);
    const COLORREF border = GetStyleColor(L"PRODUCTCTRL_COLOR_CHECKS_BORDER", GetBackgroundColor());
    const auto fill = [&](const RECT& part, COLORREF colour) {
        const HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &part, brush);
        DeleteObject(brush);
    };
    // The heading's top counts from the row, so the row's own offset is added. Without that
    // heading the value is the bottom edge, which leaves the lower field empty.
    const int actionsTop = m_headings[3].GetSafeHwnd() ? r.top + m_headings[3].GetTop() : r.bottom;
    if (!m_noBorders)
        fill(r, Widgets());
    else if (m_kind == CheckRow::kModuleRow)
    {
        // A borderless row leaves gaps where the other look draws lines. With b and bi at 3 and
        // r.left at 7, the icon field ends at 57 and the text field starts at 60.
        fill(RECT{r.left, r.top + b, r.left + 50, r.bottom}, Widgets());
        fill(RECT{r.left + 50 + bi, r.top + b, r.right, r.bottom}, Widgets());
    }
    else
    {
        // The manual row keeps 13 pixels free at the top, the summary row none. With r.top 0,
        // actionsTop 60 and b 3 the upper field of a summary row covers 0 to 57 and the lower one
        // starts at 60.
        fill(RECT{r.left, r.top + (m_kind == CheckRow::kManualRow ? 13 : 0), r.right, actionsTop - b}, Widgets());
        fill(RECT{r.left, actionsTop, r.right, r.bottom}, Widgets());
    }

    // Title and icon fade for a disabled sub-module: TitleOpacity turns 1.0 into 0.5. The other
    // children are drawn with alpha as given.
    m_name.DrawTo(dc, TitleOpacity(alpha));
    for (CZoCtrl* child : std::initializer_list<CZoCtrl*>{&m_bar, &m_result, &m_menu, &m_solve, &m_scan, &m_cancel,
                                                          &m_details, &m_headings[3], &m_headings[0], &m_headings[1],
                                                          &m_headings[2], &m_headings[4]})
        child->DrawTo(dc, alpha);

    // The bordered look filled the whole area above, so its lines are drawn on top, after the
    // children.
    if (!m_noBorders)
    {
        if (m_kind == CheckRow::kModuleRow)
        {
            fill(RECT{r.left + 50, r.top, r.left + 50 + bi, r.bottom}, border);
            fill(RECT{r.left, r.top, r.right, r.top + b}, border);
        }
        else
        {
            fill(RECT{r.left, actionsTop - b, r.right, actionsTop}, border);
            // The band covers the 13 pixels that the borderless look leaves free, in its own
            // colour or else the border's.
            if (m_kind == CheckRow::kManualRow)
                fill(RECT{r.left, r.top, r.right, r.top + 13},
                     GetStyleColor(L"PRODUCTCTRL_COLOR_CHECKS_BIGBORDER", border));
        }
    }
    // Comes after the borders, so that no border line covers the icon.
    m_icon.DrawTo(dc, TitleOpacity(alpha));
}
