#pragma once
// The software update page's rules, apart from its windows: which view it
// shows, the sort key of a header's click, the order of two product rows by
// a sort key, the installer's command line, the name a download takes, the
// usage label and the columns of a row and its headers.
#include <windows.h>

#include <string>

namespace softrefresh
{
// The all-OK line only when nothing was found and nothing is ignored.
bool ShowsAllOk(double level, int ignoredCount);

enum class ProductColumn : int
{
    Name = 0,
    InstalledVersion = 2,
    LatestVersion = 4,
    State = 6,
};

// The four headers sort with one shared SortHeader (the name column opens
// with the triangle down). The rows' sort key of a click: the column's, one
// more while the shared flag is set.
int ProductSortKey(ProductColumn column, bool flipped);

// What a row's order rests on.
struct ProductRowOrder
{
    bool updateRow = false; // else a row of an ignored program
    std::wstring name;
    std::wstring installedVersion;
    std::wstring latestVersion;
    std::wstring state;
};

// Whether row may stay after other under the key. Texts compare ordinally;
// even keys want row's field greater or equal, odd keys less or equal. Keys
// 4 to 7 between an update and an ignored row answer by kind, and keys the
// fields cannot tell apart (6, 7 between update rows; 4 to 7 between ignored
// rows) keep the order.
bool IsProductRowInOrderAfter(const ProductRowOrder& row, const ProductRowOrder& other, int key);

// The installer's start: a Windows Installer package (".MSI" in any case)
// through msiexec, anything else as the program itself; the path quoted.
struct InstallCommand
{
    std::wstring commandLine;
    bool package = false; // msiexec runs with the module's own token, an installer not elevated
};
InstallCommand MakeInstallCommand(const std::wstring& path);

// The downloaded installer's file name: the URL's last segment, made safe.
std::wstring InstallerFileName(const std::wstring& url);

// "%d: %s (%d)" of the latest version id, the name and the product id.
std::wstring UsageLabel(int latestVersionId, const std::wstring& name, int productId);

// Where a row's version, state and button columns stand from the right edge
// of the list (less its scroll-bar space); the page's headers stand over them.
struct ProductColumns
{
    int installedLeft = 0;
    int latestLeft = 0;
    int stateLeft = 0;
    int buttonsLeft = 0;
    int ignoreLeft = 0;
};
constexpr int kProductNameLeft = 65;
constexpr int kInstalledOffset = 545;
constexpr int kLatestOffset = 395;
constexpr int kStateOffset = 235;
constexpr int kIgnoreOffset = 75;
ProductColumns PlaceProductColumns(int right, int scrollSpace, int columnWidth);
} // namespace softrefresh
