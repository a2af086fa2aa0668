#pragma once
// The modal dialog of one uninstall run: a welcome text, the quiet batch, one
// interactive uninstaller after the other, the folders the removed programs
// left, and a closing text. The engine reports on its worker threads; each
// report only records and posts, and every control changes on the UI thread.
//
//   appremover::CUninstallerDlg dialog(&engine, pageWindow);   // the ticked programs are queued
//   dialog.DoModal();                                          // ends by Done or the close box
//
// Closing stops the engine and empties its queue: a running uninstaller goes
// on by itself, nothing further starts.
#include "modules/appremover/dialog/TrashFolderListItem.h"
#include "modules/appremover/engine/Uninstaller.h"
#include "modules/appremover/engine/UninstallerRules.h"

#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoList.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace appremover
{
class CUninstallerDlg : public CDialog, public IUninstallerBatchHost
{
  public:
    static constexpr UINT kTemplateId = 101;
    static constexpr UINT kStartId = 1325;
    static constexpr UINT kManualId = 1326;
    static constexpr UINT kMainTextId = 1327;
    static constexpr UINT kStepTextId = 1328;
    static constexpr UINT kFreedTextId = 1329;
    static constexpr UINT kLeftoverListId = 1330;
    static constexpr UINT UM_BATCH_STARTED = 0x591;
    static constexpr UINT UM_BATCH_ENDED = 0x592;
    static constexpr UINT UM_MANUAL_STARTED = 0x593;
    static constexpr UINT UM_MANUAL_ENDED = 0x594;

    using TextSource = std::function<std::wstring(const wchar_t* key)>;

    explicit CUninstallerDlg(CUninstaller* engine, HWND parent = nullptr);
    ~CUninstallerDlg() override;
    CUninstallerDlg(const CUninstallerDlg&) = delete;
    CUninstallerDlg& operator=(const CUninstallerDlg&) = delete;

    // The texts by key; the module's section of Texts.ini unless set.
    void SetTextSource(TextSource texts) { m_texts = std::move(texts); }

    // The keyboard handling of the dialog manager does not take place here.
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }

    [[nodiscard]] int CurrentStage() const { return m_stage; }
    [[nodiscard]] int Total() const { return m_total; }
    [[nodiscard]] std::vector<std::pair<std::wstring, std::wstring>> Leftovers() const;
    CZoCtrl_Label& MainText() { return m_mainText; }
    CZoCtrl_Label& StepText() { return m_stepText; }
    CZoCtrl_Label& FreedText() { return m_freedText; }
    CZoCtrl_Button& StartButton() { return m_startButton; }
    CZoCtrl_Button& ManualButton() { return m_manualButton; }
    CZoCtrl_ListCtrl& LeftoverList() { return m_leftoverList; }
    // The leftover rows, in the order listed.
    [[nodiscard]] const std::vector<CTrashFolderListItem*>& Rows() const { return m_rows; }

    // What the batch calls on its thread.
    void OnUninstallStart(const software::UninstallEntry& entry) override;
    void OnUninstallEnd(const software::UninstallEntry& entry) override;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;

  private:
    // The single uninstaller's reports: the same calls as the batch's, other messages.
    class ManualHost : public IUninstallerManualHost
    {
      public:
        explicit ManualHost(CUninstallerDlg& dialog) : m_dialog(dialog) {}
        void OnUninstallStart(const software::UninstallEntry& entry) override;
        void OnUninstallEnd(const software::UninstallEntry& entry) override;

      private:
        CUninstallerDlg& m_dialog;
    };

    std::wstring Text(const wchar_t* key) const;
    void Advance();
    void ShowLeftoverRows();
    void ShowFreedSpace();
    void RecordLeftover(const software::UninstallEntry& entry);
    void CreateControls();
    void StyleButton(CZoCtrl_Button& button);
    void RepositionControls();

    CUninstaller* m_engine;
    TextSource m_texts;
    ManualHost m_manualHost{*this};
    int m_stage = Stage::kWelcome;
    mutable std::mutex m_leftoverLock;
    std::vector<std::pair<std::wstring, std::wstring>> m_leftovers; // folder, program name
    std::mutex m_nameLock;
    std::wstring m_currentName; // under m_nameLock
    int m_total = 0;
    int m_step = 0;
    std::atomic<int> m_quietLeft{0};
    CZoCtrl_Label m_mainText;
    CZoCtrl_Label m_stepText;
    CZoCtrl_Label m_freedText;
    CZoCtrl_Button m_startButton;
    CZoCtrl_Button m_manualButton;
    CZoCtrl_ListCtrl m_leftoverList;
    std::vector<CTrashFolderListItem*> m_rows; // owned by the list
};
} // namespace appremover
