/*
 * Gives the headline and value labels their format, font and colour, places them, and builds the
 * path of a module's DLL. The styling functions do not touch a label's position; placing skips a
 * label that has no window yet, so it has to be done again once the window exists.
 */
#include "main/controls/widgets/WidgetLooks.h"

#include "foundation/paths/KvPath.h"
#include "toolkit/fonts/ToolkitFonts.h"

namespace
{
constexpr int kHeadlineSize = 14;
constexpr double kHeadlineLineSpacing = 0.8;
constexpr int kValueSize = 32;
constexpr int kLightWeight = 1;
constexpr UINT kHeadlineFormat = DT_CENTER | DT_NOPREFIX;
// DT_BOTTOM takes effect only together with DT_SINGLELINE.
constexpr UINT kValueFormat = DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX;
} // namespace

namespace WidgetLooks
{
std::wstring ModulePathInProgramFolder(const wchar_t* name)
{
    KvOSAL::KvPath path(KvOSAL::KvFolderId::ProgramFolder, L"modules");
    (void)path.AppendComponent(name);
    path.SetFileName((std::wstring(name) + L".dll").c_str());
    return path.GetPath();
}

void MakeHeadline(CZoCtrl_Label& label, COLORREF color, const wchar_t* textId)
{
    label.SetTextFormat(kHeadlineFormat);
    label.SetFontSize(kHeadlineSize);
    label.SetLineSpacing(kHeadlineLineSpacing);
    label.SetBold(true);
    label.SetTextColor(color);
    label.SetTextById(textId);
}

void MakeValueLabel(CZoCtrl_Label& label, COLORREF color)
{
    label.SetTextFormat(kValueFormat);
    label.SetTextColor(color);
    label.SetFont(GetStyleFontFace(kLightWeight), color, kValueSize, true, false, false);
}

void PlaceHeadlineAndValue(CZoCtrl_Label& headline, CZoCtrl_Label& value, int width, int height)
{
    // Two lines are reserved even for a one-line headline.
    if (headline.GetSafeHwnd())
        headline.SetWindowPos(nullptr, 0, kHeadlineTop, width, 2 * headline.GetLineHeight(), SWP_NOREDRAW);
    // With a height of 200 the value box runs from 144 to 190, leaving 10 pixels below it.
    if (value.GetSafeHwnd())
        value.SetWindowPos(nullptr, 0, height - kValueBottomSpace, width, kValueHeight, SWP_NOREDRAW);
}
} // namespace WidgetLooks
