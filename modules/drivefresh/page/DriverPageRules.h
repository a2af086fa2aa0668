#pragma once
// The driver page's rules, apart from its windows: which of its three views
// it shows, the pending installation's text, the sort key of a header's
// click, and the order of two package rows by a sort key.
#include "modules/drivefresh/engine/DriverRecords.h"

#include <string>

namespace drivefresh
{
enum class DriverPageView
{
    PendingInstallation, // a recorded installation still waits for a restart: a note and Skip
    PackageList,
    AllClear,
};

// The list needs a level above 0 and packages; a judged installation that
// still needs a restart shows its note instead.
DriverPageView ChoosePageView(double level, size_t packageCount, bool pendingJudged, PendingInstallStatus status);

// "IDS_GUI_ACTIVEINST" with the name, or "IDS_GUI_ACTIVEINST_MULTI" with the
// name and the total restarts when those are more than 1: the chosen pattern's
// "%s" becomes the name and its "%d" the restarts.
std::wstring PendingInstallationText(const std::wstring& single, const std::wstring& multi, const std::wstring& name,
                                     int totalRestarts);

enum class DriverColumn : int
{
    Name = 0,
    Class = 1,
    Status = 2,
};

// The three headers sort with one shared SortHeader: the list opens by name,
// ascending (the triangle down). A click's rows' sort key (0 to 5): two per
// column, the second one descending, while the shared flag is set.
int DriverSortKey(DriverColumn column, bool descending);

// What a row's order rests on.
struct DriverRowOrder
{
    bool hasPackage = false;
    std::wstring name;
    std::wstring deviceClass;
    bool ignored = false;
};

// Whether row stays after previous under the key: 0/1 name, 2/3 class
// (compared case-sensitively; ties stay), 4/5 status (open before ignored,
// the other way when descending; ties stay). Rows without a package, and
// other keys, stay where they are.
bool IsRowInOrderAfter(const DriverRowOrder& row, const DriverRowOrder& previous, int key);

// The package's page of the service's administration, always over https on
// the host of the driver database's address; empty when that has no host.
std::wstring AdminPageUrl(const std::wstring& serviceUrl, int packageId);
} // namespace drivefresh
