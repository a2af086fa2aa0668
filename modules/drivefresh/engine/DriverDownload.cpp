#include "modules/drivefresh/engine/DriverDownload.h"

#include "foundation/web/HttpUrl.h"

#include <windows.h>

#include <objbase.h>

#include <cwctype>

namespace drivefresh
{
namespace
{
constexpr wchar_t kInvalidCharacters[] = L"<>:\"/\\|?*";
constexpr wchar_t kFallbackName[] = L"driver";
constexpr int kFolderTries = 8;

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && _wcsicmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

bool IsReservedDeviceName(const std::wstring& name)
{
    // The device names hold before any extension: "con.txt" names the console too.
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (const wchar_t* reserved : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (_wcsicmp(base.c_str(), reserved) == 0)
            return true;
    return base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0) &&
           base[3] >= L'0' && base[3] <= L'9';
}
} // namespace

std::wstring DownloadFileNameFor(const std::wstring& packageName, const std::wstring& url)
{
    std::wstring name;
    for (const wchar_t c : packageName)
        name += (c < 32 || std::wcschr(kInvalidCharacters, c) != nullptr) ? L'_' : c;
    for (size_t at = name.find(L".."); at != std::wstring::npos; at = name.find(L".."))
        name.replace(at, 2, L"_");
    // Windows drops trailing dots and blanks: the name written would not be the name checked.
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    while (!name.empty() && name.front() == L' ')
        name.erase(0, 1);
    if (name.empty())
        name = kFallbackName;
    if (IsReservedDeviceName(name))
        name.insert(0, L"_");
    return name + (EndsWithNoCase(HttpUrl::DownloadFileName(url), L".msi") ? L".msi" : L".exe");
}

std::wstring MakeDownloadFolder(const std::wstring& temporaryFolder)
{
    for (int attempt = 0; attempt < kFolderTries; ++attempt)
    {
        GUID guid = {};
        wchar_t text[64] = {};
        if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, static_cast<int>(std::size(text))) == 0)
            return {};
        const std::wstring folder = temporaryFolder + L"drivefresh-" + std::wstring(text + 1, text + 37) + L"\\";
        // Made here, so nobody else's folder or link: an existing name is another try.
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}
} // namespace drivefresh
