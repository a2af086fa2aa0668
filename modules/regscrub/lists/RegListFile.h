#pragma once
// The hand-edited black and white list files: UTF-16LE text, a "[RegList]"
// section line, then one entry a line as key, value, options (fields may be
// quoted to hold commas). Options: -case, -nocase, -placeholder, -noplaceholder.
#include "modules/regscrub/lists/RecordStringList.h"

#include <string>

namespace regtools
{
class MyLogfile;
}

namespace regscrub
{

enum MatchType : uint32_t
{
    MatchExact = 0,
    MatchNoCase = 1,
    MatchPrefix = 2,
    MatchWildcardPattern = 3,
};

// One parsed list line; an empty text means no entry.
struct RegListEntry
{
    std::wstring text;
    uint32_t matchType = MatchExact;
};

// Parses one line behind the section line.
[[nodiscard]] RegListEntry ParseRegListLine(const std::wstring& line);

// Entries added to store; 0 also for a missing, short or non-UTF-16LE file.
int LoadRegList(RecordStringList& store, const wchar_t* path, regtools::MyLogfile* log = nullptr);

} // namespace regscrub
