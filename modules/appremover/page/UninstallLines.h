#pragma once
// The uninstall page's lines: what each program (or category separator) of
// the list shows and whether it is ticked, held by the page for every item
// while only the rows on screen show some of them. What a line needs once
// (its place in a group, its icon, its height) is settled when the list is
// built, never when a row shows it.
#include "modules/appremover/page/UninstallPageRules.h"
#include "modules/common/software/SoftwareProductRecord.h"

#include <string>
#include <vector>

namespace appremover
{
struct UninstallLine
{
    bool separator = false; // opens a category's group
    int category = software::kUninstallCategoryOrdinary;
    software::UninstallEntry entry; // a program's, as the list gave it
    bool ticked = false;
    std::wstring icon; // the program's own picture file, already loaded; empty: the atlas's stand-in
    int height = 0;
};

// The entries' lines in list order, a separator before every group but the first (whose name
// stands in the page's label); the programs of ticked keys start ticked, the bad ones too.
std::vector<UninstallLine> MakeUninstallLines(const std::vector<software::UninstallEntry>& entries,
                                              const std::vector<std::wstring>& tickedKeys);
// The lines in the order of a header's sort kind, no line leaving its group.
void SortUninstallLines(std::vector<UninstallLine>& lines, int kind);
// The keys of the ticked programs.
std::vector<std::wstring> TickedKeys(const std::vector<UninstallLine>& lines);
// The line of the program with that key; -1 when there is none.
int FindLine(const std::vector<UninstallLine>& lines, const std::wstring& productKey);
} // namespace appremover
