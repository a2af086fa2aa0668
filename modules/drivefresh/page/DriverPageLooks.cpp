#include "modules/drivefresh/page/DriverPageLooks.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

namespace drivefresh
{
namespace
{
constexpr COLORREF kButtonNormal = 0x17C0FF;
constexpr COLORREF kButtonOver = 0x62D5FF;
constexpr COLORREF kButtonDown = 0x0B96C9;
constexpr COLORREF kButtonDisabled = 0x7C7A79;
constexpr UINT kCentredSingleLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
} // namespace

CString DriverAtlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

void ApplyDriverButtonLook(CZoCtrl_Button& button, const wchar_t* styleKey)
{
    if (!button.ApplyStyle(styleKey))
    {
        const COLORREF text = GetStyleColor(L"DRIVERUPDATE_COLOR_BTN_SOLVE_FONT", kDriverFontDefault);
        button.SetBackgroundColors(GetStyleColor(L"DRIVERUPDATE_COLOR_BTN_SOLVE_DEF", kButtonNormal),
                                   GetStyleColor(L"DRIVERUPDATE_COLOR_BTN_SOLVE_OVER", kButtonOver),
                                   GetStyleColor(L"DRIVERUPDATE_COLOR_BTN_SOLVE_DOWN", kButtonDown),
                                   GetStyleColor(L"DRIVERUPDATE_COLOR_BTN_SOLVE_DIS", kButtonDisabled), 0, false,
                                   static_cast<COLORREF>(-1));
        button.SetLabelColors(text, text, text, text, 0);
        button.SetTextFormat(kCentredSingleLine);
        button.SetBold(true);
    }
    button.SetTextCase(1);
}
} // namespace drivefresh
