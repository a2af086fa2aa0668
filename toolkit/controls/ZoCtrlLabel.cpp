/*
 * Draws and measures a label's text with GDI+. PaintContent takes the padding off the control's
 * rectangle and calls DrawText for the optional shadow and then for the text; DrawText chooses
 * between separate lines, a shrunken single line and one wrapped call. With a spacing other than
 * 1, DrawText and GetTextHeight both take their lines from SplitLine and their step from
 * GetLineHeight. The last measured width and line height are kept as one entry each, which
 * RecreateFonts drops.
 */
#include "toolkit/controls/ZoCtrlLabel.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace
{
constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr wchar_t kLineBreak = L'\n';
} // namespace

// Tries sizes one whole step apart and returns the first that fits. On reaching the minimum it
// stops without measuring that size: from 8 with a minimum of 6 and text that never fits, it
// measures 8 and 7 and returns 6.
float FitFontSize(float start, float width, float minimum, const std::function<float(float size)>& measure)
{
    float size = start;
    while (measure(size) > width)
    {
        size -= 1.0f;
        if (size <= minimum)
            break;
    }
    return size;
}

CZoCtrl_Label::CZoCtrl_Label()
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

bool CZoCtrl_Label::Create(const CString& text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CZoCtrl::Create(kClassName, text.GetString(), style, rect, parent, id);
}

void CZoCtrl_Label::RecreateFonts()
{
    // The caches are keyed by size, not by typeface or weight, so a new font of the same size
    // would otherwise get the old font's measurements.
    m_widthCacheSize = 0;
    m_widthCacheValue = 0;
    m_widthCacheText.Empty();
    m_lineCacheSize = 0;
    m_lineCacheValue = 0;
    CZoCtrl::RecreateFonts();
}

void CZoCtrl_Label::SetTextPadding(int left, int top, int right, int bottom)
{
    m_textInset = RECT{left, top, right, bottom};
}

void CZoCtrl_Label::SetLineSpacing(double factor)
{
    // Zero, negative and NaN factors fail this test and leave the previous spacing in force.
    if (factor > 0.0)
        m_lineSpacing = factor;
}

void CZoCtrl_Label::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible())
        return;
    // One pixel more than the padding is kept free on each side: a 100 x 20 control with padding
    // 4, 2, 4, 2 draws its text in 5, 3, 95, 17.
    const RECT textRect{rect.left + m_textInset.left + 1, rect.top + m_textInset.top + 1,
                        rect.right - m_textInset.right - 1, rect.bottom - m_textInset.bottom - 1};
    SetBkMode(dc, TRANSPARENT);
    const CString text = GetText();
    if (m_shadowOn)
    {
        // The shadow is drawn first so that the text lies over it. Direction 0 moves it up and
        // left, 1 down and right, 2 straight down; with another value it stays exactly beneath the
        // text.
        RECT shadow = textRect;
        const int offset = m_shadowOffset;
        if (m_shadowDirection == 0)
            OffsetRect(&shadow, -offset, -offset);
        else if (m_shadowDirection == 1)
            OffsetRect(&shadow, offset, offset);
        else if (m_shadowDirection == 2)
            OffsetRect(&shadow, 0, offset);
        DrawText(dc, text, m_shadowColor, shadow, alpha);
    }
    DrawText(dc, text, m_textColor, textRect, alpha);
}

// Measures the whole shown text, not a single line; a null font stands for m_font.
int CZoCtrl_Label::GetTextWidth(int lineIndex, const Gdiplus::Font* font)
{
    const CString shown = GetText();
    if (shown.IsEmpty())
        return 0;
    const Gdiplus::Font* measureFont = font ? font : m_font.get();
    CString text = shown;
    text += L" ";
    const float size = measureFont->GetSize();
    // The key is the text with its added space, so it is never empty and cannot match a freshly
    // cleared cache. There is one entry only: asking for another size measures again and replaces
    // it.
    if (text == m_widthCacheText && size == m_widthCacheSize)
        return m_widthCacheValue;
    Gdiplus::RectF bounds;
    m_measureGraphics->MeasureString(text.GetString(), text.GetLength(), measureFont, Gdiplus::PointF(0, 0), &bounds);
    m_widthCacheText = text;
    m_widthCacheSize = size;
    // Padding of 4 on both sides and a measured width of 50.2 give 4 + 51 + 4 + 2 = 61; the 2
    // stands for the extra pixel PaintContent keeps free on each side.
    m_widthCacheValue = m_textInset.left + static_cast<int>(std::ceil(bounds.Width)) + m_textInset.right + 2;
    return m_widthCacheValue;
}

// Returns the piece of text from *position that fits on one line and moves *position to its end.
// With a null position it reads from the start and reports no progress.
CString CZoCtrl_Label::SplitLine(const CString& text, int* position, float width)
{
    const int start = position ? *position : 0;
    const std::wstring rest = start < text.GetLength() ? std::wstring(text.GetString() + start) : std::wstring();
    if (rest.empty())
        return CString();
    // The trimming is changed on a clone because DrawText draws with m_stringFormat and reads its
    // trimming to decide about shrinking.
    std::unique_ptr<Gdiplus::StringFormat> format(m_stringFormat->Clone());
    format->SetTrimming(Gdiplus::StringTrimmingWord);
    Gdiplus::RectF bounds;
    INT fitted = 0;
    INT lines = 0;
    // The box is only one font size high, so the count of fitted characters covers the first line
    // and not the wrapped ones after it.
    m_measureGraphics->MeasureString(rest.c_str(), static_cast<INT>(rest.size()), m_font.get(),
                                     Gdiplus::RectF(0, 0, width, m_fontSize), format.get(), &bounds, &fitted, &lines);
    size_t count = static_cast<size_t>(fitted > 0 ? fitted : 0);
    const size_t lineBreak = rest.find(kLineBreak);
    // A line break inside the fitted part ends the line earlier. For "ab\ncd" with room for
    // everything, count becomes 2 and the position stops on the break itself, so the caller has to
    // step over it.
    if (lineBreak != std::wstring::npos && lineBreak < count)
        count = lineBreak;
    if (position)
        *position += static_cast<int>(count);
    return CString(rest.substr(0, count).c_str());
}

int CZoCtrl_Label::GetLineHeight()
{
    const int size = static_cast<int>(m_fontSize);
    // The key is the font size cut to a whole number, without the text: the first text measured at
    // a size sets the height until the size changes or RecreateFonts runs.
    if (size == m_lineCacheSize && m_lineCacheValue != 0)
        return m_lineCacheValue;
    CString text = GetText();
    // An empty label is measured with letters instead, so it still gets the height of a line.
    if (text.IsEmpty())
        text = kAlphabet;
    // With unlimited width only a line break can end the line, so the height is that of one line.
    const CString line = SplitLine(text, nullptr, FLT_MAX);
    Gdiplus::RectF bounds;
    m_measureGraphics->MeasureString(line.GetString(), line.GetLength(), m_font.get(), Gdiplus::PointF(0, 0), &bounds);
    m_lineCacheSize = size;
    m_lineCacheValue = static_cast<int>(std::ceil(bounds.Height)) + m_textInset.bottom + m_textInset.top;
    return m_lineCacheValue;
}

int CZoCtrl_Label::GetTextHeight(int width)
{
    const CString text = GetText();
    if (text.IsEmpty())
        return GetLineHeight();
    if (m_lineSpacing != 1.0)
    {
        int count = 0;
        int position = 0;
        // Counts the lines by splitting as DrawText does; the 2 taken off the width matches the
        // pixel PaintContent leaves free on either side.
        while (!SplitLine(text, &position, static_cast<float>(width - 2)).IsEmpty())
        {
            ++count;
            ++position;
        }
        // Rounded up so that no part of a line is lost: 3 lines of 15 at a spacing of 1.5 make
        // 67.5, returned as 68.
        return static_cast<int>(std::ceil(count * GetLineHeight() * m_lineSpacing));
    }
    std::unique_ptr<Gdiplus::StringFormat> format(m_stringFormat->Clone());
    format->SetTrimming(Gdiplus::StringTrimmingWord);
    Gdiplus::RectF bounds;
    m_measureGraphics->MeasureString(text.GetString(), text.GetLength(), m_font.get(),
                                     Gdiplus::RectF(0, 0, static_cast<float>(width - 2), FLT_MAX), format.get(),
                                     &bounds);
    return static_cast<int>(std::ceil(bounds.Height * m_lineSpacing));
}

void CZoCtrl_Label::DrawText(HDC dc, const CString& text, COLORREF color, const RECT& rect, float alpha)
{
    if (text.IsEmpty())
        return;
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(CurrentHint());
    Gdiplus::SolidBrush brush(ColorFromRef(color, static_cast<BYTE>(alpha * 255)));
    const Gdiplus::RectF layout(static_cast<float>(rect.left), static_cast<float>(rect.top),
                                static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top));

    if (m_lineSpacing != 1.0)
    {
        // Spacing has no effect on a single line, so text that fits and has no break goes to the
        // plain call at the end.
        const bool fitsOneLine = GetTextWidth(-1, m_font.get()) <= layout.Width &&
                                 std::wstring(text.GetString()).find(kLineBreak) == std::wstring::npos;
        if (!fitsOneLine)
        {
            const float step = static_cast<float>(GetLineHeight() * m_lineSpacing);
            const float bottomLimit = layout.Y + layout.Height;
            float top = layout.Y;
            int position = 0;
            CString line = SplitLine(text, &position, layout.Width);
            while (!line.IsEmpty())
            {
                graphics.DrawString(line.GetString(), line.GetLength(), m_font.get(),
                                    Gdiplus::RectF(layout.X, top, layout.Width, step), m_stringFormat.get(), &brush);
                if (position < text.GetLength() && text.GetString()[position] == kLineBreak)
                    ++position;
                line = SplitLine(text, &position, layout.Width);
                top += step;
                // Tests whether the coming line would pass the bottom. With a top of 0, a height
                // of 50 and a step of 20, lines go to 0 and 20; the one at 40 would reach 60, so
                // it takes the remaining text and ends the drawing. The cast forgives an overrun
                // of less than a pixel.
                if (bottomLimit < static_cast<int>(top + step))
                {
                    // The last line that fits takes the rest; the trimming shortens it.
                    if (!line.IsEmpty())
                    {
                        // SplitLine has already moved position past this line, so the rest joins
                        // on without a gap or a repeat.
                        line += text.GetString() + position;
                        graphics.DrawString(line.GetString(), line.GetLength(), m_font.get(),
                                            Gdiplus::RectF(layout.X, top, layout.Width, step), m_stringFormat.get(),
                                            &brush);
                    }
                    return;
                }
            }
            return;
        }
    }
    else if (m_textFormat & DT_SINGLELINE)
    {
        const Gdiplus::StringTrimming trimming = m_stringFormat->GetTrimming();
        // Shrinking is only for formats without trimming; with trimming, GDI+ shortens the text
        // instead.
        if (m_autoShrink && trimming == Gdiplus::StringTrimmingNone && layout.Width > 0)
        {
            const bool tooWide = GetTextWidth(-1, m_fittedFont.get()) >= layout.Width && m_shrinkSize > 6;
            // The fit is kept between paints and redone when the text has become too wide, the
            // layout width has changed or the fitted font has another size. It restarts from
            // m_fontSize, so a widened label can grow its text back. At size 6 the width test is
            // off, since no smaller size would be tried.
            if (tooWide || layout.Width != m_shrinkWidth || m_fittedFont->GetSize() != m_shrinkSize)
            {
                m_shrinkWidth = layout.Width;
                m_shrinkSize = FitFontSize(m_fontSize, layout.Width, kMinimumFittedSize, [&](float size) {
                    BuildFont(m_fittedFont, size);
                    return static_cast<float>(GetTextWidth(-1, m_fittedFont.get()));
                });
                // Needed because FitFontSize can return the minimum unmeasured, which leaves
                // m_fittedFont one step larger than the size returned.
                BuildFont(m_fittedFont, m_shrinkSize);
            }
        }
        graphics.DrawString(text.GetString(), text.GetLength(), m_fittedFont.get(), layout, m_stringFormat.get(),
                            &brush);
        return;
    }
    graphics.DrawString(text.GetString(), text.GetLength(), m_font.get(), layout, m_stringFormat.get(), &brush);
}
