#pragma once
// The modal confirmation before the data manager deletes. For a folder row:
// all of the folder's own files (1326), its listed files of its dominant
// group at or above the page's minimum size with their count (1327, disabled
// at 0), or cancel (1325). For a file row: delete (1326) or cancel. A delete
// button ends with 1, cancel and the close box with 2; what was not deleted
// is in Report().
//
//   CDataManagerDeleteDlg dialog(scanner, minimumSize, mainWindow, folder, file);
//   if (dialog.DoModal() == IDOK && !dialog.Report().notDeleted.empty()) ...
#include "modules/dataminder/engine/FileManager.h"

#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlLabel.h"

namespace dataminder
{
class CDataManagerDeleteDlg : public CDialog
{
  public:
    static constexpr UINT kTemplateId = 1000;
    static constexpr UINT kHeadlineId = 1;
    static constexpr UINT kCancelId = 1325;
    static constexpr UINT kDeleteId = 1326;
    static constexpr UINT kGroupAndSizeId = 1327;
    static constexpr int kWidth = 660;
    static constexpr int kFolderHeight = 200;
    static constexpr int kFileHeight = 170;

    CDataManagerDeleteDlg(CFileManager* scanner, uint64_t minimumSize, HWND parent, uint32_t row, int32_t file);
    ~CDataManagerDeleteDlg() override;

    void SetRow(uint32_t row, int32_t file, uint64_t minimumSize);
    [[nodiscard]] const DeleteReport& Report() const { return m_report; }
    [[nodiscard]] bool IsFolderForm() const { return m_folderForm; }
    [[nodiscard]] uint32_t GroupAndSizeCount() const { return m_count; }
    CZoCtrl_Label& Headline() { return m_headline; }
    CZoCtrl_Button& Button(UINT id);

  protected:
    BOOL OnInitDialog() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void StyleButton(CZoCtrl_Button& button, UINT id);
    void RepositionControls();

    CFileManager* m_scanner;
    uint64_t m_minimumSize;
    uint32_t m_row;
    int32_t m_file;
    bool m_folderForm = true;
    uint32_t m_count = 0;
    DeleteReport m_report;
    CZoCtrl_Label m_headline;
    CZoCtrl_Button m_delete;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_groupAndSize;
};
} // namespace dataminder
