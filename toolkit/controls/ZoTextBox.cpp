/*
 * Implements a single-line text input whose full text lives in m_fullText while a child label
 * shows the slice that fits. Caret and selection are indexes into the full text; pixel positions
 * are measured on the label's slice, with m_firstVisible linking the two. A key passes from
 * PreTranslateMessage to OnKeyDown, which edits a copy and hands it to SetText; that cleans it,
 * limits the indexes, chooses the slice, refills the label and notifies the parent. Mouse input
 * takes the opposite way, from a pixel to an index. PaintContent lays the selection, the label and
 * the caret over each other.
 */
#include "toolkit/controls/ZoTextBox.h"

#include "foundation/paths/LocalizedTexts.h"
#include "platform/Dc.h"
#include "platform/Handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr UINT kLabelId = 1;
constexpr UINT kLabelFormat = DT_VCENTER | DT_SINGLELINE;
// Trailing spaces measured, no wrapping, no clipping: a boundary after a
// space must move the caret.
constexpr INT kMeasureFlags = 0x5800;
constexpr UINT kPlaceFlags = SWP_NOREDRAW;

// A null pointer gives an empty string; "a", tab, "b" becomes "ab".
std::wstring WithoutTabsAndLineFeeds(const wchar_t* text)
{
    std::wstring result = text ? text : L"";
    std::erase_if(result, [](wchar_t c) { return c == L'\t' || c == L'\n'; });
    return result;
}

int Length(const std::wstring& text)
{
    return static_cast<int>(text.size());
}
} // namespace

CZoCtrl_TextBox::CZoCtrl_TextBox()
{
    // A system colour index plus one is the Win32 way to name a class background brush without
    // creating one.
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    m_mapsDoubleClick = true;
    m_mapsKillFocus = true;
}

CZoCtrl_TextBox::~CZoCtrl_TextBox() = default;

bool CZoCtrl_TextBox::Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CZoCtrl::Create(kClassName, text.GetString(), style, rect, parent, id))
        return false;
    SetMouseCursor(true, IDC_IBEAM);
    // The label is made once; a further Create keeps the existing one.
    if (!m_label.GetSafeHwnd())
    {
        m_label.SetDrawOnParent(true, PartDrawTarget());
        // The label starts at the full size of the box; the insets take effect in Layout. Being
        // disabled, it lets mouse input fall through to the box.
        const RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        (void)m_label.Create(text, style | WS_VISIBLE | WS_DISABLED, inside, this, kLabelId);
        m_label.SetTextFormat(kLabelFormat);
        m_label.SetAutoShrinkText(false);
    }
    // The silent form spares the parent a change notification during creation.
    SetTextSilently(text);
    return true;
}

CWnd* CZoCtrl_TextBox::PartDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

// Text.

void CZoCtrl_TextBox::SetTextSilently(const CString& text)
{
    m_fullText = WithoutTabsAndLineFeeds(text.GetString());
    // The indexes may point past a shorter text: a caret at 10 moves to 4 when the new text has 4
    // characters.
    m_caret = std::min(m_caret, Length(m_fullText));
    m_selectionStart = std::min(m_selectionStart, Length(m_fullText));
    m_selectionEnd = std::min(m_selectionEnd, Length(m_fullText));
    // Zero means that the whole text is shown. It stays zero when there is no label or no text to
    // measure.
    m_visibleCount = 0;
    RecomputeVisibleWindow();
    ShowVisiblePart();
}

void CZoCtrl_TextBox::SetText(const CString& text)
{
    SetTextSilently(text);
    // Sent even when the new text equals the old one.
    Notify(kTextChanged, GetSafeHwnd() ? static_cast<WPARAM>(GetDlgCtrlID()) : 0);
}

void CZoCtrl_TextBox::SetTextById(const CString& key)
{
    SetTextSilently(LoadLocalizedString(key, true));
}

void CZoCtrl_TextBox::SetTextResetCaret(const wchar_t* text)
{
    // Reset before the text is set, so that the visible slice moves to the beginning as well. The
    // selection is limited to the new length, not cleared.
    m_caret = 0;
    SetTextSilently(CString(text ? text : L""));
}

CString CZoCtrl_TextBox::GetFullText()
{
    return CString(m_fullText.c_str());
}

CString CZoCtrl_TextBox::GetRealText()
{
    return GetFullText();
}

int CZoCtrl_TextBox::GetPreferredWidth()
{
    if (!m_label.GetSafeHwnd())
        return 0;
    // The label measures its own text, so the full text is put in for a moment and the visible
    // slice is restored afterwards. The insets are not part of the result.
    const CString shown = m_label.GetRealText();
    m_label.SetText(CString(m_fullText.c_str()));
    const int width = m_label.GetTextWidth(-1, nullptr);
    m_label.SetText(shown);
    return width;
}

// Chooses which slice of the text the label shows. The label must then be refilled by
// ShowVisiblePart, as this method puts the old slice back after measuring.
void CZoCtrl_TextBox::RecomputeVisibleWindow()
{
    const int length = Length(m_fullText);
    if (m_label.GetSafeHwnd() && length > 0)
    {
        const CString shown = m_label.GetRealText();
        m_label.SetText(CString(m_fullText.c_str()));
        const int textWidth = m_label.GetTextWidth(-1, nullptr);
        m_label.SetText(shown);
        // Characters of even width assumed: an estimate for proportional fonts.
        const double ratio = textWidth > 0 ? static_cast<double>(m_label.GetWidth()) / textWidth : 0.0;
        // With 40 characters 400 pixels wide and a label of 100 pixels, the ratio 0.25 gives 10
        // visible characters. A caret at 25 then moves the first visible character from 0 to 15.
        m_visibleCount = static_cast<int>(std::floor(length * ratio));
    }
    // Either everything fits or there is no usable width; in both cases the text is shown from its
    // start.
    if (m_visibleCount <= 0 || m_visibleCount >= length)
    {
        m_firstVisible = 0;
        return;
    }
    // The caret stays inside the shown part, however far an edit moved it.
    if (m_caret < m_firstVisible)
        m_firstVisible = m_caret;
    else if (m_caret > m_firstVisible + m_visibleCount)
        m_firstVisible = m_caret - m_visibleCount;
    // After a deletion the slice must not run past the end: with 12 characters left and 10
    // visible, it starts at 2 at the latest.
    m_firstVisible = std::clamp(m_firstVisible, 0, length - m_visibleCount);
}

void CZoCtrl_TextBox::ShowVisiblePart()
{
    if (!m_label.GetSafeHwnd())
        return;
    const bool part = m_visibleCount > 0 && m_visibleCount < Length(m_fullText);
    // Relies on RecomputeVisibleWindow having run for the present text, since substr throws when
    // its start lies beyond the end.
    const std::wstring shown = part ? m_fullText.substr(m_firstVisible, m_visibleCount) : m_fullText;
    m_label.SetText(CString(shown.c_str()));
    // Measured after the label has its new slice, because XOfIndex reads the label.
    m_caretX = XOfIndex(m_caret);
}

void CZoCtrl_TextBox::Notify(UINT message, WPARAM wParam)
{
    // The message is sent, not posted, so the parent's handler has finished before the caller goes
    // on.
    const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (parent && ::IsWindow(parent))
        ::SendMessageW(parent, message, wParam, 0);
}

// Measuring on the label.

int CZoCtrl_TextBox::GetCharX(int index)
{
    // The index counts from the start of the visible slice, not of the full text; XOfIndex does
    // the conversion.
    if (index < 1)
        return kCaretStartX;
    const CString shown = m_label.GetText();
    const Gdiplus::Font* font = m_label.GetGdiplusFont();
    const Gdiplus::StringFormat* labelFormat = m_label.GetStringFormat();
    if (shown.IsEmpty() || !font || !labelFormat)
        return 0;
    const int count = std::min(index, shown.GetLength());
    // GDI+ needs a device context to measure with; nothing is drawn into this one.
    const UniqueDC memory(CreateCompatibleDC(nullptr));
    Gdiplus::Graphics graphics(memory.Get());
    // A copy is changed so that the measuring flags and trimming do not affect how the label
    // draws.
    std::unique_ptr<Gdiplus::StringFormat> format(labelFormat->Clone());
    format->SetFormatFlags(format->GetFormatFlags() | kMeasureFlags);
    format->SetTrimming(Gdiplus::StringTrimmingCharacter);
    // The range covers the characters before the boundary, so the width of its region is the
    // distance from the text's start to the caret.
    const Gdiplus::CharacterRange range(0, count);
    format->SetMeasurableCharacterRanges(1, &range);
    const Gdiplus::RectF layout(0, 0, static_cast<float>(std::max(m_label.GetWidth(), 1)),
                                static_cast<float>(std::max(m_label.GetHeight(), 1)));
    Gdiplus::Region region;
    if (graphics.MeasureCharacterRanges(shown.GetString(), shown.GetLength(), font, layout, format.get(), 1, &region) !=
        Gdiplus::Ok)
        return 0;
    Gdiplus::RectF bounds;
    region.GetBounds(&bounds, &graphics);
    return static_cast<int>(std::ceil(bounds.Width)) + kCaretStartX;
}

// Finds the boundary nearest to x by measuring one after the other. It returns an index within the
// visible slice and replaces x with the exact position of that boundary, which OnLButtonDown uses
// as the caret position.
int CZoCtrl_TextBox::GetCharIndexAtX(int* x)
{
    const int shownLength = m_label.GetText().GetLength();
    if (*x < 1 || shownLength == 0)
    {
        *x = kCaretStartX;
        return 0;
    }
    int best = 0;
    int bestX = GetCharX(0);
    for (int index = 1; index <= shownLength; ++index)
    {
        const int boundary = GetCharX(index);
        // The strict comparison leaves a tie with the left boundary: between 8 and 16, a click at
        // 11 or 12 goes to 8 and one at 13 to 16.
        if (std::abs(boundary - *x) < std::abs(bestX - *x))
        {
            best = index;
            bestX = boundary;
        }
    }
    *x = bestX;
    return best;
}

int CZoCtrl_TextBox::XOfIndex(int index)
{
    const int shownLength = m_label.GetSafeHwnd() ? m_label.GetText().GetLength() : 0;
    // Indexes outside the slice are held at its edges: with a first visible index of 15 and 10
    // characters shown, 20 becomes 5 and 40 becomes 10. A selection running out of sight is thus
    // marked up to the edge.
    return GetCharX(std::clamp(index - m_firstVisible, 0, shownLength));
}

// Selection and clipboard.

void CZoCtrl_TextBox::SetSelection(int start, int end)
{
    const int length = Length(m_fullText);
    // The ends may come in either order: (7, 3) selects 3 to 7. The caret is not moved.
    m_selectionStart = std::clamp(std::min(start, end), 0, length);
    m_selectionEnd = std::clamp(std::max(start, end), 0, length);
    Redraw(false);
}

void CZoCtrl_TextBox::ClearSelection()
{
    // Does not repaint; that is left to the caller.
    m_selectionStart = m_selectionEnd = 0;
}

// Works on the caller's copy, not on m_fullText, so the result counts only once it is passed to
// SetText. The caret moves at once to where the selection began, ready for an insertion.
void CZoCtrl_TextBox::DeleteSelection(std::wstring& text)
{
    if (!HasSelection())
        return;
    const int start = std::min(m_selectionStart, Length(text));
    const int end = std::min(m_selectionEnd, Length(text));
    text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    m_caret = start;
    ClearSelection();
}

void CZoCtrl_TextBox::CopySelection()
{
    // A password is never handed to the clipboard.
    if (m_passwordMode || !HasSelection())
        return;
    const int end = std::min(m_selectionEnd, Length(m_fullText));
    const std::wstring part = m_fullText.substr(m_selectionStart, end - m_selectionStart);
    if (part.empty() || !OpenClipboard(m_hWnd))
        return;
    // Emptying comes before SetClipboardData, as it makes this window the clipboard's owner and
    // drops the former contents.
    EmptyClipboard();
    // CF_UNICODETEXT needs the terminating zero, so three characters take 8 bytes. The block must
    // be movable for the clipboard to accept it.
    const size_t bytes = (part.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block)
    {
        if (void* data = GlobalLock(block))
        {
            std::memcpy(data, part.c_str(), bytes);
            GlobalUnlock(block);
            // On success the system owns the block and it must not be freed here; on failure it
            // still belongs to this method.
            if (!SetClipboardData(CF_UNICODETEXT, block))
                GlobalFree(block);
        }
        else
            GlobalFree(block);
    }
    CloseClipboard();
}

void CZoCtrl_TextBox::Paste(std::wstring& text)
{
    std::wstring pasted;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(m_hWnd))
    {
        // The handle remains the clipboard's property, so the text is copied while locked and the
        // block is not freed.
        if (HANDLE block = GetClipboardData(CF_UNICODETEXT))
        {
            if (const auto* data = static_cast<const wchar_t*>(GlobalLock(block)))
            {
                pasted = WithoutTabsAndLineFeeds(data);
                GlobalUnlock(block);
            }
        }
        CloseClipboard();
    }
    // Removing the selection first puts the caret at its start: "abcdef" with 2 to 4 selected and
    // "XY" pasted gives "abXYef" with the caret at 4.
    DeleteSelection(text);
    text.insert(static_cast<size_t>(std::min(m_caret, Length(text))), pasted);
    m_caret += Length(pasted);
}

// Keys.

ZoKeyState CZoCtrl_TextBox::KeyState() const
{
    // A reader that has been set replaces the thread's real key state.
    return m_keyStateReader ? m_keyStateReader() : ReadThreadKeyState();
}

BOOL CZoCtrl_TextBox::PreTranslateMessage(MSG* message)
{
    // Keys for this window are sent on to it directly and reported as handled, so the message loop
    // neither dispatches them a second time nor makes character messages of them. OnKeyDown does
    // the translation to text instead.
    if (!m_hWnd || message->hwnd != m_hWnd)
        return CZoCtrl::PreTranslateMessage(message);
    if (message->message == WM_KEYDOWN)
    {
        // Tab neither types nor moves the focus out of the box.
        if (message->wParam != VK_TAB)
        {
            Activate();
            SendMessage(WM_KEYDOWN, message->wParam, message->lParam);
        }
        return TRUE;
    }
    if (message->message == WM_KEYUP)
    {
        // The release of Enter goes to the parent as its own notification and is not passed on to
        // the box.
        if (message->wParam == VK_RETURN)
            Notify(kEnterReleased, 0);
        else if (message->wParam != VK_TAB)
        {
            Activate();
            SendMessage(WM_KEYUP, message->wParam, message->lParam);
        }
        return TRUE;
    }
    return CZoCtrl::PreTranslateMessage(message);
}

void CZoCtrl_TextBox::OnKeyDown(UINT key, UINT, UINT)
{
    const ZoKeyState state = KeyState();
    // Edits go into this copy, while the caret and the selection are changed directly. SetText at
    // the end brings them together again.
    std::wstring text = m_fullText;
    // Ctrl with Alt is what AltGr produces, and AltGr types characters on a German keyboard, so
    // that pair must not count as a shortcut.
    if (state.ctrl && !state.alt)
    {
        if (key == 'V' && !m_readOnly)
            Paste(text);
        else if (key == 'C')
            CopySelection();
    }
    else
    {
        // Placed after the shortcuts, so copying still works in a read-only box.
        if (m_readOnly)
            return;
        const ZoKeyText typed = TranslateGermanKey(key, state, m_deadKeys);
        // A dead key may give no text yet; its pending state is kept for the next key.
        m_deadKeys = typed.pending;
        if (!typed.text.empty())
        {
            DeleteSelection(text);
            text.insert(static_cast<size_t>(std::min(m_caret, Length(text))), typed.text);
            m_caret += Length(typed.text);
        }
        else
        {
            switch (key)
            {
            case VK_BACK:
                if (HasSelection())
                    DeleteSelection(text);
                else if (m_caret > 0 && m_caret <= Length(text))
                {
                    // The caret steps back first and so points at the character to remove: "abc"
                    // with the caret at 2 becomes "ac" with the caret at 1.
                    --m_caret;
                    text.erase(static_cast<size_t>(m_caret), 1);
                }
                break;
            case VK_LEFT:
                ClearSelection();
                if (m_caret > 0)
                    --m_caret;
                break;
            case VK_RIGHT:
                ClearSelection();
                if (m_caret < Length(text))
                    ++m_caret;
                break;
            case VK_DELETE:
                if (HasSelection())
                    DeleteSelection(text);
                else if (m_caret < Length(text))
                    text.erase(static_cast<size_t>(m_caret), 1);
                break;
            default:
                break;
            }
        }
    }
    if (m_readOnly)
        return;
    Activate();
    // The caret must already fit the new text, because SetText limits it to the new length and
    // picks the visible slice by it. Arrow keys pass here too and therefore also send the change
    // notification.
    SetText(CString(text.c_str()));
    m_caretX = XOfIndex(m_caret);
    Redraw(true);
}

// Focus, state and mouse.

void CZoCtrl_TextBox::Activate()
{
    // The pressed state marks the active box, and OnMouseMove extends a selection in this state
    // alone.
    SetState(kStatePressed);
    m_caretShown = true;
    // The check avoids setting the focus again on each key.
    if (m_hWnd && ::GetFocus() != m_hWnd)
        ::SetFocus(m_hWnd);
}

void CZoCtrl_TextBox::OnKillFocus(CWnd* newFocus)
{
    SetState(IsWindowEnabled() ? kStateNormal : kStateDisabled);
    ClearSelection();
    m_caretShown = false;
    Redraw(false);
    Default();
    // Sent last, so the parent finds the selection cleared and the caret hidden.
    Notify(kFocusLost, static_cast<WPARAM>(GetDlgCtrlID()));
}

void CZoCtrl_TextBox::SetState(int state)
{
    CZoCtrl::SetState(state);
    // Normal, hover and pressed index the colour table directly; other states take entry 3, the
    // disabled colour. SetStateTextColors fills the table in this order.
    const size_t colour = state >= kStateNormal && state <= kStatePressed ? static_cast<size_t>(state) : 3;
    if (m_label.GetSafeHwnd())
        m_label.SetTextColor(m_stateTextColors[colour]);
}

void CZoCtrl_TextBox::OnLButtonDown(UINT flags, CPoint point)
{
    // The click is converted to the label's coordinates, which the measuring methods use. A click
    // to the right of the label leaves the caret where it is.
    int x = point.x - m_label.GetLeft();
    if (x < m_label.GetWidth())
    {
        const int index = GetCharIndexAtX(&x);
        m_caret = std::min(m_firstVisible + index, Length(m_fullText));
        m_caretX = x;
        if (m_selectionEnabled)
        {
            m_selectionStart = m_selectionEnd = m_caret;
            // The anchor is the fixed end of a selection that OnMouseMove extends.
            m_anchor = m_caret;
        }
    }
    CZoCtrl::OnLButtonDown(flags, point);
    Activate();
}

void CZoCtrl_TextBox::OnMouseMove(UINT flags, CPoint point)
{
    CZoCtrl::OnMouseMove(flags, point);
    if (m_state != kStatePressed || !m_selectionEnabled)
        return;
    int x = point.x - m_label.GetLeft();
    // The index from the label counts within the slice, so the first visible index is added.
    const int index = std::min(m_firstVisible + GetCharIndexAtX(&x), Length(m_fullText));
    // The pointer may be on either side of the anchor: anchor 6 and pointer 2 select 2 to 6.
    const int start = std::min(index, m_anchor);
    const int end = std::max(index, m_anchor);
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    m_selectionStart = start;
    m_selectionEnd = end;
    Redraw(false);
}

void CZoCtrl_TextBox::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (!m_selectionEnabled)
        return;
    CZoCtrl::OnLButtonDblClk(flags, point);
    if (m_fullText.empty())
        return;
    // Selects the full text, including what is scrolled out of sight; the caret stays in place.
    m_selectionStart = 0;
    m_selectionEnd = Length(m_fullText);
    Redraw(false);
}

// Look: the label carries the text's font and colour.

void CZoCtrl_TextBox::SetTextColor(COLORREF color)
{
    // Fills all four states, so colours set earlier with SetStateTextColors are lost and the text
    // keeps this colour in each state.
    m_stateTextColors.fill(color);
    CZoCtrl::SetTextColor(color);
    m_label.SetTextColor(color);
}

void CZoCtrl_TextBox::SetStateTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled)
{
    m_stateTextColors = {normal, hover, pressed, disabled};
    m_label.SetTextColor(normal);
}

void CZoCtrl_TextBox::SetSelectionEnabled(bool enabled)
{
    m_selectionEnabled = enabled;
}

void CZoCtrl_TextBox::SetSelectionColor(COLORREF color)
{
    m_selectionColor = color;
}

void CZoCtrl_TextBox::SetFont(const CString& face, COLORREF textColor, int size, bool bold, bool italic, bool underline)
{
    // Runs through SetTextColor and so also replaces the colours of the four states.
    SetTextColor(textColor);
    m_label.SetFont(face, textColor, size, bold, italic, underline);
}

void CZoCtrl_TextBox::SetFontFace(const CString& face)
{
    // This and the setters below do not choose the visible slice again; the next Layout or text
    // change measures with the new font.
    m_label.SetFontFace(face);
}

void CZoCtrl_TextBox::SetFontSize(int pixels)
{
    m_label.SetFontSize(pixels);
}

int CZoCtrl_TextBox::GetFontSize()
{
    return m_label.GetFontSize();
}

void CZoCtrl_TextBox::SetBold(bool bold)
{
    m_label.SetBold(bold);
}

void CZoCtrl_TextBox::SetItalic(bool italic)
{
    m_label.SetItalic(italic);
}

void CZoCtrl_TextBox::SetUnderline(bool underline)
{
    m_label.SetUnderline(underline);
}

void CZoCtrl_TextBox::SetFontStyle(bool bold, bool italic, bool underline)
{
    m_label.SetFontStyle(bold, italic, underline);
}

void CZoCtrl_TextBox::SetPasswordMode(bool on)
{
    // The box needs the flag itself to refuse copying; the label needs it for what it shows.
    m_passwordMode = on;
    m_label.SetPasswordMode(on);
}

void CZoCtrl_TextBox::AddStringFormatFlags(int flags)
{
    // The label draws the text, so format settings go to it as well as to the base class, here and
    // in the setters below.
    m_label.AddStringFormatFlags(flags);
    CZoCtrl::AddStringFormatFlags(flags);
}

void CZoCtrl_TextBox::RemoveStringFormatFlags(int flags)
{
    m_label.RemoveStringFormatFlags(flags);
    CZoCtrl::RemoveStringFormatFlags(flags);
}

void CZoCtrl_TextBox::SetTextCase(int textCase)
{
    m_label.SetTextCase(textCase);
    CZoCtrl::SetTextCase(textCase);
}

void CZoCtrl_TextBox::SetTextRenderingHint(Gdiplus::TextRenderingHint hint)
{
    m_label.SetTextRenderingHint(hint);
    CZoCtrl::SetTextRenderingHint(hint);
}

void CZoCtrl_TextBox::SetTextTrimming(Gdiplus::StringTrimming trimming)
{
    m_label.SetTextTrimming(trimming);
    CZoCtrl::SetTextTrimming(trimming);
}

void CZoCtrl_TextBox::SetDrawOnParent(bool on, CWnd* target)
{
    // The base class must have the new setting before PartDrawTarget asks for it. The label itself
    // is still drawn through a target when on is false, namely the box.
    CZoCtrl::SetDrawOnParent(on, target);
    m_label.SetDrawOnParent(true, PartDrawTarget());
}

// Layout and drawing.

void CZoCtrl_TextBox::SetTextInsets(int left, int top, int right, int bottom)
{
    m_insets = RECT{left, top, right, bottom};
    Layout();
}

void CZoCtrl_TextBox::Layout()
{
    if (!m_hWnd || !m_label.GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    // Insets wider than the box give zero instead of a negative size: 20 pixels with insets of 12
    // and 12 leave 0.
    const int width = std::max<int>(0, client.right - client.left - m_insets.left - m_insets.right);
    const int height = std::max<int>(0, client.bottom - client.top - m_insets.top - m_insets.bottom);
    m_label.SetWindowPos(nullptr, m_insets.left, m_insets.top, width, height, kPlaceFlags);
    // A new label width changes how many characters fit, so the slice is chosen again and then
    // shown.
    RecomputeVisibleWindow();
    ShowVisiblePart();
}

void CZoCtrl_TextBox::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!m_label.GetSafeHwnd())
        return;
    // The label's rectangle is relative to the box; adding rect moves it to where the box lies in
    // the target.
    const RECT label = m_label.GetRect();
    if (HasSelection())
    {
        const int startX = XOfIndex(m_selectionStart);
        const int endX = XOfIndex(m_selectionEnd);
        // A selection wholly outside the slice has both ends held at the same edge and draws
        // nothing.
        if (endX > startX)
        {
            const RECT highlight{startX + label.left + rect.left, label.top + rect.top, endX + label.left + rect.left,
                                 label.bottom + rect.top};
            const UniqueBrush brush(CreateSolidBrush(m_selectionColor));
            FillRect(dc, &highlight, brush.Get());
        }
    }
    // Drawn after the highlight, which would otherwise cover the text.
    m_label.DrawTo(dc, alpha);
    // Measured again for each paint, so a changed font or slice is taken into account.
    m_caretX = XOfIndex(m_caret);
    if (m_caretShown && !m_readOnly && m_caretX < m_label.GetWidth())
    {
        const UniquePen pen(CreatePen(PS_SOLID, kCaretWidth, m_label.GetTextColor()));
        const HGDIOBJ old = SelectObject(dc, pen.Get());
        const int x = label.left + rect.left + m_caretX;
        MoveToEx(dc, x, label.top + rect.top, nullptr);
        LineTo(dc, x, label.bottom + rect.top - 1);
        // The pen must be out of the device context before its owner deletes it at the end of the
        // block.
        SelectObject(dc, old);
    }
}
