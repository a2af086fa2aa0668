#pragma once
// The page a cleaner module shows for its findings: the module's head (name,
// solve and cancel), four column headers that sort the list, and rows bound
// to the entries of its CCheckDetails, an entry's sub-entries shown under it
// when expanded. While the module runs, a dimmed label covers the rows.
//
//   CZoCtrl* CMyModule::CreateGUICtrl() { return new CDefaultCheckModuleGUICtrl(this, &m_details, iconRect); }
//   host: page->m_productMachine = ...; page->OnHostAssigned(); page->CreateControl(WS_CHILD, rect, parent, id);
//
// Product events arrive on the machine's threads: the page only posts them to
// its window (m_events), where the overlay and the list change. The page
// leaves the product's hosts in its destructor.
#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/Messages.h"
#include "framework/gui/ProductEventPoster.h"
#include "framework/gui/RecycledRows.h"
#include "framework/gui/SortHeader.h"
#include "framework/include/ProductHostInterfaces.h"
#include "modules/common/checkdetails/CheckDetails.h"
#include "modules/common/checkdetails/view/CheckDetailListItemCtrl.h"
#include "modules/common/checkdetails/view/CheckDetailsViewRules.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoScrollBar.h"

#include <memory>
#include <string>
#include <vector>

class CCheckModule;

class CDefaultCheckModuleGUICtrl : public CZoCtrl, public CBaseCheckModuleGUICtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CDefaultCheckModuleGUICtrl";
    static constexpr UINT kHeadId = 1;
    static constexpr UINT kOverlayId = 1;
    static constexpr UINT kScrollBarId = 2;
    static constexpr UINT kNameColumnId = 3038;
    static constexpr UINT kCountColumnId = 3039;
    static constexpr UINT kAdditionalColumnId = 3040;
    static constexpr UINT kSelectionColumnId = 3041;
    // Posted by the product events: wParam the ProductEvent, lParam the sub-module index.
    static constexpr UINT kProductEvent = PageMessage::kPageProductEvent;

    CDefaultCheckModuleGUICtrl(CCheckModule* module, CCheckDetails* details, const RECT& iconRect);
    ~CDefaultCheckModuleGUICtrl() override;
    CDefaultCheckModuleGUICtrl(const CDefaultCheckModuleGUICtrl&) = delete;
    CDefaultCheckModuleGUICtrl& operator=(const CDefaultCheckModuleGUICtrl&) = delete;

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void OnHostAssigned() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL PreTranslateMessage(MSG* message) override;

    // What the product machine calls, on its threads.
    CNorviProductHost& ProductEvents() { return m_events; }

    // From the rows, on the window thread.
    void OnActivateClicked(CCheckDetailListItemCtrl& row);
    void OnDetailsClicked(CCheckDetailListItemCtrl& row);
    // The column header's click (also WM_COMMAND of its id).
    void OnColumnClicked(int column);

    [[nodiscard]] CCheckDetails* GetDetails() const { return m_details; }
    [[nodiscard]] bool HasCountColumn() const { return !m_countText.empty(); }
    [[nodiscard]] int32_t GetLineCount() const { return m_lineCount; }
    [[nodiscard]] int32_t GetScrollPosition() const { return m_list.First(); }
    [[nodiscard]] const std::vector<int32_t>& GetExpanded() const { return m_expanded; }
    [[nodiscard]] size_t GetRowCount() const { return m_list.RowCount(); }
    [[nodiscard]] size_t GetVisibleRowCount() const { return m_list.ShownRows(); }
    [[nodiscard]] CCheckDetailListItemCtrl* GetRow(size_t index) const
    {
        return m_list.RowAs<CCheckDetailListItemCtrl>(index);
    }
    CDefaultCheckModuleHeadCtrl& Head() { return m_head; }
    CZoCtrl_Button& ColumnButton(int column);
    // The sort mark a column's header shows, and where the page draws it: beside the label, in the
    // coordinates the buttons draw in (empty without the column).
    [[nodiscard]] SortMark GetSortMark(int column) const { return m_sort.Mark(column); }
    [[nodiscard]] RECT SortMarkRect(int column);
    CZoCtrl_Label& Overlay() { return m_overlay; }
    CZoCtrl_ScrollBar& ScrollBar() { return m_list.ScrollBar(); }
    void SetScrollPosition(int32_t position) { m_list.SetFirst(position); }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void CreateChildren();
    void CreateColumn(CZoCtrl_Button& button, UINT id, const wchar_t* styleKey, UINT format);
    void UpdateHeaders();
    void ResetList();
    // Shows the overlay while the page's sub-module checks or resolves.
    void ShowOverlayByRunState();
    [[nodiscard]] std::unique_ptr<CZoCtrl> MakeRow(UINT id);
    void BindRow(CZoCtrl& row, int32_t line);
    [[nodiscard]] int ScrollSpace();
    // Where the header, rows, scroll bar and overlay draw.
    [[nodiscard]] CWnd* PartTarget();
    [[nodiscard]] int CurrentRunState();

    CCheckModule* m_module;
    CCheckDetails* m_details;
    RECT m_iconRect;
    CDefaultCheckModuleHeadCtrl m_head;
    CZoCtrl_Button m_nameButton;
    CZoCtrl_Button m_countButton;
    CZoCtrl_Button m_additionalButton;
    CZoCtrl_Button m_selectionButton;
    std::wstring m_nameText;
    std::wstring m_countText;
    std::wstring m_additionalText;
    std::wstring m_checkBoxText;
    // The list opens by name, ascending (the triangle up); the first click turns it.
    SortHeader m_sort{CheckDetailsView::kNameColumn, SortMark::kUp};
    CZoCtrl_Label m_overlay;
    std::vector<int32_t> m_expanded;
    CRecycledRows m_list{*this, [this](UINT id) { return MakeRow(id); },
                         [this](CZoCtrl& row, int32_t line) { BindRow(row, line); }};
    int32_t m_lineCount = 0;
    ProductEventPoster m_events{
        *this, kProductEvent,
        ProductEventPoster::Mask({ProductEvent::kCheckEnd, ProductEvent::kSolveEnd, ProductEvent::kProgress})};
};
