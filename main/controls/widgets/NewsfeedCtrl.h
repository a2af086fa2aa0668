#pragma once
// The dashboard's news widget: a title, a short text and one button. It shows
// the news feed's current item; else a reminder of the scheduled check that
// ran since the computer started (once); else the product configuration's
// fixed text. A picture named in product.cfg [newsfeed] img replaces all three
// by one clickable picture. The button opens the news link or the tutorial
// address (only http: and https: addresses), or the reminded module's page.
//
//   CNewsfeedCtrl news;
//   news.SetDrawOnParent(true, &page);
//   news.Create(&page, &tabs, &machine);     // the products are loaded by then
//   news.SetWindowPos(nullptr, x, y, 200, 200, SWP_NOREDRAW);
//
// The news store is asked on a worker thread (it may download a picture):
// until its answer is posted the widget shows the fixed text, and the answer
// decides between the item, the reminder and the fixed text.
//
// In reminder mode it is a host of the reminded module's product: when that
// module's resolution ends (on an action thread), it posts to its window,
// which clears the reminder and creates the widget again.
#include "main/controls/widgets/NewsfeedQuery.h"
#include "main/controls/widgets/WidgetRules.h"
#include "main/window/Messages.h"

#include "framework/services/NewsfeedItem.h"
#include "main/hosting/NorviProductHost.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <atomic>
#include <functional>

class CAltivoTabCtrl;
class CNorviProductsMachine;

class CNewsfeedCtrl : public CZoCtrl, public CNorviProductHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CNewsfeedCtrl";
    static constexpr UINT kButtonId = 1165;
    // A resolution ended (wParam index, lParam product): when it was the reminded
    // module's, the reminder is cleared and the widget created again.
    static constexpr UINT kReminderDoneMessage = MainMessage::kNewsReminderDone;
    // The news store's answer waits in the query.
    static constexpr UINT kNewsAnswerMessage = MainMessage::kNewsAnswer;
    // Values under the program's settings key.
    static constexpr wchar_t kLastCheckTimeValue[] = L"SCHEDULER_LASTCHECK_TIME";
    static constexpr wchar_t kLastCheckTitleValue[] = L"SCHEDULER_LASTCHECK_TITLE";
    static constexpr wchar_t kLastCheckTextValue[] = L"SCHEDULER_LASTCHECK_TEXT";
    static constexpr wchar_t kLastCheckModuleValue[] = L"SCHEDULER_LASTCHECK";
    static constexpr wchar_t kDefaultTutorialUrl[] = L"https://www.corvanti.example/tutorial";

    // What the widget takes from the machine; tests replace it.
    struct Options
    {
        // The news store's current item (link-only items excluded), asked on a
        // worker thread; empty: the store in the user content folder, which is
        // told the last use.
        std::function<bool(NewsfeedItem& item)> currentItem;
        // Opens an address the rules accepted; empty: the shell's "open".
        std::function<void(const CString& address)> openAddress;
        // Opens the page of the product that holds the module; empty: the tab control's.
        std::function<void(const CString& module)> openModulePage;
    };

    CNewsfeedCtrl();
    explicit CNewsfeedCtrl(Options options);
    ~CNewsfeedCtrl() override;
    CNewsfeedCtrl(const CNewsfeedCtrl&) = delete;
    CNewsfeedCtrl& operator=(const CNewsfeedCtrl&) = delete;

    bool Create(CWnd* parent, CAltivoTabCtrl* tabs, CNorviProductsMachine* machine);

    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void SetDrawOnParent(bool on, CWnd* target) override;

    // CNorviProductHost, on an action thread: only posts.
    void OnSolveEnd(CNorviProduct* product, int index) override;

    [[nodiscard]] int GetMode() const { return m_mode; }
    // The news store's answer has not come yet.
    [[nodiscard]] bool IsWaitingForNews() const { return m_waitingForNews; }
    [[nodiscard]] const CString& GetLink() const { return m_link; }
    [[nodiscard]] CZoCtrl_Label& GetTitleLabel() { return m_title; }
    [[nodiscard]] CZoCtrl_Label& GetTextLabel() { return m_text; }
    [[nodiscard]] CZoCtrl_Button& GetButton() { return m_button; }
    [[nodiscard]] CZoCtrl_Image& GetProductIcon() { return m_icon; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    // Without an answer (waiting) only the picture or the fixed text is chosen.
    void ChooseContent(COLORREF& textColor, const NewsfeedItem* item, bool waiting);
    void ShowContent(const NewsfeedItem* item, bool waiting);
    void OnNewsAnswer();
    void CreateChildren(COLORREF textColor);
    void StyleButton();
    void OnButton();
    void Open(const CString& address, const wchar_t* what);
    void OnResolved(CNorviProduct* product, int index);
    void ClearReminder();
    [[nodiscard]] CWnd* PartDrawTarget();

    Options m_options;
    // Declared after the options whose lookup it runs, so it is stopped first.
    CNewsfeedQuery m_query;
    bool m_waitingForNews = false;
    std::atomic<int> m_mode{NewsfeedRule::kModeFixedText};
    CAltivoTabCtrl* m_tabs = nullptr;
    CNorviProductsMachine* m_machine = nullptr;
    CWnd* m_parent = nullptr;
    CString m_titleText;
    CString m_bodyText;
    CString m_buttonText;
    CString m_link;
    CString m_newsId;
    CString m_newsNid;
    CString m_picture;
    CZoCtrl_Label m_title;
    CZoCtrl_Label m_text;
    CZoCtrl_Button m_button;
    CZoCtrl_Image m_icon;
    int m_textFontSize = 12;
    // The product this widget is a host of, -1 when none.
    int m_hostedProduct = -1;
};
