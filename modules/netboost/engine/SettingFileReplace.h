#pragma once
// Replacing one of Netboost's files whole (a setting file, the previous-value
// store), where anyone may have planted a link.
//
//   ReplaceSettingFile(L"C:\\...\\prefs.js", finalPathChecked, bytes);
//
// The bytes go to a temporary file of a fresh name beside the target, made
// new (so a name planted there, a link above all, is never opened), and that
// very file, through its own handle, takes the target's place. Where it lies
// is checked against the target's final path before the bytes are written
// and after the rename. On failure the target is unchanged and the temporary
// file is removed through its handle.
#include <string>

namespace netboost
{
// target: the full long path; finalTarget: the final path the caller found
// for it below its base (without "\\?\"). False (logged) when it could not be
// replaced.
[[nodiscard]] bool ReplaceSettingFile(const std::wstring& target, const std::wstring& finalTarget,
                                      const std::string& bytes);
} // namespace netboost
