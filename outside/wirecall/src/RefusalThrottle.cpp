#include "outside/wirecall/src/RefusalThrottle.h"

#include <algorithm>
#include <cwctype>

namespace
{
// Image paths compare without regard to case, as the file system does.
std::wstring Key(const std::wstring& image)
{
    std::wstring key = image;
    std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return static_cast<wchar_t>(towupper(c)); });
    return key;
}
} // namespace

std::optional<unsigned> RefusalThrottle::Refused(const std::wstring& image, DWORD nowMs)
{
    const std::wstring key = Key(image);
    auto found = m_windows.find(key);
    if (found == m_windows.end())
    {
        if (m_windows.size() >= kImagesKept)
        {
            // Unsigned tick arithmetic: the window open longest, wrap-around included.
            const auto oldest = std::max_element(m_windows.begin(), m_windows.end(), [&](const auto& a, const auto& b) {
                return nowMs - a.second.startMs < nowMs - b.second.startMs;
            });
            m_windows.erase(oldest);
        }
        m_windows.emplace(key, Window{nowMs, 0});
        return 0u;
    }
    Window& window = found->second;
    if (nowMs - window.startMs < kIntervalMs)
    {
        ++window.unlogged;
        return std::nullopt;
    }
    const unsigned unlogged = window.unlogged;
    window = Window{nowMs, 0};
    return unlogged;
}
