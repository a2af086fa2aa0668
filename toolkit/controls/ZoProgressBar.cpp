/*
 * Draws a progress bar and, for smooth changes, walks the shown position to its target on a worker
 * thread. SetPos and SetPosRoundedUp round their value for SetPosTarget, which either sets the
 * shown position directly or starts the thread if need be and wakes it. The thread's Approach
 * moves m_shown and posts a message per step; WindowProc answers with a redraw, and PaintContent
 * reads m_shown. Positions and flags shared by the two threads are atomics; the range, colours and
 * images are plain members that the worker does not touch.
 */
#include "toolkit/controls/ZoProgressBar.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/images/ZoImageCache.h"

#include <algorithm>
#include <cmath>

int ProgressBarFillWidth(int width, double range, double shown)
{
    if (shown <= 0 || range <= 0)
        return 0;
    // Rounding up keeps a small position visible: width 50, range 100 and shown 1 give 0.5, so 1
    // pixel. A shown value above the range gives more than the width, which is why PaintContent
    // caps the result.
    return static_cast<int>(std::ceil(width / range * shown));
}

CZoCtrl_ProgressBar::CZoCtrl_ProgressBar()
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

CZoCtrl_ProgressBar::~CZoCtrl_ProgressBar()
{
    // The thread reads the positions and the window: it ends before they go.
    m_stop = true;
    // m_stop is set before the event, so the woken thread finds it and leaves its loop instead of
    // waiting again.
    SetEvent(m_wake.Get());
    if (m_thread)
    {
        if (m_thread->IsRunning())
            m_thread->StopAndWait();
        m_thread.reset();
    }
    m_background = nullptr;
    m_bar = nullptr;
}

bool CZoCtrl_ProgressBar::Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CZoCtrl::Create(kClassName, text.GetString(), style, rect, parent, id);
}

bool CZoCtrl_ProgressBar::SetImage(int kind, const CString& path, const RECT& part)
{
    if (kind != kImageBackground && kind != kImageBar)
        return false;
    CZoImage* image = GetCachedImageFile(path);
    if (image && !IsRectEmpty(&part))
        image = GetCachedImagePart(image, part);
    if (!image || image->IsEmpty())
        return false;
    (kind == kImageBackground ? m_background : m_bar) = image;
    Redraw(false);
    return true;
}

int CZoCtrl_ProgressBar::GetPreferredWidth()
{
    return m_background ? m_background->GetWidth() : -1;
}

int CZoCtrl_ProgressBar::GetPreferredHeight()
{
    return m_background ? m_background->GetHeight() : -1;
}

void CZoCtrl_ProgressBar::SetBarColors(COLORREF background, COLORREF bar)
{
    m_backColor = background;
    m_barColor = bar;
    Redraw(false);
}

void CZoCtrl_ProgressBar::SetPos(double position, bool smooth, bool keepMarker)
{
    // NaN and values below 1 both fail the test and show as 0.
    const double rounded = position >= 1 ? std::ceil(position) : 0.0;
    // The cap comes before the cast, since converting a double too large for unsigned is
    // undefined. 40.2 arrives as 41, 0.5 as 0.
    SetPosTarget(static_cast<unsigned>(std::min(rounded, 4294967295.0)), smooth, keepMarker);
}

void CZoCtrl_ProgressBar::SetPosRoundedUp(double position, bool smooth, bool keepMarker)
{
    const double rounded = std::ceil(position);
    // Unlike in SetPos, a fraction below 1 counts here: 0.5 becomes 1.
    SetPosTarget(rounded < 1 ? 0 : static_cast<unsigned>(std::min(rounded, 2147483647.0)), smooth, keepMarker);
}

void CZoCtrl_ProgressBar::SetPosTarget(unsigned position, bool smooth, bool keepMarker)
{
    // Both flags are stored before the target, so a walk that reads the new target also sees how
    // to get there.
    m_smooth = smooth;
    m_keepMarker = keepMarker;
    const double value = position;
    if (smooth ? value == m_target : value == m_shown)
        return;
    m_target = std::min(value, m_range);
    if (smooth)
    {
        if (!m_thread)
            m_thread = std::make_unique<WorkerThread>(&CZoCtrl_ProgressBar::SmoothThread, this,
                                                      CrashHandlerThreadFilter, kThreadName);
        if (!m_thread->IsRunning() && !m_thread->Start())
        {
            // A thread that saw the window go may still be ending: let it end, then start anew.
            m_thread->StopAndWait();
            if (!m_thread->Start())
                CrashHandlerTraceA(TraceLevel::kError, "ERROR: %s not started", kThreadName);
        }
        // The event stays set until one wait takes it, so a target that arrives while the thread
        // is still walking is not lost.
        SetEvent(m_wake.Get());
    }
    else
    {
        m_shown = m_target.load();
        if (!keepMarker)
            m_marker = m_target.load();
    }
    Redraw(false);
}

void CZoCtrl_ProgressBar::SetRange(unsigned range)
{
    const double value = range;
    // A range of 0 is ignored and the old one stays in force.
    if (range == 0 || value == m_range)
        return;
    m_range = value;
    if (value < m_target)
    {
        m_smooth = false;
        m_keepMarker = false;
        if (m_shown != value)
        {
            m_target = value;
            m_shown = value;
            m_marker = value;
        }
    }
    Redraw(false);
}

bool CZoCtrl_ProgressBar::Post(UINT message, double value)
{
    return PostFromAnyThread(message, static_cast<WPARAM>(std::max(value, 0.0)));
}

bool CZoCtrl_ProgressBar::Approach()
{
    for (;;)
    {
        // The target is read anew in each round, so a change during the walk extends it or turns
        // it around from the current position.
        const double target = m_target;
        double shown = m_shown;
        if (!m_smooth)
        {
            m_shown = target;
            if (!m_keepMarker)
                m_marker = target;
            break;
        }
        // From 0 to 3 the loop posts the steps 1 and 2; then d is 1, so the last round stores the
        // target itself and leaves the loop to post kSmoothSettled.
        const auto d = static_cast<long long>(std::ceil(target - shown));
        const bool last = d >= -1 && d <= 1;
        shown += d > 0 ? 1.0 : -1.0;
        if (last || (d > 0 && shown > target) || (d < 0 && shown < target))
        {
            // The marker follows the shown value to its end too, not only on the way.
            m_shown = target;
            if (!m_keepMarker)
                m_marker = target;
            break;
        }
        m_shown = shown;
        if (!m_keepMarker)
            m_marker = shown;
        if (!Post(kSmoothStep, shown))
            return false;
        if (m_stop || shown == m_target)
            return true;
    }
    return Post(kSmoothSettled, m_shown);
}

DWORD __cdecl CZoCtrl_ProgressBar::SmoothThread(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CZoCtrl_ProgressBar*>(parameter);
    if (self == nullptr)
        return 0;
    WorkerThread* worker = WorkerThread::Current();
    while (!self->m_stop && !(worker && worker->IsStopRequested()))
    {
        // A signal left over from an earlier walk costs only one more round: the positions are
        // still equal, and the thread waits again.
        if (self->m_shown == self->m_target)
        {
            // A new target, or the bar's end, sets it.
            WaitForSingleObject(self->m_wake.Get(), INFINITE);
            continue;
        }
        // A window that went takes no more steps; a later target starts the thread anew.
        if (!self->Approach())
            break;
    }
    return 0;
}

LRESULT CZoCtrl_ProgressBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kSmoothStep || message == kSmoothSettled)
    {
        // The wParam is not read: painting takes m_shown, so a message handled late still shows
        // the newest position.
        Redraw(false);
        return 0;
    }
    return CZoCtrl::WindowProc(message, wParam, lParam);
}

void CZoCtrl_ProgressBar::PaintContent(HDC dc, const RECT& rect, float)
{
    if (!IsVisible())
        return;
    const double shown = m_shown;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (m_background && m_bar)
    {
        // The background is centred and the bar shares its offset, so the two stay aligned. A
        // spare width of 5 gives 2.5, rounded up to 3; an image larger than the control starts at
        // its top left.
        const int dx = std::max(0, static_cast<int>(std::ceil((width - m_background->GetWidth()) * 0.5)));
        const int dy = std::max(0, static_cast<int>(std::ceil((height - m_background->GetHeight()) * 0.5)));
        m_background->DrawPart(dc, rect.left + dx, rect.top + dy, 0, 0, m_background->GetWidth(),
                               m_background->GetHeight(), 1.0f);
        const int barWidth = std::min(ProgressBarFillWidth(m_bar->GetWidth(), m_range, shown), m_bar->GetWidth());
        if (barWidth > 0)
            m_bar->DrawPart(dc, rect.left + dx, rect.top + dy, 0, 0, barWidth, m_bar->GetHeight(), m_barAlpha);
        return;
    }
    // One image alone is not drawn and ends up here too. The brushes are made for each paint, so
    // each is deleted after its fill or GDI objects would pile up.
    const HBRUSH back = CreateSolidBrush(m_backColor);
    FillRect(dc, &rect, back);
    DeleteObject(back);
    const int fill = std::min(ProgressBarFillWidth(width, m_range, shown), width);
    if (fill > 0)
    {
        const RECT part{rect.left, rect.top, rect.left + fill, rect.bottom};
        const HBRUSH bar = CreateSolidBrush(m_barColor);
        FillRect(dc, &part, bar);
        DeleteObject(bar);
    }
}
