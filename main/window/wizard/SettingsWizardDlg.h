#pragma once
// The two-page settings wizard of the first start: page 1 the vidararid
// profile, page 2 the automatic check at program start. Choices take effect
// when pressed (and choice 1 of each page when the wizard opens). The owner
// hears 1034 with 1 when it opens and with 0 when it ends, to dim itself.
#include "main/window/wizard/SettingsWizardListItemCtrl.h"
#include "toolkit/controls/Messages.h"

#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlImage.h"

class CSettingsWizardDlg : public CDialog
{
  public:
    static constexpr UINT kOkButtonId = 22468;
    static constexpr UINT kCancelButtonId = 22469;
    // To the owner: wParam 1 while the wizard is open, 0 at its end (as a message box tells it).
    static constexpr UINT kOwnerMessage = ControlMessage::kOwnerNotice;

    explicit CSettingsWizardDlg(CWnd* parent);

    [[nodiscard]] int GetPage() const { return m_page; }
    [[nodiscard]] CSettingsWizardListItemCtrl& GetVidararidRow() { return m_vidararidRow; }
    [[nodiscard]] CSettingsWizardListItemCtrl& GetAutoCheckRow() { return m_autoCheckRow; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void NotifyOwner(WPARAM open);
    void Layout();
    void OnOkButton();

    HWND m_parentWindow;
    CZoCtrl_Image m_background;
    CZoCtrl_Button m_okButton;
    CZoCtrl_Button m_cancelButton;
    int m_page = 0;
    bool m_firstPaintTraced = false;
    CSettingsWizardListItemCtrl m_vidararidRow;
    CSettingsWizardListItemCtrl m_autoCheckRow;
};
