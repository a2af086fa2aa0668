/*
 * Maps a root and path below the sandbox key in HKEY_CURRENT_USER when one is set, and otherwise
 * returns both unchanged.
 */
#include "modules/regscrub/categories/RegistryLocations.h"

#include "modules/common/regtools/RegistryAccess.h"

namespace regscrub
{

RegLocation RegistryLocations::Map(HKEY root, const std::wstring& path) const
{
    if (m_sandbox.empty())
    {
        return {root, path};
    }
    std::wstring mapped = m_sandbox + L"\\" + regtools::GetHKeyName(root);
    if (!path.empty())
    {
        mapped += L"\\" + path;
    }
    return {HKEY_CURRENT_USER, mapped};
}

} // namespace regscrub
