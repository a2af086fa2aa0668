/*
 * Keeps the state a toolkit control is drawn from (text, fonts, string format, colours, margins,
 * rectangle) and turns changes to it into repaint requests. Many setters store a value and end in
 * RedrawIfWanted; font setters run through RecreateFonts instead, which rebuilds the GDI+ fonts
 * without asking for a repaint. Redraw then chooses which window to invalidate: the control's own,
 * a chosen draw target or the parent. Text passes from SetText to SetDisplayText under m_textLock,
 * with the plain text in m_realText and the displayed form in m_shownText. The StyleSet methods
 * forward to the same public setters, so styles and callers share one path.
 */
#include "toolkit/controls/ZoCtrl.h"

#include "toolkit/controls/ZoToolTip.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "platform/Handles.h"
#include "platform/WindowClass.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <cmath>

namespace
{
constexpr DWORD kVisibleStyle = WS_VISIBLE;
// GetFamilyName fills a buffer of LF_FACESIZE characters, which is 32 with the terminator, so this
// must not get smaller.
constexpr int kFamilyNameChars = 32;
} // namespace

// DT_LEFT and DT_TOP are zero and cannot be tested for, so they are what remains when no other bit
// is set. DT_CENTER wins over DT_RIGHT, and DT_BOTTOM over DT_VCENTER. For example, 5 is DT_CENTER
// with DT_VCENTER: centred both ways, wrapping, without an ellipsis.
ZoTextLayout TextLayoutFromFormat(UINT flags)
{
    ZoTextLayout layout{};
    layout.noWrap = (flags & DT_SINGLELINE) != 0;
    if (flags & DT_CENTER)
        layout.alignment = Gdiplus::StringAlignmentCenter;
    else if (flags & DT_RIGHT)
        layout.alignment = Gdiplus::StringAlignmentFar;
    else
        layout.alignment = Gdiplus::StringAlignmentNear;
    if (flags & DT_BOTTOM)
        layout.lineAlignment = Gdiplus::StringAlignmentFar;
    else if (flags & DT_VCENTER)
        layout.lineAlignment = Gdiplus::StringAlignmentCenter;
    else
        layout.lineAlignment = Gdiplus::StringAlignmentNear;
    layout.trimming =
        (flags & DT_END_ELLIPSIS) ? Gdiplus::StringTrimmingEllipsisCharacter : Gdiplus::StringTrimmingNone;
    return layout;
}

Gdiplus::Color ColorFromRef(COLORREF color, BYTE alpha)
{
    return Gdiplus::Color(alpha, GetRValue(color), GetGValue(color), GetBValue(color));
}

// With margins 2, 3, 4, 5 and x=10, y=20, cx=100, cy=50 the result is (12, 23, 106, 65), so 94 by
// 42. Margins larger than the size give a rectangle with right before left or bottom before top;
// nothing is clamped here.
RECT WindowRectInsideMargins(const RECT& margins, int x, int y, int cx, int cy)
{
    const int left = x + margins.left;
    const int top = y + margins.top;
    return RECT{left, top, left + cx - margins.right - margins.left, top + cy - margins.bottom - margins.top};
}

CZoCtrl::CZoCtrl()
{
    // The order matters: RecreateFonts needs the family, and SetTextFormat writes to
    // m_stringFormat without checking it for null. Both are virtual, but during construction the
    // versions of this class run, so an override in a derived control does not see these calls.
    m_fontFamily = GetDefaultFontFamily();
    m_stringFormat = std::make_unique<Gdiplus::StringFormat>();
    MakeMeasureGraphics(nullptr);
    RecreateFonts();
    SetTextFormat(5);
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CZoCtrl::~CZoCtrl()
{
    // First: the tooltip's threads watch this control's window until they end.
    delete m_toolTip;
    m_toolTip = nullptr;
    FreeSnapshot();
    m_font.reset();
    m_fittedFont.reset();
    ReleaseMeasureGraphics();
    // The window goes with its control: left behind, it would paint nothing
    // and keep the control's place.
    if (m_hWnd)
        DestroyWindow();
}

void CZoCtrl::RegisterWindowClass(const wchar_t* className, HBRUSH background)
{
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    // The first two styles repaint the whole window when its size changes. Without CS_DBLCLKS
    // Windows would send no double-click messages.
    description.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    description.lpfnWndProc = ::DefWindowProcW;
    description.hbrBackground = background;
    description.lpszClassName = className;
    RegisterWindowClassOnce(description);
}

void CZoCtrl::MakeMeasureGraphics(HWND window)
{
    // Frees an earlier DC and graphics first, so a repeated call does not leak them.
    ReleaseMeasureGraphics();
    // A memory DC of the screen's format measures as the screen does and needs no window.
    m_measureWindow = window;
    m_measureDC = CreateCompatibleDC(nullptr);
    m_measureGraphics = std::make_unique<Gdiplus::Graphics>(m_measureDC);
    m_measureGraphics->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    m_measureGraphics->SetTextRenderingHint(CurrentHint());
}

void CZoCtrl::ReleaseMeasureGraphics()
{
    // The Graphics object works on m_measureDC, so it has to go before the DC is deleted.
    m_measureGraphics.reset();
    if (m_measureDC)
        DeleteDC(m_measureDC);
    m_measureDC = nullptr;
}

bool CZoCtrl::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
                     UINT id)
{
    // Stored before the window exists, because creating it already sends messages whose handlers
    // may read these members. The cast gives null when the parent is not a toolkit control.
    m_rect = rect;
    m_parentCtrl = dynamic_cast<CZoCtrl*>(parent);
    // SetHidden may have been called before creation; dropping WS_VISIBLE keeps the window from
    // appearing at first.
    if (m_hidden)
        style &= ~kVisibleStyle;
    return CWnd::Create(className, windowName, style, rect, parent, id);
}

// Slot API.

bool CZoCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return Create(kClassName, L"", style, rect, parent, id);
}

bool CZoCtrl::ApplyStyle(const CString& styleKey)
{
    // The leading :: is needed, since inside the class the plain name would find this method
    // instead of the free function.
    return ::ApplyStyle(this, styleKey);
}

void CZoCtrl::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    RedrawIfWanted();
}

bool CZoCtrl::IsTransparent()
{
    return m_transparent;
}

void CZoCtrl::SetBackgroundColor(COLORREF color)
{
    m_backgroundColor = color;
    // A plain colour ends a gradient set earlier, so SetBackgroundGradient has to come after this
    // call to take effect.
    m_gradientOn = false;
    if (m_hWnd)
        RedrawIfWanted();
}

COLORREF CZoCtrl::GetBackgroundColor()
{
    return m_backgroundColor;
}

void CZoCtrl::SetTextById(const CString& key)
{
    SetText(LoadLocalizedString(key, true));
}

void CZoCtrl::SetRedrawOnChange(bool redraw)
{
    m_redrawOnChange = redraw;
}

void CZoCtrl::SetForwardMouseToParent(bool forward)
{
    m_forwardMouse = forward;
}

void CZoCtrl::SetState(int state)
{
    // Mouse handling can report the same state many times; only a real change repaints. The
    // repaint ignores m_redrawOnChange.
    if (state == m_state)
        return;
    m_state = state;
    Redraw(false);
}

void CZoCtrl::SetTextColor(COLORREF color)
{
    m_textColor = color;
    RedrawIfWanted();
}

COLORREF CZoCtrl::GetTextColor()
{
    return m_textColor;
}

void CZoCtrl::SetFontFace(const CString& face)
{
    const Gdiplus::FontFamily* family = FindFontFamily(face);
    // An unknown face falls back to the default family, so GetFontFace may then return another
    // name than the one asked for.
    m_fontFamily = family ? family : GetDefaultFontFamily();
    RecreateFonts();
}

CString CZoCtrl::GetFontFace()
{
    wchar_t name[kFamilyNameChars] = {};
    if (m_fontFamily)
        m_fontFamily->GetFamilyName(name);
    return CString(name);
}

void CZoCtrl::SetFontSize(int pixels)
{
    if (static_cast<float>(pixels) == m_fontSize)
        return;
    m_fontSize = static_cast<float>(pixels);
    RecreateFonts();
}

int CZoCtrl::GetFontSize()
{
    return static_cast<int>(m_fontSize);
}

void CZoCtrl::SetBold(bool bold)
{
    SetFontStyle(bold, m_italic, m_underline);
}

bool CZoCtrl::IsBold()
{
    return m_bold;
}

void CZoCtrl::SetItalic(bool italic)
{
    SetFontStyle(m_bold, italic, m_underline);
}

bool CZoCtrl::IsItalic()
{
    return m_italic;
}

void CZoCtrl::SetUnderline(bool underline)
{
    SetFontStyle(m_bold, m_italic, underline);
}

bool CZoCtrl::IsUnderline()
{
    return m_underline;
}

void CZoCtrl::SetFontStyle(bool bold, bool italic, bool underline)
{
    m_bold = bold;
    m_italic = italic;
    m_underline = underline;
    // The bits are the GDI+ FontStyle values: 1 bold, 2 italic, 4 underline. Bold with underline
    // gives 5. An unchanged sum skips rebuilding the fonts.
    const int style = (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0);
    if (style == m_fontStyle)
        return;
    m_fontStyle = style;
    RecreateFonts();
}

void CZoCtrl::SetFont(const CString& face, COLORREF textColor, int size, bool bold, bool italic, bool underline)
{
    const Gdiplus::FontFamily* family = FindFontFamily(face);
    m_fontFamily = family ? family : GetDefaultFontFamily();
    m_textColor = textColor;
    m_fontSize = static_cast<float>(size);
    m_bold = bold;
    m_italic = italic;
    m_underline = underline;
    // Everything is stored first so that the fonts are rebuilt once, not once for each property.
    m_fontStyle = (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0);
    RecreateFonts();
}

void CZoCtrl::SetShadow(bool on, COLORREF color, int direction, int offset)
{
    m_shadowOn = on;
    m_shadowColor = color;
    m_shadowDirection = direction;
    m_shadowOffset = offset;
}

void CZoCtrl::SetTextFormat(UINT flags)
{
    const ZoTextLayout layout = TextLayoutFromFormat(flags);
    // Starts from the present flags so that those set through AddStringFormatFlags survive; only
    // the no-wrap bit is decided anew.
    INT formatFlags = m_stringFormat->GetFormatFlags();
    if (layout.noWrap)
        formatFlags |= Gdiplus::StringFormatFlagsNoWrap;
    else
        formatFlags &= ~Gdiplus::StringFormatFlagsNoWrap;
    m_stringFormat->SetFormatFlags(formatFlags);
    m_stringFormat->SetAlignment(layout.alignment);
    m_stringFormat->SetLineAlignment(layout.lineAlignment);
    // This overwrites the trimming, so a SetTextTrimming that should last must come after
    // SetTextFormat.
    m_stringFormat->SetTrimming(layout.trimming);
    m_textFormat = flags;
    RedrawIfWanted();
}

UINT CZoCtrl::GetTextFormat()
{
    return m_textFormat;
}

void CZoCtrl::AddStringFormatFlags(int flags)
{
    // Zero and negative values are ignored. No repaint is asked for, so the change shows at the
    // next one.
    if (flags > 0)
        m_stringFormat->SetFormatFlags(m_stringFormat->GetFormatFlags() | flags);
}

void CZoCtrl::RemoveStringFormatFlags(int flags)
{
    if (flags > 0)
        m_stringFormat->SetFormatFlags(m_stringFormat->GetFormatFlags() & ~flags);
}

void CZoCtrl::SetTextCase(int textCase)
{
    // Applies from the next SetDisplayText on; the text already shown keeps its case.
    m_textCase = textCase;
}

void CZoCtrl::SetDrawOnParent(bool on, CWnd* target)
{
    m_drawOnParent = on;
    // Kept as a plain pointer that Redraw follows later, so the target must outlive this control
    // or be replaced here before it goes.
    m_drawTarget = target;
    m_drawTargetCtrl = dynamic_cast<CZoCtrl*>(target);
    FreeSnapshot();
    // Measuring stays on the control's own memory DC, which has the screen's format as
    // the target's DC has; only the hint follows the font.
    if (m_measureGraphics)
        m_measureGraphics->SetTextRenderingHint(CurrentHint());
}

CWnd* CZoCtrl::GetDrawTarget()
{
    if (m_drawTarget)
        return m_drawTarget;
    // Without an explicit target the real parent is looked up. The result can be null, so callers
    // have to check it.
    return m_hWnd ? CWnd::FromHandlePermanent(::GetParent(m_hWnd)) : nullptr;
}

bool CZoCtrl::IsDrawnOnParent()
{
    return m_drawOnParent;
}

void CZoCtrl::SetRedrawPending(bool pending)
{
    m_redrawPending = pending;
}

void CZoCtrl::SetMargins(int left, int top, int right, int bottom)
{
    // Only stored: the window moves to its new inner place at the next SetWindowPos.
    m_margins = RECT{left, top, right, bottom};
}

int CZoCtrl::GetTop()
{
    return m_rect.top;
}

int CZoCtrl::GetLeft()
{
    return m_rect.left;
}

int CZoCtrl::GetRight()
{
    return m_rect.right;
}

int CZoCtrl::GetBottom()
{
    return m_rect.bottom;
}

int CZoCtrl::GetWidth()
{
    return m_rect.right - m_rect.left;
}

int CZoCtrl::GetHeight()
{
    return m_rect.bottom - m_rect.top;
}

RECT CZoCtrl::GetRect()
{
    return m_rect;
}

void CZoCtrl::PaintContent(HDC dc, const RECT& rect, float alpha) {}

void CZoCtrl::EnableWindow(bool enable)
{
    // Called directly so that a control without a window learns of the change too. With a window,
    // ::EnableWindow can lead to WM_ENABLE as well, so OnEnable must bear being called twice with
    // the same value.
    OnEnable(enable);
    if (m_hWnd)
        ::EnableWindow(m_hWnd, enable);
}

bool CZoCtrl::ShowWindow(int command)
{
    if (!m_hWnd)
        return false;
    // A hidden control forgets hover and press; a disabled one must still
    // look disabled when it is shown again, as nothing re-enables it.
    if (command == SW_HIDE && m_state != kStateDisabled)
        m_state = kStateNormal;
    // m_hidden overrides any command, so SetHidden(false) has to come before a show. The result
    // tells whether the window was visible before, not whether the call succeeded.
    return ::ShowWindow(m_hWnd, m_hidden ? SW_HIDE : command) != FALSE;
}

bool CZoCtrl::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!m_hWnd)
        return false;
    const RECT inside = WindowRectInsideMargins(m_margins, x, y, cx, cy);
    if (!CWnd::SetWindowPos(insertAfter, inside.left, inside.top, inside.right - inside.left,
                            inside.bottom - inside.top, flags))
        return false;
    // m_rect keeps the outer rectangle, margins included, and changes only when the move
    // succeeded. With x=10, cx=100 and side margins 2 and 4 it spans 10 to 110, while the window
    // spans 12 to 106.
    m_rect = RECT{x, y, x + cx, y + cy};
    return true;
}

void CZoCtrl::Redraw(bool erase)
{
    if (!m_hWnd || !IsVisible())
        return;
    // Drawn in its own window, the control needs no pending flag, as Windows merges invalid areas
    // itself.
    if (!m_drawOnParent)
    {
        ::InvalidateRect(m_hWnd, nullptr, erase);
        return;
    }
    if (m_drawTarget && m_drawTarget->GetSafeHwnd())
    {
        // One request is enough until the target has painted. The flag stays set, and swallows
        // further requests, until it is reset, as SetRedrawPending(false) does.
        if (m_redrawPending)
            return;
        m_redrawPending = true;
        // A toolkit target gets the request through its own Redraw, so one that is itself drawn on
        // another window passes it on.
        if (m_drawTargetCtrl)
            m_drawTargetCtrl->Redraw(false);
        else
            ::InvalidateRect(m_drawTarget->GetSafeHwnd(), nullptr, FALSE);
        return;
    }
    // Drawn on the parent with no usable target: the real parent window is repainted instead.
    const HWND parent = ::GetParent(m_hWnd);
    if (!parent || m_redrawPending)
        return;
    m_redrawPending = true;
    ::InvalidateRect(parent, nullptr, FALSE);
}

void CZoCtrl::SetText(const CString& text)
{
    if (!m_hWnd)
    {
        SetDisplayText(text);
        return;
    }
    {
        // The lock ends with this block, so Redraw, which is virtual and may reach another
        // control, runs without it.
        CSingleLock lock(m_textLock);
        if (m_passwordMode)
        {
            // The plain text is kept as given, without expanding placeholders, and one bullet is
            // shown for each wchar_t: "abc" becomes three bullets.
            m_realText = text;
            m_shownText = CString(std::wstring(m_realText.GetLength(), kPasswordBullet).c_str());
        }
        else
        {
            // Compared with the shown text, so a text with placeholders is expanded again.
            if (text == m_shownText)
                return;
            // m_realText keeps the letter case it was given, while SetDisplayText applies
            // m_textCase to the shown copy: with case 2, "Hello" stays in m_realText and "HELLO"
            // is shown.
            m_realText = text;
            ExpandPlaceholders(m_realText);
            SetDisplayText(m_realText);
        }
    }
    RedrawIfWanted();
}

CString CZoCtrl::GetText()
{
    // The returned copy is made before the lock is released. In password mode it holds the
    // bullets; GetRealText gives the plain text.
    CSingleLock lock(m_textLock);
    return m_shownText;
}

void CZoCtrl::Reserved(int unused) {}

CString CZoCtrl::GetRealText()
{
    CSingleLock lock(m_textLock);
    return m_realText;
}

bool CZoCtrl::IsVisible()
{
    return m_hWnd && ::IsWindowVisible(m_hWnd);
}

void CZoCtrl::SetPasswordMode(bool on)
{
    if (on)
    {
        CSingleLock lock(m_textLock);
        // Only the first switch-on may copy the shown text: in a second call it already consists
        // of bullets and would overwrite the real text.
        if (!m_passwordMode)
            m_realText = m_shownText;
        m_passwordMode = true;
        m_shownText = CString(std::wstring(m_realText.GetLength(), kPasswordBullet).c_str());
        return;
    }
    CString real;
    {
        CSingleLock lock(m_textLock);
        m_passwordMode = false;
        real = m_realText;
        // The bullets differ from the text, so SetText below always shows it.
        m_shownText = CString(std::wstring(real.GetLength(), kPasswordBullet).c_str());
    }
    if (m_hWnd)
        SetText(real);
    else
        SetDisplayText(real);
}

void CZoCtrl::DiscardBackgroundSnapshot()
{
    // Works once: after a discard the flag makes later calls return, even if a new snapshot exists
    // by then.
    if (m_snapshotDiscarded || !m_backgroundSnapshot)
        return;
    FreeSnapshot();
    m_snapshotDiscarded = true;
}

void CZoCtrl::SetTextRenderingHint(Gdiplus::TextRenderingHint hint)
{
    // Both hints get the same value, so the choice by size in CurrentHint no longer makes a
    // difference. RecreateFonts then passes it to the measuring graphics.
    m_hintNormal = hint;
    m_hintLarge = hint;
    RecreateFonts();
}

void CZoCtrl::SetTextTrimming(Gdiplus::StringTrimming trimming)
{
    m_stringFormat->SetTrimming(trimming);
}

void CZoCtrl::SetAutoShrinkText(bool on)
{
    m_autoShrink = on;
}

void CZoCtrl::SetHidden(bool hidden)
{
    m_hidden = hidden;
    // Clearing the flag does not show the window again; that takes a separate ShowWindow.
    if (hidden && m_hWnd)
        ::ShowWindow(m_hWnd, SW_HIDE);
}

void CZoCtrl::BuildFont(std::unique_ptr<Gdiplus::Font>& font, float size) const
{
    if (m_fontFamily)
        font = std::make_unique<Gdiplus::Font>(m_fontFamily, size, m_fontStyle, m_fontUnit);
    else
        font = std::make_unique<Gdiplus::Font>(L"", size, m_fontStyle, m_fontUnit);
}

Gdiplus::TextRenderingHint CZoCtrl::CurrentHint() const
{
    // A size of exactly 12 uses the normal hint unless the font is bold; 13 uses the large one.
    return (m_fontSize > 12.0f || m_bold) ? m_hintLarge : m_hintNormal;
}

void CZoCtrl::RecreateFonts()
{
    // Pointers from GetGdiplusFont become invalid here, so they must not be held across a font
    // change. The fitted font starts again at full size.
    m_font.reset();
    if (m_measureGraphics)
        m_measureGraphics->SetTextRenderingHint(CurrentHint());
    BuildFont(m_font, m_fontSize);
    BuildFont(m_fittedFont, m_fontSize);
}

void CZoCtrl::Layout() {}

void CZoCtrl::RedrawOwnArea()
{
    CWnd* target = m_drawOnParent ? GetDrawTarget() : nullptr;
    // Cast afresh rather than taken from m_drawTargetCtrl, which is null when the target is just
    // the parent found by GetDrawTarget.
    auto* targetCtrl = dynamic_cast<CZoCtrl*>(target);
    // A turned control may draw beyond its place, and a target that is drawn on yet another
    // window repaints through that one: those keep the whole repaint.
    if (!m_drawOnParent || target == nullptr || target->GetSafeHwnd() == nullptr || m_rotation >= 1 ||
        (targetCtrl != nullptr && targetCtrl->IsDrawnOnParent()))
    {
        Redraw(false);
        return;
    }
    // Redraw makes this check for itself, but the path below does not go through it. It also
    // leaves m_redrawPending alone, so each call adds its area.
    if (!m_hWnd || !IsVisible())
        return;
    // The whole target would repaint every window it holds, one message each: a control
    // that changes many times a second (an animation) kept its thread painting and its
    // timers from ever coming on a busy machine.
    const RECT area = DrawnArea();
    ::InvalidateRect(target->GetSafeHwnd(), &area, FALSE);
}

void CZoCtrl::RedrawIfWanted()
{
    // With m_redrawOnChange off, a caller can change several properties and then call Redraw once.
    if (m_redrawOnChange)
        Redraw(false);
}

void CZoCtrl::FreeSnapshot()
{
    if (m_backgroundSnapshot)
        DeleteObject(m_backgroundSnapshot);
    // Cleared so that a second call, such as the one from the destructor, does not delete the
    // bitmap again.
    m_backgroundSnapshot = nullptr;
}

bool CZoCtrl::HasStyleOption(const CString& word) const
{
    // A case-sensitive search for a substring, so a word is also found inside a longer one.
    return std::wstring(m_styleOptions.GetString()).find(word.GetString()) != std::wstring::npos;
}

void CZoCtrl::SetDisplayText(const CString& text)
{
    // SetText calls this while it already holds m_textLock, so the lock must allow the same thread
    // to enter twice.
    CSingleLock lock(m_textLock);
    m_shownText = text;
    if (m_passwordMode)
        return;
    if (m_textCase == 1)
        m_shownText.MakeLower();
    else if (m_textCase == 2)
        m_shownText.MakeUpper();
}

void CZoCtrl::SetBackgroundGradient(COLORREF color1, COLORREF color2)
{
    m_gradientOn = true;
    m_gradientColor1 = color1;
    m_gradientColor2 = color2;
    // GetBackgroundColor then returns the first gradient colour.
    m_backgroundColor = color1;
}

void CZoCtrl::SetDrawOffset(int left, int top, int right, int bottom)
{
    m_drawOffset = RECT{left, top, right, bottom};
    // Four zeros mean no offset of its own: GetDrawOffset then asks the parent control, and so on
    // upwards, ending with zeros at the topmost one.
    m_ownDrawOffset = left != 0 || top != 0 || right != 0 || bottom != 0;
}

RECT CZoCtrl::GetDrawOffset()
{
    if (m_ownDrawOffset)
        return m_drawOffset;
    if (m_parentCtrl)
        return m_parentCtrl->GetDrawOffset();
    return RECT{};
}

void CZoCtrl::SetMouseCursor(bool on, LPCWSTR cursorId)
{
    m_customCursorOn = on;
    // Only the pointer is kept, so it must be a resource id or a string that outlives its use.
    m_cursorId = cursorId;
}

// What the style library may change.

void CZoCtrl::StyleSetFontFace(const wchar_t* face)
{
    SetFontFace(CString(face));
}

void CZoCtrl::StyleSetFontSize(int pixels)
{
    SetFontSize(pixels);
}

void CZoCtrl::StyleSetFontStyle(bool bold, bool italic, bool underline)
{
    SetFontStyle(bold, italic, underline);
}

void CZoCtrl::StyleSetTextColor(COLORREF color)
{
    SetTextColor(color);
}

void CZoCtrl::StyleSetBackground(COLORREF color, bool transparent)
{
    // This also switches off a gradient, so a style's background replaces one.
    SetBackgroundColor(color);
    SetTransparent(transparent);
}

void CZoCtrl::StyleSetTextFormat(UINT flags)
{
    SetTextFormat(flags);
}

void CZoCtrl::StyleSetMargins(int left, int top, int right, int bottom)
{
    SetMargins(left, top, right, bottom);
}

void CZoCtrl::StyleSetImagePart(const RECT& part, int drawMode, const RECT& insets) {}

void CZoCtrl::StyleSetStateColors(const COLORREF* colors, int count) {}

void CZoCtrl::StyleSetOptions(const wchar_t* words)
{
    m_styleOptions = CString(words);
}

void CZoCtrl::SetToolTipDelay(bool enabled, int delay)
{
    m_toolTipDelay = delay;
    if (m_toolTip == nullptr)
        SetToolTip(L"", L"", L"", RECT{}, RECT{}, false);
    // Comes after SetToolTip, which sets m_toolTipActive itself and would undo a request to switch
    // the tooltip off.
    m_toolTipActive = enabled && m_toolTip != nullptr && m_toolTip->GetSafeHwnd() != nullptr;
}

void CZoCtrl::SetToolTip(const CString& content, const CString& headline, const CString& imageFile,
                         const RECT& imagePart, const RECT& insets, bool topmost)
{
    // Pointers obtained from GetToolTip are invalid from here on. The delay is kept in the
    // control, so it survives the replacement.
    delete m_toolTip;
    m_toolTip = new CZoToolTipp(this);
    m_toolTip->Setup(content, headline, imageFile, imagePart, insets, topmost);
    m_toolTipActive = m_toolTip->GetSafeHwnd() != nullptr;
}
