/*
 * Finds or makes a program's PNG icon in the store folder. A PNG already there wins; otherwise a
 * source is chosen in steps, from the recorded icon, for MSIEXEC uninstallers from the Installer
 * cache, and then from the main program file, and is saved as the PNG. A listing taken once by the
 * caller can replace the query for the PNG, and its keys are held in lower case so that lookups
 * ignore case.
 */
#include "modules/common/software/ProductIcons.h"

#include "foundation/system/Environment.h"
#include "modules/common/software/ScanText.h"
#include "platform/Handles.h"
#include "toolkit/images/IconFile.h"

#include <windows.h>

#include <algorithm>

namespace software
{
namespace
{
constexpr wchar_t kPngExtension[] = L".png";

bool Exists(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c + (L'a' - L'A'));
    return text;
}
} // namespace

StoreIconListing::StoreIconListing(const std::wstring& storeFolder)
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileExW((storeFolder + L"*" + kPngExtension).c_str(), FindExInfoBasic,
                                                   &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search)
        return;
    const size_t extension = std::char_traits<wchar_t>::length(kPngExtension);
    do
    {
        const std::wstring name = found.cFileName;
        // The pattern also finds short names: only a long name ending so is a program's icon.
        if (name.size() > extension && _wcsicmp(name.c_str() + name.size() - extension, kPngExtension) == 0)
            m_keys.insert(LowerAscii(name.substr(0, name.size() - extension)));
    } while (FindNextFileW(search.Get(), &found));
}

bool StoreIconListing::Has(const std::wstring& productKey) const
{
    // Product keys are digests in lower case already: asked as they are.
    if (std::none_of(productKey.begin(), productKey.end(), [](wchar_t c) { return c >= L'A' && c <= L'Z'; }))
        return m_keys.count(productKey) != 0;
    return m_keys.count(LowerAscii(productKey)) != 0;
}

std::wstring ProductCodeOf(const std::wstring& text)
{
    const size_t open = text.find(L'{');
    const size_t close = open == std::wstring::npos ? std::wstring::npos : text.find(L'}', open);
    return close == std::wstring::npos ? std::wstring() : text.substr(open, close - open + 1);
}

std::wstring ResolveProductIcon(const SoftwareProductRecord& record, const std::wstring& storeFolder,
                                const StoreIconListing* icons)
{
    // The listing is a snapshot: a PNG saved further down is not added to it, so the same key
    // still counts as not listed on a later call.
    const bool listed = icons != nullptr && icons->Has(record.ProductKey);
    // A program known to have no icon, as most are on a rescan, needs no path made.
    if (icons != nullptr && !listed && record.IconPath == kNoIcon)
        return kNoIcon;
    const std::wstring png = storeFolder + record.ProductKey + kPngExtension;
    if (icons != nullptr ? listed : Exists(png))
        return png;
    // Reached without a listing: the PNG was looked for first, so a PNG on disk outranks a
    // recorded "NON".
    if (record.IconPath == kNoIcon)
        return kNoIcon;

    // Compared upper-cased, but opened by the name as written: see ApplySilentRules.
    std::wstring source = TrimSet(TrimBlanks(record.IconPath), L"\"");
    if (!source.empty())
    {
        ReplaceAll(source, L"\"", L"");
        // The last comma parts the file from the icon's index: "C:\App\a.exe,2" saves icon 2 of
        // a.exe. On success the PNG itself becomes the source; on failure the source is emptied,
        // which lets the steps below choose another.
        const size_t comma = source.find_last_of(L',');
        if (comma != std::wstring::npos)
        {
            const int index = _wtoi(TrimBlanks(source.substr(comma + 1)).c_str());
            source = ::SaveIconAsPNG(source.substr(0, comma), png, index) ? png : std::wstring();
        }
    }
    const std::wstring uninstaller = Upper(record.UninstallerPath);
    if (source.empty() && uninstaller.find(L"MSIEXEC") != std::wstring::npos)
    {
        // Windows Installer keeps a product's icons in its own cache folder.
        const std::wstring code = ProductCodeOf(record.UninstCmd.empty() ? record.UninstallerPath : record.UninstCmd);
        const std::wstring cache = ExpandEnvironment(L"%WINDIR%") + L"\\Installer\\" + code;
        for (const wchar_t* pattern : {L"\\*.exe", L"\\*.ico"})
        {
            // Without a product code the path would be the Installer folder itself, where a file
            // found could belong to another product.
            if (code.empty())
                break;
            WIN32_FIND_DATAW found{};
            const UniqueFindHandle search(FindFirstFileW((cache + pattern).c_str(), &found));
            if (search)
            {
                source = cache + L"\\" + found.cFileName;
                break;
            }
        }
        if (source.empty())
            source = record.ExePath;
    }
    // An icon taken from the uninstaller's own file gives way to the main program only when
    // ExeValue is above 10; at 10 or below the uninstaller's icon is kept.
    if (source.empty() || !Exists(source) ||
        (uninstaller.find(Upper(source)) != std::wstring::npos && record.ExeValue > 10))
        source = record.ExePath;
    if (source.empty() || !Exists(source))
        return kNoIcon;
    return ::SaveIconAsPNG(source, png, 0) ? png : kNoIcon;
}
} // namespace software
