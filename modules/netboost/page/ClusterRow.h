#pragma once
// One setting cluster on the tuning page: a box that shows its details, its
// program's icon, its name and one button that optimises or resets it on the
// cluster's own thread; below, when expanded, a caption and one line per
// setting not optimal.
//
// The row is the caller of the runs it starts: the cluster's thread only
// posts kRunEnded to the row, whose handler ends the page's busy state. The
// row removes itself from its cluster before it goes, so no report reaches a
// row that is gone.
#include "modules/netboost/engine/SettingCluster.h"
#include "modules/netboost/page/TuningSnapshot.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ZoListItem.h"

namespace netboost
{
class CListItemCtrl;

// What a row asks of its page.
class ITuningPage
{
  public:
    virtual ~ITuningPage() = default;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    virtual void UpdateHeadButtons() = 0;
    // Checks the row's cluster on the page's worker, then calls the row's OnCheckedBeforeOptimize.
    virtual void CheckBeforeOptimize(CListItemCtrl* row) = 0;
};

class CListItemCtrl : public CZoCtrl_ListItemCtrl, public ISettingClusterAsyncCaller
{
  public:
    static constexpr wchar_t kClassName[] = L"CListItemCtrl";
    static constexpr UINT kIconId = 1025;
    static constexpr UINT kNameId = 1026;
    static constexpr UINT kButtonId = 1029;
    static constexpr UINT kDetailsBoxId = 1031;
    static constexpr UINT kDetailsListId = 1032;
    static constexpr UINT kRunEnded = WM_USER + 10;

    CListItemCtrl(CSettingCluster* cluster, ITuningPage* page);
    ~CListItemCtrl() override;
    CListItemCtrl(const CListItemCtrl&) = delete;
    CListItemCtrl& operator=(const CListItemCtrl&) = delete;

    void CreateContent() override;
    void OnRemove() override;
    int GetItemHeight() override { return m_rowHeight; }
    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    // From the page's latest reading of the cluster; null before the first (the cluster's state alone).
    void UpdateFromCluster(const ClusterSnapshot* reading);
    void FillDetails();
    void ApplyExpansion();
    [[nodiscard]] int GetButtonWidth() const { return m_buttonWidth; }
    void OnButtonClicked();
    // On the user-interface thread, after the page's worker checked the cluster.
    void OnCheckedBeforeOptimize();

    // ISettingClusterAsyncCaller, on the cluster's thread: each only posts to the row.
    void OnProgress(double fraction) override;
    void OnReserved() override;
    void OnOptimizeDone(bool result) override;
    void OnResetDone() override;

    [[nodiscard]] CSettingCluster* Cluster() const { return m_cluster; }
    [[nodiscard]] bool IsRunning() const { return m_running; }
    [[nodiscard]] int GetDetailsCount() const { return m_detailsCount; }
    CZoCtrl_Button& Button() { return m_button; }
    CZoCtrl_CheckBox& DetailsBox() { return m_detailsBox; }
    CZoCtrl_Image& Icon() { return m_icon; }
    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_ListCtrl& DetailsList() { return m_details; }
    [[nodiscard]] bool HasOwnIcon() const { return m_ownIcon; }
    // The text key the button shows (upper case), null for none.
    [[nodiscard]] const wchar_t* ButtonTextKey() const { return m_buttonTextKey; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void OnRunEnded();
    // The run did not start (or ended): the page's busy state ends, the row shows its cluster.
    void EndRun();
    void CreateButton();
    void SetButtonText(const wchar_t* key);

    CSettingCluster* m_cluster;
    ITuningPage* m_page;
    ClusterSnapshot m_reading; // the page's latest reading of the cluster
    bool m_read = false;
    CZoCtrl_ListCtrl m_details;
    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_name;
    CZoCtrl_Button m_button;
    CZoCtrl_CheckBox m_detailsBox;
    int m_buttonWidth = 0;
    int m_rowHeight = 48;
    int m_detailsCount = 0;
    bool m_running = false;
    bool m_ownIcon = false;
    const wchar_t* m_buttonTextKey = nullptr;
};
} // namespace netboost
