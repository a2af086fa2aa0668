#pragma once
// The owner-drawn window every control of the toolkit derives from. Its
// window class paints nothing: all drawing runs through the control's own
// pipeline (double-buffered paint, a snapshot of the parent for transparency,
// drawing by a parent window, rotation) and ends in the virtual PaintContent
// that each control implements. The base also owns what every control
// shares: the shown text and its masking, the GDI+ font and string format,
// colours, the mouse states (0 normal, 1 hover, 2 pressed, 3 disabled),
// margins and the control rectangle.
//
//   CZoCtrl_Label label;
//   label.CreateControl(WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 40}, &parent, 1);
//   label.ApplyStyle(L"LABEL_TITLE");        // through the style library, when there
//   label.SetText(L"Hello");
//
// The virtual operations are declared in their fixed order (the style library
// and the module pages rely on it). The window layer routes the messages to
// the handlers (OnPaint, OnMouseMove, ...), which the controls override.
#include "outside/styler/include/StyleTarget.h"
#include "platform/CriticalSection.h"
#include "platform/PlatformString.h"
#include "platform/Wnd.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <memory>

class CZoToolTipp;

// An interface whose only operation is its destructor.
class IZoCtrlBase
{
  public:
    virtual ~IZoCtrlBase() = default;
};

// The string-format settings a DT-style flag set stands for.
struct ZoTextLayout
{
    bool noWrap;
    Gdiplus::StringAlignment alignment;
    Gdiplus::StringAlignment lineAlignment;
    Gdiplus::StringTrimming trimming;
};
ZoTextLayout TextLayoutFromFormat(UINT flags);

// COLORREF (0x00BBGGRR) with an alpha as GDI+ ARGB.
Gdiplus::Color ColorFromRef(COLORREF color, BYTE alpha);

class CZoCtrl : public CWnd, public IZoCtrlBase, public IZoStyleTarget
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl";
    static constexpr int kStateNormal = 0;
    static constexpr int kStateHover = 1;
    static constexpr int kStatePressed = 2;
    static constexpr int kStateDisabled = 3;
    static constexpr wchar_t kPasswordBullet = 0x2022;
    static constexpr float kDefaultFontSize = 14.0f;

    CZoCtrl();
    ~CZoCtrl() override;

    // Stores the rectangle and the parent control before the window is made.
    [[nodiscard]] bool Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                              CWnd* parent, UINT id) override;

    // The slot API, in its fixed order.
    virtual bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual bool ApplyStyle(const CString& styleKey);
    virtual void SetTransparent(bool transparent);
    virtual bool IsTransparent();
    virtual void SetBackgroundColor(COLORREF color);
    virtual COLORREF GetBackgroundColor();
    virtual void SetTextById(const CString& key);
    virtual void SetRedrawOnChange(bool redraw);
    virtual void SetForwardMouseToParent(bool forward);
    virtual void SetState(int state);
    virtual void SetTextColor(COLORREF color);
    virtual COLORREF GetTextColor();
    virtual void SetFontFace(const CString& face);
    virtual CString GetFontFace();
    virtual void SetFontSize(int pixels);
    virtual int GetFontSize();
    virtual void SetBold(bool bold);
    virtual bool IsBold();
    virtual void SetItalic(bool italic);
    virtual bool IsItalic();
    virtual void SetUnderline(bool underline);
    virtual bool IsUnderline();
    virtual void SetFontStyle(bool bold, bool italic, bool underline);
    virtual void SetFont(const CString& face, COLORREF textColor, int size, bool bold, bool italic, bool underline);
    virtual void SetShadow(bool on, COLORREF color, int direction, int offset);
    virtual void SetTextFormat(UINT flags);
    virtual UINT GetTextFormat();
    virtual void AddStringFormatFlags(int flags);
    virtual void RemoveStringFormatFlags(int flags);
    virtual void SetTextCase(int textCase);
    virtual void SetDrawOnParent(bool on, CWnd* target);
    virtual CWnd* GetDrawTarget();
    virtual bool IsDrawnOnParent();
    virtual void SetRedrawPending(bool pending);
    virtual void SetMargins(int left, int top, int right, int bottom);
    virtual int GetTop();
    virtual int GetLeft();
    virtual int GetRight();
    virtual int GetBottom();
    virtual int GetWidth();
    virtual int GetHeight();
    virtual RECT GetRect();
    virtual void PaintContent(HDC dc, const RECT& rect, float alpha);
    virtual void EnableWindow(bool enable);
    virtual bool ShowWindow(int command);
    virtual bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    virtual void Redraw(bool erase);
    // Repaints only what this control covers of the window it is drawn on.
    void RedrawOwnArea();
    virtual void SetText(const CString& text);
    virtual CString GetText();
    virtual void Reserved(int unused);
    virtual CString GetRealText();
    virtual bool IsVisible();
    virtual void SetPasswordMode(bool on);
    virtual void DiscardBackgroundSnapshot();
    virtual void SetTextRenderingHint(Gdiplus::TextRenderingHint hint);
    virtual void SetTextTrimming(Gdiplus::StringTrimming trimming);
    virtual void SetAutoShrinkText(bool on);
    virtual void SetHidden(bool hidden);
    virtual void RecreateFonts();
    virtual void Layout();
    void OnPaint() override;
    void OnEnable(BOOL enabled) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;
    void OnKillFocus(CWnd* newFocus) override;

    // Non-virtual operations.
    // Registers a control's window class once per module; a refusal throws CResourceException.
    static void RegisterWindowClass(const wchar_t* className, HBRUSH background);
    void DrawTo(HDC dc, float alpha);
    void FillBackground(HDC dc, const RECT& rect, float alpha);
    void SetBackgroundGradient(COLORREF color1, COLORREF color2);
    void SetDrawOffset(int left, int top, int right, int bottom);
    RECT GetDrawOffset();
    // Where the control is drawn: its place on the window it is drawn on, or its own client area.
    RECT DrawnArea();
    void SetMouseCursor(bool on, LPCWSTR cursorId);
    [[nodiscard]] int GetMouseState() const { return m_state; }
    [[nodiscard]] bool HasStyleOption(const CString& word) const;
    // Replaces the tooltip with one of these texts and background; moving the
    // mouse over the control starts its wait.
    void SetToolTip(const CString& content, const CString& headline, const CString& imageFile, const RECT& imagePart,
                    const RECT& insets, bool topmost);
    [[nodiscard]] CZoToolTipp* GetToolTip() const { return m_toolTip; }
    // Switches the tooltip on or off with its wait; a control without one gets an empty one.
    void SetToolTipDelay(bool enabled, int delay);
    void SetDisplayText(const CString& text);
    void SetRotation(int degrees) { m_rotation = degrees; }
    [[nodiscard]] int GetRotation() const { return m_rotation; }
    [[nodiscard]] bool IsRedrawPending() const { return m_redrawPending; }
    [[nodiscard]] const Gdiplus::StringFormat* GetStringFormat() const { return m_stringFormat.get(); }
    [[nodiscard]] const Gdiplus::Font* GetGdiplusFont() const { return m_font.get(); }
    [[nodiscard]] const RECT& GetMargins() const { return m_margins; }
    [[nodiscard]] HBITMAP GetBackgroundSnapshot() const { return m_backgroundSnapshot; }
    [[nodiscard]] CZoCtrl* GetParentCtrl() const { return m_parentCtrl; }

    // What the style library may change (IZoStyleTarget).
    void StyleSetFontFace(const wchar_t* face) override;
    void StyleSetFontSize(int pixels) override;
    void StyleSetFontStyle(bool bold, bool italic, bool underline) override;
    void StyleSetTextColor(COLORREF color) override;
    void StyleSetBackground(COLORREF color, bool transparent) override;
    void StyleSetTextFormat(UINT flags) override;
    void StyleSetMargins(int left, int top, int right, int bottom) override;
    void StyleSetImagePart(const RECT& part, int drawMode, const RECT& insets) override;
    void StyleSetStateColors(const COLORREF* colors, int count) override;
    void StyleSetOptions(const wchar_t* words) override;

  protected:
    void ForwardToParent(UINT message, UINT flags, POINT point);
    void BuildFont(std::unique_ptr<Gdiplus::Font>& font, float size) const;
    Gdiplus::TextRenderingHint CurrentHint() const;
    void FreeSnapshot();

    // The base handles double clicks and focus loss only for the controls that
    // take them (the window layer offers every control both messages).
    bool m_mapsDoubleClick = false;
    bool m_mapsKillFocus = false;

    bool m_snapshotDiscarded = false;
    int m_state = kStateNormal;
    CZoCtrl* m_parentCtrl = nullptr;
    CString m_styleText;
    UINT m_textFormat = 5;
    int m_textCase = 0;
    RECT m_margins{};
    CString m_styleOptions;
    COLORREF m_backgroundColor = 0xFFFFFF;
    COLORREF m_textColor = 0x000000;
    bool m_gradientOn = false;
    COLORREF m_gradientColor1 = 0;
    COLORREF m_gradientColor2 = 0;
    COLORREF m_shadowColor = 0;
    bool m_shadowOn = false;
    int m_shadowDirection = 1;
    int m_shadowOffset = 1;
    int m_rotation = 0;
    bool m_customCursorOn = false;
    bool m_cursorSwitched = false;
    LPCWSTR m_cursorId = IDC_HAND;
    HCURSOR m_savedCursor = nullptr;
    CZoToolTipp* m_toolTip = nullptr;
    bool m_toolTipActive = false;
    int m_toolTipDelay = 200;
    std::unique_ptr<Gdiplus::Font> m_font;
    std::unique_ptr<Gdiplus::Font> m_fittedFont;
    std::unique_ptr<Gdiplus::StringFormat> m_stringFormat;
    bool m_autoShrink = true;
    float m_shrinkWidth = 0;
    float m_shrinkSize = 0;
    int m_fontStyle = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    float m_fontSize = kDefaultFontSize;
    Gdiplus::Unit m_fontUnit = Gdiplus::UnitPixel;
    std::unique_ptr<Gdiplus::Graphics> m_measureGraphics;
    HDC m_measureDC = nullptr;
    HWND m_measureWindow = nullptr;
    const Gdiplus::FontFamily* m_fontFamily = nullptr;
    Gdiplus::TextRenderingHint m_hintNormal = Gdiplus::TextRenderingHintClearTypeGridFit;
    Gdiplus::TextRenderingHint m_hintLarge = Gdiplus::TextRenderingHintClearTypeGridFit;
    CString m_shownText;
    bool m_passwordMode = false;
    CString m_realText;
    bool m_hidden = false;
    bool m_redrawOnChange = true;
    bool m_transparent = true;
    bool m_drawOnParent = false;
    bool m_ownDrawOffset = false;
    RECT m_drawOffset{};
    CWnd* m_drawTarget = nullptr;
    CZoCtrl* m_drawTargetCtrl = nullptr;
    bool m_redrawPending = false;
    bool m_forwardMouse = false;
    RECT m_rect{};
    HBITMAP m_backgroundSnapshot = nullptr;
    CCriticalSection m_textLock;

  private:
    void RedrawIfWanted();
    void MakeMeasureGraphics(HWND window);
    void ReleaseMeasureGraphics();
};

// A control's window rectangle with its margins taken off: where SetWindowPos
// puts the window for the rectangle (x, y, cx, cy).
RECT WindowRectInsideMargins(const RECT& margins, int x, int y, int cx, int cy);
