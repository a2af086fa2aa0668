#pragma once
// The main program's starter, which every elevated caller starts (the tray's
// Run item, the cockpit's button programs, the vidararid tasks' Solve): a file
// directly in the installation folder, named by that installation's own
// install.cfg:
//
//   [INSTALL] STARTEREXE, else [install] MAINEXE, else "dezoririrur.exe"
//
// (an INI file's section names are not case-sensitive: both are one section).
// A name with a folder part, a drive, a stream or ".." is refused, so nothing
// outside the installation is ever started elevated.
#include <string>

// The name the two configured values give; empty when it is refused.
[[nodiscard]] std::wstring StarterFileName(const std::wstring& starterExe, const std::wstring& mainExe);

// programFolder (with its trailing backslash) + the starter's name read from
// programFolder's install.cfg; empty when the name is refused.
[[nodiscard]] std::wstring StarterPathIn(const std::wstring& programFolder);
