#pragma once
// The text control of the toolkit, and the text part of buttons, check boxes,
// combo boxes, message boxes and tooltips. It draws the shown text inside a
// text inset, optionally with a shadow, in one of three ways: wrapped by GDI+
// in one call, on a single line shrunk until it fits, or line by line with a
// line spacing other than 1. Its measurements (text width, line height, text
// height) are cached per text and font size.
#include "toolkit/controls/ZoCtrl.h"

#include <functional>

class CZoCtrl_Label : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CZoCtrl_Label";
    // Text a single-line label shrinks to fit is never drawn smaller than this.
    static constexpr float kMinimumFittedSize = 6.0f;

    CZoCtrl_Label();

    using CZoCtrl::Create;
    bool Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void RecreateFonts() override;

    void SetTextPadding(int left, int top, int right, int bottom);
    [[nodiscard]] RECT GetTextPadding() const { return m_textInset; }
    void SetLineSpacing(double factor);
    int GetTextWidth(int lineIndex, const Gdiplus::Font* font);
    int GetLineHeight();
    int GetTextHeight(int width);
    void DrawText(HDC dc, const CString& text, COLORREF color, const RECT& rect, float alpha);
    CString SplitLine(const CString& text, int* position, float width);

    // The size the single-line text was last fitted to (0 before any fitting).
    [[nodiscard]] float GetFittedFontSize() const { return m_shrinkSize; }

  private:
    double m_lineSpacing = 1.0;
    CString m_widthCacheText;
    float m_widthCacheSize = 0;
    int m_widthCacheValue = 0;
    int m_lineCacheSize = 0;
    int m_lineCacheValue = 0;
    RECT m_textInset{};
};

// The largest whole size from start down at which measure (width of the text
// at a size) fits width; it stops at the minimum even when that does not fit.
float FitFontSize(float start, float width, float minimum, const std::function<float(float size)>& measure);
