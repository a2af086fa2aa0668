#include "main/window/wizard/SettingsWizardDlg.h"

#include "main/resources/resource.h"
#include "main/window/settings/DialogLooks.h"
#include "main/window/settings/DialogServices.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Dc.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace
{
constexpr RECT kSmallRect{0, 0, 1, 1};

COLORREF BackgroundColor()
{
    return GetStyleColor(L"SETTINGSWIZARDDLG_BG", SettingsBackgroundColor());
}

// Each wizard value falls back to the settings dialog's value of the same role.
int WizardInt(const wchar_t* wizardKey, const wchar_t* settingsKey, int defaultValue)
{
    return GetStyleInt(wizardKey, GetStyleInt(settingsKey, defaultValue));
}
} // namespace

CSettingsWizardDlg::CSettingsWizardDlg(CWnd* parent)
    : CDialog(IDD_SETTINGSWIZARD_DIALOG, parent ? parent->GetSafeHwnd() : nullptr),
      m_parentWindow(parent ? parent->GetSafeHwnd() : nullptr)
{
}

void CSettingsWizardDlg::NotifyOwner(WPARAM open)
{
    if (m_parentWindow && ::IsWindow(m_parentWindow))
        ::SendMessageW(m_parentWindow, kOwnerMessage, open, 0);
}

BOOL CSettingsWizardDlg::OnInitDialog()
{
    if (!m_hWnd)
        return FALSE;
    (void)TrackEvent(L"CLICKS", L"SETTINGSWIZARDDLG", L"SHOW", L"", L"", 0);

    const DialogServices& services = GetDialogServices();
    const HWND main = services.mainWindow ? services.mainWindow() : nullptr;
    if (main && ::IsWindow(main))
    {
        RECT around{};
        ::GetWindowRect(main, &around);
        const int width = WizardInt(L"SETTINGSWIZARDDLG_WIDTH", L"SETTINGSDLG_WIDTH", 860);
        const int height = GetStyleInt(L"SETTINGSWIZARDDLG_HEIGHT", 640);
        ::SetWindowPos(m_hWnd, nullptr, CentredOrigin(around.left, around.right - around.left, width),
                       CentredOrigin(around.top, around.bottom - around.top, height), width, height,
                       SWP_SHOWWINDOW | SWP_NOZORDER);
    }
    NotifyOwner(1);
    SetWindowText(LoadLocalizedString(L"IDS_SETTINGSWIZARDDLG_HEADLINE", true).GetString());

    m_background.SetDrawOnParent(true, this);
    (void)m_background.Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, kSmallRect, this, 1);
    if (!m_background.ApplyStyle(L"IMAGE_SETTINGSWIZARDDLG_BG"))
        m_background.SetHidden(true);

    const ButtonLook base = SettingsOkLook();
    const ButtonLook ok =
        LookUnderKeys(ButtonLook{base.normal, base.hover, base.pressed, base.disabled, BackgroundColor()},
                      L"SETTINGSWIZARDDLG_BTNOK");
    const auto button = [this](CZoCtrl_Button& control, UINT id, const wchar_t* textKey, const wchar_t* styleKey,
                               const ButtonLook& look) {
        control.SetDrawOnParent(true, this);
        (void)control.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, id);
        control.SetLabelTextById(textKey, 0);
        if (!control.ApplyStyle(styleKey))
            ApplyButtonLook(control, look);
    };
    button(m_okButton, kOkButtonId, L"IDS_SETTINGSWIZARDDLG_BTN_OK", L"BTN_SETTINGSWIZARDDLG_OK", ok);
    button(m_cancelButton, kCancelButtonId, L"IDS_SETTINGSWIZARDDLG_BTN_CANCEL", L"BTN_SETTINGSWIZARDDLG_CANCEL",
           LookUnderKeys(ok, L"SETTINGSWIZARDDLG_BTNCANCEL"));

    m_vidararidRow.SetDrawOnParent(true, this);
    (void)m_vidararidRow.Create(CSettingsWizardListItemCtrl::kKindVidararid, this);
    m_autoCheckRow.SetDrawOnParent(true, this);
    (void)m_autoCheckRow.Create(CSettingsWizardListItemCtrl::kKindAutoCheck, this);

    m_page = 0;
    m_autoCheckRow.ShowWindow(SW_HIDE);
    m_vidararidRow.ShowWindow(SW_SHOW);
    Layout();
    return TRUE;
}

BOOL CSettingsWizardDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        if (LOWORD(wParam) == kOkButtonId)
        {
            OnOkButton();
            return TRUE;
        }
        if (LOWORD(wParam) == kCancelButtonId)
        {
            OnCancel();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CSettingsWizardDlg::OnOkButton()
{
    if (m_page == 0)
    {
        m_page = 1;
        m_autoCheckRow.ShowWindow(SW_SHOW);
        m_vidararidRow.ShowWindow(SW_HIDE);
        Invalidate(FALSE);
        return;
    }
    OnOK();
}

void CSettingsWizardDlg::OnOK()
{
    NotifyOwner(0);
    EndDialog(IDOK);
}

void CSettingsWizardDlg::OnCancel()
{
    NotifyOwner(0);
    EndDialog(IDCANCEL);
}

void CSettingsWizardDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    Layout();
}

void CSettingsWizardDlg::Layout()
{
    RECT client{};
    GetClientRect(&client);
    if (m_background.GetSafeHwnd())
        m_background.SetWindowPos(nullptr, 0, 0, client.right, client.bottom, kLayoutFlags);
    if (!m_okButton.GetSafeHwnd() || !m_cancelButton.GetSafeHwnd())
        return;
    const int buttonWidth = WizardInt(L"SETTINGSWIZARDDLG_BTN_WIDTH", L"SETTINGSDLG_BTN_WIDTH", 150);
    const int buttonHeight = WizardInt(L"SETTINGSWIZARDDLG_BTN_HEIGHT", L"SETTINGSDLG_BTN_HEIGHT", 40);
    const int marginRight = WizardInt(L"SETTINGSWIZARDDLG_MARGIN_RIGHT", L"SETTINGSDLG_MARGIN_RIGHT", 30);
    const int marginBottom = WizardInt(L"SETTINGSWIZARDDLG_MARGIN_BOTTOM", L"SETTINGSDLG_MARGIN_BOTTOM", 30);
    const int marginButtons = WizardInt(L"SETTINGSWIZARDDLG_MARGIN_BTNS", L"SETTINGSDLG_MARGIN_BTNS", 15);
    const int okWidth = std::max(buttonWidth, m_okButton.GetPreferredWidth());
    const int okHeight = std::max(buttonHeight, m_okButton.GetPreferredHeight());
    const int okX = client.right - marginRight - okWidth;
    const int okY = client.bottom - marginBottom - okHeight;
    m_okButton.SetWindowPos(nullptr, okX, okY, okWidth, okHeight, kLayoutFlags);
    const int cancelWidth = std::max(buttonWidth, m_cancelButton.GetPreferredWidth());
    const int cancelHeight = std::max(buttonHeight, m_cancelButton.GetPreferredHeight());
    m_cancelButton.SetWindowPos(nullptr, okX - marginButtons - cancelWidth, okY, cancelWidth, cancelHeight,
                                kLayoutFlags);

    const int left = WizardInt(L"SETTINGSWIZARDDLG_MARGIN_LEFT", L"SETTINGSDLG_MARGIN_LEFT", 30);
    const int top = WizardInt(L"SETTINGSWIZARDDLG_MARGIN_LIST_TOP", L"SETTINGSDLG_MARGIN_TOP", 30);
    const int listBottom = GetStyleInt(L"SETTINGSWIZARDDLG_MARGIN_LIST_BOTTOM", marginBottom);
    for (CSettingsWizardListItemCtrl* row : {&m_vidararidRow, &m_autoCheckRow})
        if (row->GetSafeHwnd())
            row->SetWindowPos(nullptr, left, top, client.right - marginRight - left, okY - listBottom - top,
                              kLayoutFlags);
    Invalidate(FALSE);
}

BOOL CSettingsWizardDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CSettingsWizardDlg::OnPaint()
{
    const CPaintDC paint(m_hWnd);
    RECT client{};
    GetClientRect(&client);
    PaintBuffered(paint.GetSafeHdc(), client, BackgroundColor(), [this](HDC memory) {
        for (CZoCtrl* control : std::initializer_list<CZoCtrl*>{&m_background, &m_autoCheckRow, &m_vidararidRow,
                                                                &m_okButton, &m_cancelButton})
            if (control->GetSafeHwnd())
                control->DrawTo(memory, 1.0f);
    });
    // A first start shows the wizard before the main window: a picture of the start waits for this line.
    if (!m_firstPaintTraced)
    {
        m_firstPaintTraced = true;
        CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### SETTINGSWIZARD - FIRST PAINT DONE");
    }
}
