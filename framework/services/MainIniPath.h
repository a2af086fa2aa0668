#pragma once
// Where the main program keeps its per-user ini file; the tray program reads
// the installed version from the same file.
#include "foundation/text/KvString.h"

// The per-user ini file of the main program (section "AppHasRun" and such):
// [install] MainIniPath when its folder exists; else <UserContentPath or the
// temporary folder>\<RegKey, default "Altivo">.ini. A relative path is taken
// below the program folder.
KvString GetMainIniPath();
