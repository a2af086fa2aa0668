#pragma once
// The modal dialog of a restore: an information text and a progress bar while
// the module restores, then the result with the number of files restored. Open
// shows the target folder at any time; Cancel and the close box ask the owner
// to cancel the module's run and end the dialog (not IDOK); Done, enabled once
// the restore has ended, ends it with IDOK, and Cancel is then hidden. Enter
// and Escape do nothing.
//
//   CFilerescueDlg dialog(parent);
//   dialog.SetTarget(folder, machine, productIndex);
//   if (dialog.DoModal() == IDOK) ...            // Done
//
// The page hands the module's reports over on its own thread: SetProgress and
// OnRestoreFinished are called on the dialog's thread only.
#include "framework/include/ProductHostInterfaces.h"
#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <functional>
#include <string>

namespace filerescue
{
class CFilerescueDlg : public CDialog
{
  public:
    static constexpr UINT kTemplateId = 6000;
    static constexpr UINT kCancelId = 1325;
    static constexpr UINT kDoneId = 1326;
    static constexpr UINT kOpenId = 1327;
    static constexpr int kWidth = 660;
    static constexpr int kHeight = 240;

    explicit CFilerescueDlg(HWND parent);
    ~CFilerescueDlg() override;
    CFilerescueDlg(const CFilerescueDlg&) = delete;
    CFilerescueDlg& operator=(const CFilerescueDlg&) = delete;

    void SetTarget(const std::wstring& folder, INorviProductsMachine* owner, int productIndex);
    // Opens a folder for the Open button; the shell's "open" unless replaced.
    void SetFolderOpener(std::function<void(const std::wstring&)> opener) { m_openFolder = std::move(opener); }

    // The restore's whole percent, shown at once.
    void SetProgress(int percent);
    void OnRestoreFinished(bool success, int count);

    [[nodiscard]] bool HasEnded() const { return m_ended; }
    [[nodiscard]] double Progress() const { return m_progressValue; }
    CZoCtrl_Label& InfoLabel() { return m_info; }
    CZoCtrl_Label& ResultLabel() { return m_result; }
    CZoCtrl_ProgressBar& ProgressBar() { return m_progress; }
    CZoCtrl_Button& Button(UINT id);

  protected:
    BOOL OnInitDialog() override;
    // Enter and Escape: only the buttons and the close box end the dialog.
    void OnOK() override {}
    void OnCancel() override {}
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void CancelRestore();
    void Layout();
    void Paint();
    void StyleButton(CZoCtrl_Button& button, UINT id, const wchar_t* textKey);

    CZoCtrl_Label m_info;
    CZoCtrl_Label m_result;
    CZoCtrl_Button m_open;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_done;
    CZoCtrl_ProgressBar m_progress;
    std::wstring m_target;
    INorviProductsMachine* m_owner = nullptr;
    int m_productIndex = -1;
    bool m_ended = false;
    double m_progressValue = 0.0;
    bool m_sharedLibraryStarted = false;
    std::function<void(const std::wstring&)> m_openFolder;
};
} // namespace filerescue
