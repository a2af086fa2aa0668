/*
 * Gives the software update page its looks by asking the style lookups under SOFTWAREUPDATE keys
 * and handing over the coded values as defaults, so page and rows share the same font colour,
 * column width and button look.
 */
#include "modules/softrefresh/page/SoftwarePageLooks.h"

#include "foundation/paths/InstallConfig.h"
#include "framework/gui/FlowRowParts.h"
#include "toolkit/styles/StyleLookup.h"

namespace softrefresh
{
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
    ApplyFlowRowButtonLook(button, styleKey, L"SOFTWAREUPDATE", kSoftwareFontDefault);
}
} // namespace softrefresh
