#pragma once
// The question a change asks when Windows set no restore point before it:
// go on without one, or stop. Asked on the window thread, over the owner,
// with the texts "IDS_NO_SYSTEMRESTOREPOINT_POSSIBLE_*" of the module's
// section. Only the first button goes on; the second, a closed box or a box
// that could not be shown stop.
#include <windows.h>

#include "platform/PlatformString.h"

[[nodiscard]] bool AskGoOnWithoutRestorePoint(HWND owner, const CString& moduleName);
