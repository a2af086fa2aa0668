#pragma once
// Whether a newer main program was installed since the tray last looked: the
// main program's product version against the one kept in the main settings
// file ([VERSION] LastVersionNumber), which is brought up to date.
#include <string>

// True when a kept version exists and differs from the installed one. A main
// program without a version (missing, or no version resource) tells nothing:
// false, and the kept version stays.
[[nodiscard]] bool InstalledVersionChanged(const std::wstring& mainProgram, const std::wstring& settingsFile);
