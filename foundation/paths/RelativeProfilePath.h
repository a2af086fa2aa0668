#pragma once
// A Firefox profile path of profiles.ini, which the user can write, made safe
// to join to the Firefox folder. The browser cleaner and the internet tuning
// module both read that list.
#include <string>

// "/" turned into "\", "." steps dropped, a trailing backslash when not
// empty; false for a path that is absolute, names a drive or stream, or holds
// a step that climbs ("..", or what the file system trims to it).
[[nodiscard]] bool MakeRelativeProfilePath(const std::wstring& value, std::wstring& relative);
