/*
 * Keeps only a count of uses.
 */
#include "TrackerBinding.h"

namespace
{
int g_uses = 0;
} // namespace

bool BindTracker(const KvString&, int, const KvString&, int)
{
    ++g_uses;
    return false;
}

bool UnbindTracker()
{
    if (--g_uses >= 1)
        return false;
    // A surplus unbind would leave -1; resetting makes the next bind count as 1.
    g_uses = 0;
    return true;
}

bool TrackEvent(const KvString&, const KvString&, const KvString&, const KvString&, const KvString&, int)
{
    return false;
}
