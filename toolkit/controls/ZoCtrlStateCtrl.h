#pragma once
// Shows one frame of a sprite strip (frames side by side or stacked) and can
// cycle through a range of frames on its own worker thread. The thread only
// advances the frame and posts a repaint request; the window's thread paints.
// At most one request waits at a time: a window that paints slower than the
// frames come skips frames, and its queue still runs empty for its timers.
//
//   CZoCtrl_StateCtrl loading;
//   loading.Create(L"", WS_CHILD | WS_VISIBLE, rect, &parent, 1);
//   loading.SetImage(atlasPath, RECT{263, 120, 671, 151}, 12, true);
//   loading.StartAnimation(80, 0, 0);     // all frames
//   loading.StopAnimation();              // the thread ends after its pause
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/images/ZoImage.h"

#include <atomic>
#include <memory>

class CZoCtrl_StateCtrl : public CZoCtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_StateCtrl";
    static constexpr char kThreadName[] = "CZoCtrl_StateCtrl::AnimateThread";

    CZoCtrl_StateCtrl();
    ~CZoCtrl_StateCtrl() override;

    using CZoCtrl::Create;
    bool Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    bool SetImage(const CString& path, const RECT& part, int frameCount, bool horizontal);
    int GetFrameWidth();
    int GetFrameHeight();
    void StartAnimation(int interval, int firstFrame, int lastFrame);
    void StopAnimation();
    // Stops a running animation and shows the frame.
    void ShowFrame(int frame);
    [[nodiscard]] bool IsAnimating() const { return m_animating; }
    [[nodiscard]] int GetCurrentFrame() const { return m_currentFrame; }
    [[nodiscard]] int GetLastFrame() const { return m_lastFrame; }
    [[nodiscard]] int GetOwnState() const { return m_ownState; }
    // One step of the cycle: the frame after current, back to first after last.
    static int NextFrame(int current, int first, int last);

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void StyleSetImagePart(const RECT& part, int drawMode, const RECT& insets) override;

    static DWORD __cdecl AnimateThread(ThreadParam* parameter);

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    std::atomic<bool> m_animating{false};
    bool m_horizontal = true;
    int m_frameCount = 1;
    std::atomic<int> m_currentFrame{0};
    // A frame was asked for and the window has not painted since.
    std::atomic<bool> m_framePosted{false};
    int m_firstFrame = 0;
    int m_lastFrame = 0;
    CZoImage* m_image = nullptr;
    int m_interval = 100;
    std::unique_ptr<WorkerThread> m_thread;
    int m_ownState = kStateNormal;
};
