#pragma once
// The main program's starter, as every elevated caller (the tray program, the
// vidararid tasks) may start it: install.cfg [INSTALL] STARTEREXE (by default
// "dezoririrur.exe") as a plain file name of the program folder, nothing else.
#include <string>

// programFolder (with a trailing backslash) + the starter's name; empty when
// the configured name has a folder part, a drive, a stream or "..".
[[nodiscard]] std::wstring StarterPathIn(const std::wstring& programFolder);
