/*
 * Shows product information and links in a dialog that draws its own children. OnInitDialog sizes
 * the window, creates the controls and then lays them out; later size changes run the layout
 * again. The controls are set to draw on their parent, so OnPaint draws them all into one buffer.
 * Clicks arrive in OnCommand, which ends the dialog or hands a web address or a path below the
 * user content folder to the shell through the dialog services.
 */
#include "main/window/about/AboutDlg.h"

#include "main/resources/resource.h"
#include "main/window/settings/DialogLooks.h"
#include "main/window/settings/DialogServices.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Dc.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace
{
// Images and labels share this id, as OnCommand has no case for them.
constexpr UINT kStaticId = 1;
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kTextRect{0, 0, 10, 10};
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr UINT kLineFormat = 0x824;
constexpr UINT kClosingFormat = 0x800;
constexpr int kTextSize = 14;
constexpr int kHeadlineSize = 36;
constexpr int kUpperCase = 2;
constexpr int kLeft = 30;
constexpr int kRowsTop = 160;
constexpr int kRowGap = 8;
constexpr int kColumnGap = 20;
constexpr int kLinkGap = 20;
constexpr int kClosingBottom = 200;
constexpr int kCloseMinHeight = 36;

constexpr wchar_t kDefaultHelpUrl[] = L"https://www.corvanti.example/support";
constexpr wchar_t kDefaultPrivacyUrl[] = L"https://www.corvanti.example/privacy";
constexpr wchar_t kDefaultEulaUrl[] = L"https://www.corvanti.example/eula";

COLORREF BackgroundColor()
{
    // The dialog's own colour wins, then the news feed's, then the fixed value.
    return GetStyleColor(L"ABOUTDLG_COLOR_BG", GetStyleColor(L"DASHBOARDCTRL_COLOR_NEWSFEED_BG", 0xBD7D00));
}

CString Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true);
}

// The text with its one "%s" replaced by value; the text is never used as a format.
CString WithValue(const CString& text, const CString& value)
{
    std::wstring result = text.GetString();
    // Only the first mark is replaced, and a text without one comes back unchanged: "Version %s"
    // with "7.1" gives "Version 7.1".
    const size_t at = result.find(L"%s");
    if (at != std::wstring::npos)
        result.replace(at, 2, value.GetString());
    return CString(result.c_str());
}

void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    // A control that has no window yet is skipped.
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, x, y, width, height, kLayoutFlags);
}

// The control's own visibility, whether or not the dialog is shown yet.
bool IsShown(const CWnd& control)
{
    // IsWindowVisible would also ask the parents, and so answer no for every child while the
    // dialog is still hidden.
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const std::wstring start(prefix);
    if (text.size() <= start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i)
        if (std::towlower(text[i]) != start[i])
            return false;
    return true;
}
} // namespace

bool IsOpenableWebAddress(const KvString& address)
{
    const std::wstring text(address.GetString());
    return StartsWithNoCase(text, L"http://") || StartsWithNoCase(text, L"https://");
}

// Without a parent the dialog is created with no owner window.
CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent ? parent->GetSafeHwnd() : nullptr) {}

BOOL CAboutDlg::OnInitDialog()
{
    (void)TrackEvent(L"CLICKS", L"ABOUTDLG", L"SHOW", L"", L"", 0);
    const int height = GetStyleInt(L"ABOUTDLG_HEIGHT", 580);
    // The service may be unset and its window may be gone; the dialog then takes its size but
    // keeps its position.
    const HWND main = GetDialogServices().mainWindow ? GetDialogServices().mainWindow() : nullptr;
    if (main && ::IsWindow(main))
    {
        RECT around{};
        ::GetWindowRect(main, &around);
        ::SetWindowPos(m_hWnd, nullptr, CentredOrigin(around.left, around.right - around.left, kWidth),
                       CentredOrigin(around.top, around.bottom - around.top, height), kWidth, height, SWP_NOZORDER);
    }
    else
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, height, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText(Text(L"IDS_INFO").GetString());
    CreateControls();
    // An OnSize caused by the resize above found no controls and did nothing, so the first real
    // layout happens here.
    Layout();
    return TRUE;
}

void CAboutDlg::CreateControls()
{
    // Generic over the control type, so images, labels and buttons are created alike. Drawing on
    // the parent is set before Create, so that it already holds when the control's window appears.
    const auto make = [this](auto& control, const RECT& rect, UINT id, DWORD extraStyle) {
        control.SetDrawOnParent(true, this);
        (void)control.Create(L"", WS_CHILD | WS_VISIBLE | extraStyle, rect, this, id);
    };
    const auto image = [&](CZoCtrl_Image& control, const wchar_t* styleKey, DWORD extraStyle) {
        make(control, kSmallRect, kStaticId, extraStyle);
        // An image whose style cannot be applied is hidden instead of leaving an empty control.
        if (!control.ApplyStyle(styleKey))
            control.SetHidden(true);
    };
    // The background covers the whole client area; being disabled, it takes no mouse input.
    image(m_background, L"IMAGE_DLG_BG_2", WS_DISABLED);
    image(m_companyImage, L"IMAGE_ABOUT_COMPANY", 0);
    image(m_productImage, L"IMAGE_ABOUT_PRODUCT", 0);

    make(m_closeButton, kSmallRect, kCloseId, 0);
    m_closeButton.SetLabelText(Text(L"IDS_ABOUT_BTN_CLOSE"), 0);
    // The look built from single colours is only the fallback for a missing button style. Its text
    // colour defaults to the dialog's background, so the caption matches the area around the
    // button.
    if (!m_closeButton.ApplyStyle(L"BTN_ABOUT_CLOSE"))
    {
        const ButtonLook look{GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE", 0xF0F0F0),
                              GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_OVER", 0xFFFFFF),
                              GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_DOWN", 0xDCDCDC),
                              GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_DISABLED", 0x464646),
                              GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_TEXT", BackgroundColor())};
        ApplyButtonLook(m_closeButton, look);
    }

    make(m_productName, kTextRect, kStaticId, 0);
    // These defaults come before ApplyStyle, so that a style can still replace them.
    ApplyLabelLook(m_productName, GetStyleColor(L"ABOUTDLG_COLOR_HEADLINE_TEXT", kWhite), kHeadlineSize, true,
                   kLineFormat);
    m_productName.SetTextCase(kUpperCase);
    (void)m_productName.ApplyStyle(L"LABEL_ABOUT_PRODUCTNAME");
    m_productName.SetText(Text(L"IDS_ABOUT_PRODUCTNAME"));
    // Image and name are placed at the same corner, so the name gives way when the image is shown.
    if (IsShown(m_productImage))
        m_productName.ShowWindow(SW_HIDE);

    const CString version = GetHostProductVersion();
    const COLORREF subline = GetStyleColor(L"ABOUTDLG_COLOR_SUBLINE_TEXT", kWhite);
    const COLORREF text = GetStyleColor(L"ABOUTDLG_COLOR_TEXT", kWhite);
    // Creates the label before setting its look and text. The colour, weight and format vary by
    // line, while the size is the same for all.
    const auto line = [&](CZoCtrl_Label& label, const CString& value, COLORREF color, bool bold, UINT format) {
        make(label, kTextRect, kStaticId, 0);
        ApplyLabelLook(label, color, kTextSize, bold, format);
        label.SetText(value);
    };
    // All three lines are offered the version; a text without the "%s" mark simply ignores it.
    line(m_version, WithValue(Text(L"IDS_ABOUT_VERSION"), version), subline, false, kLineFormat);
    line(m_copyright, WithValue(Text(L"IDS_ABOUT_COPYRIGHT"), version), subline, false, kLineFormat);
    line(m_allRightsReserved, WithValue(Text(L"IDS_ABOUT_ALLRIGHTSRESERVED"), version), subline, false, kLineFormat);
    line(m_supportHeader, Text(L"IDS_ABOUT_SUPPORT_HEADER"), text, true, kLineFormat);
    line(m_internetHeader, Text(L"IDS_ABOUT_INTERNET_HEADER"), text, false, kLineFormat);
    line(m_logHeader, Text(L"IDS_ABOUT_LOG_HEADER"), text, false, kLineFormat);
    line(m_reportsHeader, Text(L"IDS_ABOUT_REPORTS_HEADER"), text, false, kLineFormat);
    line(m_termsHeader, Text(L"IDS_ABOUT_TERMSOFUSE_HEADER"), text, false, kLineFormat);

    // A link is a button dressed as underlined text with a hand cursor, so its click reaches
    // OnCommand like that of the close button.
    const auto link = [&](CZoCtrl_Button& button, UINT id, const CString& caption) {
        make(button, kSmallRect, id, 0);
        button.SetLabelText(caption, 0);
        button.SetTextColor(text);
        button.SetFontSize(kTextSize);
        button.SetTextFormat(kLineFormat);
        button.SetUnderline(true);
        button.SetMouseCursor(true, IDC_HAND);
    };
    // The caption is tried in order: localized text, configured address, default address. It is
    // for display only: a click reads the configured address again in OpenWebLink, so a localized
    // caption does not change what opens.
    CString supportText = Text(L"IDS_ABOUT_SUPPORT_URL");
    if (supportText.IsEmpty())
        supportText = CString(ReadDialogInstallValue(L"WEB", L"helpURL", L"").GetString());
    // The link opens the default address then; it shows it too, rather than nothing.
    if (supportText.IsEmpty())
        supportText = kDefaultHelpUrl;
    link(m_supportLink, kSupportId, supportText);
    link(m_logLink, kLogId, Text(L"IDS_ABOUT_LOG_OPEN"));
    link(m_reportsLink, kReportsId, Text(L"IDS_ABOUT_REPORTS_OPEN"));
    link(m_privacyLink, kPrivacyId, Text(L"IDS_ABOUT_PRIVACY_POLICY"));
    link(m_eulaLink, kEulaId, Text(L"IDS_ABOUT_EULA"));

    // Must stay the last control created, because Layout takes its window as the sign that all the
    // others exist.
    line(m_closingCopyright, Text(L"IDS_ABOUT_COPYRIGHT2"), text, false, kClosingFormat);
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Notifications other than a button click go to the base class, as do clicks with an id not
    // listed below.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kCloseId:
        (void)TrackEvent(L"CLICKS", L"ABOUTDLG", L"BTN_CLOSE", L"", L"", 0);
        EndDialog(IDOK);
        return TRUE;
    case kSupportId:
        (void)TrackEvent(L"CLICKS", L"ABOUTDLG", L"BTN_HELPURL", L"", L"", 0);
        OpenWebLink(L"helpURL", kDefaultHelpUrl);
        return TRUE;
    case kPrivacyId:
        (void)TrackEvent(L"CLICKS", L"ABOUTDLG", L"BTN_PRIVACYURL", L"", L"", 0);
        OpenWebLink(L"privpolicyURL", kDefaultPrivacyUrl);
        return TRUE;
    case kEulaId:
        (void)TrackEvent(L"CLICKS", L"ABOUTDLG", L"BTN_EULA", L"", L"", 0);
        OpenWebLink(L"eula", kDefaultEulaUrl);
        return TRUE;
    // The log and the reports folder are local paths, so they skip the web address check and,
    // unlike the other buttons, record no event.
    case kLogId:
        OpenBelowUserContent(L"ExceptionHandlerDll\\trace.log");
        return TRUE;
    case kReportsId:
        OpenBelowUserContent(L"reports");
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

// The check applies to whatever the lookup returns, the default included. A refused address is
// logged and nothing opens; there is no second try with the default.
void CAboutDlg::OpenWebLink(const wchar_t* key, const wchar_t* defaultUrl)
{
    const KvString address = ReadDialogInstallValue(L"web", key, defaultUrl);
    // install.cfg is only a file: a value that is not a web address (a
    // program, a document) is not handed to the shell.
    if (!IsOpenableWebAddress(address))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### ABOUT - [web] %ls is not a web address: \"%ls\"", key,
                           address.GetString());
        return;
    }
    GetDialogServices().openWithShell(address);
}

void CAboutDlg::OpenBelowUserContent(const wchar_t* relative)
{
    const KvString folder = DialogUserContentFolder();
    // With no folder the joined path would start at the root of the current drive, so nothing is
    // opened.
    if (folder.IsEmpty())
        return;
    // The separator is added without looking at the folder's end, so a folder that already ends in
    // a backslash gives two; the next step reduces them to one.
    KvString path = folder + L"\\" + relative;
    KvOSAL::KvPath::CollapseDoubleBackslashes(path);
    GetDialogServices().openWithShell(path);
}

void CAboutDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CAboutDlg::Layout()
{
    // Size messages can arrive while the controls are still being created. The closing line is
    // created last, so once it has a window every control can be measured.
    if (!m_closeButton.GetSafeHwnd() || !m_closingCopyright.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int w = client.right;
    const int h = client.bottom;
    Place(m_background, 0, 0, w, h);
    // Keeps the image's own size and puts it in the top right corner.
    Place(m_companyImage, w - m_companyImage.GetImageWidth(), 0, m_companyImage.GetImageWidth(),
          m_companyImage.GetImageHeight());

    // Measuring the text needs a non-const label, hence the cast; without a label the width counts
    // as 0.
    const CZoCtrl_Label* closeLabel = m_closeButton.GetLabel(0);
    const int closeText = closeLabel ? const_cast<CZoCtrl_Label*>(closeLabel)->GetTextWidth(0, nullptr) : 0;
    const int closeHeight = std::max(m_closeButton.GetPreferredHeight(), kCloseMinHeight);
    // The button is 40 wider than its text and ends 25 from the right edge and 20 above the
    // bottom. With a client width of 860 and a text of 60 it runs from 735 to 835.
    Place(m_closeButton, w - closeText - 65, h - closeHeight - 20, closeText + 40, closeHeight);

    // A hidden product image counts as height 0, so it leaves no gap above the version line.
    const int imageHeight = IsShown(m_productImage) ? m_productImage.GetImageHeight() : 0;
    Place(m_productImage, kLeft, kLeft, m_productImage.GetImageWidth(), imageHeight);
    const int nameHeight = m_productName.GetLineHeight();
    Place(m_productName, kLeft, kLeft, w - kLeft, nameHeight);
    // The lines begin below the taller of the image and the name, counting each only when it is
    // shown.
    int y = kLeft + std::max(imageHeight, IsShown(m_productName) ? nameHeight : 0);
    for (CZoCtrl_Label* label : {&m_version, &m_copyright, &m_allRightsReserved})
    {
        const int lineHeight = label->GetLineHeight();
        Place(*label, kLeft, y, w - kLeft, lineHeight);
        y += lineHeight;
    }

    // The support header is left out, as its row has no link. The widest of the others sets one
    // common column for the links: a width of 150 puts it at 30 + 150 + 20 = 200.
    int headerWidth = 0;
    for (CZoCtrl_Label* header : {&m_internetHeader, &m_logHeader, &m_reportsHeader, &m_termsHeader})
        headerWidth = std::max(headerWidth, header->GetTextWidth(0, nullptr));
    const int linkX = kLeft + headerWidth + kColumnGap;
    // Centres the link on its row and returns its right edge, where a further link can follow. A
    // link 24 high on a line of 18 starts 3 above the line.
    const auto linkOn = [&](CZoCtrl_Button& link, int x, int lineTop, int lineHeight) {
        const int height = link.GetPreferredHeight();
        const int width = link.GetPreferredWidth();
        Place(link, x, lineTop + (lineHeight - height) / 2, width, height);
        return x + width;
    };
    y = kRowsTop;
    for (CZoCtrl_Label* header : {&m_supportHeader, &m_internetHeader, &m_logHeader, &m_reportsHeader, &m_termsHeader})
    {
        const int lineHeight = header->GetLineHeight();
        Place(*header, kLeft, y, w - kLeft, lineHeight);
        // The last row holds two links: the inner call places the agreement, and its right edge
        // plus the gap is where the privacy link starts. With the column at 200 and an agreement
        // link 100 wide, that is 320.
        if (header == &m_internetHeader)
            (void)linkOn(m_supportLink, linkX, y, lineHeight);
        else if (header == &m_logHeader)
            (void)linkOn(m_logLink, linkX, y, lineHeight);
        else if (header == &m_reportsHeader)
            (void)linkOn(m_reportsLink, linkX, y, lineHeight);
        else if (header == &m_termsHeader)
            (void)linkOn(m_privacyLink, linkOn(m_eulaLink, linkX, y, lineHeight) + kLinkGap, y, lineHeight);
        y += lineHeight + kRowGap;
    }

    // The height of the closing text is asked for at this width, so the width has to be settled
    // first.
    const int closingWidth = w - 2 * kLeft;
    Place(m_closingCopyright, kLeft, h - kClosingBottom, closingWidth, m_closingCopyright.GetTextHeight(closingWidth));
    // The dialog draws the controls itself, so moving them requires it to repaint; no erase is
    // needed.
    Invalidate(FALSE);
}

BOOL CAboutDlg::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area from its buffer; erasing before that would only
    // flicker.
    return TRUE;
}

void CAboutDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    RECT client{};
    GetClientRect(&client);
    PaintBuffered(paint.GetSafeHdc(), client, BackgroundColor(), [this](HDC memory) {
        // The list order is the drawing order: the background must come first, or it would cover
        // the rest. Controls without a window are skipped, as a paint may come before they are
        // created.
        for (CZoCtrl* control : std::initializer_list<CZoCtrl*>{
                 &m_background, &m_companyImage, &m_productImage, &m_productName, &m_version, &m_copyright,
                 &m_allRightsReserved, &m_supportHeader, &m_internetHeader, &m_logHeader, &m_reportsHeader,
                 &m_termsHeader, &m_closingCopyright, &m_closeButton, &m_supportLink, &m_logLink, &m_reportsLink,
                 &m_privacyLink, &m_eulaLink})
            if (control->GetSafeHwnd())
                control->DrawTo(memory, 1.0f);
    });
}
