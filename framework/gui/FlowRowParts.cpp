/*
 * Builds the child controls of an update row and keeps them in step with the row's item. The
 * create functions can be called again: a control that already has a window skips Create and only
 * has its settings renewed. Looks come from the style lookup first, with the constants here as
 * fallback. Once the parts exist, the row shows, enables and animates them and passes its click
 * commands to the dispatcher, which keeps no state of its own.
 */
#include "framework/gui/FlowRowParts.h"

#include "toolkit/styles/StyleLookup.h"

namespace
{
// Only a size to be created with: nothing here moves the controls afterwards, so the row or page
// has to place them.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr int kProgressRange = 100;
// COLORREF holds blue, green, red from the high byte down: 0x17C0FF is red 255, green 192, blue
// 23, not the reverse.
constexpr COLORREF kButtonNormal = 0x17C0FF;
constexpr COLORREF kButtonOver = 0x62D5FF;
constexpr COLORREF kButtonDown = 0x0B96C9;
constexpr COLORREF kButtonDisabled = 0x7C7A79;
constexpr RECT kDummyIcon{9, 675, 36, 702};
constexpr RECT kLoadingStrip{263, 164, 467, 180};
} // namespace

void CreateFlowIgnoreHeading(CZoCtrl& page, CZoCtrl_Label& heading, UINT id, int size, COLORREF font,
                             const std::wstring& text)
{
    if (!heading.GetSafeHwnd() && !heading.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, &page, id))
        return;
    heading.SetDrawOnParent(true, &page);
    heading.SetFontSize(size);
    heading.SetTextColor(font);
    heading.SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    heading.SetText(text.c_str());
}

// A style that applies settles everything, and prefix and font then go unused. Otherwise each
// colour is looked up under its own key, so a look may name some and leave the rest to the
// constants: with prefix L"DRIVERUPDATE" the hover colour is asked for as
// DRIVERUPDATE_COLOR_BTN_SOLVE_OVER.
void ApplyFlowRowButtonLook(CZoCtrl_Button& button, const wchar_t* style, const std::wstring& prefix, COLORREF font)
{
    if (button.ApplyStyle(style))
        return;
    const auto color = [&prefix](const wchar_t* key, COLORREF fallback) {
        // The joined key is a temporary that lives until the call returns, so its c_str() may be
        // passed on but not kept.
        return GetStyleColor((prefix + key).c_str(), fallback);
    };
    const COLORREF text = color(L"_COLOR_BTN_SOLVE_FONT", font);
    button.SetBackgroundColors(color(L"_COLOR_BTN_SOLVE_DEF", kButtonNormal),
                               color(L"_COLOR_BTN_SOLVE_OVER", kButtonOver),
                               color(L"_COLOR_BTN_SOLVE_DOWN", kButtonDown),
                               color(L"_COLOR_BTN_SOLVE_DIS", kButtonDisabled), 0, false, static_cast<COLORREF>(-1));
    button.SetLabelColors(text, text, text, text, 0);
    button.SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    button.SetBold(true);
}

void CreateFlowRowButtons(CZoCtrl& row, std::initializer_list<FlowRowButton> buttons,
                          const std::function<void(CZoCtrl_Button&, const wchar_t* style)>& look)
{
    for (const FlowRowButton& each : buttons)
    {
        // A button that cannot be made is skipped and the others still follow. The visible flag
        // counts only at creation; a later call leaves the shown state alone.
        if (!each.button.GetSafeHwnd() &&
            !each.button.Create(L"", WS_CHILD | (each.visible ? WS_VISIBLE : 0), kStartRect, &row, each.id))
            continue;
        each.button.SetDrawOnParent(true, row.GetDrawTarget());
        look(each.button, each.style);
        each.button.SetLabelText(each.text.c_str(), 0);
    }
}

void CreateFlowRowLabels(CZoCtrl& row, std::initializer_list<FlowRowLabel> labels)
{
    for (const FlowRowLabel& each : labels)
    {
        if (!each.label.GetSafeHwnd() && !each.label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, &row, each.id))
            continue;
        each.label.SetDrawOnParent(true, row.GetDrawTarget());
        // The fallback font is set only when the style does not apply, so the two never mix.
        if (!each.label.ApplyStyle(each.style))
        {
            each.label.SetTextColor(each.color);
            each.label.SetFontSize(each.size);
            each.label.SetBold(each.bold);
            each.label.SetTextFormat(each.format);
            each.label.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        }
    }
}

FlowRowPictures FlowRowPicturesIn(const CString& atlas, const std::wstring& prefix)
{
    // Filled by position: the three rectangles share one type, so a changed order here or in
    // FlowRowPictures would compile and swap the pictures.
    return {atlas, GetStyleRect((prefix + L"_PROGRESSBAR_EMPTY").c_str(), kFlowRowProgressEmpty),
            GetStyleRect((prefix + L"_PROGRESSBAR_FULL").c_str(), kFlowRowProgressFull),
            GetStyleRect((prefix + L"_RECT_CHECKBOX_IGNORE").c_str(), kFlowRowIgnoreBox)};
}

RECT FlowRowLoadingStrip()
{
    return GetStyleRect(L"PRODUCTCTRL_RECT_BTN_LOADING", kLoadingStrip);
}

void ShowFlowRowIcon(CZoCtrl_Image& icon, const std::wstring& picture, const CString& atlas)
{
    if (picture.empty() || !icon.SetImage(CString(picture.c_str()), RECT{}))
        (void)icon.SetImage(atlas, GetStyleRect(L"DUMMYICON_RECT", kDummyIcon));
}

void CreateFlowRowParts(CZoCtrl& row, CZoCtrl_Image& icon, UINT iconId, CZoCtrl_ProgressBar& bar, UINT barId,
                        CZoCtrl_CheckBox& box, UINT boxId, const FlowRowPictures& pictures)
{
    // The three parts are independent: one that fails to be created loses only its own settings.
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
        // Calling this again for an existing bar also puts its progress back to 0.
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
    // Rows can call this on every refresh: with running false at first, wanted true, true, false
    // starts the animation once, does nothing, then stops it. The caller must keep one running
    // flag per button.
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
    // A command carries the notification code in the high word and the control id in the low word;
    // other notifications of the same button are left unhandled.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return false;
    for (const auto& [id, handler] : handlers)
        if (LOWORD(wParam) == id)
        {
            // Runs before the function returns, and the first entry with the id wins.
            handler();
            return true;
        }
    return false;
}
