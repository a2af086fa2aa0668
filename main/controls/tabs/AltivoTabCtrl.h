#pragma once
// The large control of the main window: a menu column 210 pixels wide (the
// company logo, one tab per page with its menu logo and result badge, the
// settings, system restore, help and about buttons) and the page stack to its
// right, whose row 0 is the dashboard, followed by one page per product. A
// product that brings a page control of its own has no row: its tab shows
// that page over the page area instead, so the tabs keep a tab-to-row map.
// Over the page area a module's own page slides in with a back button.
//
//   tabs.SetDrawOnParent(true, &dialog);
//   tabs.Create(machine, &dialog);          // once the products are loaded: a page per product then
//   tabs.SelectTabOfModule(L"Junksweep");   // the command line's scan
//   tabs.SetPendingDetailsModule(L"Junksweep");
//   tabs.ShowModuleDetails(0, 2);  ...  tabs.HideModuleDetails();
//   tabs.ReleasePages();                    // before the machine goes
//
// The control is a host of every product: events arrive on action threads,
// update the badges' values and post to the window. The slide runs on the
// thread "CAltivoTabCtrl::ShowHideDetailsThread", which only computes the
// offsets under the slide lock and posts them; the window's thread shows,
// moves and hides the page.
#include "main/controls/badge/ResultCtrl.h"
#include "main/controls/tabs/TabRules.h"
#include "main/hosting/NorviProductHost.h"
#include "main/window/Messages.h"

#include "platform/CriticalSection.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoList.h"

#include <atomic>
#include <memory>
#include <vector>

class CNorviProductsMachine;

// Runs the settings, about and system restore commands; replaceable, so tests open no modal dialog.
struct TabCommandRunner
{
    void (*settings)(CWnd* parent) = nullptr;
    void (*about)(CWnd* parent) = nullptr;
    void (*help)(CWnd* parent) = nullptr;
    void (*systemRestore)() = nullptr;
};
TabCommandRunner SetTabCommandRunner(const TabCommandRunner& runner);

class CAltivoTabCtrl : public CZoCtrl, public CNorviProductHost, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CAltivoTabCtrl";
    static constexpr UINT kControlId = 1000;
    static constexpr UINT kFirstTabCommand = TabRules::kFirstTabCommand;
    // lParam of a tab command the program made: no usage event.
    static constexpr LPARAM kProgramSelection = 1953;
    static constexpr int kMenuWidth = TabRules::kMenuWidth;
    static constexpr UINT kBackCommand = 1145;
    static constexpr UINT kHelpCommand = 1235;
    static constexpr UINT kAboutCommand = 13005;
    static constexpr UINT kResetCommand = 13006;
    static constexpr UINT kSettingsCommand = 13007;
    static constexpr UINT kHideDetailsMessage = MainMessage::kTabsHideDetails;
    static constexpr UINT kShowDetailsMessage = MainMessage::kTabsShowDetails;
    // Posted by the slide thread: wParam the offset, lParam the phase (kSlide...).
    static constexpr UINT kSlideMessage = MainMessage::kTabsSlide;
    // Posted by product events: the badges changed.
    static constexpr UINT kBadgesMessage = MainMessage::kTabsBadges;
    static constexpr LPARAM kSlideIn = 0;
    static constexpr LPARAM kSlideOut = 1;
    static constexpr LPARAM kSlideOutDone = 2;

    CAltivoTabCtrl();
    ~CAltivoTabCtrl() override;
    CAltivoTabCtrl(const CAltivoTabCtrl&) = delete;
    CAltivoTabCtrl& operator=(const CAltivoTabCtrl&) = delete;

    void Create(CNorviProductsMachine* machine, CWnd* parent);
    // Leaves the products' hosts and frees the pages and tabs; the machine must still live.
    void ReleasePages();
    [[nodiscard]] bool IsDetailsShown();
    // The shown module page's window (null when none): it paints itself.
    [[nodiscard]] HWND GetDetailsWindow();
    // 0 the dashboard, n product n - 1; false out of range.
    bool SelectTab(int index);
    void SelectProductTab(int productKind);
    void SelectTabOfModule(const KvString& identifier);
    void SetPendingDetailsModule(const KvString& identifier);
    void ShowModuleDetails(int product, int subModule);
    void HideModuleDetails();

    [[nodiscard]] int GetSelectedTab() const { return m_selected; }
    [[nodiscard]] KvString GetPendingDetailsModule();
    [[nodiscard]] size_t GetTabCount() const { return m_tabButtons.size(); }
    CZoCtrl_Button* GetTabButton(size_t tab) { return tab < m_tabButtons.size() ? m_tabButtons[tab].get() : nullptr; }
    CResultCtrl* GetBadge(size_t tab) { return tab < m_badges.size() ? m_badges[tab].get() : nullptr; }
    CZoCtrl_ListCtrl& GetPageList() { return m_pageList; }
    // The page-stack row a tab shows; TabRules::kNoRow for a product with a page of its own.
    [[nodiscard]] int GetTabRow(size_t tab) const { return tab < m_tabRows.size() ? m_tabRows[tab] : TabRules::kNoRow; }
    // The product's own page that the selected tab shows, null when its page is a row.
    [[nodiscard]] CZoCtrl* GetShownOwnPage() const { return m_shownOwnPage; }
    CZoCtrl_Button& GetBackButton() { return m_backButton; }
    // The offsets the slide drew, in order, since the last ShowModuleDetails.
    [[nodiscard]] const std::vector<int>& GetSlideTrace() const { return m_slideTrace; }

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL PreTranslateMessage(MSG* message) override;

    // CNorviProductHost: on action threads.
    void OnCheckEnd(CNorviProduct* product, int index) override;
    void OnSolveEnd(CNorviProduct* product, int index) override;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    static DWORD __cdecl ShowHideDetailsThread(ThreadParam* parameter);
    void SlidePass();
    void OnSlide(int offset, LPARAM phase);
    void FillTabsAndPages();
    void AddTab(CString text, bool dashboard, const RECT& menuLogo, int kind, bool upperCase);
    void CreateMenuChildren();
    void LookOfTab(CZoCtrl_Button& button, bool active);
    void EnableTabs(bool enable);
    void UpdateBadges();
    void PlaceDetails(int offset);
    void ShowTabPage(size_t tab);
    void PlaceOwnPage();
    void StopSlideThread();
    [[nodiscard]] CZoCtrl* CurrentDetailsPage();

    CNorviProductsMachine* m_machine = nullptr;
    CZoCtrl_ListCtrl m_pageList;
    CZoCtrl_Button m_backButton;
    std::vector<std::unique_ptr<CZoCtrl_Button>> m_tabButtons;
    std::vector<std::unique_ptr<CZoCtrl_Image>> m_menuLogos;
    std::vector<std::unique_ptr<CResultCtrl>> m_badges;
    std::vector<int> m_tabProductKinds;
    // Parallel to the tabs: the row each shows, and the product's own page (the product's, not owned) or null.
    std::vector<int> m_tabRows;
    std::vector<CZoCtrl*> m_ownPages;
    CZoCtrl* m_shownOwnPage = nullptr;
    CZoCtrl_Button m_helpButton;
    CZoCtrl_Button m_infoButton;
    CZoCtrl_Button m_resetButton;
    CZoCtrl_Button m_settingsButton;
    CZoCtrl_Image m_helpIcon;
    CZoCtrl_Image m_infoIcon;
    CZoCtrl_Image m_companyLogo;
    CZoCtrl_Image m_resetIcon;
    CZoCtrl_Image m_bottomLogo;
    CZoCtrl_Image m_settingsIcon;
    bool m_menuGradients = false;
    bool m_drawMenuBackground = false;
    int m_selected = 0;
    bool m_registered = false;
    std::vector<int> m_slideTrace;

    // The slide: written by the window's thread (show, hide, clear) and the slide thread (offsets).
    CCriticalSection m_slideLock;
    CZoCtrl* m_detailsPage = nullptr;
    int m_slideOffset = 0;
    int m_slideWidth = 0;
    bool m_slidingIn = true;
    bool m_slidingOut = false;
    std::atomic<bool> m_stopThread{false};
    // Whether the product events and the slide still post: from Create until the pages are released.
    std::atomic<bool> m_posting{false};
    std::atomic<bool> m_badgesPosted{false};
    // Pending module name: set on the window's thread, read and cleared by product events.
    CCriticalSection m_pendingLock;
    KvString m_pendingDetailsModule;
    std::unique_ptr<WorkerThread> m_detailsThread;
};
