#pragma once
// Whether a restore target lies on a volume files are recovered from: writing
// there would overwrite the clusters being recovered. Volumes are compared by
// identity, so a mount point, a substituted drive or a share onto a source
// volume counts as that volume; a target whose volume is unknown counts too.
#include <functional>
#include <string>
#include <vector>

namespace filerescue
{
using VolumeIdentityReader = std::function<std::wstring(const std::wstring& path)>;

// sourceRoots: drive roots such as "S:\"; identity gives a path's volume identity.
[[nodiscard]] bool LiesOnASourceVolume(const std::wstring& target, const std::vector<std::wstring>& sourceRoots,
                                       const VolumeIdentityReader& identity);
// Case-insensitive, code unit by code unit.
[[nodiscard]] bool SameVolumeText(const std::wstring& a, const std::wstring& b);
} // namespace filerescue
