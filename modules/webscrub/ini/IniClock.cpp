/*
 * Returns the system tick or that of a replacement source.
 */
#include "modules/webscrub/ini/IniClock.h"

#include <atomic>

namespace webscrub
{
namespace
{
std::atomic<IniTickSource> g_source{nullptr};
}

DWORD IniTickNow()
{
    // Loaded once, so that the pointer tested is the pointer called.
    const IniTickSource source = g_source.load();
    return source ? source() : GetTickCount();
}

void SetIniTickSource(IniTickSource source)
{
    g_source.store(source);
}
} // namespace webscrub
