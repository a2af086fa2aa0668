#pragma once
// The toolkit's tooltip: a layered pop-up that never takes the activation,
// with an optional bold headline, a wrapped content text and an optional
// nine-slice background image, owned by one control. The owner's mouse move
// starts the wait; the WaitThread waits the delay and asks for the fade in,
// the FadeThread moves the alpha by 50 every 20 ms, and the MouseHookThread
// asks for the fade out once the cursor left the owner.
//
//   control.SetToolTip(L"Removes what the check found.", L"Repair", L"", RECT{}, RECT{}, false);
//   // the control's OnMouseMove calls GetToolTip()->StartWait(delay)
//
// The threads never call into a window: they keep the alpha in atomics and
// post placing, showing, hiding and the layered alpha to the window, whose
// thread does them. So the destructor, which waits for the threads on the
// window's thread, cannot block on them.
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/Messages.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <atomic>
#include <functional>
#include <memory>

// What the placement of a tooltip depends on, in screen coordinates.
struct ZoToolTipPlacementInput
{
    POINT cursor;
    int screenRight;
    int screenWidth;
    // The right edge of the window that draws the owner, when it is drawn by another.
    bool hasTargetRight;
    int targetRight;
    // 0 without a headline text.
    int headlineWidth;
    int headlineLineHeight;
    // The content's text height at a width.
    std::function<int(int width)> contentHeight;
};
// Under the cursor, as wide as the screen allows, then narrowed in steps of
// 10 while flatter than 9 : 16 but never below the least width (200, or the
// headline width + 20); moved left where the screen edge leaves less room.
RECT ComputeToolTipPlacement(const ZoToolTipPlacementInput& input);
// The 50-ms steps a wait of delay milliseconds takes: at least one.
int ToolTipWaitSteps(int delay);
// The next alpha of a fade pass.
int NextFadeAlpha(int alpha, bool fadingOut);

class CZoToolTipp : public CZoCtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoToolTipp";
    static constexpr char kWaitThreadName[] = "CZoToolTipp::WaitThread";
    static constexpr char kFadeThreadName[] = "CZoToolTipp::FadeThread";
    static constexpr char kMouseThreadName[] = "CZoToolTipp::MouseHookThread";
    static constexpr UINT kContentId = 1;
    static constexpr UINT kHeadlineId = 2;
    static constexpr UINT kBackgroundId = 3;
    static constexpr COLORREF kDefaultBorder = 0x3A3A3A;
    static constexpr COLORREF kDefaultBackground = 0xF0F0F0;
    static constexpr DWORD kStepMilliseconds = 50;
    static constexpr DWORD kFadeMilliseconds = 20;
    static constexpr int kOpaque = 255;
    // What the threads ask of the window's thread.
    static constexpr UINT kPlaceMessage = ControlMessage::kToolTipPlace;
    static constexpr UINT kApplyAlphaMessage = ControlMessage::kToolTipApplyAlpha;
    static constexpr UINT kShowMessage = ControlMessage::kToolTipShow;
    static constexpr UINT kFadeOutMessage = ControlMessage::kToolTipFadeOut;

    explicit CZoToolTipp(CZoCtrl* owner);
    ~CZoToolTipp() override;
    CZoToolTipp(const CZoToolTipp&) = delete;
    CZoToolTipp& operator=(const CZoToolTipp&) = delete;

    void Setup(const CString& content, const CString& headline, const CString& imageFile, const RECT& imagePart,
               const RECT& insets, bool topmost);
    void StartWait(int delay);
    void FadeIn();
    void FadeOut();
    void StartMouseWatch();
    void ShowIfContent();
    void ApplyAlpha();
    // Places the tooltip for the cursor and its texts; needs the windows of the tooltip, its content and the owner.
    bool ComputePlacement();

    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    [[nodiscard]] int GetAlpha() const { return m_fade.load() & kAlphaMask; }
    [[nodiscard]] bool IsWaiting() const { return m_waitThread->IsRunning(); }
    [[nodiscard]] RECT GetPlacement() const { return m_placement; }
    [[nodiscard]] CZoCtrl_Label* GetContentLabel() { return &m_content; }
    [[nodiscard]] CZoCtrl_Label* GetHeadlineLabel() { return &m_headline; }

    // Seams for tests, set before the first wait: where the cursor is read
    // (on any of the threads), and what each wait step and each alpha a fade
    // pass reaches are told to (on the thread that made them).
    void SetCursorSource(std::function<bool(POINT*)> source) { m_cursorSource = std::move(source); }
    void SetWaitStepObserver(std::function<void()> observer) { m_waitStepObserver = std::move(observer); }
    void SetAlphaObserver(std::function<void(int)> observer) { m_alphaObserver = std::move(observer); }

    static DWORD __cdecl WaitThread(ThreadParam* parameter);
    static DWORD __cdecl FadeThread(ThreadParam* parameter);
    static DWORD __cdecl MouseHookThread(ThreadParam* parameter);

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    bool ReadCursor(POINT* point) const;
    bool CursorInsideOwner() const;
    // The tooltip's window while it lives; the threads test it instead of calling into it.
    [[nodiscard]] bool WindowAlive() const;
    void Post(UINT message) const;
    void RunWait();
    void RunFade();
    void RunMouseWatch();
    static void StartWorker(const std::unique_ptr<WorkerThread>& worker);

    CZoCtrl* m_owner;
    RECT m_placement{};
    RECT m_ownerRect{};
    CZoCtrl_Label m_content;
    CZoCtrl_Label m_headline;
    CZoCtrl_Image m_background;
    CString m_imageFile;
    RECT m_imagePart{};
    RECT m_insets{};
    // The alpha and the fading-out mark in one value, so that a pass of the
    // FadeThread and a fade asked for on the window's thread never mix halves.
    static constexpr int kAlphaMask = 0xFFFF;
    static constexpr int kFadingOutMark = 0x10000;
    std::atomic<int> m_fade{0};
    std::atomic<int> m_delay{0};
    std::atomic<bool> m_stop{false};
    // Read by the workers for the window's visibility; they post through the window layer.
    std::atomic<HWND> m_window{nullptr};
    std::atomic<HWND> m_ownerWindow{nullptr};
    std::function<bool(POINT*)> m_cursorSource;
    std::function<void()> m_waitStepObserver;
    std::function<void(int)> m_alphaObserver;
    // Made with the tooltip, on its window's thread: the threads start one another, never make one.
    std::unique_ptr<WorkerThread> m_fadeThread;
    std::unique_ptr<WorkerThread> m_mouseThread;
    std::unique_ptr<WorkerThread> m_waitThread;
};
