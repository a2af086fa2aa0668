#include "modules/softrefresh/page/SoftwarePageLooks.h"

#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

namespace softrefresh
{
namespace
{
// Colours as COLORREF (blue, green, red from the high byte down).
constexpr COLORREF kButtonNormal = 0x17C0FF;
constexpr COLORREF kButtonOver = 0x62D5FF;
constexpr COLORREF kButtonDown = 0x0B96C9;
constexpr COLORREF kButtonDisabled = 0x7C7A79;
constexpr UINT kCentredSingleLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
} // namespace

CString SoftwareAtlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

COLORREF SoftwareFontColor()
{
    return GetStyleColor(L"SOFTWAREUPDATE_COLOR_FONT", kSoftwareFontDefault);
}

int SoftwareColumnWidth()
{
    return GetStyleInt(L"SOFTWAREUPDATE_BTN_WIDTH", kSoftwareColumnWidth);
}

void ApplySoftwareButtonLook(CZoCtrl_Button& button, const wchar_t* styleKey)
{
    if (button.ApplyStyle(styleKey))
        return;
    const COLORREF text = GetStyleColor(L"SOFTWAREUPDATE_COLOR_BTN_SOLVE_FONT", kSoftwareFontDefault);
    button.SetBackgroundColors(GetStyleColor(L"SOFTWAREUPDATE_COLOR_BTN_SOLVE_DEF", kButtonNormal),
                               GetStyleColor(L"SOFTWAREUPDATE_COLOR_BTN_SOLVE_OVER", kButtonOver),
                               GetStyleColor(L"SOFTWAREUPDATE_COLOR_BTN_SOLVE_DOWN", kButtonDown),
                               GetStyleColor(L"SOFTWAREUPDATE_COLOR_BTN_SOLVE_DIS", kButtonDisabled), 0, false,
                               static_cast<COLORREF>(-1));
    button.SetLabelColors(text, text, text, text, 0);
    button.SetTextFormat(kCentredSingleLine);
    button.SetBold(true);
}
} // namespace softrefresh
