/*
 * Shows the band at the foot of a window: a logo at the left with an arrow at its right edge, and
 * beside them a text that changes with time. Create makes the three children, shows the first text
 * and starts a timer. Each tick moves m_textCounter on, shows the text that belongs to it and sets
 * the timer again, until OnDestroy stops it. The children draw on the band's target, so
 * PaintContent draws them and Layout only places them.
 */
#include "main/controls/foot/AltivoFootCtrl.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

#include <string>

namespace
{
constexpr UINT kChildId = 1;
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr COLORREF kDefaultBackground = RGB(255, 191, 23);
constexpr COLORREF kDefaultFont = RGB(58, 58, 58);
constexpr RECT kLogoPart{0, 0, 105, 33};
constexpr RECT kArrowPart{25, 68, 45, 82};
constexpr UINT kTextFormat = 0x824;
constexpr int kTextFontSize = 13;
constexpr UINT kPlaceFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;

CString AtlasPath()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

// Text numbers start at 1, so TextKey(1) is IDS_FOOTCTRL_TEXT_1.
CString TextKey(int number)
{
    return CString((L"IDS_FOOTCTRL_TEXT_" + std::to_wstring(number)).c_str());
}
} // namespace

// Whole-number division drops the rest: an offset of 5 moves the text down by 2.
int FootTextTop(int topOffset)
{
    return topOffset / 2;
}

CAltivoFootCtrl::CAltivoFootCtrl()
{
    RegisterWindowClass(kClassName, nullptr);
}

bool CAltivoFootCtrl::Create(CWnd* parent)
{
    if (!m_hWnd && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kStartRect, parent, kControlId))
        return false;
    // The colour is set by hand only when the style can't be applied; the children below follow
    // the same pattern.
    if (!ApplyStyle(L"FOOTCTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"FOOTCTRL_COLOR_BG", kDefaultBackground));
        SetTransparent(false);
    }

    if (m_companyLogo.GetSafeHwnd() || m_companyLogo.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kChildId))
    {
        m_companyLogo.SetDrawOnParent(true, m_drawTarget);
        if (!m_companyLogo.ApplyStyle(L"ADVERTISE_IMAGE"))
        {
            (void)m_companyLogo.SetImage(AtlasPath(), GetStyleRect(L"FOOTCTRL_RECT_LOGO_COMPANY", kLogoPart));
            m_companyLogo.SetDrawMode(CZoCtrl_Image::kModeCentre);
            m_companyLogo.SetTransparent(false);
            // The logo's own colour comes first, then the band's, then the built-in default, so a
            // style that sets only the band's colour still gets a matching logo.
            m_companyLogo.SetBackgroundColor(GetStyleColor(L"FOOTCTRL_COLOR_COMPANY_LOGO_BG",
                                                           GetStyleColor(L"FOOTCTRL_COLOR_BG", kDefaultBackground)));
        }
    }
    if (m_arrowImage.GetSafeHwnd() || m_arrowImage.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kChildId))
    {
        m_arrowImage.SetDrawOnParent(true, m_drawTarget);
        (void)m_arrowImage.SetImage(AtlasPath(), GetStyleRect(L"FOOTCTRL_RECT_LOGO_ARROW", kArrowPart));
        m_arrowImage.SetDrawMode(CZoCtrl_Image::kModeCentre);
    }
    if (m_textLabel.GetSafeHwnd() || m_textLabel.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kChildId))
    {
        m_textLabel.SetDrawOnParent(true, m_drawTarget);
        if (!m_textLabel.ApplyStyle(L"LABEL_ADVERTISE"))
        {
            m_textLabel.SetTextColor(GetStyleColor(L"FOOTCTRL_COLOR_FONT", kDefaultFont));
            m_textLabel.SetTextFormat(kTextFormat);
            m_textLabel.SetFontSize(kTextFontSize);
            m_textLabel.SetTextTrimming(Gdiplus::StringTrimmingWord);
        }
        // A second Create starts the cycle anew; the count of changes goes on.
        ShowText(TextKey(1));
        ArmTimer();
    }
    Layout();
    return true;
}

void CAltivoFootCtrl::ShowText(const CString& key)
{
    m_textKey = key;
    m_textLabel.SetTextById(key);
}

void CAltivoFootCtrl::ArmTimer()
{
    // Giving SetTimer the id of a running timer replaces that timer, so a second Create doesn't
    // leave two of them changing the text.
    m_timerId = ::SetTimer(m_hWnd, m_timerId, kTextMilliseconds, nullptr);
}

void CAltivoFootCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (m_textLabel.GetSafeHwnd())
        m_textLabel.SetWindowPos(nullptr, kTextX, FootTextTop(GetStyleInt(L"FOOTCTRL_TOP_OFFSET", 0)),
                                 width - 260 - kRightRoom, height, kPlaceFlags);
    if (m_companyLogo.GetSafeHwnd())
    {
        m_companyLogo.SetWindowPos(nullptr, 0, 0, kLogoWidth, height, kPlaceFlags);
        // The logo must be placed first, because the arrow is set against its right edge. With
        // kArrowPart, 45 - 25 = 20 pixels wide, it covers the logo's last 20 pixels.
        if (m_arrowImage.GetSafeHwnd())
        {
            const int arrowWidth = m_arrowImage.GetImageWidth();
            m_arrowImage.SetWindowPos(nullptr, m_companyLogo.GetRight() - arrowWidth, 0, arrowWidth, height,
                                      kPlaceFlags);
        }
    }
    Redraw(false);
}

void CAltivoFootCtrl::PaintContent(HDC dc, const RECT&, float alpha)
{
    // The arrow lies over the logo, whose background can be opaque, so it has to be drawn after
    // it.
    m_textLabel.DrawTo(dc, alpha);
    m_companyLogo.DrawTo(dc, alpha);
    m_arrowImage.DrawTo(dc, alpha);
}

void CAltivoFootCtrl::OnTimer(UINT_PTR id)
{
    ::KillTimer(m_hWnd, id);
    // Without the label the timer is not set again and the cycle ends.
    if (m_textLabel.GetSafeHwnd())
    {
        ++m_textCounter;
        // The counter only grows and the remainder picks the text: if kTextCount were 3, the
        // counts 1, 2 and 3 would give the texts 2, 3 and 1.
        ShowText(TextKey(m_textCounter % kTextCount + 1));
        Redraw(false);
        ArmTimer();
    }
    CZoCtrl::OnTimer(id);
}

void CAltivoFootCtrl::OnDestroy()
{
    // Done before the base class handles the message, while the window handle is still there to
    // name the timer.
    if (m_hWnd)
        ::KillTimer(m_hWnd, m_timerId);
    CZoCtrl::OnDestroy();
}
