#pragma once
// Named semaphores as cross-process markers: a name exists exactly as long as
// some process holds a handle to it. Nobody waits on them; they are only
// tested by name.
#include <windows.h>

namespace AltivoSemaphore
{
// A main program is running (created by the normal start).
constexpr wchar_t kInstance[] = L"{5D6FD915-70AF-41BD-946A-26B3D0741E8E}";
// The main dialog has been shown.
constexpr wchar_t kWindowShown[] = L"{94D3CE2E-F969-4042-B633-F19B1F230BE1}";
// The tray program Vidararid is running (created by the tray program).
constexpr wchar_t kTray[] = L"{77C3E166-0AB9-4675-BFC5-C8256306F575}";
} // namespace AltivoSemaphore

// True when a semaphore of that name can be opened for reading its security.
[[nodiscard]] bool SemaphoreExists(const wchar_t* name);
// Creates (or opens) the semaphore with count 0 and maximum 1; the handle is
// kept until the process ends. True when a handle was obtained.
[[nodiscard]] bool CreateNamedSemaphore(const wchar_t* name);
// Releases an existing semaphore once. True when it does not exist or the
// release succeeded; nothing is ever created.
[[nodiscard]] bool ReleaseNamedSemaphore(const wchar_t* name);
