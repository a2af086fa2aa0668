/*
 * Builds, places and paints a modal dialog that shows one report as rows. SetReport turns the
 * statistics into three parallel lists (line texts, row headlines, image parts); CreateContent
 * makes the controls from them, sizes the window through ComputeHeight and calls Layout. It runs
 * from OnInitDialog and again when SetReport posts kRebuildMessage to an existing window. The
 * controls are set to draw on the parent, so OnPaint draws them into one buffer. Clicks arrive in
 * OnCommand, which ends the dialog or opens the report file.
 */
#include "main/window/report/ReportDlg.h"

#include "main/resources/resource.h"
#include "main/services/HostShell.h"
#include "main/window/report/ReportDlgSetting.h"
#include "main/window/report/ReportFileRule.h"
#include "main/window/settings/DialogLooks.h"
#include "main/window/settings/DialogServices.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/text/TextFormat.h"
#include "platform/Dc.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace
{
constexpr UINT kStaticId = 1;
constexpr UINT kRowId = 2;
constexpr RECT kSmallRect{0, 0, 10, 10};
constexpr RECT kRowRect{0, 0, 100, 100};
constexpr COLORREF kBlue = 0xBD7D00;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr UINT kLineFormat = 0x824;
constexpr UINT kCentredFormat = 0x825;

CString Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true);
}

COLORREF Background()
{
    return GetStyleColor(L"REPORTDLG_BG", kBlue);
}

COLORREF FooterBackground()
{
    return GetStyleColor(L"REPORTDLG_BG_FOOTER", kWhite);
}

// Nothing is cached here: ComputeHeight, Layout and OnPaint each ask again. A key they share, such
// as REPORTDLG_HEIGHT_FOOTER with 66, needs the same default everywhere, or window height and
// content drift apart.
int Metric(const wchar_t* key, int defaultValue)
{
    return GetStyleInt(key, defaultValue);
}

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, x, y, width, height, kLayoutFlags);
}

void Track(const wchar_t* label)
{
    (void)TrackEvent(L"CLICKS", L"REPORTDLG", label, L"", L"", 0);
}

// The row's line: the localized text formatted with its one value through the
// checked formatter, so a wrong "%" in Texts.ini gives the plain text and a log line.
CString LineText(const ReportDialogRow& row)
{
    // Leaves before any text is loaded; the row still gets a label, only with nothing in it, so
    // the row lists stay equally long.
    if (row.emptyLine)
        return CString();
    const CString format = Text(row.lineKey);
    KvString line;
    switch (row.kind)
    {
    case ReportDialogRow::Value::Seconds:
        line = FormatLocalizedText(KvString(format.GetString()), {row.seconds});
        break;
    // The byte count becomes text first, so this format takes a string, whereas Seconds passes a
    // double and Count an unsigned; the localized placeholder has to match.
    case ReportDialogRow::Value::Size: {
        const KvString size = FormatByteSizeShort(static_cast<long long>(row.size), false);
        line = FormatLocalizedText(KvString(format.GetString()), {size});
        break;
    }
    case ReportDialogRow::Value::Count:
        line = FormatLocalizedText(KvString(format.GetString()), {static_cast<unsigned>(row.count)});
        break;
    }
    return CString(line.GetString());
}

// Fallback look for a footer button whose ApplyStyle returns false. With no colour keys set, every
// state takes the footer colour, so only the text stands out, in the dialog's background colour.
void StyleButton(CZoCtrl_Button& button, int size, bool bold)
{
    button.SetTextColor(GetStyleColor(L"REPORTDLG_BTN_FONT", Background()));
    button.SetFontSize(size);
    button.SetBold(bold);
    button.SetContentInset(5, 5, 5, 5);
    button.SetMouseCursor(true, IDC_HAND);
    const COLORREF footer = FooterBackground();
    button.SetBackgroundColors(GetStyleColor(L"REPORTDLG_BTN_DEFAULT", footer),
                               GetStyleColor(L"REPORTDLG_BTN_OVER", footer),
                               GetStyleColor(L"REPORTDLG_BTN_DOWN", footer),
                               GetStyleColor(L"REPORTDLG_BTN_DISABLED", footer), 0, false, footer);
}
} // namespace

CReportDlg::CReportDlg(HWND owner) : CDialog(IDD_REPORT_DIALOG, owner), m_owner(owner)
{
    m_trackerBound = true;
    (void)BindTracker(L"", 0, L"", 0);
}

CReportDlg::~CReportDlg()
{
    DeleteRows();
    if (m_trackerBound)
        (void)UnbindTracker();
}

bool CReportDlg::SetReport(const ReportEntry* entry)
{
    // A null entry changes nothing: an earlier report and its rows stay as they were.
    if (entry == nullptr)
        return false;
    m_lines.clear();
    m_rowHeadlines.clear();
    m_rowParts.clear();
    m_report = *entry;
    // One pass fills the three lists in step, so index i means the same row in each of them;
    // CreateContent and Layout rely on that.
    for (const ReportDialogRow& row : ReportDialogRows(entry->statistics))
    {
        m_lines.push_back(LineText(row));
        m_rowHeadlines.push_back(Text(row.headlineKey));
        // For the mobile row the REPORTDLG_MOBILE key wins, then REPORTDLG_DISKSPACE, then the
        // built-in part {657, 883, 719, 945}. A row without a fallback key goes from its own key
        // straight to its built-in part.
        const RECT fallback =
            row.fallbackPartKey ? GetStyleRect(row.fallbackPartKey, row.defaultPart) : row.defaultPart;
        m_rowParts.push_back(GetStyleRect(row.partKey, fallback));
    }
    // Before the window exists the lists simply wait for OnInitDialog. Afterwards the rebuild is
    // posted, so it runs from the message loop rather than inside this call.
    if (GetSafeHwnd())
        PostMessage(kRebuildMessage);
    return !m_lines.empty();
}

BOOL CReportDlg::OnInitDialog()
{
    CreateContent();
    return FALSE;
}

// May run again for the same window: the fixed controls are made once, the rows anew each time.
// The order matters, since the height depends on finished rows, and centring and Layout on the
// final size.
void CReportDlg::CreateContent()
{
    if (!GetSafeHwnd())
        return;
    const CString atlas = DialogGrafixImagePath().GetString();
    const COLORREF font = GetStyleColor(L"REPORTDLG_FONT", kWhite);
    // Turns on drawing through the parent and tells whether the control still lacks its window; on
    // a rebuild the answer is false, which skips creation and styling.
    const auto first = [this](CZoCtrl& control) {
        control.SetDrawOnParent(true, this);
        return control.GetSafeHwnd() == nullptr;
    };
    if (first(m_icon))
    {
        (void)m_icon.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kStaticId);
        // A toolkit style takes precedence; the look set in code applies only where ApplyStyle
        // returns false. The labels and buttons below follow the same pattern.
        if (!m_icon.ApplyStyle(L"IMAGE_REPORTDLG"))
        {
            (void)m_icon.SetImage(atlas, GetStyleRect(L"REPORTDLG_ICON", RECT{1096, 701, 1260, 866}));
            m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
            m_icon.SetTransparent(true);
        }
    }
    if (first(m_headline))
    {
        (void)m_headline.Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kSmallRect, this, kStaticId);
        m_headline.SetText(Text(L"IDS_REPORT_HEADLINE"));
        if (!m_headline.ApplyStyle(L"LABEL_REPORTDLG_HEADLINE"))
        {
            m_headline.SetTextColor(Background());
            m_headline.SetBackgroundColor(FooterBackground());
            m_headline.SetTextFormat(kCentredFormat);
            m_headline.SetFontSize(30);
            m_headline.SetBold(true);
            m_headline.SetTransparent(false);
            m_headline.SetTextTrimming(Gdiplus::StringTrimmingNone);
        }
    }
    if (first(m_openReport))
    {
        (void)m_openReport.Create(Text(L"IDS_REPORTCTRL_BTN"), WS_CHILD | WS_VISIBLE, kSmallRect, this, kOpenReportId);
        if (!m_openReport.ApplyStyle(L"BTN_REPORTDLG_REPORT"))
            StyleButton(m_openReport, 14, false);
    }
    if (first(m_continue))
    {
        (void)m_continue.Create(Text(L"IDS_REPORTDLG_CONTINUE"), WS_CHILD | WS_VISIBLE, kSmallRect, this, kContinueId);
        if (!m_continue.ApplyStyle(L"BTN_REPORTDLG_CONTINUE"))
            StyleButton(m_continue, 16, true);
    }
    if (first(m_close))
    {
        (void)m_close.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kCloseId);
        if (!m_close.ApplyStyle(L"BTN_REPORTCTRL_CLOSE"))
            (void)m_close.SetStateImages(atlas, GetStyleRect(L"REPORTDLG_CLOSE", RECT{40, 766, 60, 846}));
    }
    if (first(m_checkBox))
    {
        (void)m_checkBox.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kCheckBoxId);
        (void)m_checkBox.SetCheckImages(atlas, GetStyleRect(L"REPORTDLG_CHECKBOX", RECT{76, 677, 116, 757}));
    }
    if (first(m_checkLabel))
    {
        (void)m_checkLabel.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kRowId);
        m_checkLabel.SetText(Text(L"IDS_REPORT_DONTSHOW"));
        if (!m_checkLabel.ApplyStyle(L"LABEL_REPORTDLG_CHECKBOX"))
        {
            m_checkLabel.SetTextColor(font);
            m_checkLabel.SetTextFormat(kLineFormat);
            m_checkLabel.SetFontSize(14);
        }
    }

    DeleteRows();
    for (const RECT& part : m_rowParts)
    {
        auto image = std::make_unique<CZoCtrl_Image>();
        image->SetDrawOnParent(true, this);
        (void)image->Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kRowRect, this, kRowId);
        if (!image->ApplyStyle(L"IMAGE_REPORTDLG_LINE"))
            image->SetDrawMode(CZoCtrl_Image::kModeCentre);
        (void)image->SetImage(atlas, part);
        image->ShowWindow(SW_SHOW);
        m_rowImages.push_back(std::move(image));
    }
    const auto rowLabel = [&](const CString& text, const wchar_t* style, int size, bool bold, bool light) {
        auto label = std::make_unique<CZoCtrl_Label>();
        label->SetDrawOnParent(true, this);
        (void)label->Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kRowRect, this, kRowId);
        if (!label->ApplyStyle(style))
        {
            label->SetFontSize(size);
            label->SetBold(bold);
            label->SetTextColor(font);
            if (light)
                label->SetFontFace(GetStyleFontFace(1));
            label->SetTextFormat(kLineFormat);
        }
        label->SetText(text);
        label->ShowWindow(SW_SHOW);
        return label;
    };
    for (const CString& line : m_lines)
        m_lineLabels.push_back(rowLabel(line, L"LABEL_REPORTDLG_LINES", 18, false, true));
    for (const CString& headline : m_rowHeadlines)
        m_rowHeadlineLabels.push_back(rowLabel(headline, L"LABEL_REPORTDLG_HEADLINES", 20, true, false));

    // ComputeHeight counts the row headline labels and measures the fixed controls, so it has to
    // come after they have been made and styled.
    const int width = Metric(L"REPORTDLG_WIDTH", 750);
    const int height = ComputeHeight();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    const int corner = Metric(L"REPORTDLG_ROUNDED_EDGE", 20);
    if (const HRGN region = CreateRoundRectRgn(0, 0, width, height, corner, corner))
    {
        // The window owns the region once it is set.
        if (!::SetWindowRgn(m_hWnd, region, FALSE))
            DeleteObject(region);
    }
    // With an owner 1000 wide at left 100, a dialog 750 wide goes to 100 + 125 = 225. Without an
    // existing owner window it stays at 0, 0, where the sizing call put it.
    if (m_owner && ::IsWindow(m_owner))
    {
        RECT around{};
        ::GetWindowRect(m_owner, &around);
        ::SetWindowPos(m_hWnd, nullptr, CentredOrigin(around.left, around.right - around.left, width),
                       CentredOrigin(around.top, around.bottom - around.top, height), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Called outright because a rebuild that leaves the size unchanged brings no size message, and
    // the new rows would keep their start size.
    Layout();
}

int CReportDlg::ComputeHeight()
{
    ReportDialogMetrics m{};
    // A control without a window counts as height 0, so the sum can be asked for before the
    // content exists.
    m.iconHeight = m_icon.GetSafeHwnd() ? m_icon.GetImageHeight() : 0;
    m.rowHeight = Metric(L"REPORTDLG_HEIGHT", 75);
    m.rowCount = static_cast<int>(m_rowHeadlineLabels.size());
    m.footerHeight = Metric(L"REPORTDLG_HEIGHT_FOOTER", 66);
    m.marginTop = Metric(L"REPORTDLG_MARGIN_TOP", 40);
    m.headlineLineHeight = m_headline.GetSafeHwnd() ? m_headline.GetLineHeight() : 0;
    m.marginHorizontal = Metric(L"REPORTDLG_MARGIN_HORIZONTAL", 20);
    m.marginBottom = Metric(L"REPORTDLG_MARGIN_BOTTOM", 10);
    m.checkBoxImageHeight = m_checkBox.GetSafeHwnd() ? m_checkBox.GetCheckImageHeight() : 0;
    m.checkLabelLineHeight = m_checkLabel.GetSafeHwnd() ? m_checkLabel.GetLineHeight() : 0;
    return ReportDialogHeight(m);
}

// Places the check box and footer buttons up from the bottom, the headline, icon and rows down
// from the top. The two groups stay apart only while the window has the height ComputeHeight gave.
void CReportDlg::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int footer = Metric(L"REPORTDLG_HEIGHT_FOOTER", 66);
    const int marginLeft = Metric(L"REPORTDLG_MARGIN_LEFT", 40);
    const int marginBottom = Metric(L"REPORTDLG_MARGIN_BOTTOM", 10);
    const int marginHorizontal = Metric(L"REPORTDLG_MARGIN_HORIZONTAL", 20);
    if (m_checkBox.GetSafeHwnd() && m_checkLabel.GetSafeHwnd())
    {
        const int line = m_checkLabel.GetLineHeight();
        const int boxWidth = m_checkBox.GetCheckImageWidth();
        const int boxHeight = m_checkBox.GetCheckImageHeight();
        // The check box row ends marginBottom above the footer: with a height of 500, a footer of
        // 66, a margin of 10 and a line of 20 it starts at 404.
        const int y = h - marginBottom - footer - line;
        Place(m_checkLabel, marginLeft + boxWidth + Metric(L"REPORTDLG_CHECKBOX_MARGIN", 5), y,
              m_checkLabel.GetTextWidth(-1, m_checkLabel.GetGdiplusFont()), line);
        // Centred on the label's line; a box of 40 beside a line of 20 starts 10 above it.
        Place(m_checkBox, marginLeft, y + (line - boxHeight) / 2, boxWidth, boxHeight);
    }
    if (m_openReport.GetSafeHwnd())
    {
        const int bh = m_openReport.GetPreferredHeight();
        Place(m_openReport, marginLeft, h - footer + (footer - bh) / 2, m_openReport.GetPreferredWidth(), bh);
    }
    if (m_continue.GetSafeHwnd())
    {
        const int bw = m_continue.GetPreferredWidth();
        const int bh = m_continue.GetPreferredHeight();
        Place(m_continue, w - Metric(L"REPORTDLG_MARGIN_RIGHT", 40) - bw, h - footer + (footer - bh) / 2, bw, bh);
    }
    if (m_close.GetSafeHwnd())
    {
        // The region's corner ellipse is 20 across by default, so half of it is the corner radius;
        // this distance keeps the button clear of the rounding.
        const int inset = Metric(L"REPORTDLG_ROUNDED_EDGE", 20) / 2;
        const int cw = m_close.GetStateImageWidth();
        Place(m_close, w - inset - cw, inset, cw, m_close.GetStateImageHeight());
    }
    if (!m_icon.GetSafeHwnd() || !m_headline.GetSafeHwnd())
    {
        Invalidate(FALSE);
        return;
    }
    const int headlineTop = Metric(L"REPORTDLG_MARGIN_TOP", 40);
    const int headlineHeight = m_headline.GetLineHeight();
    Place(m_headline, 0, headlineTop, w, headlineHeight);
    // marginHorizontal serves as the vertical gap below the headline, and ReportDialogHeight adds
    // it for the same reason.
    const int top = headlineTop + headlineHeight + marginHorizontal;
    ReportDialogMetrics m{};
    m.iconHeight = m_icon.GetImageHeight();
    m.rowHeight = Metric(L"REPORTDLG_HEIGHT", 75);
    m.rowCount = static_cast<int>(m_rowHeadlineLabels.size());
    Place(m_icon, marginLeft, top, m_icon.GetImageWidth(), ReportDialogRowsBlock(m));
    const int iconRight = marginLeft + m_icon.GetImageWidth();
    int widest = 0;
    for (const auto& image : m_rowImages)
        widest = std::max(widest, image->GetImageWidth());
    const int bigIconGap = Metric(L"REPORTDLG_MARGIN_BIGICON_TO_TEXT", 50);
    const int iconTextGap = Metric(L"REPORTDLG_MARGIN_ICON_TO_TEXT", 10);
    // What is left up to the right margin. With the defaults, iconRight 204 and images 68 wide,
    // the text starts at 332 and gets 388, ending at 720 of 750.
    const int textWidth = w - iconTextGap - bigIconGap - widest - Metric(L"REPORTCTRL_MARGIN_RIGHT", 30) - iconRight;
    for (size_t i = 0; i < m_rowHeadlineLabels.size(); ++i)
    {
        const int rowTop = top + static_cast<int>(i) * m.rowHeight;
        if (i < m_rowImages.size())
            Place(*m_rowImages[i], iconRight + bigIconGap, rowTop, widest, m.rowHeight);
        if (i >= m_lineLabels.size())
            continue;
        CZoCtrl_Label& headline = *m_rowHeadlineLabels[i];
        CZoCtrl_Label& line = *m_lineLabels[i];
        const int offset = (m.rowHeight - headline.GetLineHeight() - line.GetLineHeight()) / 2;
        const int x = iconRight + iconTextGap + bigIconGap + widest;
        Place(headline, x, rowTop + offset, textWidth, headline.GetLineHeight());
        Place(line, x, rowTop + offset + headline.GetLineHeight(), textWidth, line.GetLineHeight());
    }
    Invalidate(FALSE);
}

// Windows are destroyed before the lists free their objects. The texts and parts stay, because
// CreateContent calls this right before it builds new rows from them.
void CReportDlg::DeleteRows()
{
    for (auto* list : {&m_rowHeadlineLabels, &m_lineLabels})
    {
        for (auto& label : *list)
            if (label->GetSafeHwnd())
                label->DestroyWindow();
        list->clear();
    }
    for (auto& image : m_rowImages)
        if (image->GetSafeHwnd())
            image->DestroyWindow();
    m_rowImages.clear();
}

void CReportDlg::OnOK()
{
    Track(L"OK");
    // A ticked box stores the setting as off, an unticked one as on. A failure to store does not
    // keep the dialog open.
    if (m_checkBox.GetSafeHwnd())
        (void)SetReportDialogEnabled(!m_checkBox.GetCheck());
    EndDialog(IDOK);
}

// Unlike OnOK this leaves the setting alone, even when the box is ticked.
void CReportDlg::OnCancel()
{
    Track(L"CLOSE");
    EndDialog(IDCANCEL);
}

BOOL CReportDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Buttons also tell of the pointer passing over them; only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kCloseId:
        OnCancel();
        return TRUE;
    case kOpenReportId:
        // The dialog stays open after this click. The path comes from the copy SetReport made, so
        // the caller's entry is not needed any more.
        Track(L"OPENREPORT");
        OpenReportFile(m_report.reportFilePath, L"REPORTDLG");
        return TRUE;
    case kContinueId:
        OnOK();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

bool CReportDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == kRebuildMessage)
    {
        CreateContent();
        if (result)
            *result = 0;
        return true;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CReportDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

BOOL CReportDlg::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased, since OnPaint covers the whole client area from a buffer;
    // a separate erase would only flicker.
    return TRUE;
}

void CReportDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    RECT client{};
    GetClientRect(&client);
    PaintBuffered(paint.GetSafeHdc(), client, Background(), [&](HDC memory) {
        const int footer = Metric(L"REPORTDLG_HEIGHT_FOOTER", 66);
        FillRectColor(memory, RECT{client.left, client.bottom - footer, client.right, client.bottom},
                      FooterBackground());
        for (CZoCtrl* control : std::initializer_list<CZoCtrl*>{&m_close, &m_openReport, &m_continue, &m_checkBox,
                                                                &m_checkLabel, &m_headline, &m_icon})
            if (control->GetSafeHwnd())
                control->DrawTo(memory, 1.0f);
        for (const auto* list : {&m_rowHeadlineLabels, &m_lineLabels})
            for (const auto& label : *list)
                label->DrawTo(memory, 1.0f);
        for (const auto& image : m_rowImages)
            image->DrawTo(memory, 1.0f);
    });
}
