#pragma once
// What the pop-up's files share: its children's ids and sizes, and the small
// helpers that place, show and style a child only when its window exists.
#include "toolkit/controls/ZoCtrlLabel.h"

#include <windows.h>

namespace cockpit
{
namespace CockpitCtrlParts
{
constexpr UINT kLogoId = 2269;
constexpr UINT kHeaderLabelId = 2266;
constexpr UINT kCaptionId = 2268;
constexpr UINT kMainTextId = 2267;
constexpr UINT kPictureId = 2270;
constexpr UINT kClickAreaId = 4284;
constexpr UINT kCheckBoxLabelId = 2;
constexpr UINT kIconId = 1;
constexpr UINT kOptionsListId = 1;
constexpr UINT kBrowserId = 2264;
constexpr DWORD kDrawnChild = WS_CHILD | WS_VISIBLE | WS_DISABLED;
constexpr UINT kPlaceFlags = SWP_NOZORDER | SWP_NOACTIVATE;
constexpr int kDefaultCaptionSize = 18;
constexpr int kDefaultTextSize = 14;
constexpr COLORREF kDefaultTextColor = 0xFFFFFF;
// Left, vertically centred, one line.
constexpr UINT kCheckBoxLabelFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr RECT kNoPart{0, 0, 0, 0};

inline void Place(CWnd& control, const RECT& r)
{
    if (control.GetSafeHwnd() != nullptr)
        ::SetWindowPos(control.GetSafeHwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, kPlaceFlags);
}

inline void ShowPart(CWnd& control, bool shown)
{
    if (control.GetSafeHwnd() != nullptr)
        ::ShowWindow(control.GetSafeHwnd(), shown ? SW_SHOWNA : SW_HIDE);
}

inline bool PartShown(const CWnd& control)
{
    return control.GetSafeHwnd() != nullptr && ::IsWindowVisible(control.GetSafeHwnd());
}

inline void StyleLabel(CZoCtrl_Label& label, const wchar_t* style, int size, bool bold)
{
    if (!label.ApplyStyle(style))
    {
        label.SetFontSize(size);
        label.SetBold(bold);
        label.SetTextColor(kDefaultTextColor);
    }
}
} // namespace CockpitCtrlParts
} // namespace cockpit
