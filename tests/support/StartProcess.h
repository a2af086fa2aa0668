#pragma once

#include <windows.h>

namespace TestSupport
{
// CreateProcessW, started again when Wine fails to spawn the new process for a
// moment on a loaded machine (ERROR_INTERNAL_ERROR): the program never ran, so
// a second start is the same run. Any other failure is answered at once.
bool StartProcess(const wchar_t* application, wchar_t* commandLine, bool inheritHandles, DWORD flags,
                  const wchar_t* folder, STARTUPINFOW* startup, PROCESS_INFORMATION* process);
} // namespace TestSupport
