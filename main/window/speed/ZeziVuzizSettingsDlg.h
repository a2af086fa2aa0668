#pragma once
// The modal dialog in which the user chooses what high-speed mode covers:
// power scheme, priority, services and processes, kept in the settings file
// of ZeziVuzizSettings.h. OK writes the file; a write that fails is shown in
// the toolkit's message box and the dialog stays open. Cancel and closing
// leave the file as it was; Default only sets the boxes.
//
//   CZeziVuzizSettingsDlg dialog(nullptr);
//   if (dialog.DoModal() == IDCANCEL) ...
//
// It opens centred over the main window (the one given, else its owner, else
// the application's main window) at the style size, 640 x 380 by default.
#include "main/window/speed/ZeziVuzizSettings.h"

#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <array>
#include <optional>

class CZeziVuzizSettingsDlg : public CDialog
{
  public:
    static constexpr UINT kDefaultId = 2025;
    static constexpr UINT kOkId = 2026;
    static constexpr UINT kCancelId = 2027;
    static constexpr UINT kCheckBoxId = 2028;
    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 380;

    // The entries in the order they are made; the rows show them in another.
    enum Entry
    {
        kPowerScheme,
        kPriority,
        kServices,
        kProcesses,
        kEntryCount
    };

    struct Options
    {
        // The user content folder; unset: install.cfg's UserContentPath.
        std::optional<CString> userContentPath;
        // The window to centre over; null: the owner, else the application's main window.
        HWND centreOver = nullptr;
    };

    explicit CZeziVuzizSettingsDlg(HWND parent = nullptr);
    CZeziVuzizSettingsDlg(HWND parent, Options options);

    [[nodiscard]] ZeziVuzizSettings GetChosen() const;
    [[nodiscard]] CZoCtrl_CheckBox& GetCheckBox(Entry entry) { return m_entries[entry].box; }
    [[nodiscard]] CZoCtrl_Label& GetEntryLabel(Entry entry) { return m_entries[entry].label; }
    [[nodiscard]] CZoCtrl_Button& GetButton(UINT id);
    [[nodiscard]] CZoCtrl_Label& GetHeadline() { return m_headline; }

  protected:
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    struct EntryControls
    {
        CZoCtrl_Label label;
        CZoCtrl_CheckBox box;
    };

    void PlaceOverMainWindow();
    void CreateControls();
    void CreateButton(CZoCtrl_Button& button, UINT id, const wchar_t* textId, const wchar_t* style,
                      const wchar_t* colourPrefix);
    void SetChosen(const ZeziVuzizSettings& settings);
    void Layout();
    [[nodiscard]] CString UserContentPath() const;

    Options m_options;
    CZoCtrl_Image m_background;
    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_headline;
    std::array<EntryControls, kEntryCount> m_entries;
    CZoCtrl_Button m_ok;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_default;
};
