#pragma once
// The boot text screen: texts padded with blanks to the line width (74
// columns below system version 6.2, else 79), the pair of empty lines shown
// once per run, and message lines from the Translation texts.
#include "bootcompact/core/NtIniFile.h"

namespace bootcompact
{
constexpr uint32_t kNarrowLineWidth = 74;
constexpr uint32_t kWideLineWidth = 79;

// The line width for a version word ((minor | major << 8) << 16 | service pack << 8).
uint32_t LineWidthFor(uint32_t versionWord);

class Console
{
  public:
    Console(NtLayer& layer, uint32_t width, bool emptyLinesShown = false)
        : m_layer(layer), m_width(width), m_emptyLinesShown(emptyLinesShown)
    {
    }
    [[nodiscard]] uint32_t Width() const { return m_width; }
    void SetWidth(uint32_t width) { m_width = width; }
    [[nodiscard]] bool EmptyLinesShown() const { return m_emptyLinesShown; }
    void Display(const wchar_t* text);
    // Formats into at most 2048 characters, pads to the line width, displays.
    void DisplayFormatted(const wchar_t* format, ...);
    // "\r\n\r\n" the first time in a run, nothing afterwards.
    void EmptyLines();
    // The Translation text of the key (or its default), padded, as "\r\n%s".
    void MessageLine(NtIniFile* ini, const wchar_t* key);
    // Appends blanks until the text is as long as the line width (at most capacity - 1).
    void Pad(wchar_t* text, uint32_t capacity) const;

  private:
    NtLayer& m_layer;
    uint32_t m_width;
    bool m_emptyLinesShown;
};
} // namespace bootcompact
