#include "main/window/wizard/SettingsWizardListItemCtrl.h"

#include "main/window/settings/DialogLooks.h"
#include "main/window/settings/DialogServices.h"

#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

#include <string>

namespace
{
constexpr UINT kStaticId = 1;
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kTextRect{0, 0, 10, 10};
constexpr int kHeadlineSize = 36;
constexpr int kDescriptionSize = 16;
constexpr int kColumnTextSize = 12;
constexpr int kCodedChoiceWidth = 140;
constexpr int kCodedChoiceHeight = 44;
constexpr int kChoiceCornerRadius = 6;
constexpr int kChoiceTickSize = 15;

struct KindTexts
{
    const wchar_t* headline;
    const wchar_t* description;
    std::array<const wchar_t*, CSettingsWizardListItemCtrl::kColumns> sublines;
    std::array<const wchar_t*, CSettingsWizardListItemCtrl::kColumns> captions;
    // Selected and not selected style of each choice button.
    std::array<const wchar_t*, CSettingsWizardListItemCtrl::kColumns> selected;
    std::array<const wchar_t*, CSettingsWizardListItemCtrl::kColumns> unselected;
};

const KindTexts kVidararidTexts{
    L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_HEADLINE",
    L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_DESCRIPTION",
    {L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_SUBLINE1", L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_SUBLINE2",
     L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_SUBLINE3"},
    {L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_BTN1", L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_BTN2",
     L"IDS_SETTINGSWIZARDDLG_ITEM_VIDARARID_BTN3"},
    {L"BTN_SETTINGSWIZARDDLG_VIDARARID_ACTIVE_WARN", L"BTN_SETTINGSWIZARDDLG_VIDARARID_ACTIVE_SCAN",
     L"BTN_SETTINGSWIZARDDLG_VIDARARID_ACTIVE_OFF"},
    {L"BTN_SETTINGSWIZARDDLG_VIDARARID_WARN", L"BTN_SETTINGSWIZARDDLG_VIDARARID_SCAN",
     L"BTN_SETTINGSWIZARDDLG_VIDARARID_OFF"},
};

const KindTexts kAutoCheckTexts{
    L"IDS_SETTINGSWIZARDDLG_ITEM_AUTOCHECK_HEADLINE",
    L"IDS_SETTINGSWIZARDDLG_ITEM_AUTOCHECK_DESCRIPTION",
    {L"IDS_SETTINGSWIZARDDLG_ITEM_AUTOCHECK_SUBLINE1", L"IDS_SETTINGSWIZARDDLG_ITEM_AUTOCHECK_SUBLINE2", nullptr},
    {L"IDS_SETTINGSWIZARDDLG_ITEM_AUTOCHECK_BTN1", L"IDS_SETTINGSWIZARDDLG_ITEM_AUTOCHECK_BTN2", nullptr},
    {L"BTN_SETTINGSWIZARDDLG_AUTOCHECK_ACTIVE_ON", L"BTN_SETTINGSWIZARDDLG_AUTOCHECK_ACTIVE_OFF", nullptr},
    {L"BTN_SETTINGSWIZARDDLG_AUTOCHECK_ON", L"BTN_SETTINGSWIZARDDLG_AUTOCHECK_OFF", nullptr},
};

const KindTexts& TextsOf(int kind)
{
    return kind == CSettingsWizardListItemCtrl::kKindAutoCheck ? kAutoCheckTexts : kVidararidTexts;
}

// The key keeps the spelling the style library has always been given.
COLORREF FontColor()
{
    return GetStyleColor(L"ETTINGSWIZARDDLG_FONT", GetStyleColor(L"SETTINGSDLG_FONT", 0xFFFFFF));
}

int MarginLeft()
{
    return GetStyleInt(L"SETTINGSWIZARDDLG_MARGIN_LEFT", GetStyleInt(L"SETTINGSDLG_MARGIN_LEFT", 30));
}

int MarginButtons()
{
    return GetStyleInt(L"SETTINGSWIZARDDLG_MARGIN_BTNS", GetStyleInt(L"SETTINGSDLG_MARGIN_BTNS", 15));
}
// Without the style library a choice would have no picture and no size: it
// is drawn as a tile naming its option, white when chosen, so every option
// can be read and the chosen one told apart at a glance.
void ApplyCodedChoiceLook(CZoCtrl_Button& button, const wchar_t* optionKey, bool selected)
{
    const COLORREF tile = selected ? 0xFFFFFF : 0xD8A45A;
    button.SetBackgroundColors(tile, 0xFFFFFF, 0xDCDCDC, 0x464646, kChoiceCornerRadius, false,
                               CZoCtrl_Button::kGradientFromNormal);
    // The hover and pressed tiles are light, so the name turns dark on them.
    const COLORREF dark = SettingsBackgroundColor();
    const COLORREF name = selected ? dark : 0xFFFFFF;
    button.SetLabelColors(name, dark, dark, name, 0);
    button.SetFontSize(kChoiceTickSize);
    button.SetBold(true);
    button.SetLabelTextById(optionKey, 0);
}

int ChoiceWidth(CZoCtrl_Button& button)
{
    const int width = button.GetStateImageWidth();
    return width > 0 ? width : kCodedChoiceWidth;
}

int ChoiceHeight(CZoCtrl_Button& button)
{
    const int height = button.GetStateImageHeight();
    return height > 0 ? height : kCodedChoiceHeight;
}
} // namespace

CSettingsWizardListItemCtrl::CSettingsWizardListItemCtrl()
{
    RegisterWindowClass(kClassName, nullptr);
}

bool CSettingsWizardListItemCtrl::Create(int kind, CWnd* parent)
{
    m_kind = kind;
    if (!CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kTextRect, parent, kStaticId))
        return false;
    CWnd* target = GetDrawTarget();
    const auto make = [&](auto& control, const RECT& rect, UINT id) {
        control.SetDrawOnParent(true, target);
        (void)control.Create(L"", WS_CHILD | WS_VISIBLE, rect, this, id);
    };
    const KindTexts& texts = TextsOf(kind);
    const COLORREF color = FontColor();

    make(m_headline, kTextRect, kStaticId);
    if (!m_headline.ApplyStyle(L"LABEL_SETTINGSWIZARDDLG_ITEM_HEADLINE"))
        ApplyLabelLook(m_headline, color, kHeadlineSize, true, kSingleLineFormat);
    make(m_description, kTextRect, kStaticId);
    if (!m_description.ApplyStyle(L"LABEL_SETTINGSWIZARDDLG_ITEM_DESCRIPTION"))
        ApplyLabelLook(m_description, color, kDescriptionSize, false, DT_VCENTER | DT_NOPREFIX);
    for (int i = 0; i < kColumns; ++i)
    {
        make(m_buttons[i], kSmallRect, kFirstChoiceId + static_cast<UINT>(i));
        make(m_captions[i], kTextRect, kStaticId);
        if (!m_captions[i].ApplyStyle(L"LABEL_SETTINGSWIZARDDLG_ITEM_SUBHEADLINE"))
            ApplyLabelLook(m_captions[i], color, kColumnTextSize, false, DT_VCENTER | DT_NOPREFIX);
        make(m_sublines[i], kTextRect, kStaticId);
        if (!m_sublines[i].ApplyStyle(L"LABEL_SETTINGSWIZARDDLG_ITEM_SUBLINE"))
            ApplyLabelLook(m_sublines[i], color, kColumnTextSize, false, DT_VCENTER | DT_NOPREFIX);
    }

    m_headline.SetTextById(texts.headline);
    m_description.SetTextById(texts.description);
    for (int i = 0; i < kColumns; ++i)
    {
        if (i < ColumnCount())
        {
            m_captions[i].SetTextById(texts.captions[i]);
            m_sublines[i].SetTextById(texts.sublines[i]);
            continue;
        }
        m_captions[i].ShowWindow(SW_HIDE);
        m_buttons[i].ShowWindow(SW_HIDE);
        m_sublines[i].ShowWindow(SW_HIDE);
    }
    SelectOption(1);
    Layout();
    return true;
}

BOOL CSettingsWizardListItemCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick && id >= kFirstChoiceId &&
        id < kFirstChoiceId + static_cast<UINT>(ColumnCount()))
    {
        SelectOption(static_cast<int>(id - kFirstChoiceId) + 1);
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

void CSettingsWizardListItemCtrl::ShowSelection(int option)
{
    const KindTexts& texts = TextsOf(m_kind);
    for (int i = 0; i < ColumnCount(); ++i)
    {
        const bool selected = i + 1 == option;
        if (!m_buttons[i].ApplyStyle(selected ? texts.selected[i] : texts.unselected[i]))
            ApplyCodedChoiceLook(m_buttons[i], texts.captions[i], selected);
    }
    Redraw(false);
}

void CSettingsWizardListItemCtrl::SelectOption(int option)
{
    ShowSelection(option);
    const DialogServices& services = GetDialogServices();
    if (m_kind == kKindAutoCheck)
    {
        if (!services.writeSetting(L"AUTOCHECK_ACTIVE", option == 1))
            CrashHandlerTraceW(TraceLevel::kError, L"DLG ### SETTINGSWIZARD - AUTOCHECK_ACTIVE not written");
        return;
    }
    // A missing VidaZuzevUdiruv or export leaves the choice without effect.
    if (!services.setVidaRaridProfile(option - 1))
        CrashHandlerTraceW(TraceLevel::kInfo, L"DLG ### SETTINGSWIZARD - no vidararid profile %d set", option - 1);
}

void CSettingsWizardListItemCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

void CSettingsWizardListItemCtrl::Layout()
{
    if (!m_hWnd || !m_headline.GetSafeHwnd() || !m_description.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int w = client.right;
    const int headlineHeight = m_headline.GetTextHeight(w);
    m_headline.SetWindowPos(nullptr, 0, 0, w, headlineHeight, kLayoutFlags);
    const int descriptionTop = headlineHeight + m_description.GetLineHeight();
    const int descriptionHeight = m_description.GetTextHeight(w);
    m_description.SetWindowPos(nullptr, 0, descriptionTop, w, descriptionHeight, kLayoutFlags);

    const int left = GetStyleInt(L"SETTINGSWIZARDDLG_MARGIN_ITEMS_BTNS_LEFT", MarginLeft());
    const int gap = GetStyleInt(L"SETTINGSWIZARDDLG_MARGIN_ITEMS_BTNS", MarginButtons());
    const int column = (w - 2 * (left + gap)) / 3;
    const int top = descriptionTop + descriptionHeight + GetStyleInt(L"SETTINGSWIZARDDLG_MARGIN_ITEM_LINE", 30);
    const int sub = GetStyleInt(L"SETTINGSWIZARDDLG_MARGIN_ITEMS_BTNS_SUB", 20);
    for (int i = 0; i < kColumns; ++i)
    {
        CZoCtrl_Button& button = m_buttons[i];
        CZoCtrl_Label& caption = m_captions[i];
        CZoCtrl_Label& subline = m_sublines[i];
        if (!button.GetSafeHwnd() || !caption.GetSafeHwnd() || !subline.GetSafeHwnd())
            continue;
        const int x = left + i * (column + gap);
        const int captionHeight = caption.GetLineHeight();
        caption.SetWindowPos(nullptr, x, top, column, captionHeight, kLayoutFlags);
        const int buttonWidth = ChoiceWidth(button);
        const int buttonHeight = ChoiceHeight(button);
        const int buttonX = x + (column - buttonWidth) / 2;
        const int buttonY = top + captionHeight + sub;
        button.SetWindowPos(nullptr, buttonX, buttonY, buttonWidth, buttonHeight, kLayoutFlags);
        subline.SetWindowPos(nullptr, buttonX, buttonY + buttonHeight + sub, buttonWidth,
                             subline.GetTextHeight(buttonWidth), kLayoutFlags);
    }
}

void CSettingsWizardListItemCtrl::PaintContent(HDC dc, const RECT&, float alpha)
{
    for (CZoCtrl* child : std::initializer_list<CZoCtrl*>{&m_headline, &m_description})
        child->DrawTo(dc, alpha);
    for (int i = 0; i < kColumns; ++i)
        m_buttons[i].DrawTo(dc, alpha);
    for (int i = 0; i < kColumns; ++i)
        m_captions[i].DrawTo(dc, alpha);
    for (int i = 0; i < kColumns; ++i)
        m_sublines[i].DrawTo(dc, alpha);
}
