#pragma once
// Where Windows System Restore (rstrui.exe) lives on this system.
#include <string>

// The first candidate that exists: System32, then (for a 32-bit process on
// 64-bit Windows, whose System32 is redirected) SYSNATIVE, then the 32-bit
// system folder, then the "restore" subfolder of each. The last candidate when
// none exists.
std::wstring FindSystemRestoreProgram();
