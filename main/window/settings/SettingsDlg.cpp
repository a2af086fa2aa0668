/*
 * Runs the settings dialog from creation to the stored result. Opening it builds the controls,
 * fills the boxes from the stored settings and then computes the layout; ticks stay in the boxes
 * until OK, when SaveSettings writes them one by one and collects the labels of those that failed.
 * m_loaded remembers the last known state of each box, so that only real changes are reported as
 * events. Controls without a style get a coded look, and those drawn on the parent are painted by
 * Render into one buffer.
 */
#include "main/window/settings/SettingsDlg.h"

#include "main/resources/resource.h"
#include "main/window/settings/DialogLooks.h"
#include "main/window/settings/DialogServices.h"
#include "main/window/settings/TrayShutdownWarningDlg.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Dc.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace
{
// Shared by the images and labels, which the code tells apart by member and not by id.
constexpr UINT kStaticId = 1;
// Starting sizes only; LayoutControls gives the controls their real places.
constexpr RECT kSmallRect{0, 0, 1, 1};
constexpr RECT kTextRect{0, 0, 10, 10};
// Left, top, right, bottom within the atlas image: 115 - 91 and 572 - 548 make a part of 24 by 24
// pixels.
constexpr RECT kDefaultIconPart{91, 548, 115, 572};
// 40 pixels wide (181 - 141) and 80 high (253 - 173).
constexpr RECT kDefaultCheckBoxPart{141, 173, 181, 253};
constexpr COLORREF kDefaultFontColor = 0xFFFFFF;
constexpr int kHeadlineSize = 36;
constexpr int kBlockHeadlineSize = 17;
constexpr int kEntrySize = 15;

constexpr wchar_t kAutoCheckValue[] = L"AUTOCHECK_ACTIVE";
constexpr wchar_t kReportValue[] = L"REPORTDLG";

COLORREF FontColor()
{
    return GetStyleColor(L"SETTINGSDLG_FONT", kDefaultFontColor);
}

CString Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true);
}

// kLayoutFlags suppresses the repaint, so whoever moves controls through this must invalidate the
// dialog afterwards.
void Place(CZoCtrl& control, int x, int y, int width, int height)
{
    control.SetWindowPos(nullptr, x, y, width, height, kLayoutFlags);
}

int TextWidth(CZoCtrl_Label& label)
{
    return label.GetTextWidth(0, nullptr);
}
} // namespace

CSettingsDlg::CSettingsDlg(CWnd* parent) : CDialog(IDD_SETTINGS_DIALOG, parent ? parent->GetSafeHwnd() : nullptr) {}

CZoCtrl_CheckBox* CSettingsDlg::GetBox(UINT id)
{
    switch (id)
    {
    case kAutoCheckBoxId:
        return &m_autoCheckBox;
    case kTrayBoxId:
        return &m_trayBox;
    case kReportBoxId:
        return &m_reportBox;
    case kUsageDataBoxId:
        return &m_usageDataBox;
    default:
        return nullptr;
    }
}

// The order matters: CreateControls takes its coded images from m_atlas, LoadSettings skips boxes
// that have no window yet, and LayoutControls measures the texts and images that CreateControls
// has set.
BOOL CSettingsDlg::OnInitDialog()
{
    // While this is set, OnTrayBoxChanged ignores the tray box, so loading an unticked state does
    // not bring up the shutdown warning.
    m_initialising = true;
    m_atlas = CString(DialogGrafixImagePath().GetString());
    (void)TrackEvent(L"CLICKS", L"SETTINGSDLG", L"SHOW", L"", L"", 0);
    CenterOnMainWindow();
    SetWindowText(Text(L"IDS_SETTINGSDLG_CAPTION").GetString());
    CreateControls();
    LoadSettings();
    LayoutControls();
    m_initialising = false;
    return TRUE;
}

// Runs before the controls exist. The resize it causes can reach OnSize at that point, which is
// one reason why LayoutControls tests the window of each control.
void CSettingsDlg::CenterOnMainWindow()
{
    // Both an empty function and a null window are allowed; the dialog then keeps the place and
    // size it was created with.
    const HWND main = GetDialogServices().mainWindow ? GetDialogServices().mainWindow() : nullptr;
    if (!main || !::IsWindow(main))
        return;
    RECT around{};
    ::GetWindowRect(main, &around);
    // With a main window 1000 pixels wide starting at x = 100, a dialog of 860 starts at 100 +
    // (1000 - 860) / 2 = 170.
    const int width = GetStyleInt(L"SETTINGSDLG_WIDTH", 860);
    const int height = GetStyleInt(L"SETTINGSDLG_HEIGHT", 580);
    ::SetWindowPos(m_hWnd, nullptr, CentredOrigin(around.left, around.right - around.left, width),
                   CentredOrigin(around.top, around.bottom - around.top, height), width, height,
                   SWP_SHOWWINDOW | SWP_NOZORDER);
}

// A control that already has a window is not created again, but its text and look are applied
// anew. Texts and images must be in place before LayoutControls, which takes widths from them.
void CSettingsDlg::CreateControls()
{
    const auto make = [this](auto& control, const RECT& rect, DWORD extraStyle, bool drawOnParent) {
        if (control.GetSafeHwnd())
            return;
        if (drawOnParent)
            control.SetDrawOnParent(true, this);
        (void)control.Create(L"", WS_CHILD | WS_VISIBLE | extraStyle, rect, this, kStaticId);
    };

    make(m_background, kSmallRect, WS_DISABLED, true);
    // The background has no coded substitute: without a style it is hidden and the plain fill from
    // Render shows instead.
    if (!m_background.ApplyStyle(L"IMAGE_SETTINGSDLG_BG"))
        m_background.SetHidden(true);

    make(m_icon, kSmallRect, 0, true);
    if (!m_icon.ApplyStyle(L"IMAGE_SETTINGSDLG_ICON"))
    {
        m_icon.SetDrawMode(CZoCtrl_Image::kModeCentre);
        (void)m_icon.SetImage(m_atlas, GetStyleRect(L"SETTINGSDLG_ICON", kDefaultIconPart));
    }

    make(m_headline, kTextRect, 0, true);
    m_headline.SetTextById(L"IDS_SETTINGSDLG_HEADLINE");
    if (!m_headline.ApplyStyle(L"LABEL_SETTINGSDLG_HEADLINE"))
        ApplyLabelLook(m_headline, FontColor(), kHeadlineSize, true, kSingleLineFormat);

    // Block headlines and entry labels are drawn on the dialog only in their coded look.
    const auto label = [&](CZoCtrl_Label& control, const wchar_t* textKey, const wchar_t* styleKey, int size,
                           bool bold) {
        make(control, kTextRect, 0, false);
        control.SetTextById(textKey);
        if (!control.ApplyStyle(styleKey))
        {
            // Render draws a control only when IsDrawnOnParent answers true, so this brings the
            // coded label into the buffered picture.
            control.SetDrawOnParent(true, this);
            ApplyLabelLook(control, FontColor(), size, bold, kSingleLineFormat);
        }
    };
    // Unlike the images and labels, each box gets an id of its own, by which OnCommand and GetBox
    // find it.
    const auto box = [&](CZoCtrl_CheckBox& control, UINT id) {
        if (!control.GetSafeHwnd())
        {
            control.SetDrawOnParent(true, this);
            (void)control.Create(L"", WS_CHILD | WS_VISIBLE, kTextRect, this, id);
        }
        if (!control.ApplyStyle(L"CHKBOX_SETTINGSDLG_ENTRY"))
        {
            (void)control.SetCheckImages(m_atlas, GetStyleRect(L"SETTINGSDLG_CHECKBOX", kDefaultCheckBoxPart));
            control.SetImageCentered(true);
        }
    };
    // The look is only the fallback; a style found under styleKey takes its place.
    const auto button = [&](CZoCtrl_Button& control, UINT id, const wchar_t* textKey, const wchar_t* styleKey,
                            const ButtonLook& look) {
        if (!control.GetSafeHwnd())
        {
            control.SetDrawOnParent(true, this);
            (void)control.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, id);
        }
        control.SetLabelTextById(textKey, 0);
        if (!control.ApplyStyle(styleKey))
            ApplyButtonLook(control, look);
    };

    label(m_headlineAuto, L"IDS_SETTINGSDLG_HEADLINE_AUTO", L"LABEL_SETTINGSDLG_HEADLINE_SMALL", kBlockHeadlineSize,
          true);
    label(m_autoCheckLabel, L"IDS_SETTINGSDLG_AUTOCHECK", L"LABEL_SETTINGSDLG_ENTRY", kEntrySize, false);
    box(m_autoCheckBox, kAutoCheckBoxId);
    label(m_trayLabel, L"IDS_SETTINGSDLG_TRAY", L"LABEL_SETTINGSDLG_ENTRY", kEntrySize, false);
    box(m_trayBox, kTrayBoxId);
    label(m_headlineView, L"IDS_SETTINGSDLG_HERADLINE_VIEW", L"LABEL_SETTINGSDLG_HEADLINE_SMALL", kBlockHeadlineSize,
          true);
    label(m_reportLabel, L"IDS_SETTINGSDLG_REPORT", L"LABEL_SETTINGSDLG_ENTRY", kEntrySize, false);
    box(m_reportBox, kReportBoxId);
    label(m_headlineProgram, L"IDS_SETTINGSDLG_PROGRAM", L"LABEL_SETTINGSDLG_HEADLINE_SMALL", kBlockHeadlineSize, true);
    label(m_usageDataLabel, L"IDS_SETTINGSDLG_GA", L"LABEL_SETTINGSDLG_ENTRY", kEntrySize, false);
    box(m_usageDataBox, kUsageDataBoxId);

    // The OK look, style colours included, is the base for the other two buttons. If
    // SETTINGSDLG_BTNOK_OVER is set and SETTINGSDLG_BTNCANCEL_OVER is not, Cancel takes over OK's
    // hover colour.
    const ButtonLook ok = SettingsOkLook();
    button(m_okButton, kOkButtonId, L"IDS_SETTINGSDLG_BTN_OK", L"BTN_SETTINGSDLG_OK", ok);
    button(m_cancelButton, kCancelButtonId, L"IDS_SETTINGSDLG_BTN_CANCEL", L"BTN_SETTINGSDLG_CANCEL",
           LookUnderKeys(ok, L"SETTINGSDLG_BTNCANCEL"));
    button(m_defaultButton, kDefaultButtonId, L"IDS_SETTINGSDLG_BTN_DEFAULT", L"BTN_SETTINGSDLG_DEFAULT",
           LookUnderKeys(ok, L"SETTINGSDLG_BTNDEFAULT"));
}

bool CSettingsDlg::IsTicked(CZoCtrl_CheckBox& box) const
{
    return box.GetCheck();
}

void CSettingsDlg::LoadSettings()
{
    m_loaded.clear();
    const DialogServices& services = GetDialogServices();
    // A box without a window is left out of m_loaded, and TrackSettingChange would take its
    // earlier state as off.
    const auto load = [this](CZoCtrl_CheckBox& box, bool ticked) {
        if (!box.GetSafeHwnd())
            return;
        box.SetCheckAndNotify(ticked);
        m_loaded[&box] = box.GetCheck();
    };
    // True is the default for both registry settings, so they show as ticked when no value is
    // stored.
    load(m_autoCheckBox, services.readSetting(kAutoCheckValue, true));
    load(m_reportBox, services.readSetting(kReportValue, true));
    load(m_usageDataBox, DialogUsageConsent());
    // The tray box has no setting of its own; it mirrors whether the autostart entry exists.
    load(m_trayBox, services.isAutostartRegistered(TrayAutostartName().GetString()));
}

// The boxes are handled independently: a failure does not stop the later ones, and what was
// already written stays written.
std::vector<CString> CSettingsDlg::SaveSettings()
{
    const DialogServices& services = GetDialogServices();
    std::vector<CString> failed;
    // The write runs while the arguments of this call are evaluated, so stored already holds its
    // outcome. Only a stored change is tracked; a failed one keeps its old entry in m_loaded and
    // is reported once a later OK succeeds.
    const auto saved = [&](CZoCtrl_CheckBox& box, CZoCtrl_Label& label, const wchar_t* trackingName, bool stored) {
        if (stored)
        {
            TrackSettingChange(box, trackingName);
            return;
        }
        CrashHandlerTraceW(TraceLevel::kError, L"DLG ### SETTINGS - %ls not saved", trackingName);
        // The visible label text is collected, because OnOK shows it to the user.
        failed.push_back(label.GetText());
    };

    if (m_autoCheckBox.GetSafeHwnd())
        saved(m_autoCheckBox, m_autoCheckLabel, L"AUTO_CHECK_ON_PROGRAMSTART",
              services.writeSetting(kAutoCheckValue, IsTicked(m_autoCheckBox)));
    if (m_reportBox.GetSafeHwnd())
        saved(m_reportBox, m_reportLabel, L"AUTO_SHOWREPORT",
              services.writeSetting(kReportValue, IsTicked(m_reportBox)));
    if (m_usageDataBox.GetSafeHwnd())
    {
        const bool ticked = IsTicked(m_usageDataBox);
        // A bound tracker stores the choice itself; without one (or when its
        // write did not land) the dialog stores it, so the choice is never dropped.
        // A withdrawal lands in the user's store even where install.cfg cannot be written.
        SetTrackingEnabled(ticked);
        // If the tracker has already stored the choice, this call finds the consent matching and
        // returns true without writing.
        saved(m_usageDataBox, m_usageDataLabel, L"ALLOW_TRACKING", StoreDialogUsageConsent(ticked));
    }
    if (m_trayBox.GetSafeHwnd())
    {
        const KvString name = TrayAutostartName();
        const KvString path = DialogProgramFolder() + ReadDialogInstallValue(L"Install", L"TRAYEXE", L"Vidararid.exe");
        bool stored = false;
        if (IsTicked(m_trayBox))
        {
            // An entry that is already registered is kept as it is.
            if (!services.isAutostartRegistered(name.GetString()))
            {
                // A leftover (a disabled task) would keep the new entry from being made.
                (void)services.unregisterAutostart(name.GetString());
                services.registerAutostart(name.GetString(), name.GetString(), path.GetString());
            }
            // registerAutostart returns nothing, so only asking for the entry again shows whether
            // it was made.
            stored = services.isAutostartRegistered(name.GetString());
        }
        else
        {
            (void)services.unregisterAutostart(name.GetString());
            // What counts is that the entry is gone, so unticking succeeds even when there was
            // none to remove.
            stored = !services.isAutostartRegistered(name.GetString());
        }
        saved(m_trayBox, m_trayLabel, L"RUN_TRAY_ON_WINDOWS_START", stored);
    }
    return failed;
}

// Sends an event only if the box differs from its last known state. A report box loaded as off and
// saved as on gives AUTO_SHOWREPORT__ON; an unchanged box gives nothing.
void CSettingsDlg::TrackSettingChange(CZoCtrl_CheckBox& box, const wchar_t* name)
{
    const bool now = box.GetCheck();
    const auto found = m_loaded.find(&box);
    const bool before = found != m_loaded.end() && found->second;
    if (now == before)
        return;
    const KvString label = KvString(name) + (now ? L"__ON" : L"__OFF");
    (void)TrackEvent(L"CLICKS", L"SETTINGSDLG", label, L"", L"", 0);
    // From here the map holds the stored state instead of the opening one, so a second OK, after
    // another setting failed, does not report this change again.
    m_loaded[&box] = now;
}

void CSettingsDlg::OnOK()
{
    const std::vector<CString> failed = SaveSettings();
    if (failed.empty())
    {
        EndDialog(IDOK);
        return;
    }
    CString message = Text(L"IDS_SETTINGSDLG_NOT_SAVED");
    // One line per failed setting below the introductory text. No EndDialog follows, so the ticks
    // remain and OK can be tried again.
    for (const CString& name : failed)
    {
        message += L"\n";
        message += name;
    }
    (void)ShowMessageBox(m_hWnd, message.GetString(), Text(L"IDS_SETTINGSDLG_CAPTION").GetString(),
                         Text(L"IDS_SETTINGSDLG_BTN_OK").GetString(), nullptr);
}

void CSettingsDlg::OnCancel()
{
    // Nothing has to be undone, since the ticks exist only in the boxes until SaveSettings runs.
    EndDialog(IDCANCEL);
}

BOOL CSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word of wParam carries the notification and the low word the control's id.
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        switch (LOWORD(wParam))
        {
        case kDefaultButtonId:
            OnDefaultButton();
            return TRUE;
        case kOkButtonId:
            OnOK();
            return TRUE;
        case kCancelButtonId:
            OnCancel();
            return TRUE;
        // The only one of the four boxes with a case here; the others are simply read when OK is
        // pressed.
        case kTrayBoxId:
            OnTrayBoxChanged();
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Ticks the boxes without storing anything; OK is still needed. As the tray box ends up ticked,
// OnTrayBoxChanged returns early and no warning appears.
void CSettingsDlg::OnDefaultButton()
{
    for (CZoCtrl_CheckBox* box : {&m_autoCheckBox, &m_usageDataBox, &m_reportBox, &m_trayBox})
        if (box->GetSafeHwnd())
            box->SetCheckAndNotify(true);
}

void CSettingsDlg::OnTrayBoxChanged()
{
    // Only unticking by the user gets past this line; loading the settings and ticking the box do
    // not.
    if (!m_trayBox.GetSafeHwnd() || m_initialising || m_trayBox.GetCheck())
        return;
    CTrayShutdownWarningDlg warning(this);
    // Any answer but OK restores the tick. The notification this causes ends at the GetCheck test
    // above, so the warning does not come up a second time.
    if (warning.DoModal() != IDOK)
        m_trayBox.SetCheckAndNotify(true);
}

void CSettingsDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

// Computes every position afresh from the client size, the style values and the measured controls,
// so it can run at any time, even before the controls exist.
void CSettingsDlg::LayoutControls()
{
    RECT client{};
    GetClientRect(&client);
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    const int width = client.right;
    const int height = client.bottom;
    const int marginTop = GetStyleInt(L"SETTINGSDLG_MARGIN_TOP", 30);
    const int marginLeft = GetStyleInt(L"SETTINGSDLG_MARGIN_LEFT", 30);
    const int lineHeight = GetStyleInt(L"SETTINGSDLG_LINEHEIGHT", 30);
    const int marginBox = GetStyleInt(L"SETTINGSDLG_MARGIN_CHKBOX", 5);
    const int blockMarginTop = GetStyleInt(L"SETTINGSDLG_BLOCK_MARGIN_TOP", 30);

    if (m_background.GetSafeHwnd())
        Place(m_background, 0, 0, width, height);

    // The label follows its box: at x = 114, with a box image 40 wide and a margin of 5, it starts
    // at 159. If either window is missing, neither is placed.
    const auto row = [&](CZoCtrl_CheckBox& box, CZoCtrl_Label& label, int x, int y) {
        if (!box.GetSafeHwnd() || !label.GetSafeHwnd())
            return;
        const int boxWidth = box.GetCheckImageWidth();
        Place(box, x, y, boxWidth, lineHeight);
        Place(label, x + boxWidth + marginBox, y, TextWidth(label), lineHeight);
    };
    // The blocks are stacked from one another's positions, so they are placed only when the icon
    // and all four headlines exist.
    const bool blocks = m_icon.GetSafeHwnd() && m_headline.GetSafeHwnd() && m_headlineAuto.GetSafeHwnd() &&
                        m_headlineView.GetSafeHwnd() && m_headlineProgram.GetSafeHwnd();
    if (blocks)
    {
        const int iconWidth = m_icon.GetImageWidth();
        const int iconHeight = m_icon.GetImageHeight();
        Place(m_icon, marginLeft, marginTop, iconWidth, iconHeight);
        // The left margin is used on both sides of the icon: an icon 24 wide gives 30 + 24 + 30 =
        // 84, and the indented rows start at 114.
        const int headlineX = marginLeft + iconWidth + marginLeft;
        const int headlineHeight = std::max(iconHeight, m_headline.GetLineHeight());
        Place(m_headline, headlineX, marginTop, TextWidth(m_headline), headlineHeight);

        // With the default spacing and a headline 40 high, autoTop is 30 + 40 + 30 = 100, and the
        // two rows lie at 130 and 160.
        const int autoTop = marginTop + headlineHeight + marginTop;
        Place(m_headlineAuto, headlineX, autoTop, TextWidth(m_headlineAuto), lineHeight);
        const int autoBottom = autoTop + lineHeight;
        row(m_autoCheckBox, m_autoCheckLabel, headlineX + marginLeft, autoBottom);
        row(m_trayBox, m_trayLabel, headlineX + marginLeft, autoBottom + lineHeight);

        // The two line heights stand for the two rows above. Continuing the example: 130 + 30 + 60
        // = 220, with the report row at 250.
        const int viewTop = autoBottom + blockMarginTop + 2 * lineHeight;
        Place(m_headlineView, headlineX, viewTop, TextWidth(m_headlineView), lineHeight);
        const int viewBottom = viewTop + lineHeight;
        row(m_reportBox, m_reportLabel, headlineX + marginLeft, viewBottom);

        // Only one row lies above this block, so a single line height is added: 250 + 30 + 30 =
        // 310, with the usage-data row at 340.
        const int programTop = viewBottom + lineHeight + blockMarginTop;
        Place(m_headlineProgram, headlineX, programTop, TextWidth(m_headlineProgram), lineHeight);
        row(m_usageDataBox, m_usageDataLabel, headlineX + marginLeft, programTop + lineHeight);
    }

    const int buttonWidth = GetStyleInt(L"SETTINGSDLG_BTN_WIDTH", 150);
    const int buttonHeight = GetStyleInt(L"SETTINGSDLG_BTN_HEIGHT", 40);
    const int marginBottom = GetStyleInt(L"SETTINGSDLG_MARGIN_BOTTOM", 30);
    const int marginRight = GetStyleInt(L"SETTINGSDLG_MARGIN_RIGHT", 30);
    const int marginButtons = GetStyleInt(L"SETTINGSDLG_MARGIN_BTNS", 15);
    // The style sizes are minimums: a text that needs 180 pixels widens a button of 150 to 180, so
    // long translations still fit.
    const auto size = [&](CZoCtrl_Button& button) {
        return SIZE{std::max(buttonWidth, button.GetPreferredWidth()),
                    std::max(buttonHeight, button.GetPreferredHeight())};
    };
    if (m_defaultButton.GetSafeHwnd())
    {
        const SIZE s = size(m_defaultButton);
        Place(m_defaultButton, marginLeft, height - marginBottom - s.cy, s.cx, s.cy);
    }
    if (m_okButton.GetSafeHwnd())
    {
        const SIZE ok = size(m_okButton);
        // Buttons are placed from the right and bottom edges. In a client area of 800 by 600, an
        // OK button of 150 by 40 lies at 620, 530.
        const int okX = width - marginRight - ok.cx;
        const int okY = height - marginBottom - ok.cy;
        Place(m_okButton, okX, okY, ok.cx, ok.cy);
        if (m_cancelButton.GetSafeHwnd())
        {
            // Cancel is measured from OK's left edge and shares its top, so it needs OK to exist:
            // 620 - 15 - 150 = 455.
            const SIZE cancel = size(m_cancelButton);
            Place(m_cancelButton, okX - marginButtons - cancel.cx, okY, cancel.cx, cancel.cy);
        }
    }
    // Makes up for the repaints that kLayoutFlags held back. FALSE asks for no erasing, as
    // painting fills the background itself.
    Invalidate(FALSE);
}

// TRUE tells Windows that the background is dealt with, which avoids a flash of another colour
// before the buffer is copied.
BOOL CSettingsDlg::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area.
    return TRUE;
}

void CSettingsDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    Render(paint.GetSafeHdc());
}

void CSettingsDlg::Render(HDC dc)
{
    RECT client{};
    GetClientRect(&client);
    PaintBuffered(dc, client, SettingsBackgroundColor(), [this](HDC memory) {
        // The list order is the drawing order: the background image comes first because later
        // controls are drawn over it. A new control must be added here to appear when it is drawn
        // on the parent.
        for (CZoCtrl* control : std::initializer_list<CZoCtrl*>{
                 &m_background, &m_icon, &m_headline, &m_headlineAuto, &m_autoCheckLabel, &m_autoCheckBox, &m_trayLabel,
                 &m_trayBox, &m_headlineView, &m_reportLabel, &m_reportBox, &m_headlineProgram, &m_usageDataLabel,
                 &m_usageDataBox, &m_okButton, &m_cancelButton, &m_defaultButton})
            if (control->GetSafeHwnd() && control->IsDrawnOnParent())
                control->DrawTo(memory, 1.0f);
    });
}
