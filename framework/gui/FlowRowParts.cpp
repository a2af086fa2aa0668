#include "framework/gui/FlowRowParts.h"

namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr int kProgressRange = 100;
} // namespace

void CreateFlowRowButtons(CZoCtrl& row, std::initializer_list<FlowRowButton> buttons,
                          const std::function<void(CZoCtrl_Button&, const wchar_t* style)>& look)
{
    for (const FlowRowButton& each : buttons)
    {
        if (!each.button.GetSafeHwnd() &&
            !each.button.Create(L"", WS_CHILD | (each.visible ? WS_VISIBLE : 0), kStartRect, &row, each.id))
            continue;
        each.button.SetDrawOnParent(true, row.GetDrawTarget());
        look(each.button, each.style);
        each.button.SetLabelText(each.text.c_str(), 0);
    }
}

void CreateFlowRowParts(CZoCtrl& row, CZoCtrl_Image& icon, UINT iconId, CZoCtrl_ProgressBar& bar, UINT barId,
                        CZoCtrl_CheckBox& box, UINT boxId, const FlowRowPictures& pictures)
{
    if (icon.GetSafeHwnd() || icon.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, &row, iconId))
    {
        icon.SetDrawOnParent(true, row.GetDrawTarget());
        icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
    }
    if (bar.GetSafeHwnd() || bar.Create(L"", WS_CHILD, kStartRect, &row, barId))
    {
        bar.SetDrawOnParent(true, row.GetDrawTarget());
        (void)bar.SetImage(CZoCtrl_ProgressBar::kImageBackground, pictures.atlas, pictures.progressEmpty);
        (void)bar.SetImage(CZoCtrl_ProgressBar::kImageBar, pictures.atlas, pictures.progressFull);
        bar.SetRange(kProgressRange);
        bar.SetPos(0, false, false);
    }
    if (box.GetSafeHwnd() || box.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, &row, boxId))
    {
        box.SetDrawOnParent(true, row.GetDrawTarget());
        (void)box.SetCheckImages(pictures.atlas, pictures.box);
    }
}

void ShowFlowRowPart(CZoCtrl& part, bool shown, bool enabled)
{
    part.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    part.EnableWindow(enabled);
}

void TurnFlowRowButton(CZoCtrl_Button& button, bool wanted, bool& running, int frameMs)
{
    if (wanted == running)
        return;
    running = wanted;
    if (wanted)
        button.StartAnimation(frameMs, 0, 0);
    else
        button.StopAnimation();
}

bool DispatchFlowRowClick(WPARAM wParam, std::initializer_list<std::pair<UINT, std::function<void()>>> handlers)
{
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return false;
    for (const auto& [id, handler] : handlers)
        if (LOWORD(wParam) == id)
        {
            handler();
            return true;
        }
    return false;
}
