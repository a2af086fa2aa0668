#pragma once
// Asks the user to confirm that the tray program shall no longer start with
// Windows, with one line per vidararid that would stop (read from the
// vidararid list file below the user content folder). OK confirms; Cancel and
// the close box keep the autostart. The dialog sizes itself to its content and
// centres on its parent; it stores nothing.
#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <memory>
#include <vector>

class CTrayShutdownWarningDlg : public CDialog
{
  public:
    static constexpr UINT kTextId = 1025;
    static constexpr UINT kOkButtonId = 1026;
    static constexpr UINT kCancelButtonId = 1027;
    static constexpr UINT kFirstEntryLabelId = 2027;
    static constexpr UINT kFirstEntryImageId = 3027;

    explicit CTrayShutdownWarningDlg(CWnd* parent);

    [[nodiscard]] int GetContentWidth();
    [[nodiscard]] int GetContentHeight();
    [[nodiscard]] const std::vector<std::unique_ptr<CZoCtrl_Label>>& GetEntryLabels() const { return m_labels; }
    [[nodiscard]] const std::vector<std::unique_ptr<CZoCtrl_Image>>& GetEntryImages() const { return m_images; }

  protected:
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void AddVidararidEntries();
    void LayoutControls();
    void FitToContent();

    HWND m_parentWindow;
    std::vector<std::unique_ptr<CZoCtrl_Label>> m_labels;
    std::vector<std::unique_ptr<CZoCtrl_Image>> m_images;
    CZoCtrl_Label m_text;
    CZoCtrl_Button m_okButton;
    CZoCtrl_Button m_cancelButton;
};

// The display name of a vidararid entry of the list file by its element name:
// the module's own title for the known ones, else the entry's child "name";
// empty (not listed) for the data manager and for entries without a name.
CString VidararidDisplayName(const CString& elementName, const CString& childName);
