#pragma once
// The data manager's page: the user picks a partition, a category and a
// minimum size; the list shows the large folders of that choice, largest
// first, each followed by its own large files; a row opens its folder or
// deletes after the confirmation dialog; the bar shows how the partition
// divides. The page never scans itself: it asks the product machine for its
// module's check and reads the scanner's records once the check has ended.
//
//   CZoCtrl* CDataminderGuiModule::CreateGUICtrl() { return new CDataminderCtrl(this, &GetScanner()); }
//   host: page->m_productMachine = ...; page->OnHostAssigned(); page->CreateControl(WS_CHILD, rect, parent, id);
//
// The UI thread never waits: product events and the scanner's progress arrive
// as posted messages (the page is the scanner's listener while it lives), a partition change during a check cancels it
// and goes on when the check has ended.
#include "modules/dataminder/page/DataManagerDeleteDlg.h"
#include "modules/dataminder/page/DataminderListItemCtrl.h"
#include "modules/dataminder/page/DataminderPageRules.h"
#include "modules/dataminder/page/PartitionBarCtrl.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/Messages.h"
#include "framework/gui/PageCheckPoll.h"
#include "framework/gui/ProductEventPoster.h"
#include "framework/gui/RecycledRows.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoComboBox.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoScrollBar.h"

#include <array>
#include <memory>
#include <vector>

namespace dataminder
{
class CDataminderGuiModule;

class CDataminderCtrl : public CZoCtrl,
                        public CBaseCheckModuleGUICtrl,
                        public IDataminderRowHost,
                        public ISizeSliderHost,
                        public IScanListener
{
  public:
    static constexpr wchar_t kClassName[] = L"CDataminderCtrl";
    static constexpr UINT kContentReady = 6025;
    static constexpr UINT kScanProgress = WM_USER + 2001; // posted by the scanner's reports; wParam the percent
    static constexpr UINT kProductEventMessage = PageMessage::kPageProductEvent;
    static constexpr UINT kFirstCategoryId = 2025; // Other, Video, Photos, Audio
    static constexpr UINT kChooserId = 2029;
    static constexpr UINT kScrollBarId = 2;

    CDataminderCtrl(CDataminderGuiModule* module, CFileManager* scanner);
    ~CDataminderCtrl() override;
    CDataminderCtrl(const CDataminderCtrl&) = delete;
    CDataminderCtrl& operator=(const CDataminderCtrl&) = delete;

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void OnHostAssigned() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;

    void DeleteRow(int32_t folder, int32_t file) override;
    void OnMinimumSizeChosen(uint64_t size) override;
    // The scanner's reports, on its thread: only posted on to the window.
    void OnScanProgress(int32_t percent) override;
    void OnScanDone() override {}
    void OnCategoryClicked(int32_t category);
    void OnPartitionChosen(int32_t partition);

    [[nodiscard]] bool IsContentBuilt() const { return m_contentBuilt; }
    [[nodiscard]] bool IsRescanning() const { return m_rescanning; }
    [[nodiscard]] const std::vector<RowRef>& Rows() const { return m_rows; }
    [[nodiscard]] int RefilterCount() const { return m_refilters; }
    [[nodiscard]] int32_t Category() const { return m_filter.category; }
    [[nodiscard]] uint64_t MinimumSize() const { return m_filter.minimumSize; }
    [[nodiscard]] size_t VisibleRowCount() const { return m_list.ShownRows(); }
    [[nodiscard]] CDataminderListItemCtrl* RowControl(size_t index) const
    {
        return m_list.RowAs<CDataminderListItemCtrl>(index);
    }
    CZoCtrl_Label& CheckingLabel(int index) { return m_checking[index]; }
    CZoCtrl_Label& NoElementsLabel() { return m_noElements; }
    CZoCtrl_Button& CategoryButton(int32_t category) { return m_categories[category]; }
    CZoCtrl_ComboBox& Chooser() { return m_chooser; }
    CZoCtrl_Label& PartitionCaption() { return m_partitionCaption; }
    // The headings over the rows' open and delete buttons.
    CZoCtrl_Label& OpenHeading() { return m_headings[1]; }
    CZoCtrl_Label& DeleteHeading() { return m_headings[0]; }
    CZoCtrl_ScrollBar& ScrollBar() { return m_list.ScrollBar(); }
    CDataManagerSizeSliderCtrl& Slider() { return m_slider; }
    CDataManagerPartitionCtrl& PartitionBar() { return m_bar; }
    CDefaultCheckModuleHeadCtrl& Head() { return m_head; }
    // The dialog of the last delete, while the page lives (tests drive it).
    [[nodiscard]] CDataManagerDeleteDlg* DeleteDialog() const { return m_dialog.get(); }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void OnCheckEnded();
    void OnProgressText();
    void OnContentReady();
    bool BuildContent();
    void RefreshRows();
    [[nodiscard]] std::unique_ptr<CZoCtrl> MakeRow(UINT id);
    void BindRow(CZoCtrl& row, int32_t line);
    void EnableTools(bool enable);
    void ShowChecking(bool show);
    void StartLoading(bool start);
    void ColorCategories();
    [[nodiscard]] int ListAllowance();
    // Where the page's parts draw: its own window, or its target when something else draws the page.
    [[nodiscard]] CWnd* PartTarget();
    [[nodiscard]] bool ShowsList();

    CDataminderGuiModule* m_module;
    CFileManager* m_scanner;
    bool m_contentBuilt = false;
    // Asked for a new scan while the list was shown: the list waits, dimmed, for the check's end.
    bool m_rescanning = false;
    bool m_resumeAfterCancel = false;
    RowFilter m_filter;
    std::vector<RowRef> m_rows;
    int m_refilters = 0;

    CDefaultCheckModuleHeadCtrl m_head;
    PageCheckTimer m_checkTimer{*this, *this};
    CRecycledRows m_list{*this, [this](UINT id) { return MakeRow(id); },
                         [this](CZoCtrl& row, int32_t line) { BindRow(row, line); }};
    std::array<CZoCtrl_Label, 2> m_checking;
    CZoCtrl_Label m_categoryCaption;
    CZoCtrl_Label m_sizeCaption;
    CZoCtrl_Label m_partitionCaption;
    CZoCtrl_Label m_noElements;
    std::array<CZoCtrl_Label, 5> m_headings; // delete, preview, name, path, size
    std::array<CZoCtrl_Button, kGroupCount> m_categories;
    CZoCtrl_Image m_gradient;
    CDataManagerSizeSliderCtrl m_slider;
    CDataManagerPartitionCtrl m_bar;
    CZoCtrl_ComboBox m_chooser;
    std::unique_ptr<CDataManagerDeleteDlg> m_dialog;
    ProductEventPoster m_events{*this, kProductEventMessage,
                                ProductEventPoster::Mask({ProductEvent::kCheckEnd, ProductEvent::kProgress})};
};
} // namespace dataminder
