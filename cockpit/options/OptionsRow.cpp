/*
 * Shows one row of the options list: a module's name, description and choice box, or the bare
 * reset row. CreateContent looks the module up by key and creates the children, Layout places
 * them, and PaintContent draws them into the row's own picture. A choice travels from the box
 * through WindowProc to the host as key and index; the row itself writes nothing into the
 * settings. m_hasContent stays false for a row without a module, and layout and drawing of the
 * children depend on it.
 */
#include "cockpit/options/OptionsRow.h"

#include "cockpit/options/OptionsDocument.h"
#include "cockpit/window/CockpitStyles.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "platform/Handles.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace cockpit
{
namespace
{
// Disabled children get no mouse or keyboard input, so clicks on a label reach the row instead.
constexpr DWORD kDrawnChild = WS_CHILD | WS_VISIBLE | WS_DISABLED;
constexpr UINT kNameId = 1;
constexpr UINT kDescriptionId = 2;
constexpr COLORREF kDefaultTextColor = 0xFFFFFF;
constexpr UINT kNameFormat = DT_LEFT | DT_BOTTOM | DT_SINGLELINE;
constexpr UINT kDescriptionFormat = DT_LEFT | DT_TOP | DT_WORDBREAK;

CString ChildText(SimpleXMLElement& module, const wchar_t* name)
{
    SimpleXMLElement* child = module.FindChild(name);
    return child != nullptr ? child->GetValue() : CString();
}

int ComboWidth()
{
    return GetStyleInt(L"COCKPIT_SETTINGS_COMBOBOX_WIDTH", 200);
}

int ComboHeight()
{
    return GetStyleInt(L"COCKPIT_SETTINGS_COMBOBOX_HEIGHT", 25);
}
} // namespace

// Both pointers are kept without ownership and must stay valid while the row uses them. Either may
// be null: without settings the row stays empty, without a host choices are not reported.
CCockpitOptionsRow::CCockpitOptionsRow(SimpleXMLElement* settings, std::wstring key, IOptionsRowHost* host)
    : m_settings(settings), m_key(std::move(key)), m_host(host)
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)));
}

bool CCockpitOptionsRow::IsResetRow() const
{
    return _wcsicmp(m_key.c_str(), kOptionsResetRow) == 0;
}

void CCockpitOptionsRow::CreateContent()
{
    // These early returns leave m_hasContent false, so the row keeps its height but has no
    // children.
    if (m_settings == nullptr || m_key.empty() || IsResetRow())
        return;
    SimpleXMLElement* module = m_settings->FindChild(m_key.c_str());
    if (module == nullptr)
        return;
    // The module's own texts are looked up with this section; the three choice texts below are
    // shared and need none.
    const CString section = ChildText(*module, L"CheckModuleName");
    const auto makeLabel = [&](CZoCtrl_Label& label, UINT id, const wchar_t* style, int size, UINT format) {
        (void)label.Create(L"", kDrawnChild, RECT{0, 0, 10, 10}, this, id);
        label.SetDrawOnParent(true, GetDrawTarget());
        // The fixed size, colour and format serve only when the style cannot be applied.
        if (!label.ApplyStyle(style))
        {
            label.SetFontSize(size);
            label.SetTextColor(kDefaultTextColor);
            label.SetTextFormat(format);
        }
    };
    makeLabel(m_name, kNameId, L"COCKPITCTRL_LBL_LISTITEM", 16, kNameFormat);
    // Set after makeLabel, so the name is bold whether the style or the fallback was used.
    m_name.SetBold(true);
    makeLabel(m_description, kDescriptionId, L"COCKPITCTRL_LBL_LISTITEM_DESCRIPTION", 13, kDescriptionFormat);
    m_name.SetText(LoadLocalizedString(ChildText(*module, L"ids_name"), true, section));
    m_description.SetText(LoadLocalizedString(ChildText(*module, L"ids_description"), true, section));

    // The order must match kOptionDisabled, kOptionEnabled and kOptionAutomatic (0, 1, 2): the
    // selection indexes this array, and the box's index goes to the host as it is.
    const CString items[] = {LoadLocalizedString(L"IDS_OPTIONS_DISABLED", true),
                             LoadLocalizedString(L"IDS_OPTIONS_ENABLED", true),
                             LoadLocalizedString(L"IDS_OPTIONS_AUTO", true)};
    if (m_choice.CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, ComboWidth(), ComboHeight()}, this, kComboId))
    {
        m_choice.SetDrawOnParent(true, GetDrawTarget());
        const COLORREF state = GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_CBOX_STATE", 0xF0F0F0);
        const COLORREF over = GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_CBOX_STATE_BUTTON_OVER", 0xFFFFFF);
        const COLORREF text =
            GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_CBOX_TEXT", CockpitStyleColor(CockpitStyle::kBackground));
        // The first item comes in through Initialize and the others through AddItem, which keeps
        // the box's indices equal to those of the array.
        m_choice.Initialize(items[0], text, text,
                            GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_CBOX_STATE_OVERLAY_BG", over),
                            GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_CBOX_STATE_OVERLAY_ACTIVE", state),
                            GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_CBOX_STATE_BUTTON_DEF", state), over,
                            GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_CBOX_STATE_BUTTON_DOWN", 0xDCDCDC), 0);
        m_choice.AddItem(items[1]);
        const bool automatic = OffersAutomaticSolve(*module);
        if (automatic)
            m_choice.AddItem(items[2]);
        // OptionsSelection gives 2 only if the module offers the third choice, so the text shown
        // is one the box holds. With "autosolve" 1 but no "automodepossible", it gives 1 and
        // items[1] is shown.
        m_choice.SetShownText(items[OptionsSelection(*module)]);
    }
    // Set even if the box could not be created, which is why Layout and PaintContent test its
    // window separately. It must precede Layout, which otherwise returns at once.
    m_hasContent = true;
    Layout();
}

int CCockpitOptionsRow::GetItemHeight()
{
    if (IsResetRow())
        return CockpitStyleInt(CockpitStyle::kSettingsResetHeight) + 2 * CockpitStyleInt(CockpitStyle::kMarginTop);
    // The taller of box and line wins, so a small line height does not cut off the box.
    return std::max(ComboHeight(), CockpitStyleInt(CockpitStyle::kSettingsLineHeight));
}

void CCockpitOptionsRow::Layout()
{
    if (!m_hasContent || m_hWnd == nullptr)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    const int margin = CockpitStyleInt(CockpitStyle::kMarginLeft);
    const int comboWidth = ComboWidth();
    const int comboHeight = ComboHeight();
    // With a width of 500, a margin of 10 and a box of 200, the texts get 280. The minimum of 1
    // keeps the width positive in a very narrow row.
    const int textWidth = std::max(width - 2 * margin - comboWidth, 1);
    const int nameHeight = m_name.GetLineHeight();
    const bool hasDescription = !m_description.GetText().IsEmpty();
    const int descriptionHeight = hasDescription ? m_description.GetTextHeight(textWidth) : 0;
    if (hasDescription)
    {
        // Name and description are centred as one block: in a height of 60, with 20 for the name
        // and 16 for the description, the name starts at 12 and the description at 32. A block
        // taller than the row starts at 0 and runs over the bottom.
        const int top = std::max((height - nameHeight - descriptionHeight) / 2, 0);
        m_name.SetWindowPos(nullptr, 0, top, textWidth, nameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        m_description.SetWindowPos(nullptr, 0, top + nameHeight, textWidth, descriptionHeight,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    else
        m_name.SetWindowPos(nullptr, 0, 0, textWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_choice.GetSafeHwnd() != nullptr)
        m_choice.SetWindowPos(nullptr, width - margin - comboWidth, (height - comboHeight) / 2, comboWidth, comboHeight,
                              SWP_NOZORDER | SWP_NOACTIVATE);
}

void CCockpitOptionsRow::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (m_hasContent)
    {
        m_name.DrawTo(dc, alpha);
        m_description.DrawTo(dc, alpha);
        if (m_choice.GetSafeHwnd() != nullptr)
            m_choice.DrawTo(dc, alpha);
    }
    if (IsResetRow())
        return;
    RECT line = rect;
    // FillRect leaves out the bottom edge, so a row ending at 60 gets its line on pixel row 59.
    line.top = line.bottom - 1;
    const UniqueBrush brush(CreateSolidBrush(
        GetStyleColor(L"COCKPITCTRL_COLOR_SETTINGS_LINEBORDER", CockpitStyleColor(CockpitStyle::kHeaderBackground))));
    FillRect(dc, &line, brush.Get());
}

LRESULT CCockpitOptionsRow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a host the message goes on to the base class like any other.
    if (message == CZoCtrl_ComboBox::kItemChosen && LOWORD(wParam) == kComboId && m_host != nullptr)
    {
        const int index = m_choice.GetCurSel();
        // A negative index means nothing is selected; it is not reported, as the host expects a
        // combo index.
        if (index >= 0)
            m_host->OnOptionChosen(m_key, index);
        return 0;
    }
    return CZoCtrl_ListItemCtrl::WindowProc(message, wParam, lParam);
}
} // namespace cockpit
