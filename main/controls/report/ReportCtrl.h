#pragma once
// The report panel docked along the bottom edge of the main window. Until it
// holds reports it stays collapsed to its show-button strip and asks not to
// be painted; the dialog places it by GetCollapsedOffset and paints it when
// ShouldPaint.
#include "toolkit/controls/ZoCtrl.h"

class CReportCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CReportCtrl";
    static constexpr UINT kControlId = 1002;
    static constexpr int kDefaultHeight = 120;
    static constexpr int kDefaultShowButtonHeight = 10;

    CReportCtrl();
    bool Create(CWnd* parent);
    // 0 while open; "REPORTCTRL_HEIGHT" minus "REPORTCTRL_SHOWBUTTON_HEIGHT" while collapsed.
    int GetCollapsedOffset();
    // Open, or collapsed with a report to show again.
    bool ShouldPaint();

  private:
    bool m_collapsed = true;
    bool m_hasEntries = false;
};
