#pragma once
// Where a game of the game store's client lies: its Uninstall key's folder
// often names the library, not the game, so the game's folder is looked for
// by its name, then through the client's application manifest.
#include <string>

namespace software
{
// Manifests are a few kilobytes; a larger file is read only this far.
constexpr size_t kMaxManifestBytes = 1024 * 1024;

// The game's folder below path, or empty when path does not end with the
// library's word (a trailing backslash allowed) or no folder is found. The
// manifest is looked for two folders above path's folder. idText is the
// application id's text.
std::wstring FindSteamGameFolder(const std::wstring& path, const std::wstring& displayName, const std::wstring& idText);

// The install folder's name a manifest gives ("...\"<name>\\\\_Install\\\\installscript.vdf"),
// empty when it gives none or one that is not a plain name.
std::wstring ManifestFolderName(const std::string& manifest);
} // namespace software
