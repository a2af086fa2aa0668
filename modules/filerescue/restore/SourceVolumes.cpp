/*
 * Compares the volume of a restore target with each source root, by identity and by drive letter.
 */
#include "modules/filerescue/restore/SourceVolumes.h"

#include <windows.h>

namespace filerescue
{
bool SameVolumeText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool LiesOnASourceVolume(const std::wstring& target, const std::vector<std::wstring>& sourceRoots,
                         const VolumeIdentityReader& identity)
{
    if (sourceRoots.empty())
        return false;
    const std::wstring targetVolume = identity(target);
    const std::wstring targetDrive = target.size() >= 2 && target[1] == L':' ? target.substr(0, 2) + L"\\" : L"";
    for (const std::wstring& root : sourceRoots)
    {
        // An unknown target volume already counts at the first root. The drive text is compared as
        // well, so a target "s:\out" matches the root "S:\" even when the two identities differ.
        if (targetVolume.empty() || SameVolumeText(identity(root), targetVolume) || SameVolumeText(root, targetDrive))
            return true;
    }
    return false;
}
} // namespace filerescue
