/*
 * Lets the user choose the four high-speed settings with check boxes. OnInitDialog places the
 * window, creates the controls, loads the file into the boxes and lays everything out. From then
 * on the boxes themselves hold the choice: SetChosen writes to them, for the loaded values as well
 * as the presets, and GetChosen reads them back when OnOK saves. Layout runs again on size
 * changes, and OnPaint draws the controls into one buffer, so changes become visible through
 * Invalidate.
 */
#include "main/window/speed/ZeziVuzizSettingsDlg.h"

#include "main/resources/resource.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/App.h"
#include "toolkit/controls/ZoBufferedPaint.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr RECT kSmallStart{0, 0, 1, 1};
constexpr RECT kStart{0, 0, 10, 10};
constexpr UINT kPartId = 1;
// The single moves do not repaint; Layout invalidates the window once at its end.
constexpr UINT kPlaceFlags = SWP_NOREDRAW;
constexpr COLORREF kFontColor = 0xFFFFFF;
constexpr COLORREF kBackground = 0xBD7D00;
constexpr RECT kCheckBoxPart{141, 173, 181, 253};
constexpr UINT kLabelFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr int kHeadlineFontSize = 36;
constexpr int kEntryFontSize = 15;
constexpr int kButtonFontSize = 16;
constexpr int kDefaultMargin = 30;
constexpr int kDefaultLineHeight = 30;
constexpr int kDefaultBoxGap = 5;
constexpr int kDefaultButtonWidth = 150;
constexpr int kDefaultButtonHeight = 40;
constexpr int kDefaultButtonGap = 15;

// The entries' text ids, in the order they are made.
constexpr const wchar_t* kEntryNames[CZeziVuzizSettingsDlg::kEntryCount] = {L"POWER", L"PRIO", L"SERVICES",
                                                                            L"PROCESSES"};
// The row of each entry, 1 at the top: power scheme, services, processes, priority.
constexpr int kEntryRows[CZeziVuzizSettingsDlg::kEntryCount] = {1, 4, 2, 3};

CString Text(const CString& id)
{
    return LoadLocalizedString(id, true);
}

// Builds the text id of an entry: entry 0 with the suffix "_TT" gives
// IDS_ZEZIVUZIZSETTINGSDLG_POWER_TT. The entry must be a valid index into kEntryNames, which is
// not checked here.
CString EntryTextId(int entry, const wchar_t* suffix = L"")
{
    CString id(L"IDS_ZEZIVUZIZSETTINGSDLG_");
    id += kEntryNames[entry];
    id += suffix;
    return id;
}

COLORREF Colour(const CString& key, COLORREF fallback)
{
    return GetStyleColor(key, fallback);
}
} // namespace

CZeziVuzizSettingsDlg::CZeziVuzizSettingsDlg(HWND parent) : CZeziVuzizSettingsDlg(parent, Options{}) {}

// The options can replace the window to centre on and the user content path; what is left unset is
// looked up when it is needed.
CZeziVuzizSettingsDlg::CZeziVuzizSettingsDlg(HWND parent, Options options)
    : CDialog(IDD_ZEZIVUZIZSETTINGS_DIALOG, parent), m_options(std::move(options))
{
}

// Any id other than those of OK and Cancel gives the Default button, unknown ids included.
CZoCtrl_Button& CZeziVuzizSettingsDlg::GetButton(UINT id)
{
    return id == kOkId ? m_ok : id == kCancelId ? m_cancel : m_default;
}

BOOL CZeziVuzizSettingsDlg::OnInitDialog()
{
    (void)TrackEvent(L"CLICKS", L"ZEZIVUZIZSETTINGSDLG", L"SHOW", L"", L"", 0);
    // The window gets its final size first, so that Layout works with the right client area. The
    // resulting size message can reach Layout before the controls exist, which is why it tests
    // their handles.
    PlaceOverMainWindow();
    SetWindowText(Text(L"IDS_ZEZIVUZIZSETTINGSDLG_CAPTION").GetString());
    CreateControls();
    const CString userContent = UserContentPath();
    // The boxes must have been created by now. If the file cannot be read, the presets appear
    // here.
    SetChosen(LoadZeziVuzizSettings(userContent.GetString()));
    Layout();
    return m_hWnd != nullptr;
}

// Looks for a window to centre on in this order: the one from the options, the dialog's owner, the
// application's main window. If none is usable, the dialog keeps the size and place it already
// has.
void CZeziVuzizSettingsDlg::PlaceOverMainWindow()
{
    HWND main = m_options.centreOver;
    if (!main)
        main = ::GetWindow(m_hWnd, GW_OWNER);
    if (!main && GetMainWindow())
        main = GetMainWindow()->GetSafeHwnd();
    if (!main || !::IsWindow(main))
        return;
    const int width = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_WIDTH", kDefaultWidth);
    const int height = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_HEIGHT", kDefaultHeight);
    RECT around{};
    ::GetWindowRect(main, &around);
    // Halves are rounded up: a 1001 wide window around a 600 wide dialog gives 401 * 0.5 = 200.5,
    // so an offset of 201. Around a smaller window the offset is negative and the dialog sticks
    // out on both sides.
    const int x = around.left + static_cast<int>(std::ceil((around.right - around.left - width) * 0.5));
    const int y = around.top + static_cast<int>(std::ceil((around.bottom - around.top - height) * 0.5));
    ::SetWindowPos(m_hWnd, nullptr, x, y, width, height, SWP_SHOWWINDOW | SWP_NOZORDER);
}

// Each control is created with a placeholder rectangle and then takes its named style. Where that
// style cannot be applied, a picture is hidden, while labels, boxes and buttons get coded looks.
void CZeziVuzizSettingsDlg::CreateControls()
{
    const CString atlas = GetGrafixImagePath().GetPath();
    const COLORREF font = Colour(L"SETTINGSDLG_FONT", kFontColor);

    // It is created disabled because it spans the whole client area and should take no mouse input
    // from the dialog.
    m_background.SetDrawOnParent(true, this);
    (void)m_background.Create(L"", kChild | WS_DISABLED, kSmallStart, this, kPartId);
    if (!m_background.ApplyStyle(L"IMAGE_ZEZIVUZIZSETTINGSDLG_BG"))
        m_background.ShowWindow(SW_HIDE);

    m_icon.SetDrawOnParent(true, this);
    (void)m_icon.Create(L"", kChild, kSmallStart, this, kPartId);
    // The hidden icon still has a window, and Layout goes on using its right edge to place the
    // headline.
    if (!m_icon.ApplyStyle(L"IMAGE_ZEZIVUZIZSETTINGSDLG_ICON"))
        m_icon.ShowWindow(SW_HIDE);

    m_headline.SetDrawOnParent(true, this);
    (void)m_headline.Create(L"", kChild, kStart, this, kPartId);
    m_headline.SetText(Text(L"IDS_ZEZIVUZIZSETTINGSDLG_HEADLINE"));
    if (!m_headline.ApplyStyle(L"LABEL_ZEZIVUZIZSETTINGSDLG_HEADLINE"))
    {
        m_headline.SetTextColor(font);
        m_headline.SetBold(true);
        m_headline.SetFontSize(kHeadlineFontSize);
        m_headline.SetTextFormat(kLabelFormat);
    }

    for (int entry = 0; entry < kEntryCount; ++entry)
    {
        CZoCtrl_Label& label = m_entries[entry].label;
        label.SetDrawOnParent(true, this);
        (void)label.Create(L"", kChild, kStart, this, kPartId);
        // The entry index selects the text, the tooltip and, in Layout, the row, so kEntryNames,
        // kEntryRows and the constants that index m_entries must keep the same order.
        label.SetText(Text(EntryTextId(entry)));
        if (!label.ApplyStyle(L"LABEL_ZEZIVUZIZSETTINGSDLG_ENTRY"))
        {
            label.SetTextColor(font);
            label.SetFontSize(kEntryFontSize);
            label.SetTextFormat(kLabelFormat);
        }
        label.SetToolTip(Text(EntryTextId(entry, L"_TT")), L"", L"", RECT{}, RECT{}, false);

        // The four boxes share one id. That is enough because their state is read with GetCheck
        // and not followed through commands.
        CZoCtrl_CheckBox& box = m_entries[entry].box;
        box.SetDrawOnParent(true, this);
        (void)box.Create(L"", kChild, kStart, this, kCheckBoxId);
        if (!box.ApplyStyle(L"CHKBOX_ZEZIVUZIZSETTINGSDLG_ENTRY"))
        {
            (void)box.SetCheckImages(atlas, GetStyleRect(L"SETTINGSDLG_CHECKBOX", kCheckBoxPart));
            box.SetImageCentered(true);
        }
    }

    CreateButton(m_ok, kOkId, L"IDS_ZEZIVUZIZSETTINGSDLG_BTN_OK", L"BTN_ZEZIVUZIZSETTINGSDLG_OK", L"BTNOK");
    CreateButton(m_default, kDefaultId, L"IDS_ZEZIVUZIZSETTINGSDLG_BTN_DEFAULT", L"BTN_ZEZIVUZIZSETTINGSDLG_DEFAULT",
                 L"BTNDEFAULT");
    CreateButton(m_cancel, kCancelId, L"IDS_ZEZIVUZIZSETTINGSDLG_BTN_CANCEL", L"BTN_ZEZIVUZIZSETTINGSDLG_CANCEL",
                 L"BTNCANCEL");
}

void CZeziVuzizSettingsDlg::CreateButton(CZoCtrl_Button& button, UINT id, const wchar_t* textId, const wchar_t* style,
                                         const wchar_t* colourPrefix)
{
    button.SetDrawOnParent(true, this);
    (void)button.Create(L"", kChild, kSmallStart, this, id);
    button.SetLabelText(Text(textId), 0);
    // A style covers the whole look, so the coded colours and font below are skipped.
    if (button.ApplyStyle(style))
        return;
    // The OK button's colours are the defaults of the other two.
    const auto colour = [&](const wchar_t* state, COLORREF okDefault) {
        // For the state OVER of the Cancel button, SETTINGSDLG_BTNOK_OVER is read first with the
        // coded 0xFFFFFF as its fallback, and the result is then the fallback for
        // SETTINGSDLG_BTNCANCEL_OVER. For the OK button both lookups use the same key.
        const COLORREF ok = Colour((std::wstring(L"SETTINGSDLG_BTNOK_") + state).c_str(), okDefault);
        return Colour((std::wstring(L"SETTINGSDLG_") + colourPrefix + L"_" + state).c_str(), ok);
    };
    button.SetBackgroundColors(colour(L"DEFAULT", 0xF0F0F0), colour(L"OVER", 0xFFFFFF), colour(L"DOWN", 0xDCDCDC),
                               colour(L"DISABLED", 0x464646), 0, false, CZoCtrl_Button::kGradientFromNormal);
    // The text falls back to the dialog's background colour, which stands out against the light
    // button colours.
    button.SetTextColor(colour(L"TEXT", Colour(L"SETTINGSDLG_BG", kBackground)));
    button.SetBold(true);
    button.SetFontSize(kButtonFontSize);
}

CString CZeziVuzizSettingsDlg::UserContentPath() const
{
    // A path set in the options wins even if it is empty. An empty path makes loading return the
    // presets and saving fail.
    if (m_options.userContentPath)
        return *m_options.userContentPath;
    return CString(ReadInstallCfgString(L"install", L"UserContentPath", L"").GetString());
}

// Reads the boxes at the moment of the call; there is no second copy of the choice to keep in
// step.
ZeziVuzizSettings CZeziVuzizSettingsDlg::GetChosen() const
{
    ZeziVuzizSettings chosen;
    chosen.powerScheme = m_entries[kPowerScheme].box.GetCheck();
    chosen.priority = m_entries[kPriority].box.GetCheck();
    chosen.services = m_entries[kServices].box.GetCheck();
    chosen.processes = m_entries[kProcesses].box.GetCheck();
    return chosen;
}

// Changes just what is shown. Nothing reaches the file until OnOK, so the Default button can still
// be undone with Cancel.
void CZeziVuzizSettingsDlg::SetChosen(const ZeziVuzizSettings& settings)
{
    m_entries[kPowerScheme].box.SetCheck(settings.powerScheme);
    m_entries[kPriority].box.SetCheck(settings.priority);
    m_entries[kServices].box.SetCheck(settings.services);
    m_entries[kProcesses].box.SetCheck(settings.processes);
    // The dialog draws the boxes itself, so it has to be repainted for the new marks to show.
    Invalidate(FALSE);
}

// Places the controls from the current client size and the style values. It may run at any time,
// as controls without a window are skipped.
void CZeziVuzizSettingsDlg::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int left = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_MARGIN_LEFT", kDefaultMargin);
    const int top = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_MARGIN_TOP", kDefaultMargin);
    const int right = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_MARGIN_RIGHT", kDefaultMargin);
    const int bottom = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_MARGIN_BOTTOM", kDefaultMargin);
    const int lineHeight = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_LINEHEIGHT", kDefaultLineHeight);
    const int boxGap = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_MARGIN_CHKBOX", kDefaultBoxGap);
    const int buttonGap = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_MARGIN_BTNS", kDefaultButtonGap);
    const int minimumButtonWidth = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_BTN_WIDTH", kDefaultButtonWidth);
    const int minimumButtonHeight = GetStyleInt(L"ZEZIVUZIZSETTINGSDLG_BTN_HEIGHT", kDefaultButtonHeight);

    if (m_background.GetSafeHwnd())
        m_background.SetWindowPos(nullptr, 0, 0, width, height, kPlaceFlags);
    // The entries hang on the headline, and the headline on the icon, so without these two windows
    // none of them is placed.
    if (m_icon.GetSafeHwnd() && m_headline.GetSafeHwnd())
    {
        const int iconWidth = m_icon.GetImageWidth();
        const int iconHeight = m_icon.GetImageHeight();
        m_icon.SetWindowPos(nullptr, left, top, iconWidth, iconHeight, kPlaceFlags);
        m_headline.SetWindowPos(nullptr, m_icon.GetRight() + left, m_icon.GetTop(),
                                m_headline.GetTextWidth(-1, nullptr), std::max(iconHeight, m_headline.GetLineHeight()),
                                kPlaceFlags);
        for (int entry = 0; entry < kEntryCount; ++entry)
        {
            CZoCtrl_CheckBox& box = m_entries[entry].box;
            CZoCtrl_Label& label = m_entries[entry].label;
            if (!box.GetSafeHwnd() || !label.GetSafeHwnd())
                continue;
            // Rows count from 1, which leaves one empty line below the headline. With a headline
            // bottom at 78 and lines of 30, the power scheme in row 1 starts at 108 and the
            // priority in row 4 at 198.
            box.SetWindowPos(nullptr, m_headline.GetLeft() + left,
                             m_headline.GetBottom() + kEntryRows[entry] * lineHeight, box.GetCheckImageWidth(),
                             lineHeight, kPlaceFlags);
            label.SetWindowPos(nullptr, box.GetRight() + boxGap, box.GetTop(), label.GetTextWidth(-1, nullptr),
                               lineHeight, kPlaceFlags);
        }
    }
    // The style gives a minimum; a longer caption makes its button larger.
    const auto buttonSize = [&](CZoCtrl_Button& button) {
        return SIZE{std::max(minimumButtonWidth, button.GetPreferredWidth()),
                    std::max(minimumButtonHeight, button.GetPreferredHeight())};
    };
    if (m_default.GetSafeHwnd())
    {
        const SIZE size = buttonSize(m_default);
        m_default.SetWindowPos(nullptr, left, height - bottom - size.cy, size.cx, size.cy, kPlaceFlags);
    }
    // OK must be placed first, because Cancel takes its position from it. In a 600 wide client
    // area with a margin of 30 and buttons of 150, OK starts at 420 and Cancel at 420 - 150 - 15 =
    // 255.
    if (m_ok.GetSafeHwnd() && m_cancel.GetSafeHwnd())
    {
        const SIZE ok = buttonSize(m_ok);
        m_ok.SetWindowPos(nullptr, width - right - ok.cx, height - bottom - ok.cy, ok.cx, ok.cy, kPlaceFlags);
        const SIZE cancel = buttonSize(m_cancel);
        m_cancel.SetWindowPos(nullptr, m_ok.GetLeft() - cancel.cx - buttonGap, m_ok.GetTop(), cancel.cx, cancel.cy,
                              kPlaceFlags);
    }
    Invalidate(FALSE);
}

void CZeziVuzizSettingsDlg::OnSize(UINT type, int cx, int cy)
{
    // The base class handles the message first, then the controls are fitted to the new client
    // area.
    CDialog::OnSize(type, cx, cy);
    Layout();
}

BOOL CZeziVuzizSettingsDlg::OnEraseBkgnd(CDC*)
{
    // The paint covers the whole client area.
    return TRUE;
}

void CZeziVuzizSettingsDlg::OnPaint()
{
    PaintBuffered(m_hWnd, Colour(L"SETTINGSDLG_BG", kBackground), [&](HDC dc) {
        // The drawing order is back to front: the background spans the client area and would cover
        // whatever was drawn before it.
        m_background.DrawTo(dc, 1.0f);
        m_icon.DrawTo(dc, 1.0f);
        m_headline.DrawTo(dc, 1.0f);
        for (EntryControls& entry : m_entries)
            entry.label.DrawTo(dc, 1.0f);
        for (EntryControls& entry : m_entries)
            entry.box.DrawTo(dc, 1.0f);
        m_ok.DrawTo(dc, 1.0f);
        m_cancel.DrawTo(dc, 1.0f);
        m_default.DrawTo(dc, 1.0f);
    });
}

BOOL CZeziVuzizSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A nonzero lParam is the handle of the control that sent the command. Commands from menus or
    // accelerators carry zero and go to the base class even if their id matches.
    if (lParam != 0 && (id == kDefaultId || id == kOkId || id == kCancelId || id == kCheckBoxId))
    {
        if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
        {
            if (id == kDefaultId)
                SetChosen(ZeziVuzizSettings{});
            else if (id == kOkId)
                OnOK();
            else if (id == kCancelId)
                OnCancel();
        }
        // Notifications other than clicks, and those of the check boxes, end here without an
        // action.
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Closes the dialog only after the file has been written, so IDOK tells the caller that the choice
// was saved.
void CZeziVuzizSettingsDlg::OnOK()
{
    const CString userContent = UserContentPath();
    if (SaveZeziVuzizSettings(userContent.GetString(), GetChosen()))
    {
        EndDialog(IDOK);
        return;
    }
    // The choices stay on screen, so the user can try again or cancel.
    const CString message = Text(L"IDS_ZEZIVUZIZSETTINGSDLG_SAVE_FAILED");
    const CString caption = Text(L"IDS_ZEZIVUZIZSETTINGSDLG_CAPTION");
    const CString button = Text(L"IDS_ZEZIVUZIZSETTINGSDLG_BTN_OK");
    (void)ShowMessageBox(m_hWnd, message.GetString(), caption.GetString(), button.GetString(), nullptr);
}

void CZeziVuzizSettingsDlg::OnCancel()
{
    // Leaves the settings file as it was, whatever the boxes show.
    EndDialog(IDCANCEL);
}
