#pragma once
// A position between 0 and a range shown as a bar: a background image with a
// bar image revealed from the left, or, without both images, two filled
// rectangles. A smooth position change is walked one unit at a time by the
// SmoothThread, which only moves the shown value and posts each step to the
// window; the window's thread paints. Between walks the thread sleeps on an
// event that a new target (or the bar's end) sets.
//
//   CZoCtrl_ProgressBar progress;
//   progress.Create(L"", WS_CHILD | WS_VISIBLE, rect, &parent, 1);
//   progress.SetImage(CZoCtrl_ProgressBar::kImageBackground, atlasPath, emptyPart);
//   progress.SetImage(CZoCtrl_ProgressBar::kImageBar, atlasPath, fullPart);
//   progress.SetPos(40, true, false);      // glides from 0 to 40
#include "platform/Handles.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/Messages.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/images/ZoImage.h"

#include <atomic>
#include <memory>

class CZoCtrl_ProgressBar : public CZoCtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_ProgressBar";
    static constexpr char kThreadName[] = "CZoCtrl_ProgressBar::SmoothThread";
    static constexpr int kImageBackground = 0;
    static constexpr int kImageBar = 1;
    static constexpr double kDefaultRange = 100.0;
    // Posted by the SmoothThread after each unit it moved (wParam: the shown value) and
    // once when it reached the target (wParam: the target); the window repaints.
    static constexpr UINT kSmoothStep = ControlMessage::kProgressSmoothStep;
    static constexpr UINT kSmoothSettled = ControlMessage::kProgressSmoothSettled;

    CZoCtrl_ProgressBar();
    ~CZoCtrl_ProgressBar() override;

    using CZoCtrl::Create;
    bool Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Kind kImageBackground or kImageBar; an empty part takes the whole file. A missing or
    // empty image, or another kind, answers false and keeps the previous image.
    bool SetImage(int kind, const CString& path, const RECT& part);
    int GetPreferredWidth();
    int GetPreferredHeight();

    // The next whole number above the position; a position below 1 shows as 0.
    void SetPos(double position, bool smooth, bool keepMarker);
    void SetPosTarget(unsigned position, bool smooth, bool keepMarker);
    void SetPosRoundedUp(double position, bool smooth, bool keepMarker);
    void SetRange(unsigned range);
    [[nodiscard]] double GetRange() const { return m_range; }
    [[nodiscard]] double GetShownPos() const { return m_shown; }
    [[nodiscard]] double GetTargetPos() const { return m_target; }
    [[nodiscard]] double GetMarkerPos() const { return m_marker; }
    void SetBarAlpha(float alpha) { m_barAlpha = alpha; }
    void SetBarColors(COLORREF background, COLORREF bar);

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    static DWORD __cdecl SmoothThread(ThreadParam* parameter);

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // False once the window is gone.
    bool Post(UINT message, double value);
    // Walks towards the target until it is reached, smooth is turned off or the bar stops;
    // false when the window went meanwhile.
    bool Approach();

    // Both threads read and write the positions; atomics keep each read whole.
    std::atomic<double> m_shown{0.0};
    std::atomic<double> m_marker{0.0};
    std::atomic<double> m_target{0.0};
    double m_range = kDefaultRange;
    float m_barAlpha = 1.0f;
    COLORREF m_backColor = 0x000000;
    COLORREF m_barColor = 0xFFFFFF;
    std::atomic<bool> m_smooth{false};
    std::atomic<bool> m_keepMarker{false};
    CZoImage* m_background = nullptr;
    CZoImage* m_bar = nullptr;
    std::unique_ptr<WorkerThread> m_thread;
    std::atomic<bool> m_stop{false};
    // Set for each new target and at the end; the thread waits on it while the bar stands.
    UniqueHandle m_wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

// The width of the bar part for a position: ceil(width / range x shown), 0 when nothing is shown.
int ProgressBarFillWidth(int width, double range, double shown);
