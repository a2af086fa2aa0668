#pragma once
// The style file of the stand-in style library, an INI-like text:
//
//   [colors]            KEY = #RRGGBB
//   [ints]              KEY = 12
//   [rects]             KEY = left, top, right, bottom   (atlas parts)
//   [insets]            KEY = left, top, right, bottom   (answered like [rects])
//   [style NAME]        a whole control style, each line optional:
//       font = Roboto           size = 14          bold = 1   italic = 0   underline = 0
//       text = #RRGGBB          background = #RRGGBB | transparent
//       format = 0x25           margins = l, t, r, b
//       image = l, t, r, b      drawmode = 0       insets = l, t, r, b
//       states = #RRGGBB, #RRGGBB, #RRGGBB, #RRGGBB   (normal, hover, pressed, disabled)
//       options = btns_vertical btns_samewidth
//
// Keys are compared exactly. Lines that do not parse are skipped, so a bad
// line never takes its neighbours with it.
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct StyleEntry
{
    std::optional<std::wstring> font;
    std::optional<int> size;
    std::optional<bool> bold, italic, underline;
    std::optional<COLORREF> text;
    std::optional<COLORREF> background;
    bool transparent = false;
    std::optional<UINT> format;
    std::optional<RECT> margins;
    std::optional<RECT> image;
    int drawMode = 0;
    RECT insets{};
    std::vector<COLORREF> states;
    std::optional<std::wstring> options;
};

struct StyleFile
{
    std::map<std::wstring, COLORREF> colors;
    std::map<std::wstring, int> ints;
    std::map<std::wstring, RECT> rects;
    std::map<std::wstring, StyleEntry> styles;
};

// The text of a style file (UTF-8) as tables.
StyleFile ParseStyleFile(const std::string& text);

// "#RRGGBB" as COLORREF 0x00BBGGRR.
std::optional<COLORREF> ParseStyleColor(const std::wstring& text);
// "l, t, r, b".
std::optional<RECT> ParseStyleRect(const std::wstring& text);
