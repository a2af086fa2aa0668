#pragma once
// The driver page: the module's head, then one of three views. A recorded
// installation that still waits for a restart shows its note and Skip; else
// the offered packages under Name, Class and Status headers that sort them;
// else the all-clear text with the inventory's counts. The page owns one item
// per package with its flow (CDriverItem) and ticks them on its timer; only
// the rows the list's height shows are windows, bound again to other items on
// every scroll, sort and change.
// Hiding the page lets the module compute its result again (ignored packages
// count no more).
//
//   CZoCtrl* CDrivefreshCheckModule::CreateGUICtrl() { return new CDriverUpdateCtrl(this, Updater()); }
#include "modules/drivefresh/engine/DriverRecords.h"
#include "modules/drivefresh/page/DriverPackageCtrl.h"
#include "modules/drivefresh/page/DriverPageRules.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/RecycledRows.h"
#include "framework/gui/SortHeaderButtons.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <memory>
#include <vector>

namespace drivefresh
{
class CDriverUpdater;
class CDrivefreshCheckModule;

class CDriverUpdateCtrl : public CZoCtrl, public CBaseCheckModuleGUICtrl, public IDriverRowsPage
{
  public:
    static constexpr wchar_t kClassName[] = L"CDriverUpdateCtrl";
    static constexpr UINT kLabelId = 1;
    static constexpr UINT kIgnoreHeaderId = 3;
    static constexpr UINT kScrollBarId = 4;
    static constexpr UINT kFirstRowId = 1001;
    static constexpr UINT_PTR kFlowTimer = 0x5F11;
    static constexpr UINT kFlowTickMs = 100;
    static constexpr UINT kSkipId = 55260;
    static constexpr UINT kNameHeaderId = 55261;
    static constexpr UINT kClassHeaderId = 55262;
    static constexpr UINT kStatusHeaderId = 55263;
    static constexpr int kHeaderHeight = 30;

    CDriverUpdateCtrl(CDrivefreshCheckModule* module, CDriverUpdater* updater, DriverRowSeams rowSeams = {});
    ~CDriverUpdateCtrl() override;
    CDriverUpdateCtrl(const CDriverUpdateCtrl&) = delete;
    CDriverUpdateCtrl& operator=(const CDriverUpdateCtrl&) = delete;

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void OnHostAssigned() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;

    // IDriverRowsPage
    void DisableOtherRows(int packageId) override;
    void EnableRows() override;

    void OnSkipClicked();
    void OnSortClicked(DriverColumn column);
    void ShowPackageList();

    [[nodiscard]] DriverPageView View() const { return m_view; }
    // The rows shown, top to bottom.
    [[nodiscard]] size_t GetRowCount() const { return m_listShown ? m_rows.ShownRows() : 0; }
    [[nodiscard]] CDriverPackageCtrl* GetRow(size_t index) const;
    [[nodiscard]] const std::vector<std::unique_ptr<CDriverItem>>& Items() const { return m_items; }
    CRecycledRows& Rows() { return m_rows; }
    // Whether the package list shows.
    [[nodiscard]] bool ShowsList() const { return m_listShown; }
    CZoCtrl_Label& Label() { return m_label; }
    CZoCtrl_Button& SkipButton() { return m_skip; }
    CZoCtrl_Button& Header(DriverColumn column);
    // The sort mark drawn after the header's name (the triangle down ascending, up descending).
    [[nodiscard]] SortMark HeaderMark(DriverColumn column) const { return m_headers.Mark(static_cast<int>(column)); }
    CZoCtrl_Label& IgnoreHeader() { return m_ignoreHeader; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

  private:
    void CreateLabel(const std::wstring& text);
    void CreateHeaders();
    std::unique_ptr<CZoCtrl> MakeRow(UINT id);
    void BindRow(CZoCtrl& row, int32_t line);
    void SortItems(int key);
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    CDrivefreshCheckModule* m_module;
    CDriverUpdater* m_updater;
    DriverRowSeams m_rowSeams;
    PendingInstallRecord m_pending;
    DriverPageView m_view = DriverPageView::AllClear;

    CDefaultCheckModuleHeadCtrl m_head;
    bool m_listShown = false;
    std::vector<std::unique_ptr<CDriverItem>> m_items;
    CRecycledRows m_rows{*this, [this](UINT id) { return MakeRow(id); },
                         [this](CZoCtrl& row, int32_t line) { BindRow(row, line); }};
    CZoCtrl_Label m_label;
    CZoCtrl_Button m_skip;
    CSortHeaderButtons m_headers{static_cast<int>(DriverColumn::Name), SortMark::kDown, SortMarkPlace::kAfterText};
    CZoCtrl_Label m_ignoreHeader;
};
} // namespace drivefresh
