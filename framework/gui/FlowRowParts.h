#pragma once
// What the rows of the update pages (software, driver) share of making and
// showing their parts: the flow's buttons from a table in the page's look,
// the progress bar and the ignore box from the module's atlas, a part shown
// and enabled as its item says, a button's animation turned on or off only
// when that changed, and a click handed to its button's handler.
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

struct FlowRowButton
{
    CZoCtrl_Button& button;
    UINT id;
    bool visible;
    const wchar_t* style;
    std::wstring text;
};

// The update page's heading over the rows' ignore boxes, drawn on the page, centred.
void CreateFlowIgnoreHeading(CZoCtrl& page, CZoCtrl_Label& heading, UINT id, int size, COLORREF font,
                             const std::wstring& text);
// A flow button in its style, else in the page's solve-button colours (the look's keys prefix +
// L"_COLOR_BTN_SOLVE_DEF", _OVER, _DOWN, _DIS, _FONT; font the text's colour without one), bold and centred.
void ApplyFlowRowButtonLook(CZoCtrl_Button& button, const wchar_t* style, const std::wstring& prefix, COLORREF font);
// Each button a child of row drawn on the row's draw target, given look(button, style) and its text.
void CreateFlowRowButtons(CZoCtrl& row, std::initializer_list<FlowRowButton> buttons,
                          const std::function<void(CZoCtrl_Button&, const wchar_t* style)>& look);
struct FlowRowLabel
{
    CZoCtrl_Label& label;
    UINT id;
    const wchar_t* style;
    // The font when the page's look has no style of that name.
    int size;
    bool bold;
    COLORREF color;
    UINT format;
};
// Each label a visible child of row drawn on the row's draw target, in its style, else in its own font, ellipsed.
void CreateFlowRowLabels(CZoCtrl& row, std::initializer_list<FlowRowLabel> labels);
struct FlowRowPictures
{
    CString atlas;
    RECT progressEmpty{};
    RECT progressFull{};
    RECT box{};
};
// Where the row's pictures stand in the module's atlas when the page's look names no place.
inline constexpr RECT kFlowRowProgressEmpty{445, 37, 569, 65};
inline constexpr RECT kFlowRowProgressFull{578, 37, 702, 65};
inline constexpr RECT kFlowRowIgnoreBox{141, 173, 181, 253};
// The progress bar and ignore box in atlas, where the look named by prefix (e.g. L"DRIVERUPDATE") puts them.
[[nodiscard]] FlowRowPictures FlowRowPicturesIn(const CString& atlas, const std::wstring& prefix);
// The strip of the turning buttons' frames in the atlas.
[[nodiscard]] RECT FlowRowLoadingStrip();
// The item's picture, loaded with the item (the cache's copy), else the atlas's stand-in.
void ShowFlowRowIcon(CZoCtrl_Image& icon, const std::wstring& picture, const CString& atlas);
// The row's icon (its picture centred), its hidden progress bar over 0 to 100 and its ignore box,
// the last two with the atlas's parts.
void CreateFlowRowParts(CZoCtrl& row, CZoCtrl_Image& icon, UINT iconId, CZoCtrl_ProgressBar& bar, UINT barId,
                        CZoCtrl_CheckBox& box, UINT boxId, const FlowRowPictures& pictures);
void ShowFlowRowPart(CZoCtrl& part, bool shown, bool enabled);
// running: whether the animation runs now, kept by the row.
void TurnFlowRowButton(CZoCtrl_Button& button, bool wanted, bool& running, int frameMs);
// A button's click command (wParam) runs its handler: true; anything else: false.
bool DispatchFlowRowClick(WPARAM wParam, std::initializer_list<std::pair<UINT, std::function<void()>>> handlers);
