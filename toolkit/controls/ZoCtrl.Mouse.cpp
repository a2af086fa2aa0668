// The base control's mouse states, position tracking and visibility handlers.
#include "toolkit/controls/ZoCtrl.h"

#include "toolkit/controls/ZoToolTip.h"

namespace
{
// A leave request is used up by one WM_MOUSELEAVE, so OnMouseMove asks again on each move. With
// TME_LEAVE alone the hover time has no effect.
void RequestLeaveNotice(HWND window, DWORD hoverTime)
{
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, hoverTime};
    TrackMouseEvent(&track);
}

bool StrictlyInside(const RECT& rect, POINT point)
{
    // The edges count as outside: for a rectangle from x = 0 to 100, only 1 to 99 is inside.
    return point.x > rect.left && point.x < rect.right && point.y > rect.top && point.y < rect.bottom;
}
} // namespace

// Shifts the point into the parent's coordinates: (5, 6) in a control at (20, 30) arrives as (25,
// 36).
void CZoCtrl::ForwardToParent(UINT message, UINT flags, POINT point)
{
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!m_forwardMouse || parent == nullptr)
        return;
    ::SendMessageW(parent, message, flags, MAKELPARAM(point.x + GetLeft(), point.y + GetTop()));
}

void CZoCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // A drag with the button held stays pressed; pressed without the button means the release was
    // missed, so the control falls back to hover.
    if (!(m_state == kStatePressed && (flags & MK_LBUTTON)))
        SetState(kStateHover);
    ForwardToParent(WM_MOUSEMOVE, flags, point);
    if (!m_customCursorOn)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    else if (!m_cursorSwitched)
    {
        // Saved once per visit: a second save would take the custom cursor for the old one, and
        // OnMouseLeave could not restore it.
        m_savedCursor = GetCursor();
        SetCursor(LoadCursorW(nullptr, m_cursorId));
        m_cursorSwitched = true;
    }
    if (m_toolTipActive && m_toolTip)
        m_toolTip->StartWait(m_toolTipDelay);
    RequestLeaveNotice(m_hWnd, HOVER_DEFAULT);
    Default();
}

void CZoCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_state == kStateDisabled || !IsVisible())
        return;
    SetState(kStatePressed);
    ForwardToParent(WM_LBUTTONDOWN, flags, point);
    SetFocus();
    Default();
}

void CZoCtrl::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_state == kStateDisabled || !IsVisible())
        return;
    // Normal is the result for a release outside; the real cursor position, compared in screen
    // coordinates, then decides on hover.
    SetState(kStateNormal);
    RECT window{};
    POINT cursor{};
    ::GetWindowRect(m_hWnd, &window);
    GetCursorPos(&cursor);
    if (StrictlyInside(window, cursor))
        SetState(kStateHover);
    ForwardToParent(WM_LBUTTONUP, flags, point);
    Default();
    Redraw(false);
}

void CZoCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (!m_mapsDoubleClick)
    {
        Default();
        return;
    }
    ForwardToParent(WM_LBUTTONDBLCLK, flags, point);
    Default();
}

LRESULT CZoCtrl::OnMouseLeave(WPARAM wParam, LPARAM lParam)
{
    if (m_state != kStateDisabled)
        SetState(kStateNormal);
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (m_forwardMouse && parent)
    {
        RECT parentRect{};
        POINT cursor{};
        ::GetWindowRect(parent, &parentRect);
        GetCursorPos(&cursor);
        // Leaving the child need not mean leaving the parent: the parent gets a move in its own
        // coordinates while the cursor is still over it, else the leave itself.
        if (StrictlyInside(parentRect, cursor))
        {
            ::ScreenToClient(parent, &cursor);
            ::SendMessageW(parent, WM_MOUSEMOVE, wParam == 1 ? MK_LBUTTON : 0, MAKELPARAM(cursor.x, cursor.y));
        }
        else
            ::SendMessageW(parent, WM_MOUSELEAVE, wParam, lParam);
    }
    if (m_customCursorOn && m_savedCursor)
        SetCursor(m_savedCursor);
    m_cursorSwitched = false;
    return 0;
}

void CZoCtrl::OnShowWindow(BOOL show, UINT status)
{
    if (!show)
    {
        m_redrawPending = false;
        // Hiding drops hover and pressed so that the control does not reappear in them; disabled
        // survives.
        if (m_state != kStateDisabled)
            m_state = kStateNormal;
    }
    Default();
}

void CZoCtrl::OnEnable(BOOL enabled)
{
    m_state = enabled ? kStateNormal : kStateDisabled;
    if (m_hWnd)
        Redraw(false);
}

void CZoCtrl::OnSize(UINT type, int cx, int cy)
{
    // An unchanged size skips the layout. Otherwise the left and top edges stay: left 20 with cx
    // 180 gives right 200.
    if (cx == GetWidth() && cy == GetHeight())
        return;
    m_redrawPending = false;
    m_rect.right = m_rect.left + cx;
    m_rect.bottom = m_rect.top + cy;
    Layout();
    Default();
}

void CZoCtrl::OnMove(int x, int y)
{
    m_rect.left = x;
    m_rect.top = y;
    Default();
}

void CZoCtrl::OnKillFocus(CWnd* newFocus)
{
    if (!m_mapsKillFocus)
    {
        Default();
        return;
    }
    if (m_state == kStateHover || m_state == kStatePressed)
    {
        SetState(kStateNormal);
        Redraw(false);
    }
    Redraw(false);
    Default();
}
