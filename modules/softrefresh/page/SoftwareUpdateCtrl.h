#pragma once
// The software update page: the module's head, then either the all-OK line
// with the number of known programs (nothing found, nothing ignored) or a
// list of the programs that have an update and those the user ignores, under
// four sorting headers. The page owns one item per program with its update
// flow (CSoftwareItem) and ticks them on its timer; only the rows the list's
// height shows are windows, bound again to other items on every scroll, sort
// and change. Showing the page fills the list afresh; hiding or destroying it
// lets the module compute its result again.
//
//   CZoCtrl* CSoftrefreshCheckModule::CreateGUICtrl() { return new CSoftwareUpdateCtrl(this, Products()); }
#include "modules/softrefresh/page/SoftwarePageRules.h"
#include "modules/softrefresh/page/SoftwareProductCtrl.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/RecycledRows.h"
#include "framework/gui/SortHeaderButtons.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <atomic>
#include <memory>
#include <vector>

namespace software
{
class CSoftwareProducts;
}

namespace softrefresh
{
class CSoftrefreshCheckModule;

class CSoftwareUpdateCtrl : public CZoCtrl, public CBaseCheckModuleGUICtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CSoftwareUpdateCtrl";
    static constexpr UINT kLabelId = 1;
    static constexpr UINT kScrollBarId = 2;
    static constexpr UINT kFirstRowId = 1001;
    static constexpr UINT_PTR kFlowTimer = 0x5F10;
    static constexpr UINT kFlowTickMs = 100;
    static constexpr UINT kIgnoreHeaderId = 3;
    static constexpr UINT kNameHeaderId = 55261;
    static constexpr UINT kInstalledHeaderId = 55262;
    static constexpr UINT kStateHeaderId = 55263;
    static constexpr UINT kLatestHeaderId = 55264;
    static constexpr int kHeaderHeight = 23;
    static constexpr int kListGap = 26;
    static constexpr UINT kCountedMessage = WM_USER + 201;

    CSoftwareUpdateCtrl(CSoftrefreshCheckModule* module, software::CSoftwareProducts* products,
                        ProductRowSeams rowSeams = {});
    ~CSoftwareUpdateCtrl() override;
    CSoftwareUpdateCtrl(const CSoftwareUpdateCtrl&) = delete;
    CSoftwareUpdateCtrl& operator=(const CSoftwareUpdateCtrl&) = delete;

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void OnHostAssigned() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;

    void FillList();
    void OnSortClicked(ProductColumn column);

    [[nodiscard]] bool ShowsList() const { return m_listShown; }
    // The rows shown, top to bottom.
    [[nodiscard]] size_t GetRowCount() const { return m_rows.ShownRows(); }
    [[nodiscard]] CSoftwareProductCtrl* GetRow(size_t index) const;
    [[nodiscard]] const std::vector<std::unique_ptr<CSoftwareItem>>& Items() const { return m_items; }
    CRecycledRows& Rows() { return m_rows; }
    // Where the list stands, and the room it keeps at its right for its bar.
    [[nodiscard]] const RECT& ListPlace() const { return m_listPlace; }
    [[nodiscard]] int ScrollBarSpace() const { return m_scrollBarSpace; }
    CZoCtrl_Label& AllOkLabel() { return m_allOk; }
    // The number the all-OK line shows; -1 while a worker still counts.
    [[nodiscard]] int KnownProgramCount() const { return m_shownCount; }
    CZoCtrl_Button& Header(ProductColumn column);
    // The mark drawn before the header's name.
    [[nodiscard]] SortMark HeaderMark(ProductColumn column) const { return m_headers.Mark(static_cast<int>(column)); }
    CZoCtrl_Label& IgnoreHeader() { return m_ignoreHeader; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    static DWORD __cdecl CountThread(ThreadParam* parameter);
    void ShowAllOk();
    void SetAllOkText(int count);
    void CreateList();
    std::unique_ptr<CZoCtrl> MakeRow(UINT id);
    void BindRow(CZoCtrl& row, int32_t line);
    void SortItems(int key);
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    CSoftrefreshCheckModule* m_module;
    software::CSoftwareProducts* m_products;
    ProductRowSeams m_rowSeams;

    CDefaultCheckModuleHeadCtrl m_head;
    CZoCtrl_Label m_allOk;
    bool m_listShown = false;
    std::vector<std::unique_ptr<CSoftwareItem>> m_items;
    CRecycledRows m_rows{*this, [this](UINT id) { return MakeRow(id); },
                         [this](CZoCtrl& row, int32_t line) { BindRow(row, line); }};
    RECT m_listPlace{};
    int m_scrollBarSpace = 0;
    CSortHeaderButtons m_headers{static_cast<int>(ProductColumn::Name), SortMark::kDown, SortMarkPlace::kBeforeText};
    CZoCtrl_Label m_ignoreHeader;
    std::unique_ptr<WorkerThread> m_countThread;
    std::atomic<int> m_knownCount{-1};
    int m_shownCount = -1;
};
} // namespace softrefresh
