/*
 * Judges each window of the foreground chain by itself, then picks the one size that counts for
 * the chain. Zero means "not full screen" throughout. The folder test is separate and works on the
 * path text alone, without touching the disk.
 */
#include "cockpit/rules/FullscreenRules.h"

#include <cstdlib>
#include <cwctype>

namespace cockpit
{
namespace
{
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

int FullscreenWindowSize(const FullscreenWindowFacts& window)
{
    if (!window.exists || window.isDesktopOrShell || !window.enabled || !window.visible)
        return 0;
    if (!SameRect(window.windowRect, window.monitorRect))
        return 0;
    // WS_CAPTION is two style bits, one of them WS_BORDER, so both must be set: a window with only
    // a thin border still counts.
    if ((window.style & WS_CAPTION) == WS_CAPTION || (window.style & WS_THICKFRAME) != 0)
        return 0;
    const int width = std::abs(window.windowRect.right - window.windowRect.left);
    const int height = std::abs(window.windowRect.bottom - window.windowRect.top);
    // 1920 by 1080 gives (1080 << 16) + 1920 = 70780800.
    return (height << 16) + width;
}

FullscreenChainResult DecideFullscreenChain(const std::vector<int>& sizes)
{
    FullscreenChainResult result;
    if (sizes.empty())
        return result;
    result.size = sizes[0];
    for (size_t index = 1; index < sizes.size(); ++index)
    {
        // Any parent replaces the foreground's own size: {5, 0, 7} gives 7 at index 2, and {5, 0}
        // gives 0 at index 1.
        result.size = sizes[index];
        result.decidingIndex = index;
        if (result.size != 0)
            break;
    }
    return result;
}

bool IsImageBelowSystemFolder(const std::wstring& imagePath, const std::vector<std::wstring>& folders)
{
    const std::wstring image = Lower(imagePath);
    for (const std::wstring& folder : folders)
    {
        std::wstring prefix = Lower(folder);
        // An empty entry would turn into a lone backslash below and match network paths.
        if (prefix.empty())
            continue;
        if (prefix.back() != L'\\')
            prefix += L'\\';
        if (image.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}
} // namespace cockpit
