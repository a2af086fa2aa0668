/*
 * Gives the driver page and its rows one shared atlas path and one button look, so their buttons
 * keep the same style group.
 */
#include "modules/drivefresh/page/DriverPageLooks.h"

#include "foundation/paths/InstallConfig.h"
#include "framework/gui/FlowRowParts.h"

namespace drivefresh
{
CString DriverAtlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

void ApplyDriverButtonLook(CZoCtrl_Button& button, const wchar_t* styleKey)
{
    ApplyFlowRowButtonLook(button, styleKey, L"DRIVERUPDATE", kDriverFontDefault);
    button.SetTextCase(1);
}
} // namespace drivefresh
