#pragma once
// The registry-tools library: C-style functions on zero-terminated UTF-16
// texts that the registry cleaner, the registry compaction module and the
// check-details view share. Results are 0, false or null on failure; nothing
// throws. Functions that older Windows versions lack are bound by name once
// per process, and a missing one selects the older behaviour.
//
// Start-up of a user such as the registry cleaner engine:
//   InitCaseTables();                        Unicode comparisons from now on
//   SetOSGeneration(GetOSDescription());     Windows generation and 64-bit flags
//   SetStopScan(false);                      at the start of each scan
//   ... EnumerateRegistryKey(...), ResolveFilePath(...), MyLogfile ...
//   FreeCaseTables();                        at shut-down
#include "modules/common/regtools/FileInfo.h"
#include "modules/common/regtools/FilePaths.h"
#include "modules/common/regtools/MyLogfile.h"
#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/RegistryAccess.h"
#include "modules/common/regtools/SystemInfo.h"
#include "modules/common/regtools/TextRoutines.h"
