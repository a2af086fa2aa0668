#pragma once
// The millisecond tick of the INI cache's idle rule. Tests set their own
// source, so that thirty idle seconds pass without a wait.
#include <windows.h>

namespace webscrub
{
using IniTickSource = DWORD (*)();

[[nodiscard]] DWORD IniTickNow();
// Null restores the system tick.
void SetIniTickSource(IniTickSource source);
} // namespace webscrub
