// A queued message's view: its texts, picture, icon, buttons and check boxes,
// made when it is first shown, and its one answer.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "cockpit/window/CockpitStyles.h"
#include "foundation/paths/InstallConfig.h"
#include "toolkit/styles/StyleLookup.h"

namespace cockpit
{
using namespace CockpitCtrlParts;

namespace
{
// A folder of that name does not count, nor does a path whose attributes cannot be read.
bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

// Destroys the controls made for one message. BuildMessageView calls it first, so building twice
// does not double the buttons. Boxes and labels are cleared together to keep their indexes paired.
void CCockpitCtrl::FreeMessageView()
{
    m_actionButtons.clear();
    m_checkBoxes.clear();
    m_checkBoxLabels.clear();
    m_icon.reset();
}

// Turns m_current into controls. The texts, picture, icon, buttons and boxes come first because
// PlaceWindow measures them; only then does ApplyPageVisibility show the result. A control that
// cannot be created is left out and the rest of the message still appears.
void CCockpitCtrl::BuildMessageView()
{
    if (!m_current || m_hWnd == nullptr)
        return;
    // Set only past the check above, so a call without a message or window leaves the flag as it
    // was.
    m_viewBuilt = true;
    const CockpitOwnedMessage& message = *m_current;
    FreeMessageView();
    if (message.hasTextColor)
    {
        m_caption.SetTextColor(message.textColor);
        m_mainText.SetTextColor(message.textColor);
    }
    SetBackgroundColor(message.hasBackgroundColor ? message.backgroundColor
                                                  : CockpitStyleColor(CockpitStyle::kBackground));
    if (!message.captionStyle.empty())
        m_caption.ApplyStyle(message.captionStyle.c_str());
    if (!message.textStyle.empty())
        m_mainText.ApplyStyle(message.textStyle.c_str());
    m_caption.SetText(message.header.c_str());
    m_mainText.SetText(message.text.c_str());

    const bool picture = !message.imagePath.empty() && FileExists(message.imagePath) &&
                         m_picture.SetImage(message.imagePath.c_str(), kNoPart);
    // A picture that is missing or cannot be loaded turns the page into a plain message, so its
    // caption and text show instead. This has to happen before PlaceWindow, which sizes the window
    // by m_page.
    if (!picture && m_page.load() == CockpitPage::kPictureMessage)
        m_page = CockpitPage::kMessage;
    ShowPart(m_picture, picture);
    for (CZoCtrl_Button& area : m_clickAreas)
    {
        // A news item's picture acts as its button.
        if (message.clickAreaId != 0 && area.GetSafeHwnd() != nullptr)
            ::SetWindowLongPtrW(area.GetSafeHwnd(), GWLP_ID, message.clickAreaId);
        ShowPart(area, picture);
    }
    ShowPart(m_caption, !picture);
    ShowPart(m_mainText, !picture && !message.text.empty());

    // 1 is the warning icon and 2 the success icon; any other value shows none. If creation or
    // styling fails, m_icon is reset, because the measuring and layout code takes a non-null
    // m_icon as an icon to make room for.
    if (message.icon == 1 || message.icon == 2)
    {
        m_icon = std::make_unique<CZoCtrl_Image>();
        const wchar_t* style = message.icon == 2 ? L"IMAGE_COCKPIT_ICON_SUCCESS" : L"IMAGE_COCKPIT_ICON_WARNING";
        if (m_icon->Create(L"", kDrawnChild, RECT{0, 0, 1, 1}, this, kIconId))
        {
            m_icon->SetDrawOnParent(true, this);
            if (m_icon->ApplyStyle(style))
                m_icon->ResizeToImage();
            else
                m_icon.reset();
        }
        else
            m_icon.reset();
    }

    // The time counts from here, so the fade-in is part of it: 8000 ms at tick 100000 ends at
    // 108000. A show time of 0 sets no deadline.
    m_hideDeadline = message.showTimeMs != 0 ? GetTickCount64() + static_cast<ULONGLONG>(message.showTimeMs) : 0;

    for (const CockpitOwnedButton& spec : message.buttons)
    {
        auto button = std::make_unique<CZoCtrl_Button>();
        // The offset turns a button id into a control id: 2259 becomes 4283. A button that fails
        // here is skipped, so positions in m_actionButtons need not match those in
        // message.buttons.
        if (!button->Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, spec.id + kCockpitButtonIdOffset))
            continue;
        button->SetDrawOnParent(true, this);
        CString typed = L"BTN_COCKPIT_ACTION_";
        typed += std::to_wstring(spec.type).c_str();
        // Type 3 tries BTN_COCKPIT_ACTION_3 first and falls back to the general style; type 0 goes
        // straight to the general one. Only if no style applies are the fixed colours below used.
        const bool styled = spec.type != 0
                                ? (button->ApplyStyle(typed) || button->ApplyStyle(L"COCKPITCTRL_BTN_ACTION"))
                                : button->ApplyStyle(L"COCKPITCTRL_BTN_ACTION");
        if (!styled)
        {
            button->SetFontSize(kDefaultTextSize);
            button->SetTextColor(CockpitStyleColor(CockpitStyle::kBackground));
            button->SetBackgroundColors(0xF0F0F0, 0xFFFFFF, 0xDCDCDC, 0x464646, 0, false,
                                        CZoCtrl_Button::kGradientFromNormal);
        }
        button->SetLabelText(spec.text.c_str(), 0);
        m_actionButtons.push_back(std::move(button));
    }
    const CString sheet = GetGrafixImagePath().GetPath();
    const RECT cells = GetStyleRect(L"RECT_COCKPIT_CHECKBOX_ACTIVATE", RECT{141, 173, 181, 253});
    for (const CockpitOwnedCheckBox& spec : message.checkBoxes)
    {
        auto box = std::make_unique<CZoCtrl_CheckBox>();
        auto label = std::make_unique<CZoCtrl_Label>();
        // If either control fails, both are dropped, which keeps the two lists equally long for
        // LayoutMessage.
        if (!box->Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 20, 20}, this, kCockpitCheckBoxId) ||
            !label->Create(L"", kDrawnChild, RECT{0, 0, 100, 20}, this, kCheckBoxLabelId))
            continue;
        box->SetDrawOnParent(true, this);
        (void)box->SetCheckImages(sheet, cells);
        box->SetCheck(spec.isChecked);
        label->SetDrawOnParent(true, this);
        if (!label->ApplyStyle(L"COCKPITCTRL_LBL_CHECKBOX"))
        {
            StyleLabel(*label, L"COCKPITCTRL_LBL_CHECKBOX", kDefaultTextSize, false);
            label->SetTextFormat(kCheckBoxLabelFormat);
        }
        label->SetText(spec.text.c_str());
        m_checkBoxes.push_back(std::move(box));
        m_checkBoxLabels.push_back(std::move(label));
    }
    // Placed before it is shown, so the window does not appear at its old size or position.
    PlaceWindow();
    ApplyPageVisibility();
}

// The result tells whether the id belongs to the current message, not whether anything was done.
// False means no message is shown or none of its buttons has this id.
bool CCockpitCtrl::PressMessageButton(int buttonId)
{
    if (!m_current)
        return false;
    const auto& buttons = m_current->buttons;
    if (std::none_of(buttons.begin(), buttons.end(),
                     [buttonId](const CockpitOwnedButton& button) { return button.id == buttonId; }))
        return false;
    // Without a callback the press counts as handled, but the message stays and its deadline runs
    // on.
    if (!m_current->HasCallback())
        return true;
    CallAnswerCallback(buttonId);
    // Answered first, then faded out; with the deadline cleared, the show time can no longer run
    // out during the fade.
    m_hideDeadline = 0;
    m_fadeDirection = 2;
    return true;
}

void CCockpitCtrl::CallAnswerCallback(int buttonId)
{
    if (!m_current)
        return;
    // The user's ticks are copied into the message before it is answered, so the callback sees
    // them. The loop stops at the shorter list: if no boxes were made, the message keeps its
    // initial values.
    for (size_t index = 0; index < m_current->checkBoxes.size() && index < m_checkBoxes.size(); ++index)
        m_current->checkBoxes[index].isChecked = m_checkBoxes[index]->GetCheck();
    (void)AnswerCockpitMessage(*m_current, buttonId);
}
} // namespace cockpit
