#pragma once
// The settings dialog: four check boxes for the automatic check at program
// start, the tray program's start with Windows, the automatic report and the
// sending of usage data. The boxes are read when the dialog opens and written
// only by OK; every write is checked, and a setting that could not be stored
// is named in a message box while the dialog stays open.
//
//   CSettingsDlg dialog(nullptr);
//   dialog.DoModal();          // IDOK after OK, IDCANCEL after Cancel or the close box
#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <map>
#include <vector>

class CSettingsDlg : public CDialog
{
  public:
    static constexpr UINT kDefaultButtonId = 2025;
    static constexpr UINT kOkButtonId = 2026;
    static constexpr UINT kCancelButtonId = 2027;
    static constexpr UINT kAutoCheckBoxId = 2028;
    static constexpr UINT kTrayBoxId = 2029;
    static constexpr UINT kReportBoxId = 2030;
    static constexpr UINT kUsageDataBoxId = 2031;

    explicit CSettingsDlg(CWnd* parent);

    // Draws the dialog as WM_PAINT does into dc (client coordinates).
    void Render(HDC dc);
    // The box of a check-box id, null for another id.
    [[nodiscard]] CZoCtrl_CheckBox* GetBox(UINT id);
    // True only while the dialog's initialisation sets the boxes.
    [[nodiscard]] bool IsInitialising() const { return m_initialising; }
    // Each box's state when the dialog opened; empty before.
    [[nodiscard]] const std::map<const CZoCtrl_CheckBox*, bool>& GetInitialStates() const { return m_loaded; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void CenterOnMainWindow();
    void CreateControls();
    void LoadSettings();
    // The labels of the settings that could not be stored; empty when all were.
    std::vector<CString> SaveSettings();
    void LayoutControls();
    void TrackSettingChange(CZoCtrl_CheckBox& box, const wchar_t* name);
    void OnDefaultButton();
    void OnTrayBoxChanged();
    [[nodiscard]] bool IsTicked(CZoCtrl_CheckBox& box) const;

    // Member order is paint order, and the order the dialog's functions rely on.
    CZoCtrl_Image m_background;
    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_headline;
    CZoCtrl_Label m_headlineAuto;
    CZoCtrl_Label m_autoCheckLabel;
    CZoCtrl_CheckBox m_autoCheckBox;
    CZoCtrl_Label m_trayLabel;
    CZoCtrl_CheckBox m_trayBox;
    CZoCtrl_Label m_headlineView;
    CZoCtrl_Label m_reportLabel;
    CZoCtrl_CheckBox m_reportBox;
    CZoCtrl_Label m_headlineProgram;
    CZoCtrl_Label m_usageDataLabel;
    CZoCtrl_CheckBox m_usageDataBox;
    CZoCtrl_Button m_okButton;
    CZoCtrl_Button m_cancelButton;
    CZoCtrl_Button m_defaultButton;
    bool m_initialising = false;
    std::map<const CZoCtrl_CheckBox*, bool> m_loaded;
    CString m_atlas;
};
