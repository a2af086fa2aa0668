#pragma once
// Writes into the module's folder. The process runs elevated and the folder
// may lie where other users write: nothing is written or deleted through a
// link, neither the folder's nor the file's.
#include "foundation/xml/SimpleXMLElement.h"

#include <string>

namespace drivefresh
{
// An existing folder that is no link.
[[nodiscard]] bool IsPlainFolder(const std::wstring& folder);
// Replaces the file whole; false (logged) when the folder or the file is a link.
[[nodiscard]] bool WriteFolderFile(const std::wstring& folder, const std::wstring& path, const std::string& bytes);
[[nodiscard]] bool SaveFolderDocument(const std::wstring& folder, const std::wstring& path, SimpleXMLElement& document);
// Deletes the file itself (a link, not what it names); nothing in a linked folder.
void DeleteFolderFile(const std::wstring& folder, const std::wstring& path);
} // namespace drivefresh
