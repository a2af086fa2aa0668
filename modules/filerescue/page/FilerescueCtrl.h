#pragma once
// The undelete page. It shows a loading face until its module's check has
// ended, then the found files by category (others, videos, photos, audio),
// partition and name search in a virtual list of rows with a check box each.
// The head's solve button restores the checked files of every category,
// partition and search: the user chooses a folder, the page refuses one on a
// source volume or with too little space, the module restores through the
// owner's resolve, and the restore dialog shows progress and the result.
//
//   CZoCtrl* CFilerescueCheckModule::CreateGUICtrl() { return new CFilerescueCtrl(this, PageSeams{}); }
//   host: page->m_productMachine = ...; page->OnHostAssigned(); page->CreateControl(WS_CHILD, rect, parent, id);
//
// The page starts its module's check itself once the product is free. Worker
// threads only post: the product's check end arrives as a message, and the
// module's restore reports as jobs on the page's thread, which update the
// dialog while it is open and are dropped otherwise. Every check end takes the
// module's newest tree (the page keeps it alive while it shows it) and clears
// the check marks; the result face is built once.
#include "modules/filerescue/engine/FoundItem.h"
#include "modules/filerescue/module/FilerescueHost.h"
#include "modules/filerescue/page/FilerescueDlg.h"
#include "modules/filerescue/page/FilerescueListItemCtrl.h"
#include "modules/filerescue/page/FilerescuePageRules.h"
#include "modules/filerescue/page/PageSeams.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/PageCheckPoll.h"
#include "framework/gui/ProductEventPoster.h"
#include "framework/gui/RecycledRows.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoComboBox.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"
#include "toolkit/controls/ZoScrollBar.h"
#include "toolkit/controls/ZoTextBox.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace filerescue
{
class CFilerescueCheckModule;

class CFilerescueCtrl : public CZoCtrl,
                        public CBaseCheckModuleGUICtrl,
                        public IFilerescueHost,
                        public CDefaultCheckModuleHeadCtrl::IOwnSolveButtonHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CFilerescueCtrl";
    static constexpr UINT kCheckEndMessage = 0x5F5;
    static constexpr UINT kFirstCategoryId = 2025; // others, videos, photos, audio
    static constexpr UINT kPartitionsId = 2029;
    static constexpr UINT kSearchId = 2030;
    static constexpr UINT kNameHeaderId = 2031;
    static constexpr UINT kPathHeaderId = 2032;
    static constexpr UINT kSizeHeaderId = 2033;
    static constexpr UINT kScrollBarId = 2;
    static constexpr std::array<FileCategory, 4> kCategories = {FileCategory::Other, FileCategory::Video,
                                                                FileCategory::Photo, FileCategory::Audio};

    CFilerescueCtrl(CFilerescueCheckModule* module, PageSeams seams);
    ~CFilerescueCtrl() override;
    CFilerescueCtrl(const CFilerescueCtrl&) = delete;
    CFilerescueCtrl& operator=(const CFilerescueCtrl&) = delete;

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void OnHostAssigned() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;

    // From the module's threads: posted to the page.
    void OnRestoreProgress(int percent) override;
    void OnCheckFinished() override {}
    void OnRestoreFinished(bool allRestored, int restoredCount) override;

    // The head's solve button: the restore flow.
    void OnOwnSolveButton() override;

    void OnCategoryClicked(FileCategory category);
    void OnPartitionChanged(int displayIndex);
    void OnNameHeaderClicked();
    void OnSearchTextChanged();

    [[nodiscard]] bool ResultsShown() const { return m_resultsShown; }
    [[nodiscard]] const std::vector<FoundItem*>& Items() const { return m_items; }
    [[nodiscard]] const std::vector<int>& CategoryViewIndices() const { return m_categoryView; }
    [[nodiscard]] const std::vector<int>& ListedIndices() const { return m_search.listed; }
    [[nodiscard]] const std::vector<int>& CheckedIndices() const { return m_checked; }
    [[nodiscard]] FileCategory Category() const { return m_category; }
    [[nodiscard]] uint32_t SelectedVolume() const { return m_selectedVolume; }
    [[nodiscard]] const std::vector<std::wstring>& VolumeDisplayNames() const { return m_volumeDisplay; }
    [[nodiscard]] int FirstVisible() const { return m_list.First(); }
    [[nodiscard]] size_t VisibleRowCount() const { return m_list.ShownRows(); }
    [[nodiscard]] CFilerescueListItemCtrl* Row(size_t index) const
    {
        return m_list.RowAs<CFilerescueListItemCtrl>(index);
    }
    CRecycledRows& Rows() { return m_list; }
    // The dialog of the running restore, null otherwise.
    [[nodiscard]] CFilerescueDlg* Dialog() const { return m_dialog.get(); }
    CDefaultCheckModuleHeadCtrl& Head() { return m_head; }
    CZoCtrl_StateCtrl& Loading() { return m_loading; }
    CZoCtrl_Label& ProgressText() { return m_progressText; }
    CZoCtrl_TextBox& SearchBox() { return m_searchBox; }
    CZoCtrl_ComboBox& Partitions() { return m_partitions; }
    CZoCtrl_ScrollBar& ScrollBar() { return m_list.ScrollBar(); }
    CZoCtrl_Button& CategoryButton(size_t index) { return m_categoryButtons[index]; }
    CZoCtrl_Button& Header(UINT id);

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    [[nodiscard]] std::unique_ptr<CZoCtrl> MakeRow(UINT id);
    void BindRow(CZoCtrl& row, int32_t line);
    void OnCheckEndMessage(int subModule);
    void BuildResultView();
    // The module's newest tree into the items; the check marks go.
    void TakeFoundFiles();
    void FillPartitions();
    void RebuildList();
    void ApplySearch();
    void ColorCategories();
    void StartPageLoading();
    [[nodiscard]] CWnd* PartTarget();
    [[nodiscard]] HWND DialogParent();
    // The folder the files go to, asked until it is acceptable; empty when the user gave up.
    [[nodiscard]] std::wstring ChooseTarget(const RestoreSelection& selection);
    void RunRestoreDialog(const std::wstring& target, const RestoreSelection& selection);

    CFilerescueCheckModule* m_module;
    PageSeams m_seams;
    bool m_resultsShown = false;
    std::vector<int> m_checked;
    std::unique_ptr<CFilerescueDlg> m_dialog;
    std::shared_ptr<FoundTree> m_tree; // what the items point into
    std::vector<FoundItem*> m_items;   // null once restored
    std::vector<int> m_categoryView;
    SearchState m_search;
    std::wstring m_pattern;
    uint32_t m_selectedVolume = 0;
    bool m_reverse = false;
    FileCategory m_category = FileCategory::Other;
    std::vector<int> m_volumeOrder;
    std::vector<std::wstring> m_volumeDisplay;
    std::vector<std::wstring> m_volumeNames;
    bool m_sharedLibraryStarted = false;

    CDefaultCheckModuleHeadCtrl m_head;
    PageCheckTimer m_checkTimer{*this, *this};
    CZoCtrl_StateCtrl m_loading;
    CZoCtrl_Label m_progressText;
    CZoCtrl_Label m_categoryLabel;
    CZoCtrl_Label m_searchLabel;
    CZoCtrl_Label m_partitionsLabel;
    std::array<CZoCtrl_Button, 4> m_categoryButtons;
    CZoCtrl_ComboBox m_partitions;
    CZoCtrl_TextBox m_searchBox;
    CZoCtrl_Button m_nameHeader;
    CZoCtrl_Button m_pathHeader;
    CZoCtrl_Button m_sizeHeader;
    CZoCtrl_Label m_selectHeader;
    CRecycledRows m_list{*this, [this](UINT id) { return MakeRow(id); },
                         [this](CZoCtrl& row, int32_t line) { BindRow(row, line); }};
    ProductEventPoster m_events{*this, kCheckEndMessage, ProductEventPoster::Mask({ProductEvent::kCheckEnd})};
};
} // namespace filerescue
