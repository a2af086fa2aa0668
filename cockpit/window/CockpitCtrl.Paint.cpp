// The pop-up's paint: background, header band and the children that draw on it.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitChildLayout.h"
#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "cockpit/window/CockpitStyles.h"
#include "platform/Handles.h"

namespace cockpit
{
using namespace CockpitCtrlParts;

// Paints from back to front in a fixed order, so a later part covers an earlier one; the fade's
// alpha is handed to the background and to each part.
void CCockpitCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!::IsWindowVisible(m_hWnd))
        return;
    const int page = m_page.load();
    // Taking a message only marks its view as not built. Whichever comes first, this paint or a
    // fade step, builds it.
    if (m_current && !m_viewBuilt && IsMessagePage(page))
        BuildMessageView();
    FillBackground(dc, rect, alpha);
    RECT band = rect;
    band.bottom = band.top + HeaderHeight();
    // A header height of 0 leaves an empty band, and no brush is made.
    if (band.bottom > band.top)
    {
        const UniqueBrush brush(CreateSolidBrush(CockpitStyleColor(CockpitStyle::kHeaderBackground)));
        FillRect(dc, &band, brush.Get());
    }
    const auto draw = [&](CZoCtrl& part) {
        // Parts without a window, or hidden for this page, are skipped here, so the list below
        // need not know each page's parts.
        if (PartShown(part))
            part.DrawTo(dc, alpha);
    };
    draw(m_logo);
    draw(m_headerLabel);
    draw(m_caption);
    draw(m_mainText);
    draw(m_picture);
    draw(m_resetButton);
    if (page == CockpitPage::kMessage)
    {
        for (auto& button : m_actionButtons)
            draw(*button);
        for (auto& box : m_checkBoxes)
            draw(*box);
        for (auto& label : m_checkBoxLabels)
            draw(*label);
        if (m_icon)
            draw(*m_icon);
    }
    if (IsHostedPage(page) && m_hosted != nullptr)
        draw(*m_hosted);
    // Drawn last, so that neither a picture nor a hosted control covers it.
    draw(m_closeButton);
}
} // namespace cockpit
