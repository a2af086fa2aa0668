#pragma once
// The raw walk every folder benchmark is measured against: FindFirstFileExW
// with basic information and large fetch, one listing per folder, nothing more.
#include <cstdint>
#include <string>

namespace bench
{
// The files below folder (which ends with a backslash), sub-folders included;
// their bytes added to *bytes when given.
size_t RawFolderWalk(const std::wstring& folder, uint64_t* bytes = nullptr);
} // namespace bench
