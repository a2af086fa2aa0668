/*
 * Runs a vertical scroll bar window whose background and thumb are image children and whose arrows
 * are painted from image strips. Key, wheel, drag, arrow and WM_VSCROLL input ends in LineUp or
 * LineDown, which ask the ZoScroll functions for a new position, store it in m_info, tell the host
 * and move the thumb. Layout works out the arrow rectangles and m_track, and PlaceThumb depends on
 * both, so Layout has to run after a change of size, images or range. Hit-testing and dragging
 * then work from the stored arrow and thumb rectangles.
 */
#include "toolkit/controls/ZoScrollBar.h"

#include "toolkit/images/ZoImageCache.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// The parts are moved without a repaint of their own, because the bar draws them in PaintContent.
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;

// Caps a large unsigned count: a page of 3000000000 becomes INT_MAX, where a plain cast would turn
// negative and LineDown would refuse it.
int AsCount(UINT value)
{
    return static_cast<int>(std::min<UINT>(value, INT_MAX));
}
} // namespace

int CZoCtrl_ScrollBar::Arrow::ImageWidth() const
{
    // The -1 of a missing strip also reaches Layout, which limits it to zero wherever it needs a
    // size.
    return strip ? strip->GetWidth() : -1;
}

int CZoCtrl_ScrollBar::Arrow::ImageHeight() const
{
    // The states are stacked, so a strip 60 pixels high gives 15 per state; rows left over by the
    // division are not used.
    return strip ? strip->GetHeight() / kArrowStates : -1;
}

CZoCtrl_ScrollBar::CZoCtrl_ScrollBar()
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

CZoCtrl_ScrollBar::~CZoCtrl_ScrollBar()
{
    // The strips are pointers obtained from the image cache and are merely dropped here, not
    // deleted. m_pressedArrow points into m_up or m_down, so it is cleared with them.
    m_up = Arrow{};
    m_down = Arrow{};
    m_pressedArrow = nullptr;
    m_thumb.reset();
    m_background.reset();
}

bool CZoCtrl_ScrollBar::Create(IZoCtrl_ScrollBarHost* host, const CString& text, DWORD style, const RECT& rect,
                               CWnd* parent, UINT id)
{
    // The host is a plain pointer that the bar does not own, so it must stay alive as long as the
    // bar can scroll. Null is accepted, since TellHost checks for it.
    m_host = host;
    return CZoCtrl::Create(kClassName, text.GetString(), style, rect, parent, id);
}

void CZoCtrl_ScrollBar::SetScrollInfo(const ZoScrollInfo& info, bool clamp)
{
    // Equal info returns before Layout too, so a caller that changed nothing but the images has to
    // call Layout itself.
    if (info == m_info)
        return;
    const UINT oldRange = m_info.range;
    m_info = info;
    // SetForceHidden merely sets a flag; this line turns it into a shown or hidden window.
    CZoCtrl::ShowWindow(IsScrollable() ? SW_SHOW : SW_HIDE);
    int position = 0;
    // m_info already holds the new range, hence the saved oldRange. When the range shrinks from
    // 100 to 80, a position of 50 becomes 30.
    if (ZoScroll::ClampAfterShrink(oldRange, m_info, clamp, &position))
    {
        m_info.position = position;
        TellHost();
        PlaceThumb();
    }
    Layout();
}

// A false result means the position stays, for example at the end or with a count of zero or less,
// and the host hears nothing. The position is stored before TellHost, so GetScrollInfo is already
// current inside OnScroll.
void CZoCtrl_ScrollBar::LineDown(int count)
{
    int position = 0;
    if (!ZoScroll::LineDown(m_info, count, &position))
        return;
    m_info.position = position;
    TellHost();
    PlaceThumb();
}

void CZoCtrl_ScrollBar::LineUp(int count)
{
    int position = 0;
    if (!ZoScroll::LineUp(m_info, count, &position))
        return;
    m_info.position = position;
    TellHost();
    PlaceThumb();
}

int CZoCtrl_ScrollBar::GetBarWidth()
{
    // The arrows do not count towards the width; without thumb and background it is 0.
    return std::max(m_thumb ? m_thumb->GetImageWidth() : 0, m_background ? m_background->GetImageWidth() : 0);
}

CWnd* CZoCtrl_ScrollBar::ChildDrawTarget()
{
    // The parts land where the bar itself is drawn: its owner's target, or its own buffer.
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

// Creates the child object and its window on first use and returns the same child later. Without a
// bar window it returns null but keeps the object, so a call after Create can finish the job.
CZoCtrl_Image* CZoCtrl_ScrollBar::MakeImageChild(std::unique_ptr<CZoCtrl_Image>& child, UINT id)
{
    if (!child)
        child = std::make_unique<CZoCtrl_Image>();
    if (child->GetSafeHwnd())
        return child.get();
    if (!m_hWnd)
        return nullptr;
    child->SetDrawMode(CZoCtrl_Image::kModeStretch);
    // A disabled child gets no mouse input, so clicks on the thumb reach the bar. Layout replaces
    // the 10 by 10 size.
    if (!child->Create(L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, RECT{0, 0, 10, 10}, this, id))
        return nullptr;
    child->SetDrawOnParent(true, ChildDrawTarget());
    child->SetForwardMouseToParent(true);
    return child.get();
}

bool CZoCtrl_ScrollBar::SetBackgroundImage(const CString& path, const RECT& insets, const RECT& part, int endMargin)
{
    CZoCtrl_Image* background = MakeImageChild(m_background, kBackgroundId);
    if (!background)
        return false;
    // Layout leaves this margin free at both ends: a bar 200 high with a margin of 5 gets a
    // background 190 high, starting at 5.
    m_endMargin = endMargin;
    if (!background->SetImage(path, part))
        return false;
    background->SetNineSliceInsets(insets.left, insets.top, insets.right, insets.bottom);
    return true;
}

bool CZoCtrl_ScrollBar::SetThumbImage(const CString& path, const RECT& insets, const RECT& part)
{
    CZoCtrl_Image* thumb = MakeImageChild(m_thumb, kThumbId);
    if (!thumb)
        return false;
    if (!thumb->SetImage(path, part))
        return false;
    thumb->SetNineSliceInsets(insets.left, insets.top, insets.right, insets.bottom);
    return true;
}

bool CZoCtrl_ScrollBar::SetArrowImages(Arrow& arrow, const CString& path, const RECT& strip, int overlap)
{
    // The arrow counts as present even when its images fail to load. It then has an empty
    // rectangle and is not drawn, but its overlap still enters the track calculation.
    arrow.present = true;
    arrow.overlap = overlap;
    CZoImage* image = GetCachedImageFile(path);
    // An empty strip rectangle means the whole file is the strip.
    if (image && !IsRectEmpty(&strip))
        image = GetCachedImagePart(image, strip);
    arrow.strip = image && !image->IsEmpty() ? image : nullptr;
    return arrow.strip != nullptr;
}

bool CZoCtrl_ScrollBar::SetUpButtonImages(const CString& path, const RECT& strip, int overlap)
{
    return SetArrowImages(m_up, path, strip, overlap);
}

bool CZoCtrl_ScrollBar::SetDownButtonImages(const CString& path, const RECT& strip, int overlap)
{
    return SetArrowImages(m_down, path, strip, overlap);
}

int CZoCtrl_ScrollBar::BarHeight() const
{
    RECT client{};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &client);
    return client.bottom - client.top;
}

void CZoCtrl_ScrollBar::Layout()
{
    const int width = GetBarWidth();
    const int height = BarHeight();
    if (m_background && m_background->GetSafeHwnd())
        m_background->SetWindowPos(nullptr, 0, m_endMargin, width, height - 2 * m_endMargin, kPlaceFlags);
    const auto placeArrow = [&](Arrow& arrow, bool atTop) {
        if (!arrow.present)
            return;
        // Floor rounds towards the left for negative values as well: a 20 pixel arrow in a 15
        // pixel bar starts at -3, not -2.
        const int x = static_cast<int>(std::floor((width - arrow.ImageWidth()) * 0.5));
        const int y = atTop ? 0 : height - arrow.ImageHeight();
        arrow.rect = RECT{x, y, x + std::max(arrow.ImageWidth(), 0), y + std::max(arrow.ImageHeight(), 0)};
    };
    placeArrow(m_up, true);
    placeArrow(m_down, false);
    const ZoScrollArrow up{m_up.present, m_up.ImageHeight(), m_up.overlap};
    const ZoScrollArrow down{m_down.present, m_down.ImageHeight(), m_down.overlap};
    // The arrow rectangles and the track must both be set before PlaceThumb reads them.
    m_track = ZoScroll::ComputeTrack(height, up, down, m_info, m_thumb ? m_thumb->GetImageHeight() : 0);
    PlaceThumb();
    Redraw(false);
}

void CZoCtrl_ScrollBar::PlaceThumb()
{
    // The thumb may reach into the up arrow by the overlap: an arrow 15 high with an overlap of 2
    // puts the top of the track at 13.
    const int top = m_up.present ? m_up.rect.bottom - m_up.overlap : 0;
    if (!m_thumb || !m_thumb->GetSafeHwnd() || m_info.range <= m_info.minimum)
        return;
    const int width = m_thumb->GetImageWidth();
    const int x = static_cast<int>(std::floor((GetBarWidth() - width) * 0.5));
    const int y = top + ZoScroll::ThumbOffset(m_info, m_track.trackLength);
    const int length = AsCount(m_track.thumbLength);
    m_thumb->SetWindowPos(nullptr, x, y, width, length, kPlaceFlags);
    // Kept in bar coordinates; the button and drag handlers compare the cursor with this
    // rectangle.
    m_thumbRect = RECT{x, y, x + width, y + length};
    // The parts do not paint themselves: the bar shows the thumb where it went.
    Redraw(false);
}

RECT CZoCtrl_ScrollBar::GetThumbRect() const
{
    return m_thumb && m_thumb->GetSafeHwnd() ? m_thumbRect : RECT{};
}

void CZoCtrl_ScrollBar::TellHost()
{
    if (m_host)
        m_host->OnScroll(this);
}

void CZoCtrl_ScrollBar::EndDrag()
{
    m_dragging = false;
}

void CZoCtrl_ScrollBar::SetDrawOnParent(bool on, CWnd* target)
{
    // The base call comes first because ChildDrawTarget reads the setting it changes. The children
    // stay drawn on a parent whatever the value of on; what changes is the target.
    CZoCtrl::SetDrawOnParent(on, target);
    for (CZoCtrl_Image* child : {m_background.get(), m_thumb.get()})
    {
        if (child && child->GetSafeHwnd())
            child->SetDrawOnParent(true, ChildDrawTarget());
    }
}

void CZoCtrl_ScrollBar::DrawArrow(HDC dc, const Arrow& arrow, const RECT& rect) const
{
    if (!arrow.present || !arrow.strip)
        return;
    const int height = arrow.ImageHeight();
    // Picks the state's row in the strip: with images 15 high, state 2 starts at row 30.
    arrow.strip->DrawPart(dc, rect.left + arrow.rect.left, rect.top + arrow.rect.top, 0, arrow.state * height,
                          arrow.ImageWidth(), height, 1.0f);
}

void CZoCtrl_ScrollBar::PaintContent(HDC dc, const RECT& rect, float)
{
    if (!IsVisible())
        return;
    // Painting order decides what covers what: the thumb comes last and so lies over the arrows
    // where an overlap lets it reach into them.
    if (m_background)
        m_background->DrawTo(dc, 1.0f);
    DrawArrow(dc, m_down, rect);
    DrawArrow(dc, m_up, rect);
    if (m_thumb)
        m_thumb->DrawTo(dc, 1.0f);
}

void CZoCtrl_ScrollBar::SetArrowStates(POINT point, bool pressed)
{
    for (Arrow* arrow : {&m_up, &m_down})
    {
        if (!arrow->present)
            continue;
        int state = kStateNormal;
        // A pressed arrow keeps its pressed image even when the cursor slides off it, and while it
        // is held the other arrow shows no hover.
        if (m_pressedArrow == arrow)
            state = kStatePressed;
        else if (!pressed && PtInRect(&arrow->rect, point))
            state = kStateHover;
        if (arrow->state != state)
        {
            arrow->state = state;
            Redraw(false);
        }
    }
}

void CZoCtrl_ScrollBar::OnLButtonDown(UINT, CPoint point)
{
    for (Arrow* arrow : {&m_up, &m_down})
    {
        if (arrow->present && PtInRect(&arrow->rect, point))
        {
            // Set before SetArrowStates, which reads it. Nothing scrolls yet; the capture makes
            // sure the release arrives even outside the bar.
            m_pressedArrow = arrow;
            SetArrowStates(point, true);
            SetCapture();
            return;
        }
    }
    if (!m_thumb)
        return;
    // Clicks beyond the thumb move by one page. The comparison is strict, so with a thumb from 40
    // to 60 a click at 60 still starts a drag.
    if (point.y > m_thumbRect.bottom)
    {
        EndDrag();
        LineDown(AsCount(m_info.page));
    }
    else if (point.y < m_thumbRect.top)
    {
        EndDrag();
        LineUp(AsCount(m_info.page));
    }
    else
    {
        m_dragging = true;
        // Remembers where the thumb was gripped, so that it does not jump to the cursor: a press
        // at 45 on a thumb starting at 40 gives 5.
        m_dragOffset = point.y - m_thumbRect.top;
        SetCapture();
    }
}

void CZoCtrl_ScrollBar::OnLButtonUp(UINT, CPoint point)
{
    if (Arrow* arrow = m_pressedArrow)
    {
        // An arrow acts as a button: the click is a release over it.
        m_pressedArrow = nullptr;
        if (GetCapture() == this)
            ReleaseCapture();
        // m_pressedArrow is already null here, so the arrow falls back to hover or normal.
        SetArrowStates(point, false);
        if (PtInRect(&arrow->rect, point))
            SendMessage(WM_COMMAND, MAKEWPARAM(arrow == &m_up ? kUpButtonId : kDownButtonId, 0),
                        reinterpret_cast<LPARAM>(m_hWnd));
        return;
    }
    EndDrag();
    if (GetCapture() == this)
        ReleaseCapture();
    // Arrow releases have returned above; for other releases the host is told even if the position
    // did not change.
    TellHost();
}

void CZoCtrl_ScrollBar::OnMouseMove(UINT flags, CPoint point)
{
    SetArrowStates(point, m_pressedArrow != nullptr);
    if (!m_thumb || !m_thumb->GetSafeHwnd())
        return;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // The flags are zero when no button or modifier key is held, and then the thumb does not
    // follow the cursor.
    if (m_dragging && flags != 0 && m_track.trackLength != 0)
    {
        // The newest cursor position, not the one this message was queued with.
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        // The distance from the thumb's present top to where the grip wants it: cursor 65, offset
        // 5 and top 40 give 20. Since LineDown and LineUp move m_thumbRect, pixels too few for a
        // line count again on the next move.
        const int d = (cursor.y - m_dragOffset) - m_thumbRect.top;
        const int lines = ZoScroll::DragLines(m_info, d, m_track.trackLength);
        if (lines > 0)
            LineDown(lines);
        else if (lines < 0)
            LineUp(-lines);
    }
    TrackMouseLeave(1);
}

LRESULT CZoCtrl_ScrollBar::OnMouseLeave(WPARAM, LPARAM)
{
    EndDrag();
    // The point stands for a cursor outside the bar and so takes the hover image away.
    SetArrowStates(POINT{-1, -1}, m_pressedArrow != nullptr);
    return 0;
}

BOOL CZoCtrl_ScrollBar::OnMouseWheel(UINT, short delta, CPoint)
{
    if (!m_hWnd)
        return FALSE;
    // A drag still running would pull the position back on the next mouse move.
    EndDrag();
    const int lines = ZoScroll::WheelLines(delta, m_lineStep);
    if (lines > 0)
        LineDown(lines);
    else if (lines < 0)
        LineUp(-lines);
    return TRUE;
}

BOOL CZoCtrl_ScrollBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A high word of zero is a button click notification; the sender in lParam is not checked.
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == kUpButtonId)
    {
        OnUpButton();
        return TRUE;
    }
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == kDownButtonId)
    {
        OnDownButton();
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

void CZoCtrl_ScrollBar::OnUpButton()
{
    LineUp(m_lineStep);
}

void CZoCtrl_ScrollBar::OnDownButton()
{
    LineDown(m_lineStep);
}

void CZoCtrl_ScrollBar::OnVScroll(UINT code, int requested)
{
    switch (code)
    {
    case SB_PAGEUP:
        LineUp(AsCount(m_info.page));
        break;
    case SB_PAGEDOWN:
        LineDown(AsCount(m_info.page));
        break;
    // A step as long as the whole range overshoots, and the model stops it at the minimum or at
    // the last position.
    case SB_TOP:
        LineUp(AsCount(m_info.range));
        break;
    case SB_BOTTOM:
        LineDown(AsCount(m_info.range));
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The absolute request becomes a relative step, so limits and host calls stay in LineDown
        // and LineUp: from 30 to 45 is LineDown(15).
        if (requested > m_info.position)
            LineDown(requested - m_info.position);
        else if (requested < m_info.position)
            LineUp(m_info.position - requested);
        break;
    default:
        break;
    }
}

LRESULT CZoCtrl_ScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL)
    {
        // The high word carries 16 bits, so a requested position lies between 0 and 65535.
        OnVScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    return CZoCtrl::WindowProc(message, wParam, lParam);
}
