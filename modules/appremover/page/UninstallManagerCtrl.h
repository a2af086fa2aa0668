#pragma once
// The uninstall manager's page: the module's head with its own uninstall
// button, a category label, Name, Manufacturer and Size headers that sort,
// and the installed programs grouped by category, one row each. Ticking a
// row queues its program; the head's button opens the uninstall dialog on
// the queue, after which the page rebuilds its list, keeping the ticks of
// the programs still installed. The page owns every program's line with its
// tick; only the rows the list's height shows are windows, bound again to
// other lines on every scroll, sort and rebuild.
//
//   CZoCtrl* CAppremoverGuiModule::CreateGUICtrl() { return new CUninstallManagerCtrl(this); }
//
// Everything runs on the host's UI thread. After the dialog the list is
// rebuilt only once the database's workers are idle: a small waiter thread
// posts UM_REFRESH_LIST then, and is stopped before the page goes.
#include "modules/appremover/page/UninstallLines.h"
#include "modules/appremover/page/UninstallManagerListItem.h"
#include "modules/appremover/page/UninstallPageRules.h"
#include "modules/appremover/page/UninstallRun.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/RecycledRows.h"
#include "framework/gui/SortHeaderButtons.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <memory>
#include <string>
#include <vector>

namespace appremover
{
class CAppremoverGuiModule;

class CUninstallManagerCtrl : public CZoCtrl,
                              public CBaseCheckModuleGUICtrl,
                              public CDefaultCheckModuleHeadCtrl::IOwnSolveButtonHost,
                              public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CUninstallManagerCtrl";
    static constexpr UINT kScrollBarId = 2;
    static constexpr UINT kFirstRowId = 1001;
    static constexpr UINT kCategoryLabelId = 3;
    static constexpr UINT kNameButtonId = 3038;
    static constexpr UINT kSizeButtonId = 3039;
    static constexpr UINT kManufacturerButtonId = 3040;
    static constexpr DWORD kIdlePollMs = 100;

    // run null: the module's own uninstall run on its database.
    explicit CUninstallManagerCtrl(CAppremoverGuiModule* module, std::unique_ptr<IUninstallRun> run = nullptr);
    ~CUninstallManagerCtrl() override;
    CUninstallManagerCtrl(const CUninstallManagerCtrl&) = delete;
    CUninstallManagerCtrl& operator=(const CUninstallManagerCtrl&) = delete;

    // Made with this page's class whatever class is named.
    [[nodiscard]] bool Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                              CWnd* parent, UINT id) override;
    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void OnHostAssigned() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnOwnSolveButton() override { OnUninstallClicked(); }

    void FillList();
    void OnRefreshList();
    void OnUninstallClicked();
    void OnSortByName() { Sort(UninstallColumn::Name); }
    void OnSortBySize() { Sort(UninstallColumn::Size); }
    void OnSortByManufacturer() { Sort(UninstallColumn::Manufacturer); }
    void SetCategoryLabel(int category);
    // The button's text and state for the queue's count, when that changed.
    void UpdateUninstallButton();

    // A row's box was clicked while it showed the line: the line is ticked or not, and queued or not.
    void OnTickClicked(int32_t line, bool ticked);
    [[nodiscard]] const std::vector<UninstallLine>& Lines() const { return m_lines; }
    // The row showing the line, null while it is scrolled away.
    [[nodiscard]] CUninstallManagerListItem* RowOfLine(size_t line) const;
    // The list scrolled as far as it goes towards the line at its top.
    void ScrollToLine(size_t line);
    CRecycledRows& Rows() { return m_rows; }
    [[nodiscard]] bool ShowsRatio() const { return m_showRatio; }
    [[nodiscard]] int ShownCategory() const { return m_shownCategory; }
    [[nodiscard]] IUninstallRun& Run() { return *m_run; }
    CDefaultCheckModuleHeadCtrl& Head() { return m_head; }
    CZoCtrl_Label& CategoryLabel() { return m_categoryLabel; }
    CZoCtrl_Button& ColumnButton(UninstallColumn column);
    // The mark drawn before the header's name.
    [[nodiscard]] SortMark HeaderMark(UninstallColumn column) const { return m_headers.Mark(static_cast<int>(column)); }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    static DWORD __cdecl IdleWaitThread(ThreadParam* parameter);
    void OnCreateContent();
    std::unique_ptr<CZoCtrl> MakeRow(UINT id);
    void BindRow(CZoCtrl& row, int32_t line);
    [[nodiscard]] int LineHeight(int32_t line) const;
    void CreateColumnButtons();
    void Sort(UninstallColumn column);
    // Rebuilds now when the database is idle, else once its workers are.
    void RefreshWhenIdle();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    CAppremoverGuiModule* m_module;
    CDefaultCheckModuleHeadCtrl m_head;
    std::vector<UninstallLine> m_lines;
    CRecycledRows m_rows{*this, [this](UINT id) { return MakeRow(id); },
                         [this](CZoCtrl& row, int32_t line) { BindRow(row, line); }};
    std::wstring m_uninstallText;
    int m_shownQueueCount = 0;
    std::unique_ptr<IUninstallRun> m_run;
    std::vector<std::wstring> m_rememberedKeys;
    CZoCtrl_Label m_categoryLabel;
    int m_shownCategory = -1;
    CSortHeaderButtons m_headers{static_cast<int>(UninstallColumn::Name), SortMark::kUp, SortMarkPlace::kBeforeText};
    bool m_showRatio = false;
    std::unique_ptr<WorkerThread> m_idleWaiter;
};
} // namespace appremover
