#pragma once
// The product page's rules without a window: its height in the page stack,
// the header after a run of the whole product, and the page's product name.
#include "platform/PlatformString.h"

#include <functional>

namespace ProductPage
{
constexpr int kMinimumHeight = 512;

// The page fills a page stack taller than its minimum, else keeps the minimum.
int PageHeight(bool stackHasWindow, int stackHeight);

enum class Band
{
    kYellow,
    kRed,
    kGreen,
};

// What the header shows once a run of the whole product ended.
struct Header
{
    bool changes = false;      // false: the product is idle or still working, the header stays
    Band band = Band::kYellow; // only when changes
    int symbolFrame = 0;       // 0 problems or cancelled, 1 all fine
    bool cancelText = false;   // the cancel headline instead of the result description
};
Header HeaderAfterRun(int productState, double level);

// The page name: the product configuration's "dashboard" entry named after
// the title without any "%", else the title; placeholders expanded, every
// "%" removed, upper-cased unless a style sets the look.
using ConfigLookup = std::function<CString(const CString& key, const CString& fallback)>;
using Expander = std::function<void(CString& text)>;
CString PageName(const CString& title, const ConfigLookup& lookup, const Expander& expand, bool upperCase);
// A text of the language file with one "%s" for the argument. Any other
// directive makes the pattern unusable: the plain pattern comes back and ok is false.
CString FormatWithOneText(const CString& pattern, const CString& argument, bool* ok);
} // namespace ProductPage
