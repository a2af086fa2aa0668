#pragma once
// Where the running code lives. The library is compiled into every program
// and DLL, so "own module" is the deliverable that holds this copy of it.
#include "foundation/text/KvString.h"

#include <windows.h>

// Full path of the running program's file (the process's main module).
KvString GetProgramFilePath();
// Full path of the program or DLL file whose code calls this.
KvString GetOwnModulePath();
// The handle of the program or DLL whose code calls it (its resources: dialog templates).
HMODULE GetOwnModuleHandle();
