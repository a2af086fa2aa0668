#include "toolkit/controls/ZoCtrlStateCtrl.h"

#include "foundation/paths/InstallConfig.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/Messages.h"
#include "toolkit/images/ZoImageCache.h"

#include <cmath>

namespace
{
// Posted by the animation thread: the window's own thread repaints the new frame.
constexpr UINT kFrameAdvanced = ControlMessage::kStateFrameAdvanced;
// A frame asked for and not painted within this long (a paint that never
// came) no longer holds back the next.
constexpr ULONGLONG kUnpaintedFrameMs = 1000;
} // namespace

CZoCtrl_StateCtrl::CZoCtrl_StateCtrl()
{
    m_mapsDoubleClick = true;
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CZoCtrl_StateCtrl::~CZoCtrl_StateCtrl()
{
    // Joined before the members it reads go.
    if (m_thread)
    {
        m_animating = false;
        if (m_thread->IsRunning())
            m_thread->StopAndWait();
        m_thread.reset();
    }
}

bool CZoCtrl_StateCtrl::Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CZoCtrl::Create(kClassName, text.GetString(), style, rect, parent, id);
}

bool CZoCtrl_StateCtrl::SetImage(const CString& path, const RECT& part, int frameCount, bool horizontal)
{
    CZoImage* image = GetCachedImageFile(path);
    if (image && !IsRectEmpty(&part))
        image = GetCachedImagePart(image, part);
    m_image = image;
    m_horizontal = horizontal;
    m_currentFrame = 0;
    m_frameCount = frameCount == 0 ? 1 : frameCount;
    Redraw(false);
    return m_image && !m_image->IsEmpty();
}

int CZoCtrl_StateCtrl::GetFrameWidth()
{
    if (!m_image)
        return -1;
    return m_horizontal ? static_cast<int>(std::ceil(static_cast<double>(m_image->GetWidth()) / m_frameCount))
                        : m_image->GetWidth();
}

int CZoCtrl_StateCtrl::GetFrameHeight()
{
    if (!m_image)
        return -1;
    return m_horizontal ? m_image->GetHeight()
                        : static_cast<int>(std::ceil(static_cast<double>(m_image->GetHeight()) / m_frameCount));
}

int CZoCtrl_StateCtrl::NextFrame(int current, int first, int last)
{
    const int next = current + 1;
    return next > last ? first : next;
}

void CZoCtrl_StateCtrl::StartAnimation(int interval, int firstFrame, int lastFrame)
{
    if (m_animating)
        return;
    m_animating = true;
    m_firstFrame = firstFrame;
    m_lastFrame = (lastFrame == 0 || lastFrame >= m_frameCount - 1) ? m_frameCount - 1 : lastFrame;
    m_currentFrame = firstFrame;
    m_interval = interval;
    if (!m_thread)
        m_thread = std::make_unique<WorkerThread>(&CZoCtrl_StateCtrl::AnimateThread, this, CrashHandlerThreadFilter,
                                                  kThreadName);
    if (!m_thread->IsRunning())
    {
        // A request of an earlier run that never reached a window (one destroyed meanwhile) holds back none.
        m_framePosted = false;
        // A thread still finishing its last pause ends first; the new run starts after it.
        if (!m_thread->Start())
        {
            m_thread->StopAndWait();
            if (!m_thread->Start())
                CrashHandlerTraceA(TraceLevel::kError, "ERROR: %s not started", kThreadName);
        }
    }
}

void CZoCtrl_StateCtrl::StopAnimation()
{
    m_animating = false;
}

void CZoCtrl_StateCtrl::ShowFrame(int frame)
{
    m_animating = false;
    m_currentFrame = frame;
    Redraw(false);
}

DWORD __cdecl CZoCtrl_StateCtrl::AnimateThread(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CZoCtrl_StateCtrl*>(parameter);
    if (self == nullptr)
        return 0;
    WorkerThread* worker = WorkerThread::Current();
    ULONGLONG askedAt = 0;
    while (self->m_animating && !(worker && worker->IsStopRequested()))
    {
        self->m_currentFrame = NextFrame(self->m_currentFrame, self->m_firstFrame, self->m_lastFrame);
        // The next frame is asked for only once the last was painted: a window that paints slower
        // than the frames come would otherwise paint all the time, and its thread's timers, the
        // last of all messages to come, would not come while the animation runs (a page's steps
        // stood still on a busy machine). The paint still to come shows this frame too.
        if (self->m_framePosted && GetTickCount64() - askedAt >= kUnpaintedFrameMs)
            self->m_framePosted = false;
        if (!self->m_framePosted.exchange(true))
        {
            askedAt = GetTickCount64();
            if (!self->PostFromAnyThread(kFrameAdvanced))
                self->m_framePosted = false;
        }
        Sleep(static_cast<DWORD>(self->m_interval > 0 ? self->m_interval : 0));
    }
    return 0;
}

LRESULT CZoCtrl_StateCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kFrameAdvanced)
    {
        RedrawOwnArea();
        // Nothing paints a hidden control: its next frame need not wait.
        if (!IsVisible())
            m_framePosted = false;
        return 0;
    }
    return CZoCtrl::WindowProc(message, wParam, lParam);
}

void CZoCtrl_StateCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    m_framePosted = false;
    if (!IsVisible() || !m_image || m_image->IsEmpty())
        return;
    const int frameWidth = GetFrameWidth();
    const int frameHeight = GetFrameHeight();
    const int frame = m_currentFrame;
    const int sourceX = m_horizontal ? frame * frameWidth : 0;
    const int sourceY = m_horizontal ? 0 : frame * frameHeight;
    m_image->DrawPart(dc, rect.left, rect.top, sourceX, sourceY, frameWidth, frameHeight, 1.0f);
}

void CZoCtrl_StateCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_ownState == kStateDisabled || !IsVisible())
        return;
    m_ownState = kStatePressed;
    CZoCtrl::OnLButtonDown(flags, point);
}

void CZoCtrl_StateCtrl::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_ownState == kStateDisabled || !IsVisible())
        return;
    if (m_ownState == kStatePressed)
        m_ownState = kStateHover;
    CZoCtrl::OnLButtonUp(flags, point);
}

void CZoCtrl_StateCtrl::OnMouseMove(UINT flags, CPoint point)
{
    if (m_ownState == kStateDisabled || !IsVisible() || flags != 0)
        return;
    m_ownState = kStateHover;
    TrackMouseLeave(1);
    CZoCtrl::OnMouseMove(0, point);
}

LRESULT CZoCtrl_StateCtrl::OnMouseLeave(WPARAM wParam, LPARAM lParam)
{
    if (m_ownState == kStateDisabled || !IsVisible())
        return 0;
    const bool wasPressed = m_ownState == kStatePressed;
    m_ownState = kStateNormal;
    return CZoCtrl::OnMouseLeave(wasPressed ? 1 : 0, lParam);
}

void CZoCtrl_StateCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    CZoCtrl::OnLButtonDblClk(flags, point);
}

void CZoCtrl_StateCtrl::StyleSetImagePart(const RECT& part, int drawMode, const RECT& insets)
{
    // A strip's frame count is its caller's: the style only moves the strip.
    SetImage(CString(GetGrafixImagePath().GetPath()), part, m_frameCount, m_horizontal);
}
