#pragma once
// The command line of a message's button, which the cockpit runs elevated with
// the main program. Only the main program's own scan switches may come from a
// request: "scan:<identifier>" and "scanall", with or without a leading "/" or
// "-", the whole switch optionally in double quotes, or no command at all.
#include <string>

[[nodiscard]] bool IsAllowedButtonCommand(const std::wstring& commandLine);
