// Which children a page shows, the pop-up's size and place beside the
// taskbar, and where each child goes.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "cockpit/window/CockpitStyles.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

using namespace CockpitCtrlParts;

void CCockpitCtrl::ApplyPageVisibility()
{
    if (m_hWnd == nullptr)
        return;
    const int page = m_page.load();
    const CockpitPageParts parts = PartsOfPage(page);
    if (m_browser && m_browser->GetSafeHwnd() != nullptr)
    {
        // A page left behind is stopped, so it neither loads nor plays on out of sight.
        if (!parts.browser && ::IsWindowVisible(m_browser->GetSafeHwnd()))
            m_browser->Stop();
        ShowPart(*m_browser, parts.browser);
    }
    if (!parts.window)
    {
        m_alpha = 0;
        ApplyAlpha();
        ::ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    ShowPart(m_caption, parts.caption);
    ShowPart(m_mainText, parts.mainText && !m_mainText.GetText().IsEmpty());
    ShowPart(m_picture, parts.picture);
    for (CZoCtrl_Button& area : m_clickAreas)
        ShowPart(area, parts.clickAreas);
    ShowPart(m_optionsList, parts.optionsList);
    ShowPart(m_resetButton, parts.resetButton);
    const bool header = page != CockpitPage::kHostedControlWithoutHeader && page != CockpitPage::kPictureMessage;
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

void CCockpitCtrl::ApplyAlpha()
{
    if (m_hWnd != nullptr)
        ::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(std::clamp(m_alpha.load(), 0, 255)), LWA_ALPHA);
}

int CCockpitCtrl::HeaderHeight() const
{
    const int page = m_page.load();
    if (page == CockpitPage::kHostedControlWithoutHeader || page == CockpitPage::kPictureMessage)
        return 0;
    auto& self = const_cast<CCockpitCtrl&>(*this);
    int tallest = std::max(self.m_headerLabel.GetLineHeight(), kCloseButtonSize);
    if (m_hasLogo)
        tallest = std::max(tallest, self.m_logo.GetImageHeight());
    return tallest + 2 * CockpitStyleInt(CockpitStyle::kHeaderMarginTop);
}

void CCockpitCtrl::MeasureContent(CockpitPageContent& content, const CockpitMetrics& metrics)
{
    content.hasCaption = !m_caption.GetText().IsEmpty();
    content.captionWidth = content.hasCaption ? m_caption.GetTextWidth(-1, nullptr) : 0;
    content.captionHeight = content.hasCaption ? m_caption.GetLineHeight() : 0;
    content.mainTextShown = !m_mainText.GetText().IsEmpty();
    content.mainTextHeight = [this](int width) { return m_mainText.GetTextHeight(std::max(width, 1)); };
    if (m_icon)
    {
        content.hasIcon = true;
        content.iconWidth = m_icon->GetImageWidth();
        // The icon shares the caption's line, which is as high as the taller of the two.
        if (content.hasCaption)
            content.captionHeight = std::max(content.captionHeight, m_icon->GetImageHeight());
    }
    content.buttonCount = static_cast<int>(m_actionButtons.size());
    for (auto& button : m_actionButtons)
        content.widestButton = std::max(content.widestButton, button->GetPreferredWidth());
    content.checkBoxCount = static_cast<int>(m_checkBoxes.size());
    content.picture = {m_picture.GetImageWidth(), m_picture.GetImageHeight()};
    content.hosted = {m_hostedWidth, m_hostedHeight};
}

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
    Layout();
}

void CCockpitCtrl::LayoutHeader(int width, int headerHeight)
{
    const int margin = CockpitStyleInt(CockpitStyle::kHeaderMarginTop);
    const int align = CockpitStyleInt(CockpitStyle::kHeaderLabelAlign);
    const int labelWidth = m_headerLabel.GetTextWidth(-1, nullptr);
    const int labelHeight = m_headerLabel.GetLineHeight();
    const int logoWidth = m_hasLogo ? m_logo.GetImageWidth() : 0;
    const int logoHeight = m_hasLogo ? m_logo.GetImageHeight() : 0;
    const int groupLeft = (width - logoWidth - labelWidth) / 2;
    const int tallest = std::max(labelHeight, logoHeight);
    const int tallBottom = margin + tallest;
    if (m_hasLogo)
    {
        const int logoTop = logoHeight >= labelHeight ? margin : tallBottom + align - logoHeight;
        Place(m_logo, {groupLeft, logoTop, groupLeft + logoWidth, logoTop + logoHeight});
    }
    const int labelTop = labelHeight >= logoHeight ? margin : tallBottom + align - labelHeight;
    Place(m_headerLabel, {groupLeft + logoWidth, labelTop, groupLeft + logoWidth + labelWidth, labelTop + labelHeight});
    const int closeRight = width - CockpitStyleInt(CockpitStyle::kCloseMarginRight);
    const int closeTop = (headerHeight - kCloseButtonSize) / 2;
    Place(m_closeButton, {closeRight - kCloseButtonSize, closeTop, closeRight, closeTop + kCloseButtonSize});
}

void CCockpitCtrl::LayoutMessage(int width, int top, const CockpitMetrics& metrics)
{
    const int m = metrics.marginTop;
    const int l = metrics.marginLeft;
    int y = top + m;
    const bool hasCaption = !m_caption.GetText().IsEmpty();
    if (hasCaption)
    {
        y += m;
        const int captionHeight = m_caption.GetLineHeight();
        if (m_icon)
        {
            const int iconWidth = m_icon->GetImageWidth();
            const int iconHeight = m_icon->GetImageHeight();
            const int captionWidth = m_caption.GetTextWidth(-1, nullptr);
            const int line = std::max(captionHeight, iconHeight);
            const int captionLeft = (width - captionWidth) / 2;
            Place(*m_icon, {captionLeft - l / 2 - iconWidth, y + (line - iconHeight) / 2, captionLeft - l / 2,
                            y + (line - iconHeight) / 2 + iconHeight});
            Place(m_caption, {captionLeft, y + (line - captionHeight) / 2, captionLeft + captionWidth,
                              y + (line - captionHeight) / 2 + captionHeight});
            y += line;
        }
        else
        {
            Place(m_caption, {l, y, width - l, y + captionHeight});
            y += captionHeight;
        }
    }
    if (!m_mainText.GetText().IsEmpty())
    {
        y += m;
        const int textHeight = m_mainText.GetTextHeight(std::max(width - 2 * l, 1));
        Place(m_mainText, {l, y, width - l, y + textHeight});
        y += textHeight;
    }
    if (!m_actionButtons.empty())
    {
        y += 2 * m;
        const int count = static_cast<int>(m_actionButtons.size());
        const int slot = static_cast<int>(std::ceil(static_cast<double>(width - 2 * l) / count));
        for (int index = 0; index < count; ++index)
        {
            const int left = l + index * slot + kButtonInset;
            Place(*m_actionButtons[index], {left, y, left + slot - 2 * kButtonInset, y + metrics.mainButtonHeight});
        }
        y += metrics.mainButtonHeight;
    }
    for (size_t index = 0; index < m_checkBoxes.size(); ++index)
    {
        y += 2 * m;
        CZoCtrl_CheckBox& box = *m_checkBoxes[index];
        const int boxWidth = std::max(box.GetCheckImageWidth(), 1);
        const int boxHeight = std::max(box.GetCheckImageHeight(), 1);
        const int boxTop = y + (kCockpitCheckBoxLine - boxHeight) / 2;
        Place(box, {l, boxTop, l + boxWidth, boxTop + boxHeight});
        Place(*m_checkBoxLabels[index], {l + boxWidth + kCheckBoxLabelGap, y, width - l, y + kCockpitCheckBoxLine});
        y += kCockpitCheckBoxLine;
    }
}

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
        Place(m_picture, {0, 0, width, height});
        const int closeRight = width - kInsideTopRight;
        const RECT close{closeRight - kCloseButtonSize, kInsideTopRight, closeRight,
                         kInsideTopRight + kCloseButtonSize};
        Place(m_closeButton, close);
        Place(m_clickAreas[0], {0, 0, close.left, height});
        Place(m_clickAreas[1], {close.left, close.bottom, width, height});
        return;
    }
    if (page == CockpitPage::kHostedControlWithoutHeader)
    {
        if (m_hosted != nullptr)
            Place(*m_hosted, {0, 0, m_hostedWidth, m_hostedHeight});
        Place(m_closeButton, {width - kInsideTopRight - kCloseButtonSize, kInsideTopRight, width - kInsideTopRight,
                              kInsideTopRight + kCloseButtonSize});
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
        if (m_hosted != nullptr)
            Place(*m_hosted, {0, header, m_hostedWidth, header + m_hostedHeight});
        return;
    }
    if (page == CockpitPage::kEmbeddedPage)
    {
        if (m_browser)
            Place(*m_browser, {0, header, width, height});
        return;
    }
    LayoutMessage(width, header, metrics);
}

void CCockpitCtrl::LayoutOptions(int width, int top, const CockpitMetrics& metrics)
{
    const int m = metrics.marginTop;
    const int l = metrics.marginLeft;
    int y = top + 2 * m;
    const int captionHeight = m_caption.GetLineHeight();
    Place(m_caption, {l, y, width - l, y + captionHeight});
    y += captionHeight + 2 * m;
    const int listHeight = kOptionsListLines * metrics.settingsLineHeight;
    Place(m_optionsList, {l, y, width - l, y + listHeight});
    y += listHeight;
    const int resetHeight = CockpitStyleInt(CockpitStyle::kSettingsResetHeight);
    const int resetWidth = std::min(m_resetButton.GetPreferredWidth() + 2 * l, width - 2 * l);
    const int resetTop = y + (metrics.settingsLineHeight - resetHeight) / 2;
    Place(m_resetButton,
          {(width - resetWidth) / 2, resetTop, (width - resetWidth) / 2 + resetWidth, resetTop + resetHeight});
}
