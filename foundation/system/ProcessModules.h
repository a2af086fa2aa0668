#pragma once
// Which modules a process has loaded.
#include "foundation/text/KvString.h"

#include <windows.h>

// The handle of a module of this process whose file name is fileName (any
// case) and whose folder is the system folder; null when there is none. A DLL
// of a system name loaded from another folder does not count.
HMODULE GetSystemModuleHandle(const KvString& fileName);

// True when the process can be opened and one of its modules has that file name (any case).
[[nodiscard]] bool IsModuleLoadedInProcess(DWORD processId, const KvString& fileName);
