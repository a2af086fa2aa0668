#pragma once
// Where the vidararid host keeps its settings.xml, which the cockpit's options
// page edits too: <UserContentPath>\VidaZuzevUdiruvCheckModule\settings.xml,
// with install.cfg's [install] UserContentPath, else the temp folder.
//
// Every writer of the file (the tray's host, the main program's settings
// wizard, the cockpit's options page) holds one named mutex for its whole
// read-modify-write and reads the file again under it, so none loses what
// another wrote in between. The tray writes it elevated, and a standard user
// can make folders in the shared data folder first: no link may lie from the
// user content folder down to it, and the folders are held while it writes:
//
//   {
//       const CNamedMutexLock lock(kVidaRaridSettingsLockName, kVidaRaridSettingsLockWaitMs);
//       FolderBelow held;
//       if (!HoldVidaRaridSettingsFolder(path, held)) return;   // a link there: traced, nothing written
//       <load settings.xml, change it, save it with SaveToFileReadBack>
//   }
//
// A writer that cannot have the lock within the wait goes ahead all the same:
// one that holds it that long is stuck, not writing.
#include "foundation/files/FolderBelow.h"
#include "foundation/xml/SimpleXMLElement.h"

#include <windows.h>

#include <string>

constexpr wchar_t kVidaRaridSettingsFolder[] = L"VidaZuzevUdiruvCheckModule";

// The file's path; its folder is made when missing, unless a link lies on the way (traced).
[[nodiscard]] std::wstring VidaRaridSettingsFile();

constexpr wchar_t kVidaRaridSettingsLockName[] = L"Local\\VidaZuzevUdiruvSettings";
constexpr DWORD kVidaRaridSettingsLockWaitMs = 10000;

// Holds the folders of settingsFile from the user content folder down (the
// folder above a "VidaZuzevUdiruvCheckModule" folder; else the file's own
// folder alone), making a missing one; false (traced) when one is a link or
// another reparse point.
[[nodiscard]] bool HoldVidaRaridSettingsFolder(const std::wstring& settingsFile, FolderBelow& held);

// Sets a task's flag ("disable", "autosolve", "automodepossible") to 1 or 0 in
// its first element of that name, made when missing. The file holds no value
// beside children, so a flag element a damaged file gave children is emptied
// first: the flag reads back as it was set.
void SetVidaRaridFlag(SimpleXMLElement& task, const wchar_t* name, bool on);
