#include "modules/common/software/AdminPage.h"

#include <windows.h>

namespace software
{
namespace
{
constexpr wchar_t kAdminPath[] = L"/zosvc/administration/editSoftware/";
constexpr wchar_t kHttps[] = L"https://";
} // namespace

std::wstring AdminEditUrl(const std::wstring& adminTarget, int productId)
{
    const size_t scheme = std::char_traits<wchar_t>::length(kHttps);
    if (adminTarget.size() <= scheme || _wcsnicmp(adminTarget.c_str(), kHttps, scheme) != 0)
        return {};
    const std::wstring host = adminTarget.substr(scheme, adminTarget.find_first_of(L"/?#", scheme) - scheme);
    // A user part could send the browser elsewhere than the host it seems to name.
    if (host.empty() || host.find_first_of(L"@\\ ") != std::wstring::npos)
        return {};
    return kHttps + host + kAdminPath + std::to_wstring(productId);
}
} // namespace software
