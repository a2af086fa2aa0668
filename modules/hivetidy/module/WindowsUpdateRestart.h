#pragma once
// Whether Windows Update waits for a restart: its "RebootRequired" key holds
// values, or "UpdateExeVolatile" is 1, 2 or 3. A compaction prepared now
// would meet the update's own work at the next boot.
#include <windows.h>

#include <string>

namespace hivetidy
{
// software is the path of the SOFTWARE key below root (tests give a sandbox
// that mirrors it); both keys are read in the 64-bit view.
[[nodiscard]] bool IsWindowsUpdateRestartPending(HKEY root = HKEY_LOCAL_MACHINE,
                                                 const std::wstring& software = L"SOFTWARE");
} // namespace hivetidy
