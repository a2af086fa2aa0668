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

std::optional<unsigned> RefusalThrottle::Count(Window& window, DWORD nowMs)
{
    // Unsigned tick arithmetic: right across the wrap-around of the tick count.
    if (nowMs - window.startMs < kIntervalMs)
    {
        ++window.unlogged;
        return std::nullopt;
    }
    const unsigned unlogged = window.unlogged;
    window = Window{nowMs, 0};
    return unlogged;
}

std::optional<RefusalThrottle::Line> RefusalThrottle::Refused(const std::wstring& image, DWORD nowMs)
{
    const std::wstring key = Key(image);
    if (auto found = m_windows.find(key); found != m_windows.end())
    {
        const std::optional<unsigned> unlogged = Count(found->second, nowMs);
        return unlogged ? std::optional<Line>(Line{*unlogged, false}) : std::nullopt;
    }
    if (m_windows.size() >= kImagesKept)
    {
        // Only a window whose minute is over and that holds no count can go:
        // its image would get a line at its next refusal anyway.
        const auto spent = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& entry) {
            return nowMs - entry.second.startMs >= kIntervalMs && entry.second.unlogged == 0;
        });
        if (spent == m_windows.end())
        {
            if (!m_together)
            {
                m_together = Window{nowMs, 0};
                return Line{0, true};
            }
            const std::optional<unsigned> unlogged = Count(*m_together, nowMs);
            return unlogged ? std::optional<Line>(Line{*unlogged, true}) : std::nullopt;
        }
        m_windows.erase(spent);
    }
    m_windows.emplace(key, Window{nowMs, 0});
    return Line{0, false};
}
