/*
 * Holds the page's decisions as plain functions without windows or state. ProductSortKey turns a
 * header click into a key from 0 to 7, and IsProductRowInOrderAfter reads that key back to pick a
 * field and a direction. The rest shape the installer's command line, names and column positions.
 */
#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "foundation/web/DownloadedFile.h"

#include <cwctype>

namespace softrefresh
{
namespace
{
constexpr wchar_t kPackageEnd[] = L".MSI";

// CompareStringOrdinal answers 1, 2 or 3, so taking off CSTR_EQUAL (2) gives -1, 0 or 1. Versions
// compare as text: "10.0" comes before "9.0".
int Compare(const std::wstring& left, const std::wstring& right)
{
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), FALSE) -
           CSTR_EQUAL;
}

const std::wstring& Field(const ProductRowOrder& row, int key)
{
    switch (key / 2)
    {
    case 1:
        return row.installedVersion;
    case 2:
        return row.latestVersion;
    case 3:
        return row.state;
    default:
        return row.name;
    }
}
} // namespace

bool ShowsAllOk(double level, int ignoredCount)
{
    return level <= 0 && ignoredCount == 0;
}

int ProductSortKey(ProductColumn column, bool flipped)
{
    return static_cast<int>(column) + (flipped ? 1 : 0);
}

bool IsProductRowInOrderAfter(const ProductRowOrder& row, const ProductRowOrder& other, int key)
{
    if (key < 0 || key > 7)
        return true;
    if (key >= 4)
    {
        if (row.updateRow != other.updateRow)
        {
            // An update row after an ignored row only on the odd (reversed) keys.
            const bool reversed = key % 2 == 1;
            return row.updateRow ? reversed : !reversed;
        }
        if (!row.updateRow || key >= 6)
            return true;
    }
    const int order = Compare(Field(row, key), Field(other, key));
    return key % 2 == 0 ? order >= 0 : order <= 0;
}

InstallCommand MakeInstallCommand(const std::wstring& path)
{
    std::wstring upper = path;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    const size_t end = std::char_traits<wchar_t>::length(kPackageEnd);
    // The length test comes first, since a path shorter than four characters would make the start
    // position wrap.
    const bool package = upper.size() >= end && upper.compare(upper.size() - end, end, kPackageEnd) == 0;
    const std::wstring quoted = L"\"" + path + L"\"";
    return {package ? L"msiexec.exe /i " + quoted : quoted, package};
}

std::wstring InstallerFileName(const std::wstring& url)
{
    return SafeFileNameFromUrl(url, L"setup.exe");
}

std::wstring UsageLabel(int latestVersionId, const std::wstring& name, int productId)
{
    return std::to_wstring(latestVersionId) + L": " + name + L" (" + std::to_wstring(productId) + L")";
}

// Right edges stay fixed, and a wider column grows to the left. With right 1000, no scroll space
// and width 150, the lefts are 305, 455 and 615, buttons 775, ignore 925.
ProductColumns PlaceProductColumns(int right, int scrollSpace, int columnWidth)
{
    ProductColumns columns;
    const int edge = right - scrollSpace;
    columns.installedLeft = edge - columnWidth - kInstalledOffset;
    columns.latestLeft = edge - columnWidth - kLatestOffset;
    columns.stateLeft = edge - columnWidth - kStateOffset;
    columns.ignoreLeft = edge - kIgnoreOffset;
    columns.buttonsLeft = columns.ignoreLeft - columnWidth;
    return columns;
}
} // namespace softrefresh
