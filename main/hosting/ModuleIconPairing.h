#pragma once
// Which of a bundle's module icon rectangles belongs to which loaded
// sub-module. The bundle lists one rectangle per sub-module it names, loaded
// or not; the product holds records only for the sub-modules that loaded, so
// pairing by position would shift every icon after a missing one.
//
//   std::vector<int> pick = PairModuleIcons(names, rects.size(), loadedIdentifiers);
//   if (pick[i] >= 0) record[i].iconRect = rects[pick[i]];
#include "foundation/text/KvString.h"

#include <cstddef>
#include <vector>

// For every loaded identifier, the index of its rectangle, -1 for none.
// With names (as many as rectangles) the identifier is matched by name,
// ignoring case. Without usable names a record takes the rectangle at its own
// position, but only when there are as many rectangles as records: any other
// count leaves every icon empty rather than showing a neighbour's.
std::vector<int> PairModuleIcons(const std::vector<KvString>& listedNames, size_t rectCount,
                                 const std::vector<KvString>& loadedIdentifiers);
