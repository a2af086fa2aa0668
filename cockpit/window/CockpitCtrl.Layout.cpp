// Which children a page shows, the pop-up's size and place beside the
// taskbar, and where each child goes.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitChildLayout.h"
#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "cockpit/window/CockpitStyles.h"

#include <shellapi.h>

#include <algorithm>

namespace cockpit
{
using namespace CockpitCtrlParts;

// Brings the children and the window in line with m_page, so callers set the page first.
// PartsOfPage gives the parts a page may show; the texts, the logo and the hosted control add
// their own conditions. A page without a window hides the pop-up as a whole and leaves its other
// children untouched.
void CCockpitCtrl::ApplyPageVisibility()
{
    if (m_hWnd == nullptr)
        return;
    // Read once, so that the choices below are all made for the same page even if the member
    // changes meanwhile.
    const int page = m_page.load();
    const CockpitPageParts parts = PartsOfPage(page);
    // The browser comes before the early return, so it is also stopped when the pop-up itself goes
    // away. It must also come before the window is hidden: IsWindowVisible is false for a child of
    // a hidden parent, and Stop would be skipped.
    if (m_browser && m_browser->GetSafeHwnd() != nullptr)
    {
        // A page left behind is stopped, so it neither loads nor plays on out of sight.
        if (!parts.browser && ::IsWindowVisible(m_browser->GetSafeHwnd()))
            m_browser->Stop();
        ShowPart(*m_browser, parts.browser);
    }
    if (!parts.window)
    {
        // Left at 0, so that the next page shown starts out transparent unless m_alpha is raised
        // first.
        m_alpha = 0;
        ApplyAlpha();
        ::ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    ShowPart(m_caption, parts.caption);
    // A page that allows a main text still hides the label while it is empty.
    ShowPart(m_mainText, parts.mainText && !m_mainText.GetText().IsEmpty());
    ShowPart(m_picture, parts.picture);
    for (CZoCtrl_Button& area : m_clickAreas)
        ShowPart(area, parts.clickAreas);
    ShowPart(m_optionsList, parts.optionsList);
    ShowPart(m_resetButton, parts.resetButton);
    const bool header = PageHasHeader(page);
    ShowPart(m_headerLabel, header);
    if (m_hasLogo)
        ShowPart(m_logo, header);
    if (m_hosted != nullptr)
        ShowPart(*m_hosted, parts.hostedControl);
    const bool messageParts = page == CockpitPage::kMessage;
    for (auto& button : m_actionButtons)
        ShowPart(*button, messageParts);
    for (auto& box : m_checkBoxes)
        ShowPart(*box, messageParts);
    for (auto& label : m_checkBoxLabels)
        ShowPart(*label, messageParts);
    if (m_icon)
        ShowPart(*m_icon, messageParts);
    // The transparency first: a page shown at once in place of another never
    // flashes up at the old page's full opacity.
    ApplyAlpha();
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    Redraw(false);
}

// Hands m_alpha to the layered window. The value is clamped before the cast because a BYTE would
// wrap: 260 would become 4, nearly invisible. The colour key 0 has no effect, since only LWA_ALPHA
// is passed.
void CCockpitCtrl::ApplyAlpha()
{
    if (m_hWnd != nullptr)
        ::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(std::clamp(m_alpha.load(), 0, 255)), LWA_ALPHA);
}

// Depends on the current page and on the label's and logo's present sizes, so it is worked out
// afresh on each call instead of being stored. Without a logo its height counts as 0.
int CCockpitCtrl::HeaderHeight() const
{
    auto& self = const_cast<CCockpitCtrl&>(*this);
    return CockpitHeaderHeight(m_page.load(), self.m_headerLabel.GetLineHeight(),
                               m_hasLogo ? self.m_logo.GetImageHeight() : 0,
                               CockpitStyleInt(CockpitStyle::kHeaderMarginTop));
}

// Collects what the children want to be, as input for CockpitPageSize. It reads the live controls,
// so texts, images and styles must be set before. Widths and heights of a missing caption are 0.
void CCockpitCtrl::MeasureContent(CockpitPageContent& content, const CockpitMetrics& metrics)
{
    content.hasCaption = !m_caption.GetText().IsEmpty();
    content.captionWidth = content.hasCaption ? m_caption.GetTextWidth(-1, nullptr) : 0;
    content.captionHeight = content.hasCaption ? m_caption.GetLineHeight() : 0;
    content.mainTextShown = !m_mainText.GetText().IsEmpty();
    // The height depends on the width at which the text wraps, so a function is passed instead of
    // a number. It holds this pointer and must not outlive the control. Widths below 1 are
    // measured as 1.
    content.mainTextHeight = [this](int width) { return m_mainText.GetTextHeight(std::max(width, 1)); };
    if (m_icon)
    {
        // With a caption line of 20 and an icon of 32 the caption height becomes 32; without a
        // caption it stays 0.
        content.hasIcon = true;
        content.iconWidth = m_icon->GetImageWidth();
        // The icon shares the caption's line, which is as high as the taller of the two.
        if (content.hasCaption)
            content.captionHeight = std::max(content.captionHeight, m_icon->GetImageHeight());
    }
    content.buttonCount = static_cast<int>(m_actionButtons.size());
    // Only the largest preferred width is passed on, along with the number of buttons.
    for (auto& button : m_actionButtons)
        content.widestButton = std::max(content.widestButton, button->GetPreferredWidth());
    content.checkBoxCount = static_cast<int>(m_checkBoxes.size());
    content.picture = {m_picture.GetImageWidth(), m_picture.GetImageHeight()};
    content.hosted = {m_hostedWidth, m_hostedHeight};
}

// Sizes the pop-up from its content, finds its place on the screen and then arranges the children.
// Call it again after changing the page or any child that counts towards the size.
void CCockpitCtrl::PlaceWindow()
{
    const HWND desktop = GetDesktopWindow();
    if (m_hWnd == nullptr || desktop == nullptr)
        return;
    const CockpitMetrics metrics = ReadCockpitMetrics(HeaderHeight());
    CockpitPageContent content;
    MeasureContent(content, metrics);
    const SIZE size = CockpitPageSize(m_page.load(), content, metrics);

    CockpitScreenFacts facts;
    ::GetWindowRect(desktop, &facts.screen);
    // The work area already leaves out the taskbar. Only when it cannot be read is the shell asked
    // where the taskbar lies, and if that fails too, PlaceCockpit has just the screen rectangle to
    // go by.
    facts.hasWorkArea = SystemParametersInfoW(SPI_GETWORKAREA, 0, &facts.workArea, 0) != FALSE;
    if (!facts.hasWorkArea)
    {
        APPBARDATA bar{};
        bar.cbSize = sizeof(bar);
        if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar) != 0)
        {
            facts.hasShellTaskbar = true;
            facts.shellTaskbar = bar.rc;
            facts.shellEdge = bar.uEdge;
        }
    }
    const RECT placed = PlaceCockpit(size, facts, metrics.marginTop);
    m_rect = placed;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, placed.left, placed.top, placed.right - placed.left,
                   placed.bottom - placed.top, SWP_NOACTIVATE);
    // Must follow SetWindowPos, because Layout reads the client rectangle and would otherwise
    // arrange the children for the old size.
    Layout();
}

// Places the logo, the label and the close button together, since all three share the header's
// width. Pages without a header place the close button themselves in Layout.
void CCockpitCtrl::LayoutHeader(int width, int headerHeight)
{
    CockpitHeaderFacts facts;
    facts.width = width;
    facts.headerHeight = headerHeight;
    facts.margin = CockpitStyleInt(CockpitStyle::kHeaderMarginTop);
    facts.align = CockpitStyleInt(CockpitStyle::kHeaderLabelAlign);
    facts.closeMarginRight = CockpitStyleInt(CockpitStyle::kCloseMarginRight);
    facts.label = {m_headerLabel.GetTextWidth(-1, nullptr), m_headerLabel.GetLineHeight()};
    facts.hasLogo = m_hasLogo;
    if (m_hasLogo)
        facts.logo = {m_logo.GetImageWidth(), m_logo.GetImageHeight()};
    const CockpitHeaderRects rects = LayoutCockpitHeader(facts);
    if (m_hasLogo)
        Place(m_logo, rects.logo);
    Place(m_headerLabel, rects.label);
    Place(m_closeButton, rects.close);
}

// Gathers the sizes of the message's children, lets LayoutCockpitMessage turn them into rectangles
// and moves the children there. top is the header's height, so the content starts right below it.
void CCockpitCtrl::LayoutMessage(int width, int top, const CockpitMetrics& metrics)
{
    CockpitMessageFacts facts;
    facts.width = width;
    facts.top = top;
    facts.marginTop = metrics.marginTop;
    facts.marginLeft = metrics.marginLeft;
    facts.hasCaption = !m_caption.GetText().IsEmpty();
    if (facts.hasCaption)
        facts.caption = {m_caption.GetTextWidth(-1, nullptr), m_caption.GetLineHeight()};
    facts.hasIcon = m_icon != nullptr;
    if (m_icon)
        facts.icon = {m_icon->GetImageWidth(), m_icon->GetImageHeight()};
    facts.hasMainText = !m_mainText.GetText().IsEmpty();
    facts.mainTextHeight = [this](int textWidth) { return m_mainText.GetTextHeight(textWidth); };
    facts.buttonCount = static_cast<int>(m_actionButtons.size());
    facts.buttonHeight = metrics.mainButtonHeight;
    for (auto& box : m_checkBoxes)
        facts.checkBoxes.push_back({box->GetCheckImageWidth(), box->GetCheckImageHeight()});
    const CockpitMessageRects rects = LayoutCockpitMessage(facts);
    // The icon is placed only along with a caption, as the two share a line.
    if (facts.hasCaption)
    {
        if (m_icon)
            Place(*m_icon, rects.icon);
        Place(m_caption, rects.caption);
    }
    if (facts.hasMainText)
        Place(m_mainText, rects.mainText);
    // Rectangles are matched to buttons by index without a check, so LayoutCockpitMessage has to
    // return at least buttonCount of them. The check boxes below rely on the same.
    for (size_t index = 0; index < m_actionButtons.size(); ++index)
        Place(*m_actionButtons[index], rects.buttons[index]);
    for (size_t index = 0; index < m_checkBoxes.size(); ++index)
    {
        // A box and its label share an index because BuildMessageView adds both or neither.
        Place(*m_checkBoxes[index], rects.checkBoxes[index]);
        Place(*m_checkBoxLabels[index], rects.checkBoxLabels[index]);
    }
}

// Arranges the children for the current page within the client area. The two pages without a
// header are handled first and return; whatever comes after LayoutHeader starts below the header.
// It moves children but does not show or hide them.
void CCockpitCtrl::Layout()
{
    if (m_hWnd == nullptr)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    const int page = m_page.load();
    const int header = HeaderHeight();
    const CockpitMetrics metrics = ReadCockpitMetrics(header);
    if (page == CockpitPage::kPictureMessage)
    {
        const CockpitPictureRects rects = LayoutCockpitPicture(width, height);
        Place(m_picture, rects.picture);
        Place(m_closeButton, rects.close);
        Place(m_clickAreas[0], rects.clickAreas[0]);
        Place(m_clickAreas[1], rects.clickAreas[1]);
        return;
    }
    if (page == CockpitPage::kHostedControlWithoutHeader)
    {
        // The hosted control keeps its own size from the top left corner, and the close button is
        // placed by the window's width.
        if (m_hosted != nullptr)
            Place(*m_hosted, {0, 0, m_hostedWidth, m_hostedHeight});
        Place(m_closeButton, CockpitInsideCloseButton(width));
        return;
    }
    LayoutHeader(width, header);
    if (page == CockpitPage::kOptions)
    {
        LayoutOptions(width, header, metrics);
        return;
    }
    if (page == CockpitPage::kHostedControl)
    {
        // The rectangle's last value is a bottom edge, not a height: a header of 40 and a control
        // 200 high give 40 to 240.
        if (m_hosted != nullptr)
            Place(*m_hosted, {0, header, m_hostedWidth, header + m_hostedHeight});
        return;
    }
    if (page == CockpitPage::kEmbeddedPage)
    {
        // Unlike a hosted control, the browser fills all that the header leaves: in a client area
        // 300 high with a header of 40 it runs from 40 to 300.
        if (m_browser)
            Place(*m_browser, {0, header, width, height});
        return;
    }
    // Any page not handled above is arranged as a message.
    LayoutMessage(width, header, metrics);
}

// The caption is the same control that messages use; ShowOptionsPage gives it the headline. The
// reset button's width follows its own label, while its height comes from the style.
void CCockpitCtrl::LayoutOptions(int width, int top, const CockpitMetrics& metrics)
{
    CockpitOptionsFacts facts;
    facts.width = width;
    facts.top = top;
    facts.marginTop = metrics.marginTop;
    facts.marginLeft = metrics.marginLeft;
    facts.settingsLineHeight = metrics.settingsLineHeight;
    facts.captionHeight = m_caption.GetLineHeight();
    facts.resetPreferredWidth = m_resetButton.GetPreferredWidth();
    facts.resetHeight = CockpitStyleInt(CockpitStyle::kSettingsResetHeight);
    const CockpitOptionsRects rects = LayoutCockpitOptions(facts);
    Place(m_caption, rects.caption);
    Place(m_optionsList, rects.list);
    Place(m_resetButton, rects.reset);
}
} // namespace cockpit
