#pragma once
// The cockpit's pop-up: a borderless, topmost, layered tool window beside the
// notification area. It shows one page at a time (CockpitPage in
// rules/CockpitLayout.h): messages from the queue one after the other, or the
// information page, the options, an embedded web page or a hosted control at
// once in place of whatever is shown.
//
// Life, all on the cockpit's window thread (CockpitWindowThread):
//   CCockpitCtrl popup(queue);
//   popup.CreateCockpitWindow();          // the window, its children, the fade and hide threads
//   ... messages, jobs and posts of the threads ...
//   popup.Shutdown();                     // every waiting answer -1, threads stopped, window gone
//
// The fade thread and the hide thread only read the atomics below and post to
// the window; the window's thread changes the page, so Shutdown can stop them
// without waiting for the window.
#include "cockpit/options/OptionsDocument.h"
#include "cockpit/options/OptionsRow.h"
#include "cockpit/rules/ClickRules.h"
#include "cockpit/window/CockpitEmbeddedPage.h"
#include "cockpit/window/CockpitQueue.h"
#include "foundation/web/WebBrowser2.h"
#include "platform/Handles.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoList.h"

#include <atomic>
#include <memory>
#include <vector>

class ICockpitCtrl;

namespace cockpit
{
struct CockpitPageContent;
struct CockpitMetrics;

class CCockpitCtrl : public CZoCtrl, public ThreadParam, public IOptionsRowHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CCockpitCtrl";
    static constexpr int kCreateTries = 6;
    static constexpr DWORD kCreateRetryMs = 500;
    static constexpr DWORD kDeadlinePollMs = 1000;

    CCockpitCtrl(CockpitQueue& queue, CockpitEmbeddedPage& embedded);
    ~CCockpitCtrl() override;

    // Makes the window (up to six tries, 500 ms apart) and starts the threads; true when it exists.
    [[nodiscard]] bool CreateCockpitWindow();
    // Answers the shown message and every queued one with -1, stops the threads, destroys the window.
    void Shutdown();

    void ShowInfoPage();
    // The vidararid options, read afresh from their file; saved when the page is closed.
    void ShowOptionsPage();
    // The address stored in the embedded page's hand-over, as a web page below
    // the header; without a browser engine its link message is queued instead.
    void ShowEmbeddedUrl();
    // control null closes the current page.
    void HostControl(CZoCtrl* control, int height, int width, bool withoutHeader);
    void ClosePage();

    [[nodiscard]] int GetPage() const { return m_page.load(); }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Notes where the left button goes down, before the control has it.
    BOOL PreTranslateMessage(MSG* message) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnMouseMove(UINT flags, CPoint point) override;

    void OnOptionChosen(const std::wstring& module, int index) override;

  private:
    static DWORD __cdecl FadeThread(ThreadParam* parameter);
    static DWORD __cdecl HideThread(ThreadParam* parameter);
    [[nodiscard]] bool Pause(DWORD milliseconds) const;

    void CreateChildren();
    // A new page in the window: what was pressed or hovered on the one before is forgotten.
    void BeginView();
    [[nodiscard]] bool IsOwnControl(int control, HWND window) const;
    void PrepareForMessage();
    void ApplyPageVisibility();
    void ApplyAlpha();
    void PlaceWindow();
    void MeasureContent(CockpitPageContent& content, const CockpitMetrics& metrics);
    [[nodiscard]] int HeaderHeight() const;
    void LayoutHeader(int width, int headerHeight);
    void LayoutMessage(int width, int top, const CockpitMetrics& metrics);

    void OnFadeStep();
    void OnTakeNextMessage();
    void OnDeadlineCheck();
    void OnTakeHostedControl(WPARAM size, bool withoutHeader);
    void OnResizeHostedControl(int width, int height);
    void ReleaseHostedControl();
    // The browser, made on first use; false when this machine cannot render pages.
    [[nodiscard]] bool EnsureBrowser();

    void LayoutOptions(int width, int top, const CockpitMetrics& metrics);
    void SaveOptions();
    void OnResetNotifications();

    void BuildMessageView();
    void FreeMessageView();
    [[nodiscard]] bool PressMessageButton(int buttonId);
    // The shown message's answer, once; the check boxes' ticks are written into it first.
    void CallAnswerCallback(int buttonId);
    void AnswerPendingOnPageChange();

    CockpitQueue& m_queue;
    CockpitEmbeddedPage& m_embedded;
    // Before the threads that wait on it, so it outlives them.
    UniqueHandle m_stopEvent;
    std::unique_ptr<WorkerThread> m_fadeThread;
    std::unique_ptr<WorkerThread> m_hideThread;

    std::atomic<int> m_page{0};
    std::atomic<int> m_alpha{0};
    std::atomic<int> m_fadeDirection{0};
    std::atomic<ULONGLONG> m_hideDeadline{0};
    std::atomic<bool> m_stopping{false};
    // A take of the next message posted and not yet run: the fade thread posts no second one.
    std::atomic<bool> m_takePosted{false};
    std::atomic<bool> m_fadePosted{false};

    std::unique_ptr<CockpitOwnedMessage> m_current;
    bool m_viewBuilt = false;
    // The page's number and the last press of the left button; the window thread's.
    unsigned m_view = 1;
    CockpitPress m_press;

    CZoCtrl_Image m_logo;
    CZoCtrl_Label m_headerLabel;
    CZoCtrl_Button m_closeButton;
    CZoCtrl_Label m_caption;
    CZoCtrl_Label m_mainText;
    CZoCtrl_Image m_picture;
    CZoCtrl_Button m_clickAreas[2];
    CZoCtrl_ListCtrl m_optionsList;
    CZoCtrl_Button m_resetButton;
    SimpleXMLElement m_options;
    SimpleXMLElement* m_optionsSettings = nullptr;
    std::wstring m_optionsPath;
    OptionsEdits m_optionsEdits;
    bool m_hasLogo = false;

    std::vector<std::unique_ptr<CZoCtrl_Button>> m_actionButtons;
    std::vector<std::unique_ptr<CZoCtrl_CheckBox>> m_checkBoxes;
    std::vector<std::unique_ptr<CZoCtrl_Label>> m_checkBoxLabels;
    std::unique_ptr<CZoCtrl_Image> m_icon;
    std::unique_ptr<CWebBrowser2> m_browser;

    CZoCtrl* m_hosted = nullptr;
    ICockpitCtrl* m_hostedInterface = nullptr;
    int m_hostedWidth = 0;
    int m_hostedHeight = 0;
};
} // namespace cockpit
