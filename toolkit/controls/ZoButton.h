#pragma once
// The push button of the toolkit, and the base of the check box. It draws, in
// this order: a background of four state colours (plain or a gradient, square
// or rounded corners), a state image cut from a vertical strip of four, an
// animated icon (a state-control child) and its text labels, whose colours
// follow the state. The parent window hears of it through WM_COMMAND with
// wParam = MAKEWPARAM(control id, code):
//   0 click, 2 mouse move while not hovering, 3 leave, 5 double click.
//
//   CZoCtrl_Button ok;
//   ok.Create(L"Repair", WS_CHILD | WS_VISIBLE, RECT{10, 10, 130, 50}, &page, 1201);
//   ok.SetStateImages(atlasPath, RECT{0, 300, 120, 460});   // normal, hover, pressed, disabled
//   ok.SetTextColor(RGB(255, 255, 255));
//
// Font and text-format operations go to label 0, which carries the caption.
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"
#include "toolkit/images/ZoImage.h"

#include <array>
#include <memory>
#include <vector>

class CZoCtrl_Button : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_Button";
    static constexpr WORD kNotifyClick = 0;
    static constexpr WORD kNotifyMove = 2;
    static constexpr WORD kNotifyLeave = 3;
    static constexpr WORD kNotifyDoubleClick = 5;
    // The animation child's id is derived from the button's so that two buttons never share one.
    static constexpr UINT kAnimationIdBase = 1024;
    static constexpr COLORREF kDefaultLabelColor = 0xFFFFFF;
    // Gradient colour that stands for "the normal colour".
    static constexpr COLORREF kGradientFromNormal = static_cast<COLORREF>(-1);
    static constexpr int kStateCount = 4;

    CZoCtrl_Button();
    ~CZoCtrl_Button() override;
    CZoCtrl_Button(const CZoCtrl_Button&) = delete;
    CZoCtrl_Button& operator=(const CZoCtrl_Button&) = delete;

    using CZoCtrl::Create;
    bool Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Own virtual operations, after the base's.
    virtual int GetStateImageHeight();
    virtual void SetLabelTextById(const CString& key, int labelIndex);
    virtual void SetLabelText(const CString& text, int labelIndex);
    virtual CString GetLabelText(int labelIndex);
    virtual int AddLabel(const CString& text);
    virtual void SetLabelColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled, int labelIndex);

    // Base operations the button passes on to its labels.
    void SetTextColor(COLORREF color) override;
    COLORREF GetTextColor() override;
    void SetFontFace(const CString& face) override;
    CString GetFontFace() override;
    void SetFontSize(int pixels) override;
    int GetFontSize() override;
    void SetBold(bool bold) override;
    bool IsBold() override;
    void SetItalic(bool italic) override;
    bool IsItalic() override;
    void SetUnderline(bool underline) override;
    bool IsUnderline() override;
    void SetFontStyle(bool bold, bool italic, bool underline) override;
    void SetFont(const CString& face, COLORREF textColor, int size, bool bold, bool italic, bool underline) override;
    void SetShadow(bool on, COLORREF color, int direction, int offset) override;
    void SetTextFormat(UINT flags) override;
    UINT GetTextFormat() override;
    void AddStringFormatFlags(int flags) override;
    void RemoveStringFormatFlags(int flags) override;
    void SetTextCase(int textCase) override;
    void SetDrawOnParent(bool on, CWnd* target) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) override;
    CString GetText() override;
    void SetTextRenderingHint(Gdiplus::TextRenderingHint hint) override;
    void SetTextTrimming(Gdiplus::StringTrimming trimming) override;
    void Layout() override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

    // A strip of four equal images stacked top to bottom: normal, hover,
    // pressed, disabled. False (and no images) unless its height divides by 4.
    bool SetStateImages(const CString& file, const RECT& part);
    // One image for all four states.
    bool SetImage(const CString& file, const RECT& part);
    void SetImageCentered(bool centred) { m_imageCentred = centred; }
    void SetNineSlice(bool on, int left, int top, int right, int bottom);
    void SetContentInset(int left, int top, int right, int bottom);
    [[nodiscard]] const RECT& GetContentInset() const { return m_contentInset; }
    void SetBackgroundColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled, int cornerRadius,
                             bool gradient, COLORREF gradientColor);
    void ClearBackgroundColors() { m_backgroundOn = false; }
    void RemoveBackground() { ClearBackgroundColors(); }
    // Label insets: the preferred sizes grow by them, and the button lays out again.
    void SetPadding(int left, int top, int right, int bottom) { SetContentInset(left, top, right, bottom); }
    [[nodiscard]] bool HasBackgroundColors() const { return m_backgroundOn; }
    // Factor on the alpha of a disabled button with a colour background; 0 or less leaves it alone.
    void SetDisabledAlpha(float factor) { m_disabledAlpha = factor; }
    bool SetAnimation(const CString& file, int x, int y, const RECT& part, int frameCount, bool horizontal);
    void StartAnimation(int interval, int firstFrame, int lastFrame);
    void StopAnimation();
    void PauseAnimation();
    [[nodiscard]] CZoCtrl_StateCtrl* GetAnimation() const { return m_animation.get(); }
    [[nodiscard]] CZoCtrl_Label* GetLabel(int index) const;
    [[nodiscard]] int GetLabelCount() const { return static_cast<int>(m_labels.size()); }
    int GetStateImageWidth();
    int GetPreferredWidth();
    int GetPreferredHeight();

  protected:
    // The button's own creation with the window class of the derived control.
    bool CreateButton(const wchar_t* className, const CString& text, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id);
    // WM_COMMAND to the parent window, when there is one.
    void Notify(WORD code);
    [[nodiscard]] CZoCtrl_Label* FirstLabel() const;
    [[nodiscard]] bool HasLabelWindow(int index) const;
    // The colour list of a state: 0 normal, 1 hover, 2 pressed, 3 disabled.
    [[nodiscard]] COLORREF LabelColor(int state, size_t labelIndex) const;

    std::array<CZoImage*, kStateCount> m_stateImages{};
    RECT m_stateImageRect{};
    std::array<COLORREF, kStateCount> m_backgroundColors{0x000000, 0xFFFFFF, 0x646464, 0x323232};
    COLORREF m_gradientColor = 0;
    bool m_backgroundOn = false;
    int m_cornerRadius = 0;
    bool m_backgroundGradientOn = false;
    std::vector<std::unique_ptr<CZoCtrl_Label>> m_labels;
    std::array<std::vector<COLORREF>, kStateCount> m_labelColors;
    RECT m_contentInset{};
    int m_animationX = 0;
    int m_animationY = 0;
    std::unique_ptr<CZoCtrl_StateCtrl> m_animation;
    bool m_nineSliceOn = false;
    RECT m_nineSliceInsets{};
    float m_disabledAlpha = -1.0f;
    bool m_imageCentred = false;
    bool m_centreByTextHeight = false;

  private:
    void DeleteChildren();
};
