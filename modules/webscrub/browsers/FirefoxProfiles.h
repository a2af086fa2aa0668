#pragma once
// Which Firefox profile the cleaner works on: the one the browser itself
// starts with. The browser's own install section (in profiles.ini, or in
// installs.ini beside it) names it first; older files mark it Default=1; a
// file with neither starts the first profile listed.
//
// The list is a file the user can write while the cleaner may run elevated:
// a relative path that climbs out of the Firefox folder is refused, and an
// absolute one only counts when it lies, links resolved, inside the user's
// own folder.
#include <string>

namespace webscrub
{
struct FirefoxProfile
{
    // With a trailing backslash; empty when the choice was refused.
    std::wstring folder;
    // The profile's disk cache (cache2\entries\); empty when refused or unknown.
    std::wstring cacheFolder;
    // What reads and clears may not leave: the Firefox folder for a relative
    // profile, the profile itself for an absolute one.
    std::wstring allowedFolder;
    // Why this profile, for the trace.
    std::wstring reason;
};

// firefoxFolder: <roaming>\mozilla\firefox\; localFirefoxFolder:
// <local>\mozilla\firefox\ (may be empty); userFolder: the user's own folder,
// in long form, where an absolute profile may lie.
[[nodiscard]] FirefoxProfile ChooseFirefoxProfile(const std::wstring& firefoxFolder,
                                                  const std::wstring& localFirefoxFolder,
                                                  const std::wstring& userFolder);
} // namespace webscrub
