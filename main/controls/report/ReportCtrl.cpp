#include "main/controls/report/ReportCtrl.h"

#include "toolkit/styles/StyleLookup.h"

namespace
{
constexpr COLORREF kPanelBackground = 0xBD7D00;
constexpr RECT kInitialRect{0, 0, 10, 10};
} // namespace

CReportCtrl::CReportCtrl()
{
    RegisterWindowClass(kClassName, nullptr);
}

bool CReportCtrl::Create(CWnd* parent)
{
    if (!GetSafeHwnd() && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kInitialRect, parent, kControlId))
        return false;
    if (!ApplyStyle(L"REPORTCTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"REPORTCTRL_BG", kPanelBackground));
        SetTransparent(false);
    }
    return true;
}

int CReportCtrl::GetCollapsedOffset()
{
    if (!m_collapsed)
        return 0;
    return GetStyleInt(L"REPORTCTRL_HEIGHT", kDefaultHeight) -
           GetStyleInt(L"REPORTCTRL_SHOWBUTTON_HEIGHT", kDefaultShowButtonHeight);
}

bool CReportCtrl::ShouldPaint()
{
    return !m_collapsed || m_hasEntries;
}
