#pragma once
// What the rows of the update pages (software, driver) share of making and
// showing their parts: the flow's buttons from a table in the page's look,
// the progress bar and the ignore box from the module's atlas, a part shown
// and enabled as its item says, a button's animation turned on or off only
// when that changed, and a click handed to its button's handler.
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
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

// Each button a child of row drawn on the row's draw target, given look(button, style) and its text.
void CreateFlowRowButtons(CZoCtrl& row, std::initializer_list<FlowRowButton> buttons,
                          const std::function<void(CZoCtrl_Button&, const wchar_t* style)>& look);
struct FlowRowPictures
{
    CString atlas;
    RECT progressEmpty{};
    RECT progressFull{};
    RECT box{};
};
// The row's icon (its picture centred), its hidden progress bar over 0 to 100 and its ignore box,
// the last two with the atlas's parts.
void CreateFlowRowParts(CZoCtrl& row, CZoCtrl_Image& icon, UINT iconId, CZoCtrl_ProgressBar& bar, UINT barId,
                        CZoCtrl_CheckBox& box, UINT boxId, const FlowRowPictures& pictures);
void ShowFlowRowPart(CZoCtrl& part, bool shown, bool enabled);
// running: whether the animation runs now, kept by the row.
void TurnFlowRowButton(CZoCtrl_Button& button, bool wanted, bool& running, int frameMs);
// A button's click command (wParam) runs its handler: true; anything else: false.
bool DispatchFlowRowClick(WPARAM wParam, std::initializer_list<std::pair<UINT, std::function<void()>>> handlers);
