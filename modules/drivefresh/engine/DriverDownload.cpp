/*
 * Builds an installer's file name by cleaning the package's name and adding the one of two
 * extensions that the URL calls for.
 */
#include "modules/drivefresh/engine/DriverDownload.h"

#include "foundation/web/DownloadedFile.h"
#include "foundation/web/HttpUrl.h"

#include <windows.h>

namespace drivefresh
{
namespace
{
constexpr wchar_t kFallbackName[] = L"driver";

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && _wcsicmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}
} // namespace

std::wstring DownloadFileNameFor(const std::wstring& packageName, const std::wstring& url)
{
    // A URL name of "Setup.MSI" gives ".msi"; "setup.zip" gives ".exe".
    return SafeFileName(packageName, kFallbackName) +
           (EndsWithNoCase(HttpUrl::DownloadFileName(url), L".msi") ? L".msi" : L".exe");
}
} // namespace drivefresh
