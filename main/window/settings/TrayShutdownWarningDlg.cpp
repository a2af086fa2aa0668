/*
 * Runs a confirmation dialog whose size follows its content. OnInitDialog creates the warning
 * text, a row per named entry of an XML list and two buttons, then LayoutControls measures and
 * places them and calls FitToContent to size the window. The width and height functions read the
 * current sizes of the child windows, so texts and fonts must be set before the layout, and the
 * controls placed before the window is fitted. OnPaint draws the controls into one buffer, and
 * OnCommand turns button clicks into OnOK or OnCancel.
 */
#include "main/window/settings/TrayShutdownWarningDlg.h"

#include "main/resources/resource.h"
#include "main/window/settings/DialogLooks.h"
#include "main/window/settings/DialogServices.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "platform/Dc.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr COLORREF kDefaultTextColor = 0xFFFFFF;
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kEntryRect{0, 0, 10, 10};
constexpr int kTextSize = 14;
constexpr int kButtonSize = 16;
constexpr int kCancelSize = 14;
constexpr int kDefaultButtonWidth = 150;
constexpr int kDefaultButtonHeight = 30;

int MarginH()
{
    return GetStyleInt(L"INT_TRAYSHUTDOWNWARNINGDLG_MARGIN_HORIZONTAL", 15);
}
int MarginV()
{
    return GetStyleInt(L"INT_TRAYSHUTDOWNWARNINGDLG_MARGIN_VERTICAL", 15);
}
int MarginText()
{
    return GetStyleInt(L"INT_TRAYSHUTDOWNWARNINGDLG_MARGIN_TEXT", 5);
}
int OkButtonWidth()
{
    return GetStyleInt(L"TRAYSHUTDOWNWARNINGDLG_OK_BUTTONWIDTH", kDefaultButtonWidth);
}
COLORREF TextColor()
{
    return GetStyleColor(L"ABOUTDLG_COLOR_TEXT", kDefaultTextColor);
}
COLORREF BackgroundColor()
{
    // The lookup goes from the dialog's own colour to the dashboard's news feed colour and then to
    // the coded blue. A COLORREF holds blue in its high byte, so 0xBD7D00 means red 0, green 0x7D,
    // blue 0xBD.
    return GetStyleColor(L"ABOUTDLG_COLOR_BG", GetStyleColor(L"DASHBOARDCTRL_COLOR_NEWSFEED_BG", 0xBD7D00));
}
CString Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true);
}
int WindowWidth(CWnd& window)
{
    RECT rect{};
    window.GetWindowRect(&rect);
    return rect.right - rect.left;
}
int WindowHeight(CWnd& window)
{
    RECT rect{};
    window.GetWindowRect(&rect);
    return rect.bottom - rect.top;
}
// The list file: VidaZuzevUdiruvCheckModule\settings.xml below the user content folder.
CString ListFilePath()
{
    KvString folder = DialogUserContentFolder();
    // Without a user content folder the list is looked for below the temp folder, so the path
    // never starts at the bare module folder.
    if (folder.IsEmpty())
        folder = KvString(GetCachedTempPath().GetString());
    KvString path = folder + L"\\VidaZuzevUdiruvCheckModule\\settings.xml";
    // A folder that already ends in a backslash would give a doubled one here: "C:\Data\" plus
    // "\VidaZuzev..." is collapsed to a single separator.
    KvOSAL::KvPath::CollapseDoubleBackslashes(path);
    return CString(path.GetString());
}
} // namespace

CString VidararidDisplayName(const CString& elementName, const CString& childName)
{
    if (elementName == CString(L"BrowserCleanerVidaRarid"))
        return LoadLocalizedString(L"IDS_STRING_TITLE", true, L"Webscrub");
    // An empty name is the signal to leave an entry out: AddVidararidEntries skips it before it
    // creates any control.
    if (elementName == CString(L"DataManagerVidaRarid"))
        return CString();
    if (elementName == CString(L"TrashFileCleanerVidaRarid"))
        return LoadLocalizedString(L"IDS_STRING_TITLE", true, L"Junksweep");
    if (elementName == CString(L"UninstallerVidaRarid"))
        return LoadLocalizedString(L"IDS_TITLE", true, L"Appremover");
    return childName;
}

CTrayShutdownWarningDlg::CTrayShutdownWarningDlg(CWnd* parent)
    : CDialog(IDD_TRAYSHUTDOWNWARNING_DIALOG, parent ? parent->GetSafeHwnd() : nullptr),
      m_parentWindow(parent ? parent->GetSafeHwnd() : nullptr)
{
}

BOOL CTrayShutdownWarningDlg::OnInitDialog()
{
    SetWindowText(Text(L"IDS_TRAYSHUTDOWNWARNINGDLG_CAPTION").GetString());
    const CString warning = Text(L"IDS_TRAYSHUTDOWNWARNINGDLG_TEXT");
    const CString cancelText = Text(L"IDS_TRAYSHUTDOWNWARNINGDLG_CANCEL");
    const CString okText = Text(L"IDS_TRAYSHUTDOWNWARNINGDLG_OK");

    // The start rectangles are placeholders; LayoutControls sets the real ones once text, fonts
    // and styles are known. OnPaint draws these controls through DrawTo.
    m_text.SetDrawOnParent(true, this);
    (void)m_text.Create(L"", WS_CHILD | WS_VISIBLE, kEntryRect, this, kTextId);
    ApplyLabelLook(m_text, TextColor(), kTextSize, true, DT_CENTER | DT_WORDBREAK);
    m_text.SetText(warning);

    // The rows must exist before LayoutControls runs, since their number and widths decide the
    // size of the dialog.
    AddVidararidEntries();

    m_okButton.SetDrawOnParent(true, this);
    (void)m_okButton.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kOkButtonId);
    m_okButton.SetLabelText(okText, 0);
    // When no style of this name can be applied, the coded look of the settings dialog's OK button
    // is used instead.
    if (!m_okButton.ApplyStyle(L"BTN_TRAYSHUTDOWNWARNINGDLG_OK"))
    {
        ApplyButtonLook(m_okButton, SettingsOkLook());
        m_okButton.SetFontSize(kButtonSize);
    }

    m_cancelButton.SetDrawOnParent(true, this);
    (void)m_cancelButton.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, kCancelButtonId);
    m_cancelButton.SetLabelText(cancelText, 0);
    if (!m_cancelButton.ApplyStyle(L"BTN_TRAYSHUTDOWNWARNINGDLG_CANCEL"))
    {
        // A link-like button: no background, underlined, hand cursor.
        const COLORREF okText = GetStyleColor(L"SETTINGSDLG_BTNOK_TEXT", SettingsBackgroundColor());
        // The colour falls back step by step: cancel text, then OK text, then the settings
        // background.
        COLORREF linkColor = GetStyleColor(L"SETTINGSDLG_BTNCANCEL_TEXT", okText);
        // The coded colours would draw the link in the dialog's own blue, where
        // it cannot be seen: it then takes the colour of the warning text.
        if (linkColor == BackgroundColor())
            linkColor = TextColor();
        m_cancelButton.ClearBackgroundColors();
        m_cancelButton.SetTextColor(linkColor);
        m_cancelButton.SetUnderline(true);
        m_cancelButton.SetMouseCursor(true, IDC_HAND);
        m_cancelButton.SetBold(false);
        m_cancelButton.SetFontSize(kCancelSize);
    }

    // This has to come before the raise to the top below, because FitToContent passes the parent
    // as the window to insert the dialog behind.
    LayoutControls();
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_hWnd);
    // FALSE tells the dialog manager not to set the keyboard focus to a control by itself.
    return FALSE;
}

// Turns the children of the "settings" element into label and image pairs. A missing file, a
// failed load or a missing "settings" element ends it early, and the dialog then shows the warning
// and its buttons without rows.
void CTrayShutdownWarningDlg::AddVidararidEntries()
{
    const CString path = ListFilePath();
    if (!KvOSAL::IsExistingFile(KvString(path.GetString())))
        return;
    SimpleXMLElement document;
    if (!document.LoadFromFile(path))
        return;
    SimpleXMLElement* settings = document.FindChild(L"settings");
    if (!settings)
        return;
    for (size_t i = 0; i < settings->GetChildCount(); ++i)
    {
        const SimpleXMLElement* entry = settings->GetChild(i);
        if (!entry)
            continue;
        SimpleXMLElement* nameChild = const_cast<SimpleXMLElement*>(entry)->FindChild(L"name");
        // An entry without a "name" child passes an empty string, which matters just for element
        // names the function does not know.
        const CString name = VidararidDisplayName(entry->GetName(), nameChild ? nameChild->GetValue() : CString());
        if (name.IsEmpty())
            continue;
        // The ids follow the position in the file, not the row on screen. If the second of three
        // entries is skipped, the labels get 2027 and 2029 and the images 3027 and 3029, while
        // both vectors use the indexes 0 and 1.
        const UINT index = static_cast<UINT>(i);

        auto label = std::make_unique<CZoCtrl_Label>();
        label->SetDrawOnParent(true, this);
        // A label is kept only if its window was created; otherwise the unique_ptr frees it at the
        // end of this pass.
        if (label->Create(L"", WS_CHILD | WS_VISIBLE, kEntryRect, this, kFirstEntryLabelId + index))
        {
            label->SetTextColor(TextColor());
            label->SetTextFormat(DT_WORDBREAK);
            label->SetText(name);
            m_labels.push_back(std::move(label));
        }

        auto image = std::make_unique<CZoCtrl_Image>();
        image->SetDrawOnParent(true, this);
        if (image->Create(L"", WS_CHILD | WS_VISIBLE, kEntryRect, this, kFirstEntryImageId + index))
        {
            // A hidden image is still added to m_images, so the images after it keep their index.
            // Its window exists, so the layout still reserves its place.
            if (!image->ApplyStyle(L"IMAGE_TRAYSHUTDOWNWARNINGDLG_X"))
                image->SetHidden(true);
            m_images.push_back(std::move(image));
        }
    }
}

// Returns the client width that the wider of the two parts needs, the rows or the button line.
// With margins of 15, a 200 wide label and a 16 wide image the rows need 216 + 75 = 291; two
// buttons of 150 need 150 + 45 + 150 = 345, so the result is 345.
int CTrayShutdownWarningDlg::GetContentWidth()
{
    const int h = MarginH();
    int entries = 0;
    for (size_t i = 0; i < m_labels.size(); ++i)
    {
        int width = m_labels[i]->GetTextWidth(0, nullptr);
        if (i < m_images.size() && m_images[i]->GetSafeHwnd())
            width += WindowWidth(*m_images[i]);
        entries = std::max(entries, width);
    }
    // The five margins are two before the image, one between image and label, and two after the
    // label.
    const int byEntries = entries + 5 * h;
    if (!m_okButton.GetSafeHwnd() || !m_cancelButton.GetSafeHwnd())
        return byEntries;
    const int buttonWidth = OkButtonWidth();
    // The three margins stand left of OK, between the buttons and right of Cancel.
    const int byButtons = std::max(buttonWidth, m_okButton.GetPreferredWidth()) + 3 * h +
                          std::max(buttonWidth, m_cancelButton.GetPreferredWidth());
    return std::max(byEntries, byButtons);
}

// Adds up the client height from the current heights of the text and button windows, so it is
// meaningful only after LayoutControls has placed them. With margins of 15, a text gap of 5, a 40
// high text, two rows of 20 and buttons of 30 it gives 15 + 40 + 40 + 5 + 15 + 30 + 60 = 205.
int CTrayShutdownWarningDlg::GetContentHeight()
{
    const int v = MarginV();
    const int t = MarginText();
    int height = v + (m_text.GetSafeHwnd() ? WindowHeight(m_text) : 0);
    for (const auto& label : m_labels)
        if (label->GetSafeHwnd())
            height += label->GetLineHeight();
    const int count = static_cast<int>(m_labels.size());
    height += t * count - t;
    if (count > 0)
        height += v;
    const int okHeight = m_okButton.GetSafeHwnd() ? WindowHeight(m_okButton) : 0;
    const int cancelHeight = m_cancelButton.GetSafeHwnd() ? WindowHeight(m_cancelButton) : 0;
    return height + std::max(okHeight, cancelHeight) + 4 * v;
}

// Places the controls from top to bottom, with y as the running position, and fits the window last
// because its height is taken from the controls placed here.
void CTrayShutdownWarningDlg::LayoutControls()
{
    if (m_text.GetSafeHwnd())
    {
        const int h = MarginH();
        const int v = MarginV();
        const int t = MarginText();
        const int content = GetContentWidth();
        const int textWidth = content - 2 * h;
        // The text wraps at word breaks, so its height can be measured only for a given width.
        const int textHeight = m_text.GetTextHeight(textWidth);
        m_text.SetWindowPos(nullptr, (content - textWidth) / 2, v, textWidth, textHeight, kLayoutFlags);

        int y = textHeight + 2 * v;
        for (size_t i = 0; i < m_labels.size(); ++i)
        {
            CZoCtrl_Label& label = *m_labels[i];
            if (!label.GetSafeHwnd())
                continue;
            int x = 2 * h;
            // A label and its image belong together by their index in the two vectors. A row
            // without an image starts its text at the image's place.
            if (i < m_images.size() && m_images[i]->GetSafeHwnd())
            {
                CZoCtrl_Image& image = *m_images[i];
                const int imageWidth = image.GetImageWidth();
                const int imageHeight = image.GetImageHeight();
                // The absolute value keeps the offset from turning negative when the image is the
                // taller of the two.
                const int offset = std::abs(WindowHeight(label) - imageHeight) / 2;
                image.SetWindowPos(nullptr, x, y + offset, imageWidth, imageHeight, kLayoutFlags);
                x += imageWidth + h;
            }
            const int lineHeight = label.GetLineHeight();
            label.SetWindowPos(nullptr, x, y, label.GetTextWidth(0, nullptr), lineHeight, kLayoutFlags);
            y += lineHeight + t;
        }

        if (m_okButton.GetSafeHwnd())
        {
            const int okWidth = std::max(OkButtonWidth(), m_okButton.GetPreferredWidth());
            const int okHeight =
                std::max(GetStyleInt(L"INT_TRAYSHUTDOWNWARNINGDLG_OK_BUTTONHEIGHT", kDefaultButtonHeight),
                         m_okButton.GetPreferredHeight());
            // Both buttons share this top edge, two margins below the position after the last row.
            const int buttonY = y + 2 * v;
            m_okButton.SetWindowPos(nullptr, h, buttonY, okWidth, okHeight, kLayoutFlags);
            if (m_cancelButton.GetSafeHwnd())
            {
                const int cancelWidth =
                    std::max(GetStyleInt(L"INT_TRAYSHUTDOWNWARNINGDLG_CANCEL_BUTTONWIDTH", kDefaultButtonWidth),
                             m_cancelButton.GetPreferredWidth());
                const int cancelHeight =
                    std::max(GetStyleInt(L"INT_TRAYSHUTDOWNWARNINGDLG_CANCEL_BUTTONHEIGHT", kDefaultButtonHeight),
                             m_cancelButton.GetPreferredHeight());
                // The width is asked for again because the images have been resized since
                // "content" was taken, and FitToContent will use the new value. At a width of 345
                // Cancel starts at 345 - 15 - 150 = 180, one margin after OK, which ends at 165.
                m_cancelButton.SetWindowPos(nullptr, GetContentWidth() - h - cancelWidth, buttonY, cancelWidth,
                                            cancelHeight, kLayoutFlags);
            }
        }
    }
    FitToContent();
    // The window was moved with SWP_NOREDRAW, so the repaint is requested here. No erase is
    // needed, as OnPaint fills the background.
    Invalidate(FALSE);
}

void CTrayShutdownWarningDlg::FitToContent()
{
    RECT window{};
    RECT client{};
    GetWindowRect(&window);
    GetClientRect(&client);
    // Window size minus client size is the frame, which is added to the content. A 316 wide window
    // with a 300 wide client area has a frame of 16, so content of 345 gives 361.
    const int width = GetContentWidth() + (window.right - window.left) - client.right;
    const int height = GetContentHeight() + (window.bottom - window.top) - client.bottom;
    RECT around{};
    ::GetWindowRect(m_parentWindow && ::IsWindow(m_parentWindow) ? m_parentWindow : ::GetDesktopWindow(), &around);
    // Centres on the parent: with a left edge of 100 and a width of 800, a 361 wide dialog starts
    // at 100 + 439 / 2 = 319.
    const int x = around.left + ((around.right - around.left) - width) / 2;
    const int y = around.top + ((around.bottom - around.top) - height) / 2;
    ::SetWindowPos(m_hWnd, m_parentWindow ? m_parentWindow : HWND_TOP, x, y, width, height,
                   SWP_NOREDRAW | SWP_NOACTIVATE);
}

BOOL CTrayShutdownWarningDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The buttons have ids of their own instead of IDOK and IDCANCEL, so their clicks are mapped
    // here. Other commands go on to the base class.
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        if (LOWORD(wParam) == kOkButtonId)
        {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == kCancelButtonId)
        {
            OnCancel();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CTrayShutdownWarningDlg::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased, which avoids a flash of plain colour before the buffered
    // paint.
    return TRUE;
}

void CTrayShutdownWarningDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    RECT client{};
    GetClientRect(&client);
    // The list vectors hold just controls whose windows were created, so their elements are drawn
    // without the handle check the buttons get.
    PaintBuffered(paint.GetSafeHdc(), client, BackgroundColor(), [this](HDC memory) {
        m_text.DrawTo(memory, 1.0f);
        for (const auto& label : m_labels)
            label->DrawTo(memory, 1.0f);
        for (const auto& image : m_images)
            image->DrawTo(memory, 1.0f);
        if (m_okButton.GetSafeHwnd())
            m_okButton.DrawTo(memory, 1.0f);
        if (m_cancelButton.GetSafeHwnd())
            m_cancelButton.DrawTo(memory, 1.0f);
    });
}
