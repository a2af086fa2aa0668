#pragma once
// Writing a file whole or not at all: the bytes go to a sibling temporary
// file that then replaces the target, so a failed write never leaves a
// truncated target or destroys the one already there.
#include "platform/PlatformString.h"

#include <functional>
#include <string>

// True when the target holds exactly the bytes afterwards. On failure the
// target is unchanged, the temporary file removed and one trace line written.
[[nodiscard]] bool ReplaceFileContents(const CString& path, const std::string& bytes);
// The same, and the written temporary file must pass accept (read back, for a
// format whose writer must never leave what its reader refuses) before it
// replaces the target. That file has a fresh name beside the target and is
// made new, so what accept reads is only what was written.
[[nodiscard]] bool ReplaceFileContents(const CString& path, const std::string& bytes,
                                       const std::function<bool(const std::wstring& temporary)>& accept);
