#pragma once
// Where the vidararid host keeps its settings.xml, which the cockpit's options
// page edits too: <UserContentPath>\VidaZuzevUdiruvCheckModule\settings.xml,
// with install.cfg's [install] UserContentPath, else the temp folder.
//
// The tray writes it elevated, and a standard user can make folders in the
// shared data folder first: no link may lie from the user content folder down
// to it. Every write holds that way while it writes:
//
//   FolderBelow held;
//   if (!HoldVidaRaridSettingsFolder(path, held)) return;   // a link there: traced, nothing written
//   document.SaveToFileReadBack(path.c_str());
#include "foundation/files/FolderBelow.h"

#include <string>

constexpr wchar_t kVidaRaridSettingsFolder[] = L"VidaZuzevUdiruvCheckModule";

// The file's path; its folder is made when missing, unless a link lies on the way (traced).
[[nodiscard]] std::wstring VidaRaridSettingsFile();

// Holds the folders of settingsFile from the user content folder down (the
// folder above a "VidaZuzevUdiruvCheckModule" folder; else the file's own
// folder alone), making a missing one; false (traced) when one is a link or
// another reparse point.
[[nodiscard]] bool HoldVidaRaridSettingsFolder(const std::wstring& settingsFile, FolderBelow& held);
