#pragma once
// The uninstall manager's page: the module's head with its own uninstall
// button, a category label, Name, Manufacturer and Size headers that sort,
// and the installed programs grouped by category, one row each. Ticking a
// row queues its program; the head's button opens the uninstall dialog on
// the queue, after which the page rebuilds its list, keeping the ticks of
// the programs still installed.
//
//   CZoCtrl* CAppremoverGuiModule::CreateGUICtrl() { return new CUninstallManagerCtrl(this); }
//
// Everything runs on the host's UI thread. After the dialog the list is
// rebuilt only once the database's workers are idle: a small waiter thread
// posts UM_REFRESH_LIST then, and is stopped before the page goes.
#include "modules/appremover/page/UninstallManagerListItem.h"
#include "modules/appremover/page/UninstallPageRules.h"
#include "modules/appremover/page/UninstallRun.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/SortHeaderButtons.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoList.h"

#include <memory>
#include <string>
#include <vector>

namespace appremover
{
class CAppremoverGuiModule;

class CUninstallManagerCtrl : public CZoCtrl,
                              public CBaseCheckModuleGUICtrl,
                              public CDefaultCheckModuleHeadCtrl::IOwnSolveButtonHost,
                              public IZoCtrl_ScrollBarHost,
                              public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CUninstallManagerCtrl";
    static constexpr UINT kListId = 2;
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
    void OnScroll(CZoCtrl_ScrollBar* bar) override;

    void FillList();
    void OnRefreshList();
    void OnUninstallClicked();
    void OnSortByName() { Sort(UninstallColumn::Name); }
    void OnSortBySize() { Sort(UninstallColumn::Size); }
    void OnSortByManufacturer() { Sort(UninstallColumn::Manufacturer); }
    void SetCategoryLabel(int category);
    // The button's text and state for the queue's count, when that changed.
    void UpdateUninstallButton();

    [[nodiscard]] size_t GetRowCount() const { return m_list.GetSafeHwnd() ? m_list.GetItemCount() : 0; }
    [[nodiscard]] CUninstallManagerListItem* GetRow(size_t index) const;
    [[nodiscard]] bool ShowsRatio() const { return m_showRatio; }
    [[nodiscard]] int ShownCategory() const { return m_shownCategory; }
    [[nodiscard]] IUninstallRun& Run() { return *m_run; }
    CDefaultCheckModuleHeadCtrl& Head() { return m_head; }
    CZoCtrl_ListCtrl& List() { return m_list; }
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
    void CreateColumnButtons();
    void Sort(UninstallColumn column);
    // Rebuilds now when the database is idle, else once its workers are.
    void RefreshWhenIdle();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    CAppremoverGuiModule* m_module;
    CDefaultCheckModuleHeadCtrl m_head;
    CZoCtrl_ListCtrl m_list;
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
