#pragma once
// The one way a file is replaced, whole or not at all, wherever someone may
// have planted a link (the shared data folder that elevated processes write
// into above all):
//
//   ReplaceFileContents(L"C:\\...\\settings.xml", bytes);
//
// The bytes go to a temporary file of a fresh name ("~<GUID>.tmp") beside
// the target, made new and never through a reparse point, so nothing planted
// under a name (a link above all) is ever opened. That very file, through its
// own handle, then takes the target's name: a link at the target is replaced,
// never written through. Where the file lies is checked against the folder's
// final path before the bytes are written and after the rename. On failure
// the target is unchanged, the temporary file removed through its handle, one
// trace line written, and the thread's last error says why.
#include "platform/PlatformString.h"

#include <functional>
#include <string>

// Told the bytes read back from the written temporary file, through the handle
// that wrote them; false keeps the target as it is.
using WrittenFileCheck = std::function<bool(const std::string& written)>;

// True when the target holds exactly the bytes afterwards.
[[nodiscard]] bool ReplaceFileContents(const CString& path, const std::string& bytes);
// The same, and what was written must pass accept (a format whose writer must
// never leave what its reader refuses) before it replaces the target.
[[nodiscard]] bool ReplaceFileContents(const CString& path, const std::string& bytes, const WrittenFileCheck& accept);

// The same for a caller that checked the place itself: target is a full path,
// finalTarget where the file must finally lie (below a folder the caller found
// free of links; without "\\?\"). ReplaceFileContents takes the final path its
// folder has at the start.
[[nodiscard]] bool ReplaceFileAt(const std::wstring& target, const std::wstring& finalTarget, const std::string& bytes,
                                 const WrittenFileCheck& accept = nullptr);
