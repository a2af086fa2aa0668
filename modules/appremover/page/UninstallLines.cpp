/*
 * Turns the database's entries into the page's lines and carries the ticks across a rebuild.
 * TickedKeys reads the product keys from the old lines, and MakeUninstallLines sets those ticks
 * again on the new ones. Line positions change with sorting and refreshing, so the product key is
 * what identifies a program.
 */
#include "modules/appremover/page/UninstallLines.h"

#include "toolkit/controls/ZoListModel.h"

#include <algorithm>

namespace appremover
{
namespace
{
UninstallRowOrder OrderOf(const UninstallLine& line)
{
    UninstallRowOrder order;
    order.separator = line.separator;
    order.category = line.category;
    // False for separators and for programs without a key.
    order.hasEntry = !line.separator && !line.entry.ProductKey.empty();
    order.name = line.entry.DisplayName;
    order.manufacturer = line.entry.Manufacturer;
    order.size = line.entry.Size;
    return order;
}
} // namespace

std::vector<UninstallLine> MakeUninstallLines(const std::vector<software::UninstallEntry>& entries,
                                              const std::vector<std::wstring>& tickedKeys)
{
    std::vector<UninstallLine> lines;
    lines.reserve(entries.size() + 8);
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const software::UninstallEntry& entry = entries[index];
        // Only neighbours are compared, so the entries must arrive grouped by category. Categories
        // 1, 1, 2 give four lines: two programs, a separator carrying 2, and the last program.
        if (index > 0 && entry.Category != entries[index - 1].Category)
        {
            UninstallLine separator;
            separator.separator = true;
            separator.category = entry.Category;
            lines.push_back(std::move(separator));
        }
        UninstallLine line;
        line.category = entry.Category;
        line.entry = entry;
        // A bad program is ticked even if its key is not among the remembered ones.
        line.ticked = entry.Category == software::kUninstallCategoryBad ||
                      std::find(tickedKeys.begin(), tickedKeys.end(), entry.ProductKey) != tickedKeys.end();
        lines.push_back(std::move(line));
    }
    return lines;
}

void SortUninstallLines(std::vector<UninstallLine>& lines, int kind)
{
    // The list's own stable bubble sort: equal lines keep their order, as the rows always had it.
    ZoList::SortByOrder(lines, OrderOf, [kind](const UninstallRowOrder& line, const UninstallRowOrder& previous) {
        return IsUninstallRowInOrderAfter(line, previous, kind);
    });
}

std::vector<std::wstring> TickedKeys(const std::vector<UninstallLine>& lines)
{
    std::vector<std::wstring> keys;
    // An empty key could not tell one program from another after a rebuild, so such a line's tick
    // is not remembered.
    for (const UninstallLine& line : lines)
        if (!line.separator && line.ticked && !line.entry.ProductKey.empty())
            keys.push_back(line.entry.ProductKey);
    return keys;
}

int FindLine(const std::vector<UninstallLine>& lines, const std::wstring& productKey)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].separator && lines[i].entry.ProductKey == productKey)
            return static_cast<int>(i);
    return -1;
}
} // namespace appremover
