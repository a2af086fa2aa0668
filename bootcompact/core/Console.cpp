/*
 * Puts texts on the boot screen through the NT layer: the formatting methods build a line in a
 * local buffer, pad it to the current width and pass it to Display, which drops null or empty
 * text.
 */
#include "bootcompact/core/Console.h"

#include "bootcompact/core/BootConfig.h"
#include "bootcompact/core/Text.h"

namespace bootcompact
{
uint32_t LineWidthFor(uint32_t versionWord)
{
    return versionWord < 0x06020000 ? kNarrowLineWidth : kWideLineWidth;
}

void Console::Display(const wchar_t* text)
{
    if (text && *text)
        m_layer.Display(text);
}

void Console::DisplayFormatted(const wchar_t* format, ...)
{
    wchar_t text[kLongTextChars];
    va_list arguments;
    va_start(arguments, format);
    FormatTextV(text, kLongTextChars, format, arguments);
    va_end(arguments);
    Pad(text, kLongTextChars);
    Display(text);
}

void Console::EmptyLines()
{
    if (m_emptyLinesShown)
        return;
    m_emptyLinesShown = true;
    Display(L"\r\n\r\n");
}

void Console::MessageLine(NtIniFile* ini, const wchar_t* key)
{
    wchar_t text[kLongTextChars];
    LookupText(ini, key, text, kLongTextChars);
    // Padded before the line break goes in front, so that "\r\n" does not count towards the width.
    Pad(text, kLongTextChars);
    wchar_t line[kLongTextChars + 2];
    FormatText(line, kLongTextChars + 2, L"\r\n%ls", text);
    Display(line);
}

void Console::Pad(wchar_t* text, uint32_t capacity) const
{
    uint32_t length = TextLength(text, capacity);
    // A text already at or past the width stays whole, and one place is kept for the ending zero.
    while (length < m_width && length + 1 < capacity)
        text[length++] = L' ';
    text[length] = 0;
}
} // namespace bootcompact
