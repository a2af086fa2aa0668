#pragma once
// The one way a file is replaced, whole or not at all, wherever someone may
// have planted a link (the shared data folder that elevated processes write
// into above all):
//
//   ReplaceFileContents(L"C:\\...\\settings.xml", bytes);
//
// The folder chain is held through the door (platform/DataFolderDoor.h): from
// the shared data folder's parent down for a file below the shared data
// folder, else its own folder; no step can be moved or swapped while it is
// held. The bytes go to a temporary file of a fresh name ("~<GUID>.tmp") in
// the held folder, made new and never through a reparse point, so nothing
// planted under a name (a link above all) is ever opened. That very file,
// through its own handle, then takes the target's name, renamed relative to
// the held folder: a link or a hard link at the target is replaced, never
// written through. The rename is the last step and the only one that touches
// the target: on failure the target is unchanged, the temporary file is
// removed through its handle (wherever it lies), one trace line is written,
// and the thread's last error says why.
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

// The bytes of source (read as they are) become target, replaced as above: a
// copy that never writes through a link at target.
[[nodiscard]] bool CopyFileContents(const std::wstring& source, const std::wstring& target);

// The same for a caller that checked the place itself: target is a full path,
// finalTarget where the file must finally lie (below a folder the caller found
// free of links; without "\\?\"). ReplaceFileContents takes the final path its
// folder has at the start.
[[nodiscard]] bool ReplaceFileAt(const std::wstring& target, const std::wstring& finalTarget, const std::string& bytes,
                                 const WrittenFileCheck& accept = nullptr);
