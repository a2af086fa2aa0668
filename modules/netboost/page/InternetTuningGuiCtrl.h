#pragma once
// The tuning page: the module's head with optimise-all (its own solve button)
// and reset-all (its additional button), a list with each setting group's
// title, column header and cluster rows, and an advice at the bottom.
//
//   CZoCtrl* CNetboostGuiModule::CreateGUICtrl() { return new CInternetTuningGuiCtrl(this, Optimizer()); }
//
// Busy: while a row's cluster run or the page's own work is under way, the
// rows and both head buttons are disabled and the head animates. The page's
// own work (optimise-all, reset-all, the check behind the head buttons and
// the check before a row's optimise) runs on its worker, which posts its end;
// each ends with a fresh reading of every cluster that the rows then show.
#include "modules/netboost/engine/InternetOptimizer.h"
#include "modules/netboost/page/ClusterRow.h"
#include "modules/netboost/page/TuningPageRules.h"
#include "modules/netboost/page/TuningPageWorker.h"
#include "modules/netboost/page/TuningSnapshot.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoList.h"

#include <memory>
#include <mutex>
#include <vector>

namespace netboost
{
class CNetboostGuiModule;

class CInternetTuningGuiCtrl : public CZoCtrl,
                               public CBaseCheckModuleGUICtrl,
                               public CDefaultCheckModuleHeadCtrl::IAdditionalButtonHost,
                               public CDefaultCheckModuleHeadCtrl::IOwnSolveButtonHost,
                               public ITuningPage
{
  public:
    static constexpr wchar_t kClassName[] = L"CInternetTuningGuiCtrl";
    static constexpr UINT kListId = 0;
    static constexpr UINT kAdviceId = 3;
    static constexpr UINT kJobEnded = WM_USER + 20;

    CInternetTuningGuiCtrl(CNetboostGuiModule* module, CInternetOptimizer* optimizer);
    ~CInternetTuningGuiCtrl() override;
    CInternetTuningGuiCtrl(const CInternetTuningGuiCtrl&) = delete;
    CInternetTuningGuiCtrl& operator=(const CInternetTuningGuiCtrl&) = delete;

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    void OnHostAssigned() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnShowWindow(BOOL show, UINT status) override;

    void FillList();
    // The head's buttons.
    void OnAdditionalButton() override { OnResetAll(); }
    void OnOwnSolveButton() override { OnOptimizeAll(); }
    void OnOptimizeAll();
    void OnResetAll();

    // ITuningPage, for the rows.
    void BeginBusy() override;
    void EndBusy() override;
    void UpdateHeadButtons() override;
    void CheckBeforeOptimize(CListItemCtrl* row) override;

    [[nodiscard]] bool IsBusy() const { return !m_busy.IsIdle(); }
    [[nodiscard]] int GetBusyCount() const { return m_busy.Count(); }
    [[nodiscard]] std::vector<CListItemCtrl*> ClusterRows() const;
    CDefaultCheckModuleHeadCtrl& Head() { return m_head; }
    CZoCtrl_ListCtrl& List() { return m_list; }
    CZoCtrl_Label& Advice() { return m_advice; }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    enum class Job
    {
        None,
        Reading,
        OptimizeAll,
        ResetAll,
        RowCheck,
    };
    // Starts the page's own work; the page is busy until its end was handled.
    void StartJob(Job job, CSettingCluster* cluster = nullptr);
    void OnJobEnded();
    void ShowReading();
    void SetRowsEnabled(bool enabled);
    void CreateHead();
    void CreateAdviceAndList();

    CNetboostGuiModule* m_module;
    CInternetOptimizer* m_optimizer;
    CDefaultCheckModuleHeadCtrl m_head;
    CZoCtrl_Label m_advice;
    CZoCtrl_ListCtrl m_list;
    BusyCount m_busy;
    bool m_headCheckWaiting = false;

    Job m_job = Job::None;
    CSettingCluster* m_jobCluster = nullptr;
    std::mutex m_readingLock;
    TuningSnapshot m_jobReading; // written by the worker, taken on the user-interface thread
    TuningSnapshot m_reading;    // what the rows and head buttons show
    std::unique_ptr<TuningPageWorker> m_worker;
};
} // namespace netboost
