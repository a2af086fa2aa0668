#pragma once
// Where the vidararid host keeps its settings.xml, which the cockpit's options
// page edits too: <UserContentPath>\VidaZuzevUdiruvCheckModule\settings.xml,
// with install.cfg's [install] UserContentPath, else the temp folder. The
// folder is made when missing.
//
// Every writer of the file (the tray's host, the main program's settings
// wizard, the cockpit's options page) holds one named mutex for its whole
// read-modify-write and reads the file again under it, so none loses what
// another wrote in between:
//
//   {
//       const CNamedMutexLock lock(kVidaRaridSettingsLockName, kVidaRaridSettingsLockWaitMs);
//       <load settings.xml, change it, save it>
//   }
//
// A writer that cannot have it within the wait goes ahead all the same: one
// that holds it that long is stuck, not writing.
#include <windows.h>

#include <string>

[[nodiscard]] std::wstring VidaRaridSettingsFile();

constexpr wchar_t kVidaRaridSettingsLockName[] = L"Local\\VidaZuzevUdiruvSettings";
constexpr DWORD kVidaRaridSettingsLockWaitMs = 10000;
