#pragma once
// Making sure the installation's tray program runs, for the remote road.
#include "foundation/paths/KvPath.h"

#include <windows.h>

namespace TrayStarter
{
// For a module DLL at <installation>\modules\<Name>\<Name>.dll: <installation>\Vidararid.exe.
KvOSAL::KvPath TrayProgramPath(const KvString& moduleDllPath);
// The installation's IPC library: <installation>\modules\common\Wirecall32.dll.
KvOSAL::KvPath IpcLibraryPath(const KvString& moduleDllPath);

// True while a process runs the tray program at trayPath (not merely one of that name).
[[nodiscard]] bool IsTrayRunning(const KvOSAL::KvPath& trayPath);
// Asks Windows to start the tray: its scheduled task, or its Run entry on Windows 2000 and XP.
void StartVidararidTask();
// True when the tray runs, after starting it (task, then the program itself,
// then up to 20 more tries 250 ms apart) when asked to. A tray this call
// started itself is remembered by the id of the process it created.
[[nodiscard]] bool EnsureVidararidRunning(const KvOSAL::KvPath& trayPath, bool startIfNeeded);
} // namespace TrayStarter
