#pragma once
// The toolkit's single-line text entry, drawn entirely by the toolkit: a
// child label shows the part of the text that fits, the box draws the
// selection and its own caret. It edits its text itself from the key-down
// messages it takes ahead of the dialog manager (insert, Backspace, Delete,
// Left, Right, Ctrl+C, Ctrl+V), typing through its own German-layout key
// translation (toolkit/input/ZoKeyTranslator.h), and tells its parent:
//
//   kTextChanged (2967)  wParam = the box's id, after every key press that
//                        reached an editable box (also when nothing changed)
//   kEnterReleased (2968) wParam = 0, Enter released in the box
//   kFocusLost (2969)    wParam = the box's id
//
//   CZoCtrl_TextBox name;
//   name.Create(L"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 250, 36}, &dialog, 1401);
//   name.SetSelectionEnabled(true);
//
// The selection and the caret are indices into the whole text, so scrolling
// the visible part never moves them onto other characters. In password mode
// the label shows bullets and Ctrl+C copies nothing; pasting stays allowed.
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/input/ZoKeyTranslator.h"

#include <array>
#include <functional>
#include <string>

class CZoCtrl_TextBox : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_TextBox";
    static constexpr UINT kTextChanged = 2967;
    static constexpr UINT kEnterReleased = 2968;
    static constexpr UINT kFocusLost = 2969;
    // The caret's x before any measuring, and for index 0.
    static constexpr int kCaretStartX = 2;
    static constexpr int kCaretWidth = 2;
    static constexpr COLORREF kDefaultSelectionColor = 0xFFFFFF;

    CZoCtrl_TextBox();
    ~CZoCtrl_TextBox() override;

    using CZoCtrl::Create;
    bool Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Base operations the box takes over or passes on to its label.
    void SetTextById(const CString& key) override;
    void SetState(int state) override;
    void SetTextColor(COLORREF color) override;
    void SetFontFace(const CString& face) override;
    void SetFontSize(int pixels) override;
    int GetFontSize() override;
    void SetBold(bool bold) override;
    void SetItalic(bool italic) override;
    void SetUnderline(bool underline) override;
    void SetFontStyle(bool bold, bool italic, bool underline) override;
    void SetFont(const CString& face, COLORREF textColor, int size, bool bold, bool italic, bool underline) override;
    void AddStringFormatFlags(int flags) override;
    void RemoveStringFormatFlags(int flags) override;
    void SetTextCase(int textCase) override;
    void SetDrawOnParent(bool on, CWnd* target) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    // Applies the text and tells the parent (kTextChanged).
    void SetText(const CString& text) override;
    CString GetRealText() override;
    void SetPasswordMode(bool on) override;
    void SetTextRenderingHint(Gdiplus::TextRenderingHint hint) override;
    void SetTextTrimming(Gdiplus::StringTrimming trimming) override;
    void Layout() override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnKillFocus(CWnd* newFocus) override;
    BOOL PreTranslateMessage(MSG* message) override;

    // The box's own operations.
    virtual CString GetFullText();
    virtual void SetTextResetCaret(const wchar_t* text);
    virtual void SetStateTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
    virtual void SetSelectionEnabled(bool enabled);
    virtual void SetSelectionColor(COLORREF color);
    // Pressed state, caret shown, keyboard focus.
    virtual void Activate();
    // Applies the text without telling the parent: tabs and line feeds removed,
    // the caret kept inside it.
    virtual void SetTextSilently(const CString& text);

    // Keeps the text area that many pixels inside the box's frame; mouse
    // positions are taken relative to the text area, so clicks still land on
    // the character under the pointer.
    void SetTextInsets(int left, int top, int right, int bottom);
    [[nodiscard]] RECT GetTextInsets() const { return m_insets; }

    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    [[nodiscard]] bool IsReadOnly() const { return m_readOnly; }
    // The label's width of the whole text.
    int GetPreferredWidth();

    [[nodiscard]] int GetCaretIndex() const { return m_caret; }
    [[nodiscard]] int GetCaretX() const { return m_caretX; }
    [[nodiscard]] bool IsCaretShown() const { return m_caretShown; }
    // Selection as indices into the whole text, start <= end; empty when equal.
    [[nodiscard]] int GetSelectionStart() const { return m_selectionStart; }
    [[nodiscard]] int GetSelectionEnd() const { return m_selectionEnd; }
    void SetSelection(int start, int end);
    [[nodiscard]] int GetFirstVisibleIndex() const { return m_firstVisible; }
    [[nodiscard]] int GetVisibleCount() const { return m_visibleCount; }
    [[nodiscard]] const ZoDeadKeys& GetPendingDeadKeys() const { return m_deadKeys; }
    [[nodiscard]] CZoCtrl_Label& GetLabel() { return m_label; }

    // Where the keys' modifier state comes from; the thread's keyboard when unset.
    void SetKeyStateReader(std::function<ZoKeyState()> reader) { m_keyStateReader = std::move(reader); }

    // The label's x of the boundary before character index (of the shown text).
    int GetCharX(int index);
    // The boundary nearest to x: its index, and x moved onto it.
    int GetCharIndexAtX(int* x);

  private:
    [[nodiscard]] CWnd* PartDrawTarget();
    [[nodiscard]] bool HasSelection() const { return m_selectionEnd > m_selectionStart; }
    void ClearSelection();
    // Removes the selection from text, caret to its start.
    void DeleteSelection(std::wstring& text);
    void RecomputeVisibleWindow();
    void ShowVisiblePart();
    void Notify(UINT message, WPARAM wParam);
    void CopySelection();
    void Paste(std::wstring& text);
    [[nodiscard]] ZoKeyState KeyState() const;
    // Label-relative x of an index into the whole text; the caret's scale.
    int XOfIndex(int index);

    CZoCtrl_Label m_label;
    std::wstring m_fullText;
    int m_caret = 0;
    int m_caretX = kCaretStartX;
    int m_firstVisible = 0;
    int m_visibleCount = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_anchor = 0;
    COLORREF m_selectionColor = kDefaultSelectionColor;
    bool m_selectionEnabled = false;
    bool m_caretShown = false;
    bool m_readOnly = false;
    RECT m_insets{0, 0, 0, 0};
    std::array<COLORREF, 4> m_stateTextColors{};
    ZoDeadKeys m_deadKeys;
    std::function<ZoKeyState()> m_keyStateReader;
};
