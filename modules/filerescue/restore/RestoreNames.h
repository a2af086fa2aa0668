#pragma once
// Names of restored files. Names come from disk records (the engine's file and
// stream records, the bins' index files) and are never trusted as paths: a
// name is made safe for one path component before it meets the target folder.
#include <string>

namespace filerescue
{
// One path component: separators, ":", wildcards, quotes, pipes and control
// characters become "_", trailing dots and blanks go, a device name (CON, NUL,
// COM1 ...) gets a "_" in front, and an empty result becomes "_".
[[nodiscard]] std::wstring SanitizeFileName(const std::wstring& name);

// The n-th name to try for name: n = 0 is the name itself; engine files take
// "title (n).ext", bin files "title_n.ext".
enum class ClashStyle
{
    Parenthesised,
    Underscored,
};
[[nodiscard]] std::wstring CandidateName(const std::wstring& name, unsigned n, ClashStyle style);
// "report.doc" gives "report.doc.bak".
[[nodiscard]] std::wstring RawCopyName(const std::wstring& name);
} // namespace filerescue
