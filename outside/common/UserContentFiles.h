#pragma once
// Files the outside stand-in libraries keep in the user content folder:
// [install] UserContentPath of the host program's install.cfg (a relative
// folder is below the program folder; none means the temporary folder).
// Every file is written through the door (platform/DataFolderDoor.h).
#include "platform/DataFolderDoor.h"

#include <cstdint>
#include <string>

// Without a trailing backslash.
std::wstring UserContentFolder();
// A folder below the user content folder, made (with the user content folder,
// which these libraries' hosts make first) when missing; empty when it or a
// folder above it is a link or another reparse point, or no folder.
std::wstring UserContentSubfolder(const wchar_t* name, HeldChain::Tracing tracing = HeldChain::kTraceRefusal);
// The same below another parent.
std::wstring UserContentSubfolderOf(const std::wstring& parent, const wchar_t* name,
                                    HeldChain::Tracing tracing = HeldChain::kTraceRefusal);

std::string ToUtf8(const std::wstring& text);

// Appends the bytes at the end of the file under a lock shared by every process
// that appends to it, so each call lands whole even with several processes
// writing one file. False when the file cannot be opened or is refused by the
// door (a link, another link, a folder above that is one), which is never
// written through.
bool AppendToFile(const std::wstring& path, const std::string& bytes);
