#pragma once
// Files Windows deletes at the next start: the sources of
// "PendingFileRenameOperations" whose target is empty, lowered, from the
// drive letter on (a leading "\??\" goes away).
#include <string>
#include <vector>

namespace junksweep
{
std::vector<std::wstring> ReadPendingDeletions();
// The value as it stands: pairs of zero-terminated texts; empty when missing.
std::wstring ReadPendingOperationsValue();
// The same rule on the raw value: pairs of zero-terminated texts.
std::vector<std::wstring> ParsePendingDeletions(const std::wstring& multiString);
} // namespace junksweep
